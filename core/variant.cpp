/*
 * Sets the threshold from bounded alone and the model cap from interactions alone.
 */
#include "core/variant.h"

Variant MakeVariant(bool interactions, bool bounded) {
  Variant v;
  v.interactions = interactions;
  v.bounded = bounded;
  v.convergenceThreshold = bounded ? 0.01 : 0.05;
  v.maxModels = interactions ? 100000 : 1000000;
  return v;
}

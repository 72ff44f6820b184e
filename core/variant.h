// The points in which the four programs differ, in one place.
//
// trellin and trellin-ix share every module; a program is one of the two
// drivers plus one of the two configurations. Each driver builds its Variant
// once, from the constants its build chose, and hands it to the sampler and
// the retained list. Searching the code for "Variant" finds every difference.
#ifndef TRELLIN_CORE_VARIANT_H
#define TRELLIN_CORE_VARIANT_H

struct Variant {
  // trellin-ix: regressor sets may hold interaction terms, the scorer builds
  // their columns, the search runs the hierarchical sweep, and the
  // convergence test prints its distance.
  bool interactions;
  // Bounded configuration: the retained list holds at most maxModels entries
  // and reports each eviction; unbounded: no bound, no count, no messages.
  bool bounded;
  // A search has converged when the L1 distance between two cycles'
  // inclusion probabilities is below this.
  double convergenceThreshold;
  // Bound of the retained list in the bounded configuration.
  int maxModels;
};

// The variant of trellin (interactions = false) or trellin-ix (true) in the
// bounded or unbounded configuration.
Variant MakeVariant(bool interactions, bool bounded);

#endif

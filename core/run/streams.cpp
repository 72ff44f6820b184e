/*
 * Hashes a seed and a run's numbers into the two-word keys that seed MT19937 streams. Each number
 * is xored in and mixed before the next one enters, so swapping response and size alters the path
 * through the hash.
 */
#include "core/run/streams.h"

namespace trellin {

uint64_t SplitMix64(uint64_t x) {
  uint64_t z = x + 0x9E3779B97F4A7C15ULL;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

namespace {
uint64_t RunValue(uint32_t seed, int response, int maxRegressors) {
  uint64_t h = SplitMix64(seed);
  // The cast stops a negative int from sign-extending into the high word.
  h = SplitMix64(h ^ static_cast<uint32_t>(response));
  return SplitMix64(h ^ static_cast<uint32_t>(maxRegressors));
}

void Key(uint64_t h, uint32_t key[2]) {
  key[0] = static_cast<uint32_t>(h);
  key[1] = static_cast<uint32_t>(h >> 32);
}
}  // namespace

void RunStreamKey(uint32_t seed, int response, int maxRegressors, uint32_t key[2]) {
  Key(RunValue(seed, response, maxRegressors), key);
}

void StartStreamKey(uint32_t seed, int response, int maxRegressors, int start, uint32_t key[2]) {
  Key(SplitMix64(RunValue(seed, response, maxRegressors) ^ static_cast<uint32_t>(start)), key);
}

}  // namespace trellin

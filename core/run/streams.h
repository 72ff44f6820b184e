// The random streams of a run list.
//
// shared (the default): the sampler's one MT19937 stream, seeded once with
// --seed; every run of the process continues it in list order, so a run's
// files depend on the runs before it.
//
// per-run: every run, response r (1-based) with maximum size m, draws from
// a fresh MT19937 stream of its own, seeded by the array initialisation
// with the two 32-bit words (low word first) of
//
//   h = SplitMix64(SplitMix64(SplitMix64(seed) ^ r) ^ m)
//
// where SplitMix64(x) is the SplitMix64 output for the state x: with
// z = x + 0x9E3779B97F4A7C15, z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9,
// z = (z ^ (z >> 27)) * 0x94D049BB133111EB, the result z ^ (z >> 31)
// (arithmetic modulo 2^64; r and m taken as unsigned 32-bit values). A
// run's files then depend on the data, the settings and its own (r, m)
// only: not on the other runs, their order, the jobs, the shards or the
// processes that share the list.
//
// --starts N (N > 1): start 1 of run (r, m) draws from the run's stream, as
// the single search does; start s (2 .. N) from a stream of its own,
// whatever --stream says, seeded with the two words of SplitMix64(h ^ s), h
// the run's value above.
#ifndef TRELLIN_CORE_RUN_STREAMS_H
#define TRELLIN_CORE_RUN_STREAMS_H

#include <cstdint>

namespace trellin {

enum class StreamKind { kShared, kPerRun };

// One SplitMix64 output for the state x (the mixing function above).
uint64_t SplitMix64(uint64_t x);

// The seed key of run (response, maxRegressors) under --stream per-run:
// key[0] the low and key[1] the high word of h above.
void RunStreamKey(uint32_t seed, int response, int maxRegressors, uint32_t key[2]);

// The seed key of start s (1-based) of run (response, maxRegressors).
void StartStreamKey(uint32_t seed, int response, int maxRegressors, int start, uint32_t key[2]);

}  // namespace trellin

#endif

// The visiting order of a sweep, replayed from its draws.
//
// A sweep visits its predictors in a random order: the i-th visit takes the
// predictor at place UniformIndex(draws[i], remaining) among those not yet
// visited, ascending. The searches make every draw first and score their
// candidates in ascending order; only where equal scores meet does the
// order of the list matter, and then this rebuilds it.
#ifndef TRELLIN_CORE_SEARCH_VISITING_H
#define TRELLIN_CORE_SEARCH_VISITING_H

#include <cstdint>
#include <functional>

#include "core/search/rankpool.h"

namespace trellin {

// Refills pool with its whole universe and replays count draws: placeOf[v]
// = 1, 2, .. gives each offered predictor v its place in the visits, in
// the order they were visited (predictors not offered take no place).
// Callers: the trellin sweep (core/search/hybrid.cpp), the trellin-ix sweep
// (core/search/hybrid_ix.cpp).
void ReplayVisitingOrder(RankPool& pool, const uint32_t* draws, int count,
                         const std::function<bool(int)>& offered, int* placeOf);

}  // namespace trellin

#endif

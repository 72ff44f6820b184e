/*
 * Takes predictors from a refilled pool, one per recorded draw; one that is not offered uses up
 * its draw but gets no number.
 */
#include "core/search/visiting.h"

#include "rng/rng.h"

namespace trellin {

void ReplayVisitingOrder(RankPool& pool, const uint32_t* draws, int count,
                         const std::function<bool(int)>& offered, int* placeOf) {
  pool.Fill();
  int next = 1;
  for (int i = 0; i < count; i++) {
    const int v = pool.Take(UniformIndex(draws[i], pool.size()));
    if (offered(v)) placeOf[v] = next++;
  }
}

}  // namespace trellin

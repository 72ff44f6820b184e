// The exact enumeration (--strategy enumerate): every set of the candidates
// up to maxRegressors members, scored as the hybrid searches score them
// (ScoreFormula's log marginal likelihood plus the model prior's log
// weight, the prior added only when it is not uniform), and the retained
// list the hybrid search keeps, by the same definition: every set within a
// factor of ten of the best (exp(score - best) > 0.1), in the list's order
// (non-increasing score; among equal scores the one visited last first),
// weighted and summed into inclusion probabilities by CRegression. So the
// stochastic search can be measured against it set by set.
//
// Besides the window it gives what only the walk can: the inclusion
// probabilities and the size posterior over every set, and the share of the
// posterior mass that the window holds.
//
// Offering every set to the retained list would cost a list walk per set,
// so the walk keeps the best score so far and a buffer of the sets within
// the window of that running best (less a margin), pruned as the best
// moves; the list is built from the buffer at the end.
#ifndef TRELLIN_CORE_SEARCH_EXACT_H
#define TRELLIN_CORE_SEARCH_EXACT_H

#include <cstdint>
#include <string>
#include <vector>

#include "core/Data.h"
#include "core/regmodels.h"
#include "core/search/settings.h"

namespace trellin {

struct ExactResult {
  std::vector<double> probs;  // per data column: inclusion probability over the window
  RetainedList retained;      // the window, best first, weights set
  long double best = 0.0;     // the best score
  // Over every set of the walk:
  uint64_t models = 0;
  std::vector<double> pipAll;   // per data column (0 for the response)
  std::vector<double> sizeAll;  // P(k members), k = 0 .. the largest size walked
  double meanSizeAll = 0.0;
  double windowShare = 0.0;  // the window's share of the posterior mass
  // True when not even the regression without regressors has a score
  // (Scored): nothing was walked, and ExactSearch returned false.
  bool failed = false;
};

// Enumerates the sets of the 0-based response of data (main effects only:
// the interaction variant is refused) under settings (prior constants,
// intercept, model prior, maxRegressors, the retained list's bound).
// Returns false, scoring nothing, with one line in *message when the walk
// is above kMaxEnumeratedModels (core/model/enumerate.h) or the data hold
// interactions; false with result.failed set (and no message) when the
// empty regression has no score.
bool ExactSearch(const SearchSettings& settings, const CData& data, int response,
                 ExactResult& result, std::string* message);

}  // namespace trellin

#endif

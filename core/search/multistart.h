// Merging the windows of independent searches of one (response, size): the
// union of their retained models, re-windowed around the best of them, and
// a diagnostic of how far the starts' own inclusion probabilities part.
#ifndef TRELLIN_CORE_SEARCH_MULTISTART_H
#define TRELLIN_CORE_SEARCH_MULTISTART_H

#include <vector>

#include "core/regmodels.h"
#include "core/search/hybridrun.h"

namespace trellin {

// Starts whose inclusion probabilities of one variable differ by more than
// this disagree: the run says so on standard error.
const double kStartsDisagreement = 0.2;

struct StartsDiagnostic {
  int starts = 0;
  // Per variable, the smallest and largest of the starts' own probabilities.
  std::vector<double> pipMin, pipMax;
  // The largest difference of one variable's probability between two
  // starts, and the mean of |p_s - p_t| over every pair of starts and every
  // variable that reaches 0.001 in some start (0 when none does).
  double maxDifference = 0.0;
  double meanDifference = 0.0;
  int variableAtMax = -1;  // the variable of the largest difference
  // Variables whose probabilities differ by more than kStartsDisagreement.
  int disagreeing = 0;
  // The share of starts whose own best model is the merged best.
  double bestShare = 0.0;
};

// Merges the starts, in their order, into one window with the given bound:
// every retained model of every start offered to a new list (a model found
// by several starts is kept once), pruned to the window of the best,
// weighted, and summed into inclusion probabilities over n variables. The
// merged report sums the starts' scores, lists each start's cycles
// (startCycles; cycles is the most of them) and has converged when every
// start has; of the passes it sums the moves, scores and models added and
// gives the best score before the climbs and after the merge. The starts'
// lists are left as they were. When no start retained a model (the empty
// regression has no score) the result is failed, as a single search's is.
SearchResult MergeStarts(const std::vector<SearchResult>& starts, const ListBound& bound, int n,
                         StartsDiagnostic* diagnostic);

}  // namespace trellin

#endif

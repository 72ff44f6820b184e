// HybridRun: what the two hybrid searches (core/search/hybrid.cpp, trellin,
// and core/search/hybrid_ix.cpp, trellin-ix) share: the set-up of one
// search, the bookkeeping of its cycles, and its finish.
//
// Set-up: the scorer and the move list, the retained list holding the empty
// regression, newProbs at 1.0 for every variable but the response, and
// predictorSet. When the empty regression has no score the list stays
// empty: Failed(), and the search returns Finish() at once.
//
// A move whose new set has no score (Scored) is undone: the chain stays.
#ifndef TRELLIN_CORE_SEARCH_HYBRIDRUN_H
#define TRELLIN_CORE_SEARCH_HYBRIDRUN_H

#include <vector>

#include "core/Data.h"
#include "core/regmodels.h"
#include "core/regressorset.h"
#include "core/search/movelist.h"
#include "core/search/movescorer.h"
#include "core/search/settings.h"

namespace trellin {

// The outcome of one hybrid search.
struct SearchResult {
  std::vector<double> probs;  // inclusion probability per data column
  RetainedList retained;      // the retained regressions, best first
  SearchReport report;
  long double best = 0.0;  // the best score
  // True when not even the regression without regressors could be scored
  // (Scored): no search ran and nothing was retained.
  bool failed = false;
};

// The convergence test of a cycle: the L1 distance of the count entries of
// newer and older into distance ("diff = %.5lf" on the progress stream in
// the interaction variant); 1 when it is below the threshold, 0 otherwise.
// Callers: HybridRun::EndCycle, CGibbsSampler::convergenceReg.
int ConvergenceTest(const SearchOptions& options, int count, const double* newer,
                    const double* older, double& distance);

class HybridRun {
 public:
  // predictors: the variables the search draws from are 0 .. predictors - 1
  // except the response (every column in trellin, the main effects in
  // trellin-ix).
  HybridRun(const SearchSettings& settings, CData& data, int response, int predictors);
  HybridRun(const HybridRun&) = delete;
  HybridRun& operator=(const HybridRun&) = delete;

  // Starts the next cycle: prints "Step [%d]" and copies newProbs into
  // older (n entries).
  void BeginCycle(double* older);
  // The convergence test of the cycle that just ended against older; true
  // when the search is to finish (converged, or stopped by maxCycles).
  bool EndCycle(const double* older);
  // The probabilities, the retained list and the report.
  SearchResult Finish();
  // True when the empty regression could not be scored.
  bool Failed() const { return retained->next == nullptr; }

  const SearchSettings& settings;
  const int n;  // the data set's variables()
  std::vector<double> newProbs;
  RegressorSet predictorSet;
  RetainedList retained;
  MoveScorer scorer;
  MoveList moves;

 private:
  int cycle_;
  SearchReport report_;
};

}  // namespace trellin

#endif

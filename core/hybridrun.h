// HybridRun: what the two hybrid searches (core/hybrid.cpp, trellin, and
// core/hybrid_ix.cpp, trellin-ix) share: the set-up of one search, the
// bookkeeping of its cycles, and its finish.
//
// Set-up: the scorer and the move list, the retained list holding the empty
// regression, newProbs at 1.0 for every variable but the response,
// predictorSet, and the sampler's candidates reset to every variable but the
// response.
#ifndef TRELLIN_CORE_HYBRIDRUN_H
#define TRELLIN_CORE_HYBRIDRUN_H

#include <cstdio>
#include <vector>

#include "core/Data.h"
#include "core/movelist.h"
#include "core/movescorer.h"
#include "core/regmodels.h"
#include "core/regressorset.h"

class CGibbsSampler;

class HybridRun {
 public:
  // predictors: the variables the search draws from are 0 .. predictors - 1
  // except the response (every column in trellin, the main effects in
  // trellin-ix).
  HybridRun(CGibbsSampler& gs, int response, CData& data, int predictors);
  ~HybridRun();
  HybridRun(const HybridRun&) = delete;
  HybridRun& operator=(const HybridRun&) = delete;

  // Starts the next cycle: prints "Step [%d]" and copies newProbs into
  // older (n entries).
  void BeginCycle(double* older);
  // The convergence test of the cycle that just ended against older; true
  // when the search is to finish (converged, or stopped by maxCycles).
  bool EndCycle(double* older);
  // Copies newProbs into probs, writes the retained list to out, releases
  // it and returns the best score.
  long double Finish(double* probs, FILE* out);

  CGibbsSampler& gs;
  const int n;  // the data set's nVariables
  std::vector<double> newProbs;
  RegressorSet predictorSet;
  CRegression* retained;
  MoveScorer scorer;
  MoveList moves;

 private:
  int cycle_;
};

#endif

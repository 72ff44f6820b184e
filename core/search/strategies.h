// The alternative strategies: Gibbs sampling, Metropolis, shotgun and
// reduced shotgun searches. Each runs chainReplicates chains from the empty
// regression with the reference scorer, keeps no models and returns the
// best score its chains reached (the empty regression's score when no chain
// moved the best from its starting value kNoScore: no chain, no candidate,
// or chains that stayed at the empty regression), or kFailedScore when the
// empty regression has no score. A move to a set
// that has no score is never made. A score is the log marginal likelihood
// plus, under a model prior other than the uniform one, the log prior of
// the set's size (as the move scorer of the hybrid searches adds it).
#ifndef TRELLIN_CORE_SEARCH_STRATEGIES_H
#define TRELLIN_CORE_SEARCH_STRATEGIES_H

#include <vector>

#include "core/Data.h"
#include "core/model/reference.h"
#include "core/regressorset.h"
#include "core/search/draws.h"
#include "core/search/settings.h"

namespace trellin {

// The search a run makes: the hybrid search, or one of the alternatives.
// kEnumerate is the exact enumeration (core/search/exact.h), which the run
// stage makes itself.
enum class Strategy { kHybrid, kGibbs, kMetropolis, kShotgun, kReducedShotgun, kEnumerate };

// The starting best score of the alternative searches; never returned by
// one of them.
const double kNoScore = -1e+16;

class StrategySearch {
 public:
  // For the 0-based response of data; candidates is rebuilt by every search
  // as every variable but the response, in ascending order.
  StrategySearch(const SearchSettings& settings, DrawSource& draws, CData& data, int response,
                 std::vector<int>& candidates);

  // One of the four alternatives; kNoScore for kHybrid.
  double Run(Strategy strategy);
  double Gibbs();
  double Metropolis();
  double Shotgun();
  double ReducedShotgun();

 private:
  // Rebuilds candidates and returns the score of the empty set.
  double Start();
  // The score of current with v toggled; current is left as it was.
  // Returns false, scoring nothing, when adding v would make the set larger
  // than maxRegressors.
  bool ScoreToggled(RegressorSet& current, int v, double& score);
  // The score of a set: the scorer's plus the log prior of its size.
  double Score(const RegressorSet& set);

  const SearchSettings& settings_;
  DrawSource& draws_;
  CData& data_;
  int response_;
  ReferenceScorer scorer_;
  std::vector<int>& candidates_;
  std::vector<double> sizePrior_;  // LogPrior(k, candidates); empty under the uniform prior
};

}  // namespace trellin

#endif

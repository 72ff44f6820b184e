// The settings of one search, as values: what the searches, the move
// scorer and the run bookkeeping read, and what a search reports.
#ifndef TRELLIN_CORE_SEARCH_SETTINGS_H
#define TRELLIN_CORE_SEARCH_SETTINGS_H

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "core/model/modelprior.h"
#include "core/model/score.h"
#include "core/model/terms.h"
#include "core/regmodels.h"

namespace trellin {

// How the hybrid searches score their moves: the LAPACK path of the
// reference scorer, or the fast scorer (core/model/fastscore.h), which
// factors the current set once per sweep or step and may score a sweep on
// several threads. Both give byte-identical output files in practice; the
// reference path is the definition of the score.
enum class ScorerKind { kReference, kFast };

// Told of a hybrid search's cycles, on the search's thread (a progress
// meter): Begin before the cycle's "Step" line, End after its convergence
// test with the inclusion probabilities' movement, Done when the search
// ends. A run of several independent starts (--starts) asks it for each
// start's watcher (Start, 0-based; null: none), which is told of that
// start's cycles on the start's own thread, and calls Done once when every
// start has ended.
struct CycleWatcher {
  virtual ~CycleWatcher() = default;
  virtual void Begin(int cycle) = 0;
  virtual void End(int cycle, double distance) = 0;
  virtual void Done() = 0;
  virtual CycleWatcher* Start(int) { return nullptr; }
};

// What a program and its command line choose beyond the chain settings.
struct SearchOptions {
  // The terms the search chooses among: with interactions, sets may hold
  // interaction terms and the search runs the hierarchical sweep.
  TermSpace terms = TermSpace::MainEffects();
  // The convergence test prints its distance after every cycle.
  bool convergenceLine = false;
  // A search has converged when the L1 distance between two cycles'
  // inclusion probabilities is below this.
  double convergenceThreshold = 0.01;
  // The bound of the retained list.
  ListBound retained;
  // 0: cycle until converged. N > 0: stop after N cycles as if converged.
  int maxCycles = 0;
  // The scorer of the hybrid searches (the alternative strategies always
  // use the reference path), and the threads a full sweep of the fast
  // scorer is scored on; the reference scorer runs on one thread.
  ScorerKind scorer = ScorerKind::kReference;
  int threads = 1;
  // A batch of moves goes to the threads only when its work, candidates x
  // (k + 1) x (n + k) for a current set of k, reaches this; smaller batches
  // would spend more on waking the threads than they save.
  double parallelMinWork = 250000.0;
  // After the search settles, complete its window (core/search/completion.h)
  // with at most completeMaxScores scores (0: as many as the search took).
  bool completeWindow = false;
  long long completeMaxScores = 0;
  // Before that, climb from the best model while a one-variable neighbour
  // scores higher (ClimbBest).
  bool swapPass = false;
  // The prior over the sets (core/model/modelprior.h): the searches rank,
  // accept, weight and retain sets by log marginal likelihood + log prior.
  // Under the uniform prior nothing is added.
  ModelPrior modelPrior;
  // A flat prior on an intercept (ScorePrior::intercept): the data have
  // been centred, and the score takes n - 1 observations.
  bool intercept = false;
  // Data columns that are no candidates (ascending): with an intercept,
  // the constant columns, which centre to zeros and carry no information.
  // Empty by default.
  std::vector<int> excluded;
  // Where the search writes its progress lines ("Step [%d]" and the like);
  // null for none.
  FILE* progress = stdout;
  // Polled at the start of every cycle of a hybrid search when set: true
  // stops the search with Error (kInterrupted). Called on the search's
  // thread.
  std::function<bool()> interrupt;
  // Told of every cycle when set (not owned).
  CycleWatcher* cycles = nullptr;
  // The program name that begins the message of that Error.
  const char* name = "trellin";
};

// Whether column v is left out of the candidates.
inline bool IsExcluded(const SearchOptions& options, int v) {
  return std::binary_search(options.excluded.begin(), options.excluded.end(), v);
}

// The candidates of a search of the 0-based response among columns 0 ..
// columns - 1: every column but the response and the excluded ones (in
// trellin-ix, whose response is the last column, the main effects).
inline int CandidateCount(const SearchOptions& options, int columns, int response) {
  int count = 0;
  for (int v = 0; v < columns; v++)
    if (v != response && !IsExcluded(options, v)) count++;
  return count;
}

struct SearchSettings {
  ScorePrior prior;
  int maxRegressors = 3;
  int chainIterations = 0;
  int chainReplicates = 0;
  SearchOptions options;
};

// What a hybrid search did.
struct SearchReport {
  int cycles = 0;             // cycles run (several starts: the most of any start)
  std::vector<int> startCycles;  // several starts: each start's cycles, in start order
  bool converged = true;      // false when stopped by maxCycles
  double lastDistance = 0.0;  // the last convergence distance
  int retained = 0;           // entries of the retained list at the end
  long long scores = 0;       // every candidate set scored and every fresh score of a new set
  // The window completion, when it ran.
  bool completed = false;
  long long completionScores = 0;
  int completionAdded = 0;      // models it added that the window still holds
  double completionMass = 0.0;  // their share of the retained weight
  bool completionCapped = false;
  // The climb of the best model, when it ran.
  bool climbed = false;
  int climbMoves = 0;
  double climbBefore = 0.0, climbAfter = 0.0;
};

}  // namespace trellin

#endif

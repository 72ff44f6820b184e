// The passes after a search settles: the window completion and the climb of
// the best model.
//
// The window completion: after a search settles, every one-variable
// neighbour of every retained model (add one, drop one, swap one) is scored
// and offered to the retained list, and the pass repeats over the models it
// added until a pass adds nothing or the score budget is spent.
//
// The neighbours of a model are scored in batches from its factor (its
// additions and deletions) and from the factor of each one-smaller set (its
// swaps), on the settings' threads; those that can lie in the window are
// scored afresh, a function of the set alone as every retained score is,
// and offered in a fixed order (the list's order of models, then deletions,
// additions and swaps in ascending order), so the result does not depend on
// the thread count.
#ifndef TRELLIN_CORE_SEARCH_COMPLETION_H
#define TRELLIN_CORE_SEARCH_COMPLETION_H

#include "core/Data.h"
#include "core/regmodels.h"
#include "core/search/hybridrun.h"
#include "core/search/settings.h"

namespace trellin {

struct CompletionReport {
  bool ran = false;
  long long scores = 0;  // scores the pass computed
  int passes = 0;        // passes over models
  int added = 0;         // models it added that the list still holds at the end
  double mass = 0.0;     // their share of the retained weight
  bool capped = false;   // stopped by the score budget
};

// Completes the window of retained (main effects of data: the candidates
// are every column but the 0-based response and settings.options.excluded)
// with at most maxScores scores, and leaves the list pruned to the window
// and weighted (NormalizeWeights).
CompletionReport CompleteWindow(const SearchSettings& settings, CData& data, int response,
                                CRegression& retained, long long maxScores);

struct ClimbReport {
  bool ran = false;
  long long scores = 0;
  int moves = 0;        // improving moves made from the best model
  double before = 0.0;  // the best score before and after
  double after = 0.0;
};

// From the best retained model, moves to its best one-variable neighbour
// (add one, drop one, swap one) while that improves the score, offering
// every model it reaches to the list; the list is left pruned to the window
// and weighted. The reported best is then a local optimum under the three
// moves.
ClimbReport ClimbBest(const SearchSettings& settings, CData& data, int response,
                      CRegression& retained);

// The passes settings.options asks for after a search of the 0-based
// response, on result's retained list: the swap pass (swapPass), then the
// window completion (completeWindow, its budget completeMaxScores or the
// search's own scores); the probabilities, the best score and the report
// follow the list. A failed result (no model scored) is left as it is.
// Callers: HybridSearch, the starts of a run.
void RunPasses(const SearchSettings& settings, CData& data, int response, SearchResult& result);

}  // namespace trellin

#endif

/*
 * Pools the models of several searches into one fresh list, then takes the best score and
 * inclusion probabilities from it. One pass over the starts offers their models and folds their
 * reports together; pruning, weighting and summing follow in that order. The optional diagnostic
 * comes last, because it compares the starts' own results with the finished merge.
 */
#include "core/search/multistart.h"

#include <algorithm>
#include <cmath>

#include "core/model/score.h"

namespace trellin {

SearchResult MergeStarts(const std::vector<SearchResult>& starts, const ListBound& bound, int n,
                         StartsDiagnostic* diagnostic) {
  SearchResult merged;
  merged.retained.reset(new CRegression(bound));
  SearchReport& r = merged.report;
  r.cycles = 0;
  for (const SearchResult& start : starts) {
    // The list's own node is a head that holds no model, so the walk begins at next; every start
    // needs a non-null list.
    for (const CRegression* e = start.retained->next; e != nullptr; e = e->next)
      merged.retained->AddReg(e->logpost, e->regressors);
    const SearchReport& s = start.report;
    r.startCycles.push_back(s.cycles);
    r.cycles = std::max(r.cycles, s.cycles);
    r.scores += s.scores;
    r.converged = r.converged && s.converged;
    r.lastDistance = std::fmax(r.lastDistance, s.lastDistance);
    if (s.climbed) {
      // The first climbed start sets the value outright: with scores of -120 and -115, a maximum
      // taken from the default 0.0 would stay 0 instead of giving -115.
      r.climbBefore = r.climbed ? std::fmax(r.climbBefore, s.climbBefore) : s.climbBefore;
      r.climbed = true;
      r.climbMoves += s.climbMoves;
    }
    if (s.completed) {
      r.completed = true;
      r.completionScores += s.completionScores;
      r.completionAdded += s.completionAdded;
      r.completionCapped = r.completionCapped || s.completionCapped;
    }
  }
  merged.retained->Delete();
  for (const SearchResult& start : starts) merged.retained->AbsorbBeyond(*start.retained);
  merged.retained->NormalizeWeights();
  merged.probs.assign(n, 0.0);
  merged.retained->MakeCovProbs(n, merged.probs.data());
  // No start scored the empty regression: no search ran, as in one start.
  merged.failed = merged.retained->next == nullptr;
  merged.best = merged.failed ? kFailedScore : merged.retained->next->logpost;
  if (r.climbed && !merged.failed) r.climbAfter = static_cast<double>(merged.best);
  merged.report.retained = merged.retained->nmodels;
  if (diagnostic == nullptr) return merged;

  StartsDiagnostic& d = *diagnostic;
  d = StartsDiagnostic();
  d.starts = static_cast<int>(starts.size());
  d.pipMin.assign(n, 0.0);
  d.pipMax.assign(n, 0.0);
  double pairSum = 0.0;
  long long pairCount = 0;
  for (int v = 0; v < n; v++) {
    double lo = 1.0, hi = 0.0;
    for (const SearchResult& s : starts) {
      // Each start's probs must hold at least n entries.
      lo = std::fmin(lo, s.probs[v]);
      hi = std::fmax(hi, s.probs[v]);
    }
    if (starts.empty()) lo = 0.0;
    d.pipMin[v] = lo;
    d.pipMax[v] = hi;
    // Strict, so a tie keeps the lowest index, and variableAtMax stays -1 when the starts agree
    // everywhere.
    if (hi - lo > d.maxDifference) {
      d.maxDifference = hi - lo;
      d.variableAtMax = v;
    }
    if (hi - lo > kStartsDisagreement) d.disagreeing++;
    if (hi < 0.001) continue;
    for (size_t s = 0; s < starts.size(); s++) {
      for (size_t t = s + 1; t < starts.size(); t++) {
        // Probabilities 0.1, 0.4 and 0.8 add 0.3 + 0.7 + 0.4 = 1.4 over three pairs.
        pairSum += std::fabs(starts[s].probs[v] - starts[t].probs[v]);
        pairCount++;
      }
    }
  }
  d.meanDifference = pairCount > 0 ? pairSum / pairCount : 0.0;
  int found = 0;
  for (const SearchResult& s : starts) {
    const CRegression* best = s.retained->next;
    found += best != nullptr && merged.retained->next != nullptr &&
             best->regressors == merged.retained->next->regressors;
  }
  d.bestShare = starts.empty() ? 0.0 : static_cast<double>(found) / starts.size();
  return merged;
}

}  // namespace trellin

/*
 * Measures how firmly the best retained model holds, by rescoring its one-variable changes. One
 * scorer serves the whole calculation: SetCurrent picks the base model, and the batch calls after
 * it score changes to that base, so their order matters. Each member's swap scores are pooled with
 * the weights of larger retained models, sorted and cut at the level; the resulting set then goes
 * to Purity, which looks only at the data columns.
 */
#include "core/search/evidence.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "core/search/movescorer.h"

namespace trellin {

double Purity(const CData& data, const std::vector<int>& columns) {
  const int k = static_cast<int>(columns.size());
  if (k < 2) return 1.0;
  const int n = data.samples();
  // Each column centred and scaled to unit length.
  std::vector<std::vector<double>> unit(k, std::vector<double>(n));
  for (int c = 0; c < k; c++) {
    double mean = 0.0;
    for (int r = 0; r < n; r++) mean += data.at(r, columns[c]);
    mean /= n;
    double ss = 0.0;
    for (int r = 0; r < n; r++) {
      unit[c][r] = data.at(r, columns[c]) - mean;
      ss += unit[c][r] * unit[c][r];
    }
    // A constant column has ss 0; scale 0 leaves it all zeros, so its pairs give 0 instead of a
    // division by zero.
    const double scale = ss > 0.0 ? 1.0 / std::sqrt(ss) : 0.0;
    for (double& v : unit[c]) v *= scale;
  }
  double lowest = 1.0;
  for (int a = 0; a < k; a++) {
    for (int b = a + 1; b < k; b++) {
      double dot = 0.0;
      // With centred unit columns the dot product is the correlation.
      for (int r = 0; r < n; r++) dot += unit[a][r] * unit[b][r];
      lowest = std::min(lowest, std::fabs(dot));
    }
  }
  return std::min(lowest, 1.0);
}

BestModelEvidence EvidenceOfBest(const SearchSettings& settings, CData& data, int response,
                                 const CRegression& retained, double level) {
  BestModelEvidence evidence;
  const int p = data.variables();
  evidence.logBayesFactor.assign(p, std::nan(""));
  const CRegression* head = retained.next;
  if (head == nullptr) return evidence;
  const RegressorSet best = head->regressors;
  const double top = head->logpost;
  const int k = best.size();
  std::vector<int> outside;
  for (int v = 0; v < p; v++)
    if (v != response && !IsExcluded(settings.options, v) && !best.contains(v))
      outside.push_back(v);
  const int count = static_cast<int>(outside.size());

  MoveScorer scorer(data, response, settings);
  std::vector<double> scores(std::max(k, count) + 1);
  scorer.SetCurrent(best);
  // Kept apart from scores, which each member's batch overwrites, because dropped[i] is needed
  // again for that member's set.
  std::vector<double> dropped(k);  // score(best - member)
  scorer.ScoreDeletions(dropped.data());
  // Both signs are arranged so that a positive value favours having the variable in the model.
  for (int i = 0; i < k; i++) evidence.logBayesFactor[best[i]] = top - dropped[i];
  if (count > 0) {
    scorer.ScoreToggles(outside.data(), count, scores.data());
    for (int i = 0; i < count; i++) evidence.logBayesFactor[outside[i]] = scores[i] - top;
  }

  std::vector<double> weight(p);
  for (int i = 0; i < k; i++) {
    const int j = best[i];
    RegressorSet smaller = best;
    smaller.erase(j);
    if (count > 0) {
      scorer.SetCurrent(smaller);
      scorer.ScoreToggles(outside.data(), count, scores.data());
    }
    // Weights relative to the largest of the scores in play, exp(s - ref).
    double ref = top;
    // Scores of -1000 and -1002 become weights 1 and 0.135, where exp(-1000) alone would underflow
    // to 0 and leave nothing to divide by.
    for (int c = 0; c < count; c++) ref = std::max(ref, scores[c]);
    std::fill(weight.begin(), weight.end(), 0.0);
    weight[j] = std::exp(top - ref);
    for (int c = 0; c < count; c++) weight[outside[c]] = std::exp(scores[c] - ref);
    // The retained models that keep best - j and hold more than one
    // variable in j's place, or the whole of best and more.
    for (const CRegression* e = head->next; e != nullptr; e = e->next) {
      const RegressorSet& m = e->regressors;
      bool keeps = true;
      // For a best model of one variable, smaller is empty and every retained model passes.
      for (int b : smaller) keeps = keeps && m.contains(b);
      if (!keeps) continue;
      std::vector<int> added;
      for (int v : m)
        if (!best.contains(v)) added.push_back(v);
      const double w = std::exp(e->logpost - ref);
      // Exactly best, or a single swap, already has its weight from the batch, so counting it here
      // would double it.
      if (m.contains(j)) {
        if (!added.empty()) weight[j] += w;
      } else if (added.size() > 1) {
        // With w 0.3 and two new variables, each gains 0.15.
        for (int v : added) weight[v] += w / added.size();
      }
    }
    std::vector<int> order = outside;
    order.push_back(j);
    double total = 0.0;
    for (int v : order) total += weight[v];
    std::sort(order.begin(), order.end(), [&](int a, int b) {
      // Breaking ties by column number gives one fixed order, and so one fixed cut.
      if (weight[a] != weight[b]) return weight[a] > weight[b];
      return a < b;
    });
    SignalSet set;
    set.signal = j;
    double cumulative = 0.0, held = 0.0;
    for (int v : order) {
      set.variables.push_back(v);
      set.weights.push_back(weight[v] / total);
      cumulative += weight[v] / total;
      held += weight[v];
      // The variable that crosses the level stays in: at 0.95, shares 0.6, 0.3, 0.08 and 0.02 stop
      // after the third, at 0.98.
      if (cumulative >= level) break;
    }
    // log(held e^ref / e^dropped)
    set.logBayesFactor = std::log(held) + ref - dropped[i];
    // The order is by weight, so this prefix holds the heaviest members; it bounds the pairwise
    // work to 4950 pairs.
    const size_t measured = std::min(set.variables.size(), static_cast<size_t>(kPurityMembers));
    set.purity =
        Purity(data, std::vector<int>(set.variables.begin(), set.variables.begin() + measured));
    evidence.sets.push_back(set);
  }
  evidence.scores = scorer.scores();
  return evidence;
}

}  // namespace trellin

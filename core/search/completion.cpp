#include "core/search/completion.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "core/search/movescorer.h"

namespace trellin {

namespace {
// A batch score within this of the window's edge (log 0.1 below the best)
// is scored afresh: batch and fresh scores of one set agree far closer.
const double kEdgeSlack = 1e-6;

struct Candidate {
  double score;  // the batch score
  RegressorSet set;
};
}  // namespace

CompletionReport CompleteWindow(const SearchSettings& settings, CData& data, int response,
                                CRegression& retained, long long maxScores) {
  CompletionReport report;
  report.ran = true;
  MoveScorer scorer(data, response, settings);
  const int p = data.nVariables;
  const double edge = std::log(0.1) - kEdgeSlack;

  std::set<std::vector<int>> known;
  std::vector<RegressorSet> frontier;
  for (CRegression* e = retained.next; e != nullptr; e = e->next) {
    known.insert(e->regressors.members());
    frontier.push_back(e->regressors);
  }
  std::set<std::vector<int>> added;
  std::vector<int> outside, members;
  std::vector<double> scores;
  std::vector<Candidate> candidates;

  while (!frontier.empty() && !report.capped) {
    report.passes++;
    std::vector<RegressorSet> next;
    for (const RegressorSet& model : frontier) {
      if (report.scores >= maxScores) {
        report.capped = true;
        break;
      }
      if (retained.next == nullptr) break;
      const double best = retained.next->logpost;
      const int k = model.size();
      outside.clear();
      for (int v = 0; v < p; v++)
        if (v != response && !model.contains(v)) outside.push_back(v);
      const int count = static_cast<int>(outside.size());
      candidates.clear();
      auto keep = [&](double score, const RegressorSet& set) {
        if (score - best > edge && !known.count(set.members())) candidates.push_back({score, set});
      };

      // Deletions and additions, from the model's own factor.
      scorer.SetCurrent(model);
      scores.resize(std::max(k, count));
      scorer.ScoreDeletions(scores.data());
      for (int i = 0; i < k; i++) {
        RegressorSet set = model;
        set.erase(model[i]);
        keep(scores[i], set);
      }
      report.scores += k;
      if (k < settings.maxRegressors && count > 0) {
        scorer.ScoreToggles(outside.data(), count, scores.data());
        report.scores += count;
        for (int i = 0; i < count; i++) {
          if (scores[i] - best <= edge) continue;
          RegressorSet set = model;
          set.insert(outside[i]);
          keep(scores[i], set);
        }
      }
      // Swaps: each member out, every outside variable in.
      for (int i = 0; i < k && count > 0; i++) {
        RegressorSet smaller = model;
        smaller.erase(model[i]);
        scorer.SetCurrent(smaller);
        scorer.ScoreToggles(outside.data(), count, scores.data());
        report.scores += count;
        for (int j = 0; j < count; j++) {
          if (scores[j] - best <= edge) continue;
          RegressorSet set = smaller;
          set.insert(outside[j]);
          keep(scores[j], set);
        }
      }
      // The candidates afresh, offered in order.
      for (const Candidate& c : candidates) {
        if (known.count(c.set.members())) continue;
        known.insert(c.set.members());
        scorer.SetCurrent(c.set);
        const double fresh = scorer.CurrentScore();
        report.scores++;
        if (!std::isfinite(fresh)) continue;
        if (retained.AddReg(fresh, c.set)) {
          added.insert(c.set.members());
          next.push_back(c.set);
        }
      }
    }
    retained.Delete();
    std::set<std::vector<int>> present;
    for (CRegression* e = retained.next; e != nullptr; e = e->next)
      present.insert(e->regressors.members());
    frontier.clear();
    for (const RegressorSet& set : next)
      if (present.count(set.members())) frontier.push_back(set);
  }
  retained.Delete();
  retained.NormalizeWeights();
  for (CRegression* e = retained.next; e != nullptr; e = e->next) {
    if (!added.count(e->regressors.members())) continue;
    report.added++;
    report.mass += e->weight;
  }
  return report;
}

}  // namespace trellin

#include "core/search/completion.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <vector>

#include "core/search/movescorer.h"

namespace trellin {

namespace {
// A batch score within this of a threshold is scored afresh: batch and
// fresh scores of one set agree far closer.
const double kEdgeSlack = 1e-6;

// The one-variable neighbours of model (candidates: every column but the
// response and the options' excluded columns): its deletions and additions from its own factor, its swaps
// from the factor of each one-smaller set, on the scorer's threads. Each
// whose batch score exceeds floor is handed to keep(score, set), in a fixed
// order: deletions, additions, swaps, each in ascending order. Returns the
// scores computed.
class Neighbours {
 public:
  Neighbours(MoveScorer& scorer, int variables, int response, int maxRegressors,
             const SearchOptions& options)
      : scorer_(scorer),
        p_(variables),
        response_(response),
        maxRegressors_(maxRegressors),
        options_(options) {}

  long long Scan(const RegressorSet& model, double floor,
                 const std::function<void(double, const RegressorSet&)>& keep) {
    long long scored = 0;
    const int k = model.size();
    outside_.clear();
    for (int v = 0; v < p_; v++)
      if (v != response_ && !IsExcluded(options_, v) && !model.contains(v)) outside_.push_back(v);
    const int count = static_cast<int>(outside_.size());
    scores_.resize(std::max(k, count) + 1);
    scorer_.SetCurrent(model);
    scorer_.ScoreDeletions(scores_.data());
    scored += k;
    for (int i = 0; i < k; i++) {
      if (!(scores_[i] > floor)) continue;
      RegressorSet set = model;
      set.erase(model[i]);
      keep(scores_[i], set);
    }
    if (k < maxRegressors_ && count > 0) {
      scorer_.ScoreToggles(outside_.data(), count, scores_.data());
      scored += count;
      for (int i = 0; i < count; i++) {
        if (!(scores_[i] > floor)) continue;
        RegressorSet set = model;
        set.insert(outside_[i]);
        keep(scores_[i], set);
      }
    }
    for (int i = 0; i < k && count > 0; i++) {
      RegressorSet smaller = model;
      smaller.erase(model[i]);
      scorer_.SetCurrent(smaller);
      scorer_.ScoreToggles(outside_.data(), count, scores_.data());
      scored += count;
      for (int j = 0; j < count; j++) {
        if (!(scores_[j] > floor)) continue;
        RegressorSet set = smaller;
        set.insert(outside_[j]);
        keep(scores_[j], set);
      }
    }
    return scored;
  }

  // The score of set afresh, a function of the set alone.
  double Fresh(const RegressorSet& set) {
    scorer_.SetCurrent(set);
    return scorer_.CurrentScore();
  }

 private:
  MoveScorer& scorer_;
  int p_, response_, maxRegressors_;
  const SearchOptions& options_;  // the columns that are no candidates
  std::vector<int> outside_;
  std::vector<double> scores_;
};

struct Candidate {
  double score;  // the batch score
  RegressorSet set;
};

// The members of every entry of the list.
std::set<std::vector<int>> Members(const CRegression& retained) {
  std::set<std::vector<int>> members;
  for (const CRegression* e = retained.next; e != nullptr; e = e->next)
    members.insert(e->regressors.members());
  return members;
}
}  // namespace

CompletionReport CompleteWindow(const SearchSettings& settings, CData& data, int response,
                                CRegression& retained, long long maxScores) {
  CompletionReport report;
  report.ran = true;
  MoveScorer scorer(data, response, settings);
  Neighbours neighbours(scorer, data.variables(), response, settings.maxRegressors,
                        settings.options);
  const double edge = std::log(1.0 / retained.window()) - kEdgeSlack;

  std::set<std::vector<int>> known = Members(retained);
  std::vector<RegressorSet> frontier;
  for (const CRegression* e = retained.next; e != nullptr; e = e->next)
    frontier.push_back(e->regressors);
  std::set<std::vector<int>> added;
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
      candidates.clear();
      report.scores += neighbours.Scan(model, retained.next->logpost + edge,
                                       [&](double score, const RegressorSet& set) {
                                         if (!known.count(set.members()))
                                           candidates.push_back({score, set});
                                       });
      // The candidates afresh, offered in order.
      for (const Candidate& c : candidates) {
        if (!known.insert(c.set.members()).second) continue;
        const double fresh = neighbours.Fresh(c.set);
        report.scores++;
        if (!std::isfinite(fresh)) continue;
        if (retained.AddReg(fresh, c.set)) {
          added.insert(c.set.members());
          next.push_back(c.set);
        }
      }
    }
    retained.Delete();
    const std::set<std::vector<int>> present = Members(retained);
    frontier.clear();
    for (const RegressorSet& set : next)
      if (present.count(set.members())) frontier.push_back(set);
  }
  retained.Delete();
  retained.NormalizeWeights();
  for (const CRegression* e = retained.next; e != nullptr; e = e->next) {
    if (!added.count(e->regressors.members())) continue;
    report.added++;
    report.mass += e->weight;
  }
  return report;
}

ClimbReport ClimbBest(const SearchSettings& settings, CData& data, int response,
                      CRegression& retained) {
  ClimbReport report;
  report.ran = true;
  if (retained.next == nullptr) return report;
  MoveScorer scorer(data, response, settings);
  Neighbours neighbours(scorer, data.variables(), response, settings.maxRegressors,
                        settings.options);
  report.before = retained.next->logpost;
  RegressorSet model = retained.next->regressors;
  double score = retained.next->logpost;
  for (;;) {
    // The best neighbour by its batch score; ties go to the first in order.
    double top = score - kEdgeSlack;
    RegressorSet chosen;
    bool any = false;
    report.scores += neighbours.Scan(model, top, [&](double s, const RegressorSet& set) {
      if (s > top) {
        top = s;
        chosen = set;
        any = true;
      }
    });
    if (!any) break;
    const double fresh = neighbours.Fresh(chosen);
    report.scores++;
    if (!(fresh > score)) break;
    model = chosen;
    score = fresh;
    report.moves++;
    retained.AddReg(score, model);
  }
  retained.Delete();
  retained.NormalizeWeights();
  report.after = retained.next->logpost;
  return report;
}

void RunPasses(const SearchSettings& settings, CData& data, int response, SearchResult& result) {
  const SearchOptions& o = settings.options;
  // Without a scored model there is no window to start from.
  if ((!o.swapPass && !o.completeWindow) || result.failed) return;
  SearchReport& r = result.report;
  if (o.swapPass) {
    const ClimbReport c = ClimbBest(settings, data, response, *result.retained);
    r.climbed = true;
    r.climbMoves = c.moves;
    r.climbBefore = c.before;
    r.climbAfter = c.after;
    r.scores += c.scores;
  }
  if (o.completeWindow) {
    const long long budget = o.completeMaxScores > 0 ? o.completeMaxScores : r.scores;
    const CompletionReport c = CompleteWindow(settings, data, response, *result.retained, budget);
    r.completed = true;
    r.completionScores = c.scores;
    r.completionAdded = c.added;
    r.completionMass = c.mass;
    r.completionCapped = c.capped;
    r.scores += c.scores;
  }
  result.retained->MakeCovProbs(data.variables(), result.probs.data());
  result.best = result.retained->next->logpost;
  r.retained = result.retained->nmodels;
}

}  // namespace trellin

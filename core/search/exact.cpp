#include "core/search/exact.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "core/model/enumerate.h"
#include "core/model/fastscore.h"
#include "core/model/score.h"

namespace trellin {

namespace {
// A margin below the window's edge: a buffered set lies above best - ln
// window - kMargin, which every set of the final window does, whatever the
// rounding of exp and log.
const double kMargin = 1e-6;
// A weight may exceed the reference by this much (in logs) before the
// reference moves (as in CoefficientAccumulator).
const double kRescaleMargin = 600.0;
// The buffer is pruned when it has grown to twice its size after the last
// pruning, and not below this.
const size_t kMinPrune = 4096;

struct Kept {
  double score;
  uint64_t order;  // the visit's place in the walk
  size_t offset;   // its members in the pool
  int k;
};

// The sums over every set: weights exp(score - reference) in all, per size
// and per variable. A variable's sum is that of the sets holding it: in the
// walk's order (depth first, members appended in ascending order) those
// are the subtrees of the sets whose last member it is, so each set's
// weight is added once to the subtree sum of its path, and a subtree's sum
// goes to its last member when the walk leaves it: O(1) per set.
class AllSets {
 public:
  AllSets(int p, int kmax) : in_(p, 0.0), size_(kmax + 1, 0.0) {}
  // The next set of the walk, k members (its last members[k - 1]).
  void Add(double score, const int* members, int k) {
    if (!have_) {
      have_ = true;
      reference_ = score;
    } else if (score - reference_ > kRescaleMargin) {
      const double f = std::exp(reference_ - score);
      total_ *= f;
      for (double& w : in_) w *= f;
      for (double& w : size_) w *= f;
      for (Open& o : path_) o.sum *= f;
      reference_ = score;
    }
    while (path_.size() > static_cast<size_t>(k)) Close();
    const double w = std::exp(score - reference_);
    path_.push_back(Open{w, k > 0 ? members[k - 1] : -1});
    total_ += w;
    size_[k] += w;
  }
  // After the last set.
  void Finish() {
    while (!path_.empty()) Close();
  }
  double Weight(double score) const { return std::exp(score - reference_); }
  double total() const { return total_; }
  const std::vector<double>& in() const { return in_; }
  const std::vector<double>& size() const { return size_; }

 private:
  struct Open {
    double sum;  // the weights of the set and of its descendants so far
    int last;    // its last member, -1 for the empty set
  };
  void Close() {
    const Open o = path_.back();
    path_.pop_back();
    if (o.last >= 0) in_[o.last] += o.sum;
    if (!path_.empty()) path_.back().sum += o.sum;
  }

  bool have_ = false;
  double reference_ = 0.0, total_ = 0.0;
  std::vector<double> in_, size_;
  std::vector<Open> path_;  // the sets of the walk's path, by depth
};
}  // namespace

bool ExactSearch(const SearchSettings& settings, const CData& data, int response,
                 ExactResult& result, std::string* message) {
  if (settings.options.terms.interactions()) {
    if (message != nullptr) *message = "exact enumeration covers main effects only";
    return false;
  }
  const int n = data.samples(), columns = data.variables();
  std::vector<int> variable;  // candidate position -> data column
  for (int v = 0; v < columns; v++)
    if (v != response && !IsExcluded(settings.options, v)) variable.push_back(v);
  const int p = static_cast<int>(variable.size());
  const int kmax = std::max(0, std::min(settings.maxRegressors, p));
  if (!CheckEnumerationSize(p, kmax, message)) return false;

  std::vector<double> x(static_cast<size_t>(n) * p), y(n);
  double yy = 0.0;  // summed as the scorers sum the empty set's
  for (int r = 0; r < n; r++) {
    y[r] = data.at(r, response);
    yy += data.at(r, response) * data.at(r, response);
    for (int j = 0; j < p; j++) x[static_cast<size_t>(j) * n + r] = data.at(r, variable[j]);
  }
  const ScoreFormula formula(n, settings.prior, kmax + 2);
  const ModelPrior& modelPrior = settings.options.modelPrior;
  const bool priored = modelPrior.kind != ModelPrior::kUniform;
  const std::vector<double> logPrior = priored ? modelPrior.Table(p, kmax) : std::vector<double>();
  const double emptyScore = formula.Empty(yy);
  if (!Scored(emptyScore)) {
    result.failed = true;
    return false;
  }
  double S = settings.prior.scale;  // a + y'y, summed from a as the factors sum it
  for (int r = 0; r < n; r++) S += y[r] * y[r];
  std::unique_ptr<FastScorer> fresh;  // for the sets whose R cancels
  FastScorer::Scratch scratch;

  Enumerator walk(x.data(), n, p, y.data(), settings.prior.scale);
  AllSets all(p, kmax);
  std::vector<Kept> kept;
  std::vector<int> pool;
  const double windowLog = std::log(settings.options.retained.window);
  const double windowCut = 1.0 / settings.options.retained.window;
  double best = -std::numeric_limits<double>::infinity(), cut = best;
  size_t pruneAt = kMinPrune;
  uint64_t order = 0;
  auto prune = [&]() {
    size_t to = 0, poolTo = 0;
    for (const Kept& e : kept) {
      if (!(e.score > cut)) continue;
      Kept moved = e;
      moved.offset = poolTo;
      std::copy(pool.begin() + e.offset, pool.begin() + e.offset + e.k, pool.begin() + poolTo);
      poolTo += e.k;
      kept[to++] = moved;
    }
    kept.resize(to);
    pool.resize(poolTo);
    pruneAt = std::max(kMinPrune, 2 * kept.size());
  };
  const bool ran = walk.Run(
      kmax,
      [&](const EnumeratedModel& m) {
        double score;
        if (m.k == 0) {
          score = emptyScore;
        } else if (!m.ok) {
          score = kFailedScore;
        } else if (CancellationLost(m.R, S, settings.prior.scale)) {
          // R cancelled: the set afresh, where the factor's R is mended.
          if (!fresh) {
            fresh.reset(new FastScorer(data, response, settings.prior, settings.options.terms, kmax + 1));
            scratch = fresh->MakeScratch();
          }
          RegressorSet set;
          for (int j = 0; j < m.k; j++) set.insert(variable[m.members[j]]);
          score = fresh->ScoreSet(set, scratch);
        } else {
          score = formula.Combine(m.k, m.logdet, m.R);
        }
        if (priored) score = score + logPrior[m.k];
        all.Add(score, m.members, m.k);
        if (score > best) {
          best = score;
          cut = best - windowLog - kMargin;
        }
        if (score > cut) {
          kept.push_back(Kept{score, order, pool.size(), m.k});
          pool.insert(pool.end(), m.members, m.members + m.k);
          if (kept.size() >= pruneAt) prune();
        }
        order++;
      },
      message);
  if (!ran) return false;
  all.Finish();

  // The window of the best, in the list's order.
  std::vector<Kept> window;
  double windowWeight = 0.0;
  for (const Kept& e : kept) {
    if (!(std::exp(e.score - best) > windowCut)) continue;
    window.push_back(e);
    windowWeight += all.Weight(e.score);
  }
  std::sort(window.begin(), window.end(), [](const Kept& a, const Kept& b) {
    return a.score != b.score ? a.score > b.score : a.order > b.order;
  });
  // Offered worst first, each lands at the front: no list walk.
  result.retained.reset(new CRegression(settings.options.retained));
  for (size_t i = window.size(); i-- > 0;) {
    const Kept& e = window[i];
    RegressorSet set;
    for (int j = 0; j < e.k; j++) set.insert(variable[pool[e.offset + j]]);
    result.retained->AddReg(e.score, set);
  }
  result.retained->NormalizeWeights();
  result.probs.assign(columns, 0.0);
  result.retained->MakeCovProbs(columns, result.probs.data());
  result.best = result.retained->next->logpost;

  result.models = order;
  const double total = all.total();
  result.pipAll.assign(columns, 0.0);
  for (int j = 0; j < p; j++) result.pipAll[variable[j]] = all.in()[j] / total;
  result.sizeAll.assign(all.size().size(), 0.0);
  result.meanSizeAll = 0.0;
  for (size_t k = 0; k < all.size().size(); k++) {
    result.sizeAll[k] = all.size()[k] / total;
    result.meanSizeAll += static_cast<double>(k) * result.sizeAll[k];
  }
  result.windowShare = windowWeight / total;
  return true;
}

}  // namespace trellin

#include "core/movelist.h"

#include <algorithm>
#include <cmath>

#include "core/equations.h"
#include "core/gibbssampler.h"

void MoveList::Order() {
  const int n = size();
  sorted_ = entries_;
  bool nan = false;
  for (int i = 0; i < n; i++)
    if (std::isnan(entries_[i].score)) nan = true;
  if (!nan) {
    // A CEquations list inserts before the first entry scoring at least as
    // much: ascending, the later added first among equals. Without NaNs this
    // is a total order on (score, position).
    std::sort(sorted_.begin(), sorted_.end(), [](const Entry& a, const Entry& b) {
      if (a.score < b.score) return true;
      if (b.score < a.score) return false;
      return a.position > b.position;
    });
    return;
  }
  CEquations list;
  for (int i = 0; i < n; i++) list.Add(i, entries_[i].score);
  std::vector<int> order(n);
  std::vector<double> ignored(n);
  list.harvest(order.data(), ignored.data());
  list.DeleteAll();
  for (int i = 0; i < n; i++) sorted_[i] = entries_[order[i]];
}

int MoveList::harvest(int* indices, double* scores) {
  Order();
  const int n = size();
  for (int i = 0; i < n; i++) {
    indices[i] = sorted_[i].index;
    scores[i] = sorted_[i].score;
  }
  return n;
}

namespace {
// An entry whose score lies this far or more below the largest gets weight
// AdjustDouble(exp(-14)) = 0 (exp(-14) < 1e-6).
const double kNoWeight = -14.0;
}  // namespace

int MoveList::Select(CGibbsSampler& gs) {
  const int n = size();
  if (n == 0) return -1;
  // Only the entries of positive weight, in list order, decide the draw:
  // an entry of weight 0 adds exactly 0.0 to the running sums, and the
  // bisection never stops on one, except on a draw of exactly 0.0, which
  // selects the first entry of the list. So the table is built from the
  // entries that can have weight, behind the list's first entry, with the
  // same sums in the same order as over the whole list.
  bool nan = false;
  int top = 0, first = 0;  // the list's last and first entries
  for (int i = 0; i < n; i++) {
    const Entry& e = entries_[i];
    if (std::isnan(e.score)) {
      nan = true;
      break;
    }
    if (!(e.score < entries_[top].score)) top = i;
    if (!(e.score > entries_[first].score)) first = i;
  }
  // A NaN, or an infinite largest score (whose differences are NaN), turns
  // the whole table to NaN, which selects the last slot: the full path.
  if (nan || !std::isfinite(entries_[top].score)) {
    indices_.resize(n);
    scores_.resize(n);
    table_.resize(n + 1);
    harvest(indices_.data(), scores_.data());
    gs.NormalizeWeightsInto(scores_.data(), n, table_.data());
    return indices_[gs.WeightedSampling(n, table_.data())];
  }
  const double t = entries_[top].score;
  sorted_.clear();
  for (int i = 0; i < n; i++)
    if (i == first || entries_[i].score - t > kNoWeight) sorted_.push_back(entries_[i]);
  std::sort(sorted_.begin(), sorted_.end(), [](const Entry& a, const Entry& b) {
    if (a.score < b.score) return true;
    if (b.score < a.score) return false;
    return a.position > b.position;
  });
  const int m = static_cast<int>(sorted_.size());
  scores_.resize(m);
  table_.resize(m + 1);
  for (int i = 0; i < m; i++) scores_[i] = sorted_[i].score;
  gs.NormalizeWeightsInto(scores_.data(), m, table_.data());
  // With a single entry WeightedSampling returns 0 whatever it draws; so it
  // does when the list's first entry is the one entry of weight.
  return sorted_[gs.WeightedSampling(m, table_.data())].index;
}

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

int MoveList::Select(CGibbsSampler& gs) {
  const int n = size();
  if (n == 0) return -1;
  indices_.resize(n);
  scores_.resize(n);
  table_.resize(n + 1);
  harvest(indices_.data(), scores_.data());
  gs.NormalizeWeightsInto(scores_.data(), n, table_.data());
  return indices_[gs.WeightedSampling(n, table_.data())];
}

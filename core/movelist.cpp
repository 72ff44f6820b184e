#include "core/movelist.h"

#include <algorithm>
#include <cmath>

#include "core/equations.h"
#include "core/gibbssampler.h"

void MoveList::Order() {
  const int n = size();
  order_.resize(n);
  bool nan = false;
  for (int i = 0; i < n; i++) {
    order_[i] = i;
    if (std::isnan(entries_[i].score)) nan = true;
  }
  if (!nan) {
    // A CEquations list inserts before the first entry scoring at least as
    // much: ascending, the later added first among equals. Without NaNs this
    // is a total order on (score, position).
    const std::vector<Entry>& e = entries_;
    std::sort(order_.begin(), order_.end(), [&e](int a, int b) {
      if (e[a].score < e[b].score) return true;
      if (e[b].score < e[a].score) return false;
      return a > b;
    });
    return;
  }
  CEquations list;
  for (int i = 0; i < n; i++) list.Add(i, entries_[i].score);
  std::vector<double> ignored(n);
  list.harvest(order_.data(), ignored.data());
  list.DeleteAll();
}

int MoveList::harvest(int* indices, double* scores) {
  Order();
  const int n = size();
  for (int i = 0; i < n; i++) {
    indices[i] = entries_[order_[i]].index;
    scores[i] = entries_[order_[i]].score;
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

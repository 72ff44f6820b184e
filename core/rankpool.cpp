/*
 * Keeps a changing subset of a fixed list of values and finds its k-th member, counted from 0, in
 * logarithmic time. present_ flags the positions in the subset, and tree_ is a Fenwick tree
 * counting them. The subset starts empty; Take, Insert and Erase change flag, size_ and tree
 * together, since Find relies on the counts alone.
 */
#include "core/rankpool.h"

#include <algorithm>

RankPool::RankPool(const RegressorSet& universe)
    : values_(universe.members()),
      tree_(universe.size() + 1, 0),
      present_(universe.size(), 0),
      size_(0),
      top_(1) {
  while (top_ * 2 <= static_cast<int>(values_.size())) top_ *= 2;
}

void RankPool::Fill() {
  const int n = static_cast<int>(values_.size());
  // Linear build: every node counts its own range.
  for (int i = 1; i <= n; i++) tree_[i] = i & -i;
  std::fill(present_.begin(), present_.end(), 1);
  size_ = n;
}

// The binary search needs values_ ascending.
int RankPool::Position(int v) const {
  return static_cast<int>(std::lower_bound(values_.begin(), values_.end(), v) - values_.begin());
}

void RankPool::Add(int position, int delta) {
  const int n = static_cast<int>(values_.size());
  for (int i = position + 1; i <= n; i += i & -i) tree_[i] += delta;
}

int RankPool::Find(int k) const {
  // Descend: the largest prefix whose count is <= k ends just before the pick.
  int at = 0;
  const int n = static_cast<int>(values_.size());
  // With six values all present, k = 4 takes step 4 (k becomes 0), refuses 2 and 1, and returns
  // position 4.
  for (int step = top_; step > 0; step >>= 1) {
    const int next = at + step;
    if (next <= n && tree_[next] <= k) {
      at = next;
      k -= tree_[next];
    }
  }
  return at;
}

int RankPool::At(int k) const { return values_[Find(k)]; }

int RankPool::Take(int k) {
  const int p = Find(k);
  present_[p] = 0;
  size_--;
  Add(p, -1);
  return values_[p];
}

void RankPool::Insert(int v) {
  const int p = Position(v);
  // A value counted twice would shift every later rank.
  if (p == static_cast<int>(values_.size()) || values_[p] != v || present_[p]) return;
  present_[p] = 1;
  size_++;
  Add(p, 1);
}

void RankPool::Erase(int v) {
  const int p = Position(v);
  if (p == static_cast<int>(values_.size()) || values_[p] != v || !present_[p]) return;
  present_[p] = 0;
  size_--;
  Add(p, -1);
}

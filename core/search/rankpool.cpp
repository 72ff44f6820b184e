#include "core/search/rankpool.h"

#include <algorithm>

namespace trellin {

RankPool::RankPool(const RegressorSet& universe) : values_(universe.members()), size_(0), top_(1) {
  const int blocks = (static_cast<int>(values_.size()) + kBlock - 1) / kBlock;
  while (top_ < blocks) top_ *= 2;
  // Blocks and places beyond the universe count nothing; with the tree
  // padded to a power of two the descent needs no bound check.
  tree_.assign(static_cast<size_t>(top_) + 1, 0);
  present_.assign(static_cast<size_t>(top_) * kBlock, 0);
}

void RankPool::Fill() {
  const int n = static_cast<int>(values_.size());
  // Linear build: every node counts the places of its range of blocks.
  for (int i = 1; i <= top_; i++) {
    const int first = (i - (i & -i)) * kBlock, end = i * kBlock;
    tree_[i] = std::max(0, std::min(end, n) - first);
  }
  std::fill(present_.begin(), present_.begin() + n, 1);
  size_ = n;
  gone_.clear();
  gone_.reserve(kFewAbsent);
  tracked_ = true;
}

int RankPool::Position(int v) const {
  return static_cast<int>(std::lower_bound(values_.begin(), values_.end(), v) - values_.begin());
}

void RankPool::Add(int position, int delta) {
  for (int i = position / kBlock + 1; i <= top_; i += i & -i) tree_[i] += delta;
}

void RankPool::MarkAbsent(int position) {
  if (!tracked_) return;
  if (gone_.size() == kFewAbsent) {
    tracked_ = false;
    gone_.clear();
    return;
  }
  gone_.insert(std::lower_bound(gone_.begin(), gone_.end(), position), position);
}

int RankPool::Find(int k) const {
  if (tracked_) {
    // Each absent place at or before the candidate pushes it one further.
    int at = k;
    for (int g : gone_) {
      if (g > at) break;
      at++;
    }
    return at;
  }
  // Descend: the largest prefix whose count is <= k ends just before the pick.
  // Descend the tree of block counts.
  int at = 0;
  const int* tree = tree_.data();
  for (int step = top_; step > 0; step >>= 1) {
    // Masks rather than a conditional: the outcome is a coin toss the
    // branch predictor cannot learn.
    const int count = tree[at + step];
    const int take = -static_cast<int>(count <= k);
    at += step & take;
    k -= count & take;
  }
  // at is the block; the answer is the place inside it with k present
  // places before it.
  const char* p = present_.data() + static_cast<size_t>(at) * kBlock;
  int before = 0, seen = 0;
  for (int i = 0; i < kBlock; i++) {
    seen += p[i];
    before += seen <= k;
  }
  return at * kBlock + before;
}

int RankPool::At(int k) const { return values_[Find(k)]; }

int RankPool::Take(int k) {
  const int p = Find(k);
  present_[p] = 0;
  size_--;
  Add(p, -1);
  MarkAbsent(p);
  return values_[p];
}

void RankPool::Insert(int v) {
  const int p = Position(v);
  if (p == static_cast<int>(values_.size()) || values_[p] != v || present_[p]) return;
  present_[p] = 1;
  size_++;
  Add(p, 1);
  if (tracked_) gone_.erase(std::lower_bound(gone_.begin(), gone_.end(), p));
}

void RankPool::Erase(int v) {
  const int p = Position(v);
  if (p == static_cast<int>(values_.size()) || values_[p] != v || !present_[p]) return;
  present_[p] = 0;
  size_--;
  Add(p, -1);
  MarkAbsent(p);
}

}  // namespace trellin

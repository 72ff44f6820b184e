#include "core/search/rankpool.h"

#include <algorithm>

namespace trellin {

RankPool::RankPool(const RegressorSet& universe) : count_(universe.size()), size_(0), top_(1) {
  const std::vector<int>& members = universe.members();
  if (count_ > 0) {
    // Consecutive but for at most one index: the places are computed.
    first_ = members[0];
    const long long span = static_cast<long long>(members[count_ - 1]) - first_ + 1;
    gap_ = count_;
    if (span == count_ + 1) {
      gap_ = static_cast<int>(std::adjacent_find(members.begin(), members.end(),
                                                 [](int a, int b) { return b != a + 1; }) -
                              members.begin()) +
             1;
    } else if (span != count_) {
      values_ = members;
    }
  }
  const int blocks = (count_ + kBlock - 1) / kBlock;
  while (top_ < blocks) top_ *= 2;
  // Blocks and places beyond the universe count nothing; with the tree
  // padded to a power of two the descent needs no bound check.
  tree_.assign(static_cast<size_t>(top_) + 1, 0);
  present_.assign(static_cast<size_t>(top_) * kBlock, 0);
}

void RankPool::Untrack() {
  // The places from the list of absent ones, then the tree's counts.
  std::fill(present_.begin(), present_.begin() + count_, 1);
  for (int g : gone_) present_[g] = 0;
  gone_.clear();
  tracked_ = false;
  std::fill(tree_.begin(), tree_.end(), 0);
  for (int b = 0; b < top_; b++) {
    // Linear build: each node, complete, adds itself to its parent.
    const char* p = present_.data() + static_cast<size_t>(b) * kBlock;
    int c = 0;
    for (int i = 0; i < kBlock; i++) c += p[i];
    tree_[b + 1] += c;
    const int parent = (b + 1) + ((b + 1) & -(b + 1));
    if (parent <= top_) tree_[parent] += tree_[b + 1];
  }
}

void RankPool::Fill() {
  size_ = count_;
  gone_.clear();
  gone_.reserve(kFewAbsent + 1);
  tracked_ = true;
}

void RankPool::Add(int position, int delta) {
  for (int i = position / kBlock + 1; i <= top_; i += i & -i) tree_[i] += delta;
}

int RankPool::PositionAmong(int v) const {
  const int p =
      static_cast<int>(std::lower_bound(values_.begin(), values_.end(), v) - values_.begin());
  return p < count_ && values_[p] == v ? p : -1;
}

void RankPool::MarkAbsent(int position) {
  if (!tracked_) {
    size_--;
    present_[position] = 0;
    Add(position, -1);
    return;
  }
  const int at = Lower(position);
  if (at < static_cast<int>(gone_.size()) && gone_[at] == position) return;  // absent already
  size_--;
  // Into the list of absent places at its place, ascending.
  gone_.push_back(position);
  for (int i = static_cast<int>(gone_.size()) - 1; i > at; i--) gone_[i] = gone_[i - 1];
  gone_[at] = position;
  if (gone_.size() > kFewAbsent) Untrack();
}

int RankPool::Lower(int position) const {
  // A walk: the list is short.
  const int count = static_cast<int>(gone_.size());
  int i = 0;
  while (i < count && gone_[i] < position) i++;
  return i;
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
  // Descend the tree of block counts: the largest prefix whose count is
  // <= k ends just before the pick.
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

int RankPool::Take(int k) {
  const int p = Find(k);
  MarkAbsent(p);
  return Value(p);
}

void RankPool::Insert(int v) {
  const int p = Position(v);
  if (p < 0) return;
  if (tracked_) {
    const int last = static_cast<int>(gone_.size()) - 1;
    int i = Lower(p);
    if (i > last || gone_[i] != p) return;  // present already
    for (; i < last; i++) gone_[i] = gone_[i + 1];
    gone_.pop_back();
  } else {
    if (present_[p]) return;
    present_[p] = 1;
    Add(p, 1);
  }
  size_++;
}

void RankPool::Erase(int v) {
  const int p = Position(v);
  if (p < 0 || (!tracked_ && !present_[p])) return;
  MarkAbsent(p);
}

}  // namespace trellin

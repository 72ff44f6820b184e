// RankPool: a set of candidate indices from which the k-th remaining one, in
// ascending order, is found and removed in O(log n) (a Fenwick tree of
// counts). It makes the same picks as indexing a sorted set and erasing the
// pick, which costs O(n) per draw.
//
// A universe of consecutive indices with at most one missing (the
// predictors of a search: every column but the response) maps an index to
// its place and back by arithmetic; any other universe keeps its values and
// finds a place by bisection.
#ifndef TRELLIN_CORE_SEARCH_RANKPOOL_H
#define TRELLIN_CORE_SEARCH_RANKPOOL_H

#include <vector>

#include "core/regressorset.h"

namespace trellin {

class RankPool {
 public:
  // The pool over the members of universe, all of them present or absent.
  explicit RankPool(const RegressorSet& universe);

  // Every member of the universe present again: O(n).
  void Fill();
  int size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // The k-th present member (0-based, ascending); 0 <= k < size().
  int At(int k) const { return Value(Find(k)); }
  // At(k), removed from the pool.
  int Take(int k);
  // Marks v present or absent (no-op when it is already so or is not in
  // the universe).
  void Insert(int v);
  void Erase(int v);

 private:
  // v's place in the universe, or -1 when v is not a member.
  int Position(int v) const {
    if (!values_.empty()) return PositionAmong(v);
    const long long offset = static_cast<long long>(v) - first_;
    if (offset < 0) return -1;
    if (offset < gap_) return static_cast<int>(offset);
    if (offset == gap_ || offset > count_) return -1;
    return static_cast<int>(offset - 1);
  }
  int PositionAmong(int v) const;  // Position in a universe of kept values
  // While tracked_: the index of the first place in gone_ not below position.
  int Lower(int position) const;
  int Value(int position) const {
    if (!values_.empty()) return values_[position];
    return first_ + position + (position >= gap_ ? 1 : 0);
  }
  int Find(int k) const;  // the place of the k-th present member
  void Add(int position, int delta);
  // A removal, in gone_ (nothing when it is there already) or in present_
  // and the tree (a place present).
  void MarkAbsent(int position);
  void Untrack();                 // present_ and the tree from gone_

  int count_ = 0;                // members of the universe
  std::vector<int> values_;      // the universe, ascending, when not computed
  int first_ = 0, gap_ = 0;      // computed: place p holds first_ + p (+ 1 from gap_ on)
  static const int kBlock = 16;  // places counted together in the tree
  std::vector<int> tree_;        // Fenwick tree of the blocks' presence counts, 1-based
  std::vector<char> present_;
  int size_;
  // While few places are absent (a pool that is nearly full, such as the
  // predictors outside a small current set), their list, ascending, is the
  // pool: it finds the k-th present place by a short walk, and neither
  // present_ nor the tree is touched (a pool of a million places would
  // miss the cache on both at every change). They are made from the list
  // when it outgrows kFewAbsent.
  static const size_t kFewAbsent = 32;
  std::vector<int> gone_;
  bool tracked_ = false;  // gone_ lists every absent place; present_ and the tree are stale
  int top_;               // the smallest power of two >= the blocks, the tree's size
};

}  // namespace trellin

#endif

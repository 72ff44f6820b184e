// RankPool: a set of candidate indices from which the k-th remaining one, in
// ascending order, is found and removed in O(log n) (a Fenwick tree of
// counts). It makes the same picks as indexing a sorted set and erasing the
// pick, which costs O(n) per draw.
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
  int At(int k) const;
  // At(k), removed from the pool.
  int Take(int k);
  // Marks v present or absent (no-op when it is already so or is not in
  // the universe).
  void Insert(int v);
  void Erase(int v);

 private:
  int Position(int v) const;  // v's place in the universe
  int Find(int k) const;      // the place of the k-th present member
  void Add(int position, int delta);
  void MarkAbsent(int position);  // keeps gone_ after a removal

  std::vector<int> values_;      // the universe, ascending
  static const int kBlock = 16;  // places counted together in the tree
  std::vector<int> tree_;        // Fenwick tree of the blocks' presence counts, 1-based
  std::vector<char> present_;
  int size_;
  // While few places are absent (a pool that is nearly full, such as the
  // predictors outside a small current set), their list, ascending, finds
  // the k-th present place by a short walk instead of the tree's descent.
  static const size_t kFewAbsent = 32;
  std::vector<int> gone_;
  bool tracked_ = false;  // gone_ lists every absent place
  int top_;               // the smallest power of two >= the blocks, the tree's size
};

}  // namespace trellin

#endif

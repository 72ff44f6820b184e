// RegressorSet: the regressors of one regression, distinct 0-based variable
// (or term) indices kept in ascending order in a plain vector. Every walk
// over a set is in ascending order; a member costs four bytes.
#ifndef TRELLIN_CORE_REGRESSORSET_H
#define TRELLIN_CORE_REGRESSORSET_H

#include <algorithm>
#include <vector>

namespace trellin {

class RegressorSet {
 public:
  typedef std::vector<int>::const_iterator const_iterator;

  RegressorSet() {}

  bool contains(int v) const { return std::binary_search(items_.begin(), items_.end(), v); }

  // Inserts v; returns false when it was already a member.
  bool insert(int v) {
    std::vector<int>::iterator it = std::lower_bound(items_.begin(), items_.end(), v);
    if (it != items_.end() && *it == v) return false;
    items_.insert(it, v);
    return true;
  }

  // Removes v; returns false when it was not a member.
  bool erase(int v) {
    std::vector<int>::iterator it = std::lower_bound(items_.begin(), items_.end(), v);
    if (it == items_.end() || *it != v) return false;
    items_.erase(it);
    return true;
  }

  int size() const { return static_cast<int>(items_.size()); }
  bool empty() const { return items_.empty(); }
  void clear() { items_.clear(); }
  // Releases spare capacity, for sets that are stored for long.
  void compact() { items_.shrink_to_fit(); }

  int operator[](int i) const { return items_[i]; }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }
  const std::vector<int>& members() const { return items_; }

  bool operator==(const RegressorSet& o) const { return items_ == o.items_; }
  bool operator!=(const RegressorSet& o) const { return items_ != o.items_; }

 private:
  std::vector<int> items_;
};

}  // namespace trellin

#endif

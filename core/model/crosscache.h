// The cross products the fast scorer keeps between current sets, so that an
// addition reads its products with the members instead of summing them:
//
//   RowCache   (main-effect variant) for a column, its products with every
//              main column, filled chunk by chunk by a full sweep's batch;
//   GramCache  (interaction variant) for a term, its products with the
//              terms it has met, each entry marked once filled.
//
// Both hold a bounded number of doubles beyond the current set's rows
// (RowCache: the limit it is given; GramCache: kRowsLimit): claiming rows
// for a new set evicts the rows of every non-member first when the new
// rows would pass it. The entries are summed as CrossProducts sums them,
// so they carry the bits of a fresh sum.
#ifndef TRELLIN_CORE_MODEL_CROSSCACHE_H
#define TRELLIN_CORE_MODEL_CROSSCACHE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/model/columns.h"
#include "core/regressorset.h"

namespace trellin {

// Rows of cross products kept at most (beyond the current set's), in doubles.
const size_t kRowsLimit = static_cast<size_t>(1) << 23;
// The main-effect variant's rows in all, in doubles: a quarter of the
// matrix, but at least kRowsFloor and at most kRowsLimit.
const size_t kRowsFloor = static_cast<size_t>(1) << 20;
inline size_t RowsBudget(size_t matrixDoubles) {
  const size_t quarter = matrixDoubles / 4;
  return quarter < kRowsFloor ? kRowsFloor : (quarter > kRowsLimit ? kRowsLimit : quarter);
}

class RowCache {
 public:
  bool empty() const { return rows_.empty(); }
  // Column v's row, or null when none is kept.
  const double* Row(int v) const {
    const auto it = rows_.find(v);
    return it == rows_.end() ? nullptr : it->second.get();
  }
  // Rows of `columns` entries for every member of current, with at most
  // limit doubles held in all when more than the members' are held:
  // rowOf[j] the j-th member's row, fresh the places of the members whose
  // rows are new (to be filled by FillChunk).
  void Claim(const RegressorSet& current, size_t columns, size_t limit, std::vector<double*>& rowOf,
             std::vector<int>& fresh);
  // Fills entries v0 .. v0 + len - 1 of the fresh rows: member m[j]'s
  // products with those main columns of store. Chunks may fill on many
  // threads at once.
  static void FillChunk(const ColumnStore& store, const std::vector<int>& members,
                        const std::vector<double*>& rowOf, const std::vector<int>& fresh, size_t v0,
                        size_t len);
  // out[i] = the products of main column u with main column v0 + i,
  // i < len, each summed as FillChunk sums it.
  static void FillProducts(const ColumnStore& store, int u, size_t v0, size_t len, double* out);

 private:
  // The rows kept, by column: a few, so a lookup stays in cache however
  // many columns there are. A row is written whole before it is read.
  std::unordered_map<int, std::unique_ptr<double[]>> rows_;
};

class GramCache {
 public:
  bool empty() const { return rows_.empty(); }
  // Term u's row and its filled marks, or null when none is kept.
  const double* Row(int u) const { return rows_.empty() ? nullptr : rows_[u].value.get(); }
  const uint64_t* Known(int u) const { return rows_[u].known.data(); }
  // Rows of `terms` entries for every member of current, their values and
  // marks in rows and known, member by member.
  void Claim(const RegressorSet& current, size_t terms, std::vector<const double*>& rows,
             std::vector<const uint64_t*>& known);
  // Entry v of member u's row.
  void Set(int u, int v, double value) {
    Entries& row = rows_[u];
    row.value[v] = value;
    row.known[v >> 6] |= 1ULL << (v & 63);
  }

 private:
  struct Entries {
    std::unique_ptr<double[]> value;
    std::vector<uint64_t> known;
  };
  std::vector<Entries> rows_;
  int held_ = 0;
};

}  // namespace trellin

#endif

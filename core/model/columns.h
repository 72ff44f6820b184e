// ColumnStore: the columns the fast scorer reads, column by column, with
// their sums of squares and of products with the response.
//
// Main effects are the data columns as read. With few observations they are
// read where the data set holds them, row by row (a column is one value from
// each row, nVariables apart): the matrix is not copied, and a column's few
// values cost a few cache lines wherever they lie. With many observations
// the columns are copied, each in one run of memory, where a column's
// values stream. A column's two sums lie side by side.
//
// In the interaction variant a term index from nVariables on is the
// standardised product of two main effects (core/model/terms.h), built
// exactly as the reference scorer builds it. When all product columns fit
// the cache limit each is stored the first time Cache meets it; otherwise
// each is built where it is needed, with the same bits.
#ifndef TRELLIN_CORE_MODEL_COLUMNS_H
#define TRELLIN_CORE_MODEL_COLUMNS_H

#include <cstddef>
#include <memory>
#include <vector>

#include "core/Data.h"
#include "core/model/memhint.h"
#include "core/model/terms.h"

namespace trellin {

class ColumnStore {
 public:
  // Main columns are read in place up to this many observations, from a
  // matrix of at least kInPlaceBytes (a smaller one is copied column by
  // column: it stays in cache, where contiguous columns read faster).
  static const int kInPlaceRows = 32;
  static const size_t kInPlaceBytes = static_cast<size_t>(32) << 20;
  // kAuto: by the sizes above; the others force a layout (where the rows
  // allow reading in place).
  enum class Layout { kAuto, kInPlace, kCopied };

  // Column response of data is y; a is the prior scale (S = a + y'y); the
  // term space's interactions follow the data columns. data must outlive
  // the store: columns read in place are read from it.
  ColumnStore(const CData& data, int response, double a, const TermSpace& terms, size_t cacheLimit,
              Layout layout = Layout::kAuto);

  int n() const { return n_; }
  int mainColumns() const { return nVariables_; }  // data columns, response included
  // Every term index: the main columns, then the interactions.
  size_t terms() const { return static_cast<size_t>(nVariables_) + pairs_; }
  const double* y() const { return y_.data(); }
  // a + y'y, summed from a over the observations in order.
  double S() const { return S_; }
  // True when the main columns are read in place.
  bool InPlace() const { return inPlace_; }

  // Term v's column, its value of observation r at [r * *stride], and its
  // sums x'x and x'y. A term that is built on demand is built into buffer
  // (n doubles, stride 1). A term index beyond the last interaction ends
  // the process as DecodeTerm does.
  const double* Column(int v, double* buffer, double* xtx, double* xty, size_t* stride) const;
  // Main column v: its value of observation r at Main(v)[r * MainStride()].
  const double* Main(int v) const { return base_ + static_cast<size_t>(v) * columnStep_; }
  size_t MainStride() const { return rowStep_; }
  double MainSquares(int v) const { return sums_[2 * static_cast<size_t>(v)]; }
  double MainProducts(int v) const { return sums_[2 * static_cast<size_t>(v) + 1]; }

  // True when the product columns are stored once built.
  bool CachesInteractions() const { return cacheInteractions_; }
  // True when term v is a main effect or a stored product column.
  bool Stored(int v) const {
    return v < nVariables_ || (cacheInteractions_ && ibuilt_[v - nVariables_]);
  }
  // The sums of a stored term (Stored(v)).
  double StoredSquares(int v) const {
    return v < nVariables_ ? MainSquares(v) : ixtx_[v - nVariables_];
  }
  double StoredProducts(int v) const {
    return v < nVariables_ ? MainProducts(v) : ixty_[v - nVariables_];
  }
  // Stores the product columns of the interaction terms among terms.
  void Cache(const int* terms, int count);

  // Starts loading main column v's sums, and its values (hints only).
  void PrefetchMain(int v) const { PrefetchLine(&sums_[2 * static_cast<size_t>(v)]); }
  void PrefetchColumn(int v) const {
    const double* c = Main(v);
    if (rowStep_ == 1) {
      for (int r = 0; r < n_; r += 8) PrefetchLine(c + r);
      PrefetchLine(c + n_ - 1);
      return;
    }
    for (int r = 0; r < n_; r++) PrefetchLine(c + r * rowStep_);
  }

 private:
  // Interaction term nVariables + t into out, with its sums.
  void BuildTerm(size_t t, double* out, double* xtx, double* xty) const;
  // The main effects lo <= hi of interaction term nVariables + t.
  void Pair(size_t t, int& lo, int& hi) const;

  int n_;
  int nVariables_;
  double S_;
  std::vector<double> y_;
  // Main column v's value of observation r at base_[v * columnStep_ + r *
  // rowStep_]: the data set's rows in place, or cols_, column by column.
  const double* base_ = nullptr;
  size_t columnStep_ = 0, rowStep_ = 0;
  bool inPlace_ = false;
  std::vector<double> cols_;
  std::vector<double> sums_;  // x'x and x'y of main column v at 2v and 2v + 1
  // Interaction term nVariables + t is the pair (lo, hi) with t =
  // rowStart_[lo] + hi - lo: memory for the main effects, not the pairs.
  size_t pairs_ = 0;
  std::vector<size_t> rowStart_;
  bool cacheInteractions_ = false;
  std::unique_ptr<double[]> icols_;  // term t's column at t * n, once built
  std::vector<double> ixtx_, ixty_;
  std::vector<char> ibuilt_;
};

}  // namespace trellin

#endif

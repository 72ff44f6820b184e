// ColumnStore: the columns the fast scorer reads, column by column, with
// their sums of squares and of products with the response.
//
// Main effects are the data columns, read where the data set holds them
// (column by column, each in one run of memory: core/Data.h), so the matrix
// is not copied; a large one is asked to lie in huge pages, where a column
// read at random costs its few cache lines and no walk of the page tables.
// Each column's two sums lie side by side.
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
  // Huge pages are asked for a matrix of this many bytes or more.
  static const size_t kHugePagesFrom = static_cast<size_t>(32) << 20;

  // Column response of data is y; a is the prior scale (S = a + y'y); the
  // term space's interactions follow the data columns. data must outlive
  // the store: the main columns are read from it.
  ColumnStore(const CData& data, int response, double a, const TermSpace& terms, size_t cacheLimit);

  int n() const { return n_; }
  int mainColumns() const { return nVariables_; }  // data columns, response included
  // Every term index: the main columns, then the interactions.
  size_t terms() const { return static_cast<size_t>(nVariables_) + pairs_; }
  const double* y() const { return y_.data(); }
  // a + y'y, summed from a over the observations in order.
  double S() const { return S_; }

  // Term v's column (n values), and its sums x'x and x'y. A term that is
  // built on demand is built into buffer (n doubles). A term index beyond
  // the last interaction ends the process as DecodeTerm does.
  const double* Column(int v, double* buffer, double* xtx, double* xty) const {
    if (v >= nVariables_) return TermColumn(v, buffer, xtx, xty);
    *xtx = MainSquares(v);
    *xty = MainProducts(v);
    return Main(v);
  }
  // Main column v: its value of observation r at Main(v)[r].
  const double* Main(int v) const { return base_ + static_cast<size_t>(v) * n_; }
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
    for (int r = 0; r < n_; r += 8) PrefetchLine(c + r);
    PrefetchLine(c + n_ - 1);
  }

 private:
  // Column() of an interaction term v.
  const double* TermColumn(int v, double* buffer, double* xtx, double* xty) const;
  // Interaction term nVariables + t into out, with its sums.
  void BuildTerm(size_t t, double* out, double* xtx, double* xty) const;
  // The main effects lo <= hi of interaction term nVariables + t.
  void Pair(size_t t, int& lo, int& hi) const;

  int n_;
  int nVariables_;
  double S_;
  std::vector<double> y_;
  // Main column v's value of observation r at base_[v * n_ + r]: the data
  // set's values.
  const double* base_ = nullptr;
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

// ColumnStore: the columns the fast scorer reads, column by column, with
// their sums of squares and of products with the response.
//
// Main effects are the data columns as read. In the interaction variant a
// term index from nVariables on is the standardised product of two main
// effects (core/model/terms.h), built exactly as the reference scorer
// builds it. When all product columns fit the cache limit each is stored
// the first time Cache meets it; otherwise each is built where it is needed,
// with the same bits.
#ifndef TRELLIN_CORE_MODEL_COLUMNS_H
#define TRELLIN_CORE_MODEL_COLUMNS_H

#include <cstddef>
#include <memory>
#include <vector>

#include "core/Data.h"

namespace trellin {

class ColumnStore {
 public:
  // Column response of data is y; a is the prior scale (S = a + y'y).
  ColumnStore(const CData& data, int response, double a, bool interactions, size_t cacheLimit);

  int n() const { return n_; }
  int mainColumns() const { return nVariables_; }  // data columns, response included
  // Every term index: the main columns, then the interactions.
  size_t terms() const { return static_cast<size_t>(nVariables_) + pairs_; }
  bool interactions() const { return interactions_; }
  const double* y() const { return y_.data(); }
  // a + y'y, summed from a over the observations in order.
  double S() const { return S_; }

  // Term v's column and its sums x'x and x'y. A term that is built on
  // demand is built into buffer (n doubles). A term index beyond the last
  // interaction ends the process as DecodeTerm does.
  const double* Column(int v, double* buffer, double* xtx, double* xty) const;
  const double* Main(int v) const { return &cols_[static_cast<size_t>(v) * n_]; }
  double MainSquares(int v) const { return xtx_[v]; }
  double MainProducts(int v) const { return xty_[v]; }

  // True when the product columns are stored once built.
  bool CachesInteractions() const { return cacheInteractions_; }
  // True when term v is a main effect or a stored product column.
  bool Stored(int v) const {
    return v < nVariables_ || (cacheInteractions_ && ibuilt_[v - nVariables_]);
  }
  // The sums of a stored term (Stored(v)).
  double StoredSquares(int v) const { return v < nVariables_ ? xtx_[v] : ixtx_[v - nVariables_]; }
  double StoredProducts(int v) const { return v < nVariables_ ? xty_[v] : ixty_[v - nVariables_]; }
  // Stores the product columns of the interaction terms among terms.
  void Cache(const int* terms, int count);

  // Starts loading main column v (a hint only).
  void PrefetchMain(int v) const {
    __builtin_prefetch(&xtx_[v]);
    __builtin_prefetch(&xty_[v]);
  }
  void PrefetchColumn(int v) const {
    const double* c = Main(v);
    for (int r = 0; r < n_; r += 8) __builtin_prefetch(c + r);
    __builtin_prefetch(c + n_ - 1);
  }

 private:
  // Interaction term nVariables + t into out, with its sums.
  void BuildTerm(size_t t, double* out, double* xtx, double* xty) const;
  // The main effects lo <= hi of interaction term nVariables + t.
  void Pair(size_t t, int& lo, int& hi) const;

  int n_;
  int nVariables_;
  bool interactions_;
  double S_;
  std::vector<double> y_;
  std::vector<double> cols_;  // main columns, column by column
  std::vector<double> xtx_, xty_;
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

/*
 * Computes the main columns' sums once at construction, numbers the interaction pairs row by row,
 * and builds product columns from two main columns. Lookups are const and never store what they
 * build: a product column is kept only when Cache is called for it beforehand, and otherwise is
 * rebuilt into the caller's buffer at each request. Both ways go through BuildTerm, so they give
 * equal values.
 */
#include "core/model/columns.h"

#include <algorithm>

#include "core/model/terms.h"

namespace trellin {

ColumnStore::ColumnStore(const CData& data, int response, double a, const TermSpace& terms,
                         size_t cacheLimit)
    : n_(data.samples()), nVariables_(data.variables()), S_(0.0) {
  const size_t n = static_cast<size_t>(n_);
  const size_t p = static_cast<size_t>(nVariables_);
  y_.assign(data.column(response), data.column(response) + n);
  S_ = a;
  for (int i = 0; i < n_; i++) S_ += y_[i] * y_[i];
  base_ = data.values();
  if (n * p * sizeof(double) >= kHugePagesFrom) PreferHugePages(base_, n * p * sizeof(double));
  // Each column's sums over the observations in order.
  sums_.resize(2 * p);
  for (size_t v = 0; v < p; v++) {
    const double* c = Main(static_cast<int>(v));
    double sxx = 0.0, sxy = 0.0;
    for (int r = 0; r < n_; r++) {
      sxx += c[r] * c[r];
      sxy += c[r] * y_[r];
    }
    sums_[2 * v] = sxx;
    sums_[2 * v + 1] = sxy;
  }
  PreferHugePages(sums_.data(), sums_.size() * sizeof(double));
  // Term nVariables + t is the t-th pair (lo, hi), lo <= hi, in row order.
  const int m = terms.PairedMainEffects(nVariables_);
  // For m = 3 the rows start at 0, 3 and 5, and pairs_ ends at 6.
  for (int lo = 0; lo < m; lo++) {
    rowStart_.push_back(pairs_);
    pairs_ += static_cast<size_t>(m - lo);
  }
  // Room for every product column when they fit the limit; each is built
  // when a set or a batch first needs it.
  const size_t pairs = pairs_;
  // The limit counts doubles, not bytes, and is all or nothing. The column memory is left
  // uninitialised, so ibuilt_ decides which entries may be read.
  if (pairs > 0 && pairs * n <= cacheLimit) {
    cacheInteractions_ = true;
    icols_.reset(new double[pairs * n]);
    ixtx_.resize(pairs);
    ixty_.resize(pairs);
    ibuilt_.assign(pairs, 0);
  }
}

// Callers must read through the returned pointer: for a stored term it points into icols_ and
// buffer is left untouched.
const double* ColumnStore::TermColumn(int v, double* buffer, double* xtx, double* xty) const {
  const size_t t = static_cast<size_t>(v - nVariables_);
  if (t >= pairs_) {
    int vi = 0, vj = 0;
    DecodeTerm(v, nVariables_ - 1, vi, vj);  // reports and exits
  }
  if (cacheInteractions_ && ibuilt_[t]) {
    *xtx = ixtx_[t];
    *xty = ixty_[t];
    return &icols_[t * n_];
  }
  BuildTerm(t, buffer, xtx, xty);
  return buffer;
}

// The last row starting at or before t holds it. With starts 0, 3, 5 and t = 4, upper_bound stops
// at index 2, so lo = 1 and hi = 1 + 4 - 3 = 2.
void ColumnStore::Pair(size_t t, int& lo, int& hi) const {
  lo = static_cast<int>(std::upper_bound(rowStart_.begin(), rowStart_.end(), t) -
                        rowStart_.begin()) -
       1;
  hi = lo + static_cast<int>(t - rowStart_[lo]);
}

void ColumnStore::BuildTerm(size_t t, double* out, double* xtx, double* xty) const {
  int lo = 0, hi = 0;
  Pair(t, lo, hi);
  const ProductSums sums = SumProducts(Main(lo), 1, Main(hi), 1, n_, out, 1);
  StandardizeProducts(sums, n_, out, 1);
  // Summed over the standardised values, hence a pass of its own after StandardizeProducts.
  double sxx = 0.0, sxy = 0.0;
  for (int r = 0; r < n_; r++) {
    sxx += out[r] * out[r];
    sxy += out[r] * y_[r];
  }
  *xtx = sxx;
  *xty = sxy;
}

void ColumnStore::Cache(const int* terms, int count) {
  if (!cacheInteractions_) return;
  for (int i = 0; i < count; i++) {
    if (terms[i] < nVariables_) continue;
    const size_t t = static_cast<size_t>(terms[i] - nVariables_);
    // Skipping built terms keeps a repeated index from being built twice; an index past the last
    // pair is ignored here, while TermColumn ends the process on it.
    if (t >= pairs_ || ibuilt_[t]) continue;
    BuildTerm(t, &icols_[t * n_], &ixtx_[t], &ixty_[t]);
    ibuilt_[t] = 1;
  }
}

}  // namespace trellin

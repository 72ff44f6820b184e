#include "core/model/columns.h"

#include <algorithm>

#include "core/model/terms.h"

namespace trellin {

ColumnStore::ColumnStore(const CData& data, int response, double a, bool interactions,
                         size_t cacheLimit)
    : n_(data.nSamples), nVariables_(data.nVariables), interactions_(interactions), S_(0.0) {
  const size_t n = static_cast<size_t>(n_);
  y_.resize(n);
  S_ = a;
  for (int i = 0; i < n_; i++) {
    y_[i] = data.data[i][response];
    S_ += y_[i] * y_[i];
  }
  cols_.resize(n * nVariables_);
  xtx_.resize(nVariables_);
  xty_.resize(nVariables_);
  for (int v = 0; v < nVariables_; v++) {
    double* c = &cols_[v * n];
    double sxx = 0.0, sxy = 0.0;
    for (int r = 0; r < n_; r++) {
      c[r] = data.data[r][v];
      sxx += c[r] * c[r];
      sxy += c[r] * y_[r];
    }
    xtx_[v] = sxx;
    xty_[v] = sxy;
  }
  if (!interactions_) return;
  // Term nVariables + t is the t-th pair (lo, hi), lo <= hi, in row order.
  const int m = nVariables_ - 1;
  for (int lo = 0; lo < m; lo++) {
    rowStart_.push_back(pairs_);
    pairs_ += static_cast<size_t>(m - lo);
  }
  // Room for every product column when they fit the limit; each is built
  // when a set or a batch first needs it.
  const size_t pairs = pairs_;
  if (pairs > 0 && pairs * n <= cacheLimit) {
    cacheInteractions_ = true;
    icols_.reset(new double[pairs * n]);
    ixtx_.resize(pairs);
    ixty_.resize(pairs);
    ibuilt_.assign(pairs, 0);
  }
}

const double* ColumnStore::Column(int v, double* buffer, double* xtx, double* xty) const {
  if (!interactions_ || v < nVariables_) {
    *xtx = xtx_[v];
    *xty = xty_[v];
    return &cols_[static_cast<size_t>(v) * n_];
  }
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
    if (t >= pairs_ || ibuilt_[t]) continue;
    BuildTerm(t, &icols_[t * n_], &ixtx_[t], &ixty_[t]);
    ibuilt_[t] = 1;
  }
}

}  // namespace trellin

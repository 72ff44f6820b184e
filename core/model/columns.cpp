#include "core/model/columns.h"

#include <algorithm>

#include "core/model/terms.h"

namespace trellin {

namespace {
// True when the rows of data lie one behind another, nVariables apart.
bool RowsInOneRun(const CData& data) {
  if (data.samples() < 1 || data.rows() == nullptr) return false;
  const size_t stride = static_cast<size_t>(data.variables());
  for (int r = 1; r < data.samples(); r++)
    if (data.row(r) != data.row(0) + r * stride) return false;
  return true;
}
}  // namespace

ColumnStore::ColumnStore(const CData& data, int response, double a, const TermSpace& terms,
                         size_t cacheLimit, Layout layout)
    : n_(data.samples()), nVariables_(data.variables()), S_(0.0) {
  const size_t n = static_cast<size_t>(n_);
  const size_t p = static_cast<size_t>(nVariables_);
  y_.resize(n);
  S_ = a;
  for (int i = 0; i < n_; i++) {
    y_[i] = data.row(i)[response];
    S_ += y_[i] * y_[i];
  }
  sums_.assign(2 * p, 0.0);
  const bool inPlace = layout == Layout::kAuto
                           ? n_ <= kInPlaceRows && n * p * sizeof(double) >= kInPlaceBytes
                           : layout == Layout::kInPlace;
  if (inPlace && RowsInOneRun(data)) {
    inPlace_ = true;
    base_ = data.row(0);
    columnStep_ = 1;
    rowStep_ = p;
    // Each column's sums over the observations in order, row by row.
    for (int r = 0; r < n_; r++) {
      const double* row = data.row(r);
      const double yr = y_[r];
      for (size_t v = 0; v < p; v++) {
        sums_[2 * v] += row[v] * row[v];
        sums_[2 * v + 1] += row[v] * yr;
      }
    }
    PreferHugePages(base_, n * p * sizeof(double));
  } else {
    cols_.resize(n * p);
    base_ = cols_.data();
    columnStep_ = n;
    rowStep_ = 1;
    for (size_t v = 0; v < p; v++) {
      double* c = &cols_[v * n];
      double sxx = 0.0, sxy = 0.0;
      for (int r = 0; r < n_; r++) {
        c[r] = data.row(r)[v];
        sxx += c[r] * c[r];
        sxy += c[r] * y_[r];
      }
      sums_[2 * v] = sxx;
      sums_[2 * v + 1] = sxy;
    }
  }
  PreferHugePages(sums_.data(), sums_.size() * sizeof(double));
  // Term nVariables + t is the t-th pair (lo, hi), lo <= hi, in row order.
  const int m = terms.PairedMainEffects(nVariables_);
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

const double* ColumnStore::Column(int v, double* buffer, double* xtx, double* xty,
                                  size_t* stride) const {
  if (v < nVariables_) {
    *xtx = MainSquares(v);
    *xty = MainProducts(v);
    *stride = rowStep_;
    return Main(v);
  }
  *stride = 1;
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
  const ProductSums sums = SumProducts(Main(lo), rowStep_, Main(hi), rowStep_, n_, out, 1);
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

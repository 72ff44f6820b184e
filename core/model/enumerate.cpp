// Exact enumeration by a depth-first walk over a growing Cholesky factor.
//
// Notation: M = X'X + aI = L L' over the members in ascending order,
// w = L^-1 X'y, so log det M = sum of log L_ii^2 and R = a + y'y - w'w.
// Appending candidate v to the path's first i members: its row of L is
// (l_0(v), .., l_{i-1}(v), sqrt(D_i(v))) and its entry of w is
// c_i(v) / sqrt(D_i(v)); log det M grows by log D_i(v) and R shrinks by the
// square of that entry. The rows l_j, D_j and c_j (see enumerate.h) are
// extended for the candidates above a member when it gets children.
#include "core/model/enumerate.h"

#include <cmath>
#include <limits>

namespace trellin {

namespace {
const double kNaN = std::numeric_limits<double>::quiet_NaN();

size_t RowStart(int i) { return static_cast<size_t>(i) * (i + 1) / 2; }
}  // namespace

uint64_t CountModels(int p, int kmax) {
  if (p < 0 || kmax < 0) return 0;
  const int top = kmax < p ? kmax : p;
  const unsigned __int128 saturated = std::numeric_limits<uint64_t>::max();
  unsigned __int128 c = 1, sum = 1;  // C(p, 0)
  for (int k = 1; k <= top; k++) {
    c = c * static_cast<unsigned>(p - k + 1) / static_cast<unsigned>(k);  // exact
    sum += c;
    if (sum >= saturated) return std::numeric_limits<uint64_t>::max();
  }
  return static_cast<uint64_t>(sum);
}

bool CheckEnumerationSize(int p, int kmax, std::string* message) {
  const uint64_t count = CountModels(p, kmax);
  if (count <= kMaxEnumeratedModels) return true;
  if (message != nullptr) {
    const int top = kmax < p ? kmax : p;
    const std::string many = count == std::numeric_limits<uint64_t>::max()
                                 ? "more than " + std::to_string(count)
                                 : std::to_string(count);
    *message = "exact enumeration of the sets of up to " + std::to_string(top) + " of " +
               std::to_string(p) + " candidates would score " + many +
               " models, above the limit of " + std::to_string(kMaxEnumeratedModels) +
               " (2^30); lower the maximum model size or the number of candidates";
  }
  return false;
}

void EnumeratedModel::Coefficients(double* b, double* minvDiag) const {
  if (!ok || owner_ == nullptr) {
    for (int j = 0; j < k; j++) b[j] = minvDiag[j] = kNaN;
    return;
  }
  owner_->Coefficients(k, b, minvDiag);
}

void Enumerator::Coefficients(int k, double* b, double* minvDiag) const {
  if (k <= 0) return;
  // The set's factor: the path's rows and the visited candidate's row.
  const int last = k - 1, v = members_[last];
  std::vector<double> L(L_.begin(), L_.begin() + RowStart(last));
  std::vector<double> w(w_.begin(), w_.begin() + last);
  for (int j = 0; j < last; j++) L.push_back(l_[static_cast<size_t>(j) * p_ + v]);
  L.push_back(lastPivot_);
  w.push_back(lastW_);
  // b = L'^-1 w by back substitution.
  for (int j = last; j >= 0; j--) {
    double s = w[j];
    for (int t = j + 1; t < k; t++) s -= L[RowStart(t) + j] * b[t];
    b[j] = s / L[RowStart(j) + j];
  }
  // (M^-1)_jj = sum over t >= j of ((L^-1)_tj)^2: column j of L^-1 by
  // forward substitution on e_j.
  std::vector<double> z(k);
  for (int j = 0; j < k; j++) {
    double sum = 0.0;
    for (int t = j; t < k; t++) {
      double s = t == j ? 1.0 : 0.0;
      const double* row = &L[RowStart(t)];
      for (int u = j; u < t; u++) s -= row[u] * z[u];
      z[t] = s / row[t];
      sum += z[t] * z[t];
    }
    minvDiag[j] = sum;
  }
}

Enumerator::Enumerator(const double* columns, int n, int p, const double* y, double a,
                       size_t gramLimit)
    : n_(n),
      p_(p),
      a_(a),
      S_(a),
      columns_(columns, columns + static_cast<size_t>(n) * p),
      xty_(p),
      diag_(p) {
  for (int r = 0; r < n; r++) S_ += y[r] * y[r];
  for (int j = 0; j < p; j++) {
    const double* x = &columns_[static_cast<size_t>(j) * n];
    double sxx = 0.0, sxy = 0.0;
    for (int r = 0; r < n; r++) {
      sxx += x[r] * x[r];
      sxy += x[r] * y[r];
    }
    diag_[j] = sxx;
    xty_[j] = sxy;
  }
  fullGram_ = static_cast<double>(p) * p <= static_cast<double>(gramLimit);
  if (!fullGram_) {
    gram_.assign(p, 0.0);
    return;
  }
  gram_.assign(static_cast<size_t>(p) * p, 0.0);
  for (int i = 0; i < p; i++) {
    const double* xi = &columns_[static_cast<size_t>(i) * n];
    gram_[static_cast<size_t>(i) * p + i] = diag_[i];
    for (int j = i + 1; j < p; j++) {
      const double* xj = &columns_[static_cast<size_t>(j) * n];
      double s = 0.0;
      for (int r = 0; r < n; r++) s += xi[r] * xj[r];
      gram_[static_cast<size_t>(i) * p + j] = s;
      gram_[static_cast<size_t>(j) * p + i] = s;
    }
  }
  columns_.clear();
  columns_.shrink_to_fit();
}

const double* Enumerator::GramRow(int v) {
  if (fullGram_) return &gram_[static_cast<size_t>(v) * p_];
  const double* xv = &columns_[static_cast<size_t>(v) * n_];
  for (int j = v + 1; j < p_; j++) {
    const double* xj = &columns_[static_cast<size_t>(j) * n_];
    double s = 0.0;
    for (int r = 0; r < n_; r++) s += xv[r] * xj[r];
    gram_[j] = s;
  }
  return gram_.data();
}

void Enumerator::Walk(int i, int first, bool ok,
                      const std::function<void(const EnumeratedModel&)>& visit,
                      EnumeratedModel& model) {
  const size_t p = static_cast<size_t>(p_);
  const double* pivotRow = ok ? &pivot_[i * p] : nullptr;
  const double* cRow = ok ? &c_[i * p] : nullptr;
  for (int v = first; v < p_; v++) {
    members_[i] = v;
    bool childOk = false;
    double d2 = 0.0;
    if (ok) {
      d2 = pivotRow[v];
      if (d2 > 0.0) {
        lastPivot_ = std::sqrt(d2);
        lastW_ = cRow[v] / lastPivot_;
        model.logdet = logdet_[i] + std::log(d2);
        model.R = R_[i] - lastW_ * lastW_;
        childOk = model.R > 0.0;
      }
    }
    if (!childOk) model.logdet = model.R = kNaN;
    model.k = i + 1;
    model.ok = childOk;
    visit(model);
    if (i + 1 >= top_ || v + 1 >= p_) continue;
    if (childOk) {
      // v becomes the path's member i: its row of L, its entry of w, and the
      // rows of depth i + 1 for the candidates above it.
      double* Li = &L_[RowStart(i)];
      for (int j = 0; j < i; j++) Li[j] = l_[j * p + v];
      Li[i] = lastPivot_;
      w_[i] = lastW_;
      logdet_[i + 1] = model.logdet;
      R_[i + 1] = model.R;
      const double* __restrict g = GramRow(v);
      double* __restrict li = &l_[i * p];
      for (size_t u = v + 1; u < p; u++) li[u] = g[u];
      for (int j = 0; j < i; j++) {
        const double Lij = Li[j];
        const double* __restrict lj = &l_[j * p];
        for (size_t u = v + 1; u < p; u++) li[u] -= Lij * lj[u];
      }
      const double pivot = lastPivot_, wi = lastW_;
      const double* __restrict pivotIn = &pivot_[i * p];
      const double* __restrict cIn = &c_[i * p];
      double* __restrict pivotOut = &pivot_[(i + 1) * p];
      double* __restrict cOut = &c_[(i + 1) * p];
      for (size_t u = v + 1; u < p; u++) {
        const double l = li[u] / pivot;
        li[u] = l;
        pivotOut[u] = pivotIn[u] - l * l;
        cOut[u] = cIn[u] - l * wi;
      }
    }
    Walk(i + 1, v + 1, childOk, visit, model);
  }
}

bool Enumerator::Run(int kmax, const std::function<void(const EnumeratedModel&)>& visit,
                     std::string* message) {
  if (!CheckEnumerationSize(p_, kmax, message)) return false;
  top_ = kmax < p_ ? (kmax < 0 ? 0 : kmax) : p_;
  const size_t p = static_cast<size_t>(p_), top = static_cast<size_t>(top_);
  members_.assign(top, -1);
  L_.assign(RowStart(top_), 0.0);
  w_.assign(top, 0.0);
  logdet_.assign(top + 1, 0.0);
  R_.assign(top + 1, S_);
  l_.assign(top > 1 ? (top - 1) * p : 0, 0.0);
  pivot_.assign(top * p, 0.0);
  c_.assign(top * p, 0.0);
  for (size_t v = 0; top > 0 && v < p; v++) {
    pivot_[v] = diag_[v] + a_;
    c_[v] = xty_[v];
  }

  EnumeratedModel model;
  model.owner_ = this;
  model.members = members_.data();
  model.k = 0;
  model.ok = true;
  model.logdet = 0.0;
  model.R = S_;
  visit(model);
  if (top_ > 0) Walk(0, 0, true, visit, model);
  return true;
}

}  // namespace trellin

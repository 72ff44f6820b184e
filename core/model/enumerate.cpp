// Exact enumeration by a depth-first walk over a growing Cholesky factor.
//
// Notation: M = X'X + aI = L L' over the members in ascending order,
// w = L^-1 X'y, so log det M = sum of log L_ii^2 and R = a + y'y - w'w.
// Appending candidate v to a set with factor L: b = X'x_v over the members,
// l = L^-1 b, d2 = x_v'x_v + a - l'l (the new pivot squared),
// t = (x_v'y - l'w) / sqrt(d2) (the new entry of w); then log det M grows by
// log d2 and R shrinks by t^2.
#include "core/model/enumerate.h"

#include <cmath>
#include <limits>

namespace trellin {

namespace {
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The walk's state: the path from the empty set to the current set.
struct Path {
  std::vector<int> members;
  std::vector<double> L;       // row i (i + 1 values) at i (i + 1) / 2
  std::vector<double> w;       // w[i]
  std::vector<double> logdet;  // logdet[i]: the set of the first i members
  std::vector<double> R;       // R[i] likewise
  std::vector<char> ok;        // ok[i] likewise
  std::vector<double> l;       // scratch: L^-1 b of a candidate
};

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
  if (!ok) {
    for (int j = 0; j < k; j++) b[j] = minvDiag[j] = kNaN;
    return;
  }
  // b = L'^-1 w by back substitution.
  for (int j = k - 1; j >= 0; j--) {
    double s = w_[j];
    for (int t = j + 1; t < k; t++) s -= L_[RowStart(t) + j] * b[t];
    b[j] = s / L_[RowStart(j) + j];
  }
  // (M^-1)_jj = sum over t >= j of ((L^-1)_tj)^2: column j of L^-1 by
  // forward substitution on e_j.
  std::vector<double> z(k);
  for (int j = 0; j < k; j++) {
    double sum = 0.0;
    for (int t = j; t < k; t++) {
      double s = t == j ? 1.0 : 0.0;
      const double* row = &L_[RowStart(t)];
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
  if (!fullGram_) return;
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
}

// The Gram row of member v entering at depth: the full matrix's row, or the
// depth's row formed now for the candidates above v (the only ones its
// descendants read).
const double* Enumerator::GramRow(int depth, int v) {
  if (fullGram_) return &gram_[static_cast<size_t>(v) * p_];
  double* row = &gram_[static_cast<size_t>(depth) * p_];
  const double* xv = &columns_[static_cast<size_t>(v) * n_];
  for (int j = v + 1; j < p_; j++) {
    const double* xj = &columns_[static_cast<size_t>(j) * n_];
    double s = 0.0;
    for (int r = 0; r < n_; r++) s += xv[r] * xj[r];
    row[j] = s;
  }
  return row;
}

bool Enumerator::Run(int kmax, const std::function<void(const EnumeratedModel&)>& visit,
                     std::string* message) {
  if (!CheckEnumerationSize(p_, kmax, message)) return false;
  const int top = kmax < p_ ? (kmax < 0 ? 0 : kmax) : p_;
  if (!fullGram_ && top > 1) gram_.assign(static_cast<size_t>(top - 1) * p_, 0.0);

  Path path;
  path.members.assign(top, -1);
  path.L.assign(RowStart(top), 0.0);
  path.w.assign(top, 0.0);
  path.logdet.assign(top + 1, 0.0);
  path.R.assign(top + 1, S_);
  path.ok.assign(top + 1, 1);
  path.l.assign(top, 0.0);
  std::vector<const double*> rows(top, nullptr);  // Gram rows of the members

  EnumeratedModel model;
  model.members = path.members.data();
  model.L_ = path.L.data();
  model.w_ = path.w.data();
  model.k = 0;
  model.logdet = 0.0;
  model.R = S_;
  visit(model);

  // Iterative depth-first walk: next[i] is the candidate to try at depth i.
  std::vector<int> next(top + 1, 0);
  int depth = 0;
  while (depth >= 0) {
    const int v = next[depth];
    if (depth >= top || v >= p_) {  // this depth is exhausted: back up
      depth--;
      continue;
    }
    next[depth] = v + 1;
    path.members[depth] = v;
    const int i = depth;  // the new member's row
    double* Li = &path.L[RowStart(i)];
    bool ok = path.ok[i] != 0;
    if (ok) {
      double* l = path.l.data();
      double d2 = diag_[v] + a_;
      double t = xty_[v];
      for (int j = 0; j < i; j++) {
        const double* Lj = &path.L[RowStart(j)];
        double s = rows[j][v];
        for (int u = 0; u < j; u++) s -= Lj[u] * l[u];
        l[j] = s / Lj[j];
        d2 -= l[j] * l[j];
        t -= l[j] * path.w[j];
      }
      if (d2 > 0.0) {
        const double pivot = std::sqrt(d2);
        for (int j = 0; j < i; j++) Li[j] = l[j];
        Li[i] = pivot;
        path.w[i] = t / pivot;
        path.logdet[i + 1] = path.logdet[i] + std::log(d2);
        path.R[i + 1] = path.R[i] - path.w[i] * path.w[i];
        ok = path.R[i + 1] > 0.0;
      } else {
        ok = false;
      }
    }
    path.ok[i + 1] = ok ? 1 : 0;
    if (!ok) {
      path.logdet[i + 1] = kNaN;
      path.R[i + 1] = kNaN;
    }
    model.k = i + 1;
    model.ok = ok;
    model.logdet = path.logdet[i + 1];
    model.R = path.R[i + 1];
    visit(model);
    if (i + 1 < top && v + 1 < p_) {  // descend: the children append candidates above v
      if (ok) rows[i] = GramRow(i, v);
      depth = i + 1;
      next[depth] = v + 1;
    }
  }
  return true;
}

}  // namespace trellin

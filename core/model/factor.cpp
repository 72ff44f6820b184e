#include "core/model/factor.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "core/model/score.h"

namespace trellin {

namespace {
// Vectors of the compiler's own, two or four doubles side by side.
// Lane-wise multiplies and adds round as scalar ones do. (Loaded and
// stored with memcpy in place: no function takes or returns one, which
// would tie calls to a vector convention.)
typedef double Lanes2 __attribute__((vector_size(16)));
typedef double Lanes4 __attribute__((vector_size(32)));

// B of CrossProducts' sums, outputs 0 .. B - 1 of x, with vectors V of W
// lanes: lane l of accumulator g is output g W + l, its products added one
// observation at a time from 0.0, as the scalar loop adds them.
template <typename V, size_t W, size_t B>
inline __attribute__((always_inline)) void SumBlock(const double* __restrict x, size_t ld,
                                                    size_t n, const double* __restrict c,
                                                    size_t cs, double* __restrict out) {
  static_assert(sizeof(V) == W * sizeof(double) && B % W == 0, "lanes of a vector");
  V s[B / W];
  for (size_t g = 0; g < B / W; g++) s[g] = V{};
#pragma GCC unroll 4
  for (size_t r = 0; r < n; r++, x += ld) {
    const double cr = c[r * cs];
    V v;
    if constexpr (W == 2) {
      v = V{cr, cr};
    } else {
      v = V{cr, cr, cr, cr};
    }
    for (size_t g = 0; g < B / W; g++) {
      V xg;
      std::memcpy(&xg, x + g * W, sizeof xg);
      s[g] += xg * v;
    }
  }
  for (size_t g = 0; g < B / W; g++) std::memcpy(out + g * W, &s[g], sizeof s[g]);
}

// CrossProducts with vectors V of W lanes: eight outputs at a time, then
// four, then one.
template <typename V, size_t W>
inline __attribute__((always_inline)) void SumCrossProducts(
    const double* __restrict X, size_t ld, size_t n, const double* __restrict c, size_t cs,
    size_t m, double* __restrict out) {
  size_t j = 0;
  for (; j + 8 <= m; j += 8) SumBlock<V, W, 8>(X + j, ld, n, c, cs, out + j);
  for (; j + 4 <= m; j += 4) SumBlock<V, W, 4>(X + j, ld, n, c, cs, out + j);
  for (; j < m; j++) {
    double s0 = 0.0;
    const double* x = X + j;
    for (size_t r = 0; r < n; r++, x += ld) s0 += x[0] * c[r * cs];
    out[j] = s0;
  }
}

void CrossProductsBase(const double* __restrict X, size_t ld, size_t n,
                       const double* __restrict c, size_t cs, size_t m, double* __restrict out) {
  SumCrossProducts<Lanes2, 2>(X, ld, n, c, cs, m, out);
}

// The same sums four lanes wide, where the processor has AVX2 (which
// brings no fused multiply-add: every product and sum rounds alone).
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
__attribute__((target("avx2"))) void CrossProductsAvx2(const double* __restrict X, size_t ld,
                                                       size_t n, const double* __restrict c,
                                                       size_t cs, size_t m,
                                                       double* __restrict out) {
  SumCrossProducts<Lanes4, 4>(X, ld, n, c, cs, m, out);
}

CrossKernel PickCrossKernel() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? CrossProductsAvx2 : CrossProductsBase;
}
#else
CrossKernel PickCrossKernel() { return CrossProductsBase; }
#endif

// The kernel CrossProducts calls: at first the one that picks it.
void CrossProductsFirst(const double* __restrict X, size_t ld, size_t n,
                        const double* __restrict c, size_t cs, size_t m, double* __restrict out);
std::atomic<CrossKernel> crossKernel{CrossProductsFirst};

void CrossProductsFirst(const double* __restrict X, size_t ld, size_t n,
                        const double* __restrict c, size_t cs, size_t m, double* __restrict out) {
  const CrossKernel kernel = PickCrossKernel();
  crossKernel.store(kernel, std::memory_order_relaxed);
  kernel(X, ld, n, c, cs, m, out);
}
}  // namespace

namespace {
// A column of n values into x, ld apart.
inline void CopyColumn(const double* __restrict c, size_t n, double* __restrict x, size_t ld) {
#pragma GCC unroll 4
  for (size_t r = 0; r < n; r++) x[r * ld] = c[r];
}
}  // namespace

void CrossProducts(const double* __restrict X, size_t ld, size_t n, const double* __restrict c,
                   size_t cs, size_t m, double* __restrict out) {
  crossKernel.load(std::memory_order_relaxed)(X, ld, n, c, cs, m, out);
}

std::vector<CrossKernel> CrossKernels() {
  std::vector<CrossKernel> kernels{CrossProductsBase};
  if (PickCrossKernel() != CrossProductsBase) kernels.push_back(PickCrossKernel());
  return kernels;
}

bool FactorSet(const ColumnStore& store, double a, const int* members, int k, Factor& f,
               std::vector<double>& column, const double* const* rows) {
  const size_t n = static_cast<size_t>(store.n());
  const size_t kk = static_cast<size_t>(k);
  const size_t ld = (kk + 3) / 4 * 4;
  if (column.size() < n) column.resize(n);
  f.k = k;
  f.ld = static_cast<int>(ld);
  f.ok = true;
  f.X.assign(n * ld, 0.0);
  f.L.resize(ld * kk);
  f.w.resize(kk);
  double* X = f.X.data();
  double* L = f.L.data();
  double* w = f.w.data();
  size_t missing = 0;  // members without a row
  for (size_t j = 0; j < kk; j++) {
    double xtx = 0.0;
    const double* c = store.Column(members[j], column.data(), &xtx, &w[j]);
    CopyColumn(c, n, X + j, ld);
    if (rows != nullptr && rows[j] == nullptr) {
      missing++;
      L[j * ld + j] = xtx;
    }
  }
  if (rows != nullptr && missing <= 1) {
    // Every entry of X'X from the kept rows (the member without one, if
    // any, on the diagonal from its own sum of squares): the same sums in
    // the same order as below.
    for (size_t i = 0; i < kk; i++) {
      double* col = L + i * ld;
      for (size_t j = i; j < kk; j++) {
        if (rows[i] != nullptr) {
          col[j] = rows[i][members[j]];
        } else if (j != i) {
          col[j] = rows[j][members[i]];
        }
      }
      col[i] += a;
    }
  } else {
    // Lower triangle of X'X + aI, column i holding rows i..k-1; every entry
    // is summed over the observations in order, then a joins the diagonal.
    // Each column is computed in whole blocks of four from the padded end,
    // so rows above i (mirror images) and rows from k on (zero columns) are
    // filled too and never read.
    for (size_t i = 0; i < kk; i++) {
      double* col = L + i * ld;
      const size_t count = (ld - i + 3) / 4 * 4;
      CrossProducts(X + (ld - count), ld, n, X + i, ld, count, col + (ld - count));
      col[i] += a;
    }
  }
  double logdet = 0.0;
  f.logdets.resize(kk + 1);
  f.logdets[0] = logdet;
  for (size_t j = 0; j < kk; j++) {
    double* col = L + j * ld;
    const double pivot = col[j];
    if (pivot <= 0.0) {
      f.ok = false;
      return false;
    }
    logdet += std::log(pivot);
    f.logdets[j + 1] = logdet;
    const double s = std::sqrt(pivot);
    col[j] = s;
    for (size_t i = j + 1; i < kk; i++) col[i] /= s;
    for (size_t c = j + 1; c < kk; c++) Axpy(kk - c, col[c], col + c, L + c * ld + c);
  }
  double Q = 0.0;
  for (size_t j = 0; j < kk; j++) {
    const double* col = L + j * ld;
    w[j] /= col[j];
    Axpy(kk - j - 1, w[j], col + j + 1, w + j + 1);
    Q += w[j] * w[j];
  }
  f.logdet = logdet;
  f.R = store.S() - Q;
  if (CancellationLost(f.R, store.S(), a)) f.R = ResidualR(store, a, f);
  return true;
}

bool RefactorSet(const ColumnStore& store, double a, const int* members, int k,
                 const Factor& prev, int same, Factor& f, std::vector<double>& column,
                 const double* const* rows) {
  const size_t n = static_cast<size_t>(store.n());
  const size_t kk = static_cast<size_t>(k);
  const size_t ld = (kk + 3) / 4 * 4;
  const size_t pld = static_cast<size_t>(prev.ld);
  const size_t q = static_cast<size_t>(same);
  // column: a built term's values, then a row's sums (ld of them).
  if (column.size() < std::max(n, ld)) column.resize(std::max(n, ld));
  f.k = k;
  f.ld = static_cast<int>(ld);
  f.ok = true;
  if (ld == pld) {
    // prev's columns from prev.k on are zero already: only those of its
    // members beyond the new set's last become zero.
    f.X = prev.X;
    for (size_t j = kk; j < static_cast<size_t>(prev.k); j++)
      for (size_t r = 0; r < n; r++) f.X[r * ld + j] = 0.0;
  } else {
    f.X.assign(n * ld, 0.0);
    for (size_t r = 0; r < n; r++)
      for (size_t j = 0; j < q; j++) f.X[r * ld + j] = prev.X[r * pld + j];
  }
  f.L.resize(ld * kk);
  f.w.resize(kk);
  f.logdets.resize(kk + 1);
  double* X = f.X.data();
  double* L = f.L.data();
  double* w = f.w.data();
  // The kept rows: X's first columns (the others are written below), L's
  // leading block, w's first entries.
  for (size_t j = 0; j < q; j++) {
    for (size_t i = j; i < q; i++) L[j * ld + i] = prev.L[j * pld + i];
    w[j] = prev.w[j];
  }
  for (size_t j = 0; j <= q; j++) f.logdets[j] = prev.logdets[j];
  // The new members' columns; their sums of squares wait on L's diagonal
  // and their products with y in w.
  for (size_t i = q; i < kk; i++) {
    const double* c = store.Column(members[i], column.data(), &L[i * ld + i], &w[i]);
    CopyColumn(c, n, X + i, ld);
  }
  // Entry (i, j), j < i, of X'X: a kept row's, or the sum over the
  // observations in order, one CrossProducts call for the whole row (sums
  // out[j] of X[r * ld + j] * X[r * ld + i], the products FactorSet sums),
  // made only when some entry of the row has no kept row to read.
  double* sums = column.data();
  double logdet = f.logdets[q];
  for (size_t i = q; i < kk; i++) {
    const bool kept = rows != nullptr && rows[i] != nullptr;
    if (!kept) {
      bool summed = rows == nullptr;
      for (size_t j = 0; j < i && !summed; j++) summed = rows[j] == nullptr;
      if (summed) CrossProducts(X, ld, n, X + i, ld, (i + 3) / 4 * 4, sums);
    }
    // Row i left to right: each entry less its products with the entries
    // before it, pivot by pivot, as the columns' updates take them.
    for (size_t j = 0; j < i; j++) {
      double s = kept ? rows[i][members[j]]
                      : rows != nullptr && rows[j] != nullptr ? rows[j][members[i]] : sums[j];
      for (size_t l = 0; l < j; l++) s -= L[l * ld + j] * L[l * ld + i];
      L[j * ld + i] = s / L[j * ld + j];
    }
    double pivot = (kept ? rows[i][members[i]] : L[i * ld + i]) + a;
    for (size_t l = 0; l < i; l++) pivot -= L[l * ld + i] * L[l * ld + i];
    if (pivot <= 0.0) {
      f.ok = false;
      return false;
    }
    logdet += std::log(pivot);
    f.logdets[i + 1] = logdet;
    L[i * ld + i] = std::sqrt(pivot);
    double t = w[i];
    for (size_t j = 0; j < i; j++) t -= w[j] * L[j * ld + i];
    w[i] = t / L[i * ld + i];
  }
  double Q = 0.0;
  for (size_t j = 0; j < kk; j++) Q += w[j] * w[j];
  f.logdet = logdet;
  f.R = store.S() - Q;
  if (CancellationLost(f.R, store.S(), a)) f.R = ResidualR(store, a, f);
  return true;
}

void SolveCoefficients(const Factor& f, double* b) {
  const size_t kk = static_cast<size_t>(f.k);
  const size_t ld = static_cast<size_t>(f.ld);
  const double* L = f.L.data();
  for (size_t j = kk; j-- > 0;) {
    const double* col = L + j * ld;
    double s = f.w[j];
    for (size_t i = j + 1; i < kk; i++) s -= col[i] * b[i];
    b[j] = s / col[j];
  }
}

void InverseDiagonal(const Factor& f, double* z, double* out) {
  const size_t kk = static_cast<size_t>(f.k);
  const size_t ld = static_cast<size_t>(f.ld);
  const double* L = f.L.data();
  // The solves of e_p and e_q, q = p + 1, side by side (z and y), sharing
  // their loads of L; each keeps its own operations in its order.
  double* y = z + kk;
  size_t p = 0;
  for (; p + 2 <= kk; p += 2) {
    const size_t q = p + 1;
    z[p] = 1.0 / L[p * ld + p];
    double s0 = 0.0, s1 = 0.0;
    s0 += z[p] * z[p];
    for (size_t i = q; i < kk; i++) {
      double e0 = 0.0, e1 = i == q ? 1.0 : 0.0;
      e0 -= z[p] * L[p * ld + i];
      for (size_t j = q; j < i; j++) {
        const double l = L[j * ld + i];
        e0 -= z[j] * l;
        e1 -= y[j] * l;
      }
      const double d = L[i * ld + i];
      z[i] = e0 / d;
      y[i] = e1 / d;
      s0 += z[i] * z[i];
      s1 += y[i] * y[i];
    }
    out[p] = s0;
    out[q] = s1;
  }
  for (; p < kk; p++) {
    double sum = 0.0;
    for (size_t i = p; i < kk; i++) {
      double e = i == p ? 1.0 : 0.0;
      for (size_t j = p; j < i; j++) e -= z[j] * L[j * ld + i];
      z[i] = e / L[i * ld + i];
      sum += z[i] * z[i];
    }
    out[p] = sum;
  }
}

double ResidualR(const ColumnStore& store, double a, const Factor& f) {
  const size_t n = static_cast<size_t>(store.n());
  const size_t kk = static_cast<size_t>(f.k);
  const size_t ld = static_cast<size_t>(f.ld);
  std::vector<double> b(kk);
  SolveCoefficients(f, b.data());
  const double* y = store.y();
  double residual = 0.0, shrinkage = 0.0;
  for (size_t r = 0; r < n; r++) {
    const double* x = f.X.data() + r * ld;
    double e = y[r];
    for (size_t j = 0; j < kk; j++) e -= x[j] * b[j];
    residual += e * e;
  }
  for (size_t j = 0; j < kk; j++) shrinkage += b[j] * b[j];
  return a + residual + a * shrinkage;
}

}  // namespace trellin

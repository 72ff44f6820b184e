// Factor: a set's columns and the Cholesky factor of its M = X'X + aI, with
// the parts of its score, and the two kernels every factor and update is
// computed with.
#ifndef TRELLIN_CORE_MODEL_FACTOR_H
#define TRELLIN_CORE_MODEL_FACTOR_H

#include <cstddef>
#include <utility>
#include <vector>

#include "core/model/columns.h"

// A kernel marked so is compiled twice, for the base x86-64 instructions
// and for AVX2, the loader picking the second where the processor has it.
// AVX2 alone brings no fused multiply-add, so every product and sum rounds
// as in the base version: wider vectors, the same bits.
#if defined(__x86_64__) && defined(__ELF__) && defined(__has_attribute)
#if __has_attribute(target_clones)
#define TRELLIN_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#endif
#endif
#ifndef TRELLIN_VECTOR_CLONES
#define TRELLIN_VECTOR_CLONES
#endif

namespace trellin {

struct Factor {
  int k = 0;
  int ld = 0;             // k rounded up to a multiple of four
  bool ok = true;         // false when a pivot was not positive
  std::vector<double> X;  // n x ld, row by row (X[r * ld + j]), zero from column k
  std::vector<double> L;  // lower factor, column by column (L[j * ld + i], i >= j)
  std::vector<double> w;  // L^-1 X'y
  double logdet = 0.0;    // log det M
  double R = 0.0;         // a + y'y - y'X M^-1 X'y
  // logdets[j]: the log-determinant's sum over the first j pivots, as
  // summed (logdets[k] is logdet), j = 0 .. k.
  std::vector<double> logdets;

  // Exchanges every field with o's (the vectors' buffers, no copy).
  void swap(Factor& o) noexcept {
    std::swap(k, o.k);
    std::swap(ld, o.ld);
    std::swap(ok, o.ok);
    X.swap(o.X);
    L.swap(o.L);
    w.swap(o.w);
    std::swap(logdet, o.logdet);
    std::swap(R, o.R);
    logdets.swap(o.logdets);
  }
};

// out[j] = sum over r of X[r * ld + j] * c[r * cs], j < m, each sum taken
// over r = 0, 1, .. in order (the order of the reference scorer's cross
// products). Eight or four sums run side by side in registers, so m is
// best a multiple of four.
void CrossProducts(const double* __restrict X, size_t ld, size_t n, const double* __restrict c,
                   size_t cs, size_t m, double* __restrict out);
// CrossProducts' kernels: two lanes of the base instructions and, where
// the processor has AVX2, four. CrossProducts calls the widest; every one
// gives its bits. CrossKernels() lists those this processor runs.
typedef void (*CrossKernel)(const double* __restrict X, size_t ld, size_t n,
                            const double* __restrict c, size_t cs, size_t m,
                            double* __restrict out);
std::vector<CrossKernel> CrossKernels();

// y[i] -= alpha * x[i], i < m.
inline void Axpy(size_t m, double alpha, const double* __restrict x, double* __restrict y) {
  for (size_t i = 0; i < m; i++) y[i] -= alpha * x[i];
}

// Factors the k members (ascending) of store into f with prior scale a.
// rows, when given, holds for each member its kept row of cross products
// with every term, or null; with at most one null the cross products are
// read from them (the same bits as summing them). column is a buffer for a
// term built on demand. Returns f.ok. f.R is S - w'w, or ResidualR where
// that subtraction cancels (CancellationLost, core/model/score.h).
bool FactorSet(const ColumnStore& store, double a, const int* members, int k, Factor& f,
               std::vector<double>& column, const double* const* rows = nullptr);

// FactorSet of the k members (ascending), given prev, a factor of the same
// store and a whose first `same` members are the first `same` of members
// (prev.ok). In a Cholesky factor the entries of a row depend only on the
// rows above it, and so does w; the log-determinant is summed pivot by
// pivot. So the first `same` rows of L and of w and the first `same`
// partial sums are prev's bits, and only the rows from `same` on are
// computed, row by row, each entry with FactorSet's operations in its
// order: f then holds the bits FactorSet gives. f must not be prev.
bool RefactorSet(const ColumnStore& store, double a, const int* members, int k,
                 const Factor& prev, int same, Factor& f, std::vector<double>& column,
                 const double* const* rows = nullptr);

// b = M^-1 X'y = L'^-1 w of a factored set (f.ok), by back substitution:
// entry j is w_j less its products with the entries after it, from the
// next on, divided by L_jj.
void SolveCoefficients(const Factor& f, double* b);

// The diagonal of M^-1 of a factored set (f.ok) into out, z a buffer of
// 2 f.k doubles: (M^-1)_pp = |L^-1 e_p|^2, the forward solve of e_p with its
// entries squared into the sum as they are found. Entry i starts from 1.0
// (i = p) or 0.0, loses its products with the entries before it from p on
// in turn, and is divided by L_ii: the operations of the column-by-column
// solve (each entry updated by every entry found before it, then
// divided) in their order, each entry held in a register meanwhile.
void InverseDiagonal(const Factor& f, double* z, double* out);

// R of a factored set (f.ok) without cancellation: a + |y - X b|^2 + a |b|^2
// with b = M^-1 X'y from the factor.
double ResidualR(const ColumnStore& store, double a, const Factor& f);

}  // namespace trellin

#endif

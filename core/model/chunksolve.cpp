#include "core/model/chunksolve.h"

#include <cstring>

#include "core/model/factor.h"

namespace trellin {

namespace {
// Four or eight doubles side by side; each operation acts lane by lane and
// rounds as the scalar operation does. (Loaded and stored with memcpy in
// place: no function takes or returns one, which would tie calls to a
// vector convention.)
typedef double Lanes4 __attribute__((vector_size(4 * sizeof(double))));
typedef double Lanes8 __attribute__((vector_size(8 * sizeof(double))));
// The solve of W terms (one a lane) for K members, their K entries held in
// registers while each term's operations run in order: entry j scaled,
// then subtracted from d2 and t, then its products with L taken off the
// entries below it; one multiply or subtract at a time.
template <typename V, size_t K>
inline __attribute__((always_inline)) void SolveGroup(V* x, V& dd, V& tt, const double* factor) {
  // A scalar operand stands for the vector of its value in every lane.
#pragma GCC unroll 16
  for (size_t j = 0; j < K; j++) {
    x[j] *= factor[0];
    dd -= x[j] * x[j];
    tt -= x[j] * factor[1];
    factor += 2;
#pragma GCC unroll 16
    for (size_t i = j + 1; i < K; i++) x[i] -= x[j] * *factor++;
  }
}

// The chunk's terms W at a time, then t becomes R = R0 - t^2 / d2. A
// partial group of the last terms is solved in a copy padded with zeros
// (its extra lanes are discarded).
template <typename V, size_t W, size_t K>
inline __attribute__((always_inline)) void SolveLanes(const double* const* rows, size_t len,
                                                      const double* factor, double R0,
                                                      double* __restrict d2, double* __restrict t) {
  V x[K];
  V dd, tt;
  size_t v = 0;
  for (; v + W <= len; v += W) {
#pragma GCC unroll 16
    for (size_t j = 0; j < K; j++) std::memcpy(&x[j], rows[j] + v, sizeof(V));
    std::memcpy(&dd, d2 + v, sizeof(V));
    std::memcpy(&tt, t + v, sizeof(V));
    SolveGroup<V, K>(x, dd, tt, factor);
    tt = R0 - tt * tt / dd;
    std::memcpy(d2 + v, &dd, sizeof(V));
    std::memcpy(t + v, &tt, sizeof(V));
  }
  if (v == len) return;
  const size_t lanes = len - v;
  double pad[W];
#pragma GCC unroll 16
  for (size_t j = 0; j < K; j++) {
    for (size_t q = 0; q < W; q++) pad[q] = q < lanes ? rows[j][v + q] : 0.0;
    std::memcpy(&x[j], pad, sizeof(V));
  }
  for (size_t q = 0; q < W; q++) pad[q] = q < lanes ? d2[v + q] : 0.0;
  std::memcpy(&dd, pad, sizeof(V));
  for (size_t q = 0; q < W; q++) pad[q] = q < lanes ? t[v + q] : 0.0;
  std::memcpy(&tt, pad, sizeof(V));
  SolveGroup<V, K>(x, dd, tt, factor);
  tt = R0 - tt * tt / dd;
  for (size_t q = 0; q < lanes; q++) {
    d2[v + q] = dd[q];
    t[v + q] = tt[q];
  }
}

// SolveLanes for kk members, 1 <= kk <= kChunkLanesUpTo.
template <typename V, size_t W>
inline __attribute__((always_inline)) void SolveAnyWidth(const double* const* rows, size_t kk,
                                                         size_t len, const double* factor,
                                                         double R0, double* __restrict d2,
                                                         double* __restrict t) {
  switch (kk) {
#define TRELLIN_SOLVE_LANES(K) \
  case K:                      \
    return SolveLanes<V, W, K>(rows, len, factor, R0, d2, t);
    TRELLIN_SOLVE_LANES(1)
    TRELLIN_SOLVE_LANES(2)
    TRELLIN_SOLVE_LANES(3)
    TRELLIN_SOLVE_LANES(4)
    TRELLIN_SOLVE_LANES(5)
    TRELLIN_SOLVE_LANES(6)
    TRELLIN_SOLVE_LANES(7)
    TRELLIN_SOLVE_LANES(8)
    TRELLIN_SOLVE_LANES(9)
    TRELLIN_SOLVE_LANES(10)
    TRELLIN_SOLVE_LANES(11)
    TRELLIN_SOLVE_LANES(12)
    TRELLIN_SOLVE_LANES(13)
    TRELLIN_SOLVE_LANES(14)
    TRELLIN_SOLVE_LANES(15)
    TRELLIN_SOLVE_LANES(16)
#undef TRELLIN_SOLVE_LANES
    default: return;
  }
}
static_assert(kChunkLanesUpTo == 16, "SolveAnyWidth's cases");

TRELLIN_VECTOR_CLONES
void SolveChunk4(const double* const* rows, size_t kk, size_t len, const double* factor,
                 double R0, double* __restrict d2, double* __restrict t) {
  SolveAnyWidth<Lanes4, 4>(rows, kk, len, factor, R0, d2, t);
}

// Eight lanes where the processor has AVX-512 (which, as AVX2, leaves
// every product and sum to round alone: the build fuses none).
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
__attribute__((target("avx512f"))) void SolveChunk8(const double* const* rows, size_t kk,
                                                    size_t len, const double* factor, double R0,
                                                    double* __restrict d2,
                                                    double* __restrict t) {
  SolveAnyWidth<Lanes8, 8>(rows, kk, len, factor, R0, d2, t);
}

ChunkKernel PickChunkKernel() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") ? SolveChunk8 : SolveChunk4;
}
#else
ChunkKernel PickChunkKernel() { return SolveChunk4; }
#endif
}  // namespace

void LaneFactor(size_t kk, const double* L, size_t ld, const double* invDiag, const double* w,
                std::vector<double>& out) {
  out.clear();
  for (size_t j = 0; j < kk; j++) {
    out.push_back(invDiag[j]);
    out.push_back(w[j]);
    for (size_t i = j + 1; i < kk; i++) out.push_back(L[j * ld + i]);
  }
}

void SolveChunkLanes(const double* const* rows, size_t kk, size_t len, const double* factor,
                     double R0, double* __restrict d2, double* __restrict t) {
  static const ChunkKernel kernel = PickChunkKernel();
  kernel(rows, kk, len, factor, R0, d2, t);
}

std::vector<ChunkKernel> ChunkKernels() {
  std::vector<ChunkKernel> kernels{SolveChunk4};
  if (PickChunkKernel() != SolveChunk4) kernels.push_back(PickChunkKernel());
  return kernels;
}

}  // namespace trellin

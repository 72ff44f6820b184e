// The forward solve of a sweep's chunk of additions side by side, for sets
// of up to kChunkLanesUpTo members: the kernels of FastScorer's batch.
//
// For each term v of the chunk, with b its cross products with the members
// (rows[j][v] the j-th), the solve computes l = L^-1 b one member at a
// time, d2 -= l_j^2 and t -= l_j w_j as each entry is found, and finally
// R = R0 - t^2 / d2: the operations of an addition scored alone, in its
// order, one multiply or subtract at a time (no fused multiply-add). Lane-
// wise vector operations round as the scalar ones do, so every kernel, of
// whatever width, gives the same bits.
#ifndef TRELLIN_CORE_MODEL_CHUNKSOLVE_H
#define TRELLIN_CORE_MODEL_CHUNKSOLVE_H

#include <cstddef>
#include <vector>

namespace trellin {

// The widest set the kernels solve (their entries kept in registers).
const size_t kChunkLanesUpTo = 16;

// The kernels' table of the factor L of kk members (column j at L + j ld,
// entries i >= j) with the reciprocals of its pivots invDiag and w = L^-1
// X'y: per member j, 1 / L_jj, w_j, then L_ij for i > j.
void LaneFactor(size_t kk, const double* L, size_t ld, const double* invDiag, const double* w,
                std::vector<double>& out);

// A chunk solve of len terms for 1 <= kk <= kChunkLanesUpTo members: on
// entry d2[v] and t[v] hold the term's c'c + a and c'y; on return d2[v] is
// its new pivot and t[v] its R, computed from R0 (the set's R). rows[j] + v
// is the j-th member's cross product with term v (read only); factor is
// LaneFactor's table.
typedef void (*ChunkKernel)(const double* const* rows, size_t kk, size_t len,
                            const double* factor, double R0, double* __restrict d2,
                            double* __restrict t);
// The widest kernel this processor runs.
void SolveChunkLanes(const double* const* rows, size_t kk, size_t len, const double* factor,
                     double R0, double* __restrict d2, double* __restrict t);
// Every kernel this processor runs: four lanes (the base instructions or
// AVX2) and, with AVX-512, eight.
std::vector<ChunkKernel> ChunkKernels();

}  // namespace trellin

#endif

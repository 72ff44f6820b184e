// Exact enumeration: every set of p candidate columns up to kmax members,
// each with the log determinant of M = X'X + aI and
// R = a + y'y - y'X M^-1 X'y, from which the caller forms its score (with
// LogMarginal of core/model/transform.h and a model prior).
//
// The walk is depth first, members added in ascending order: the children
// of a set are the set plus one candidate above its largest member, so each
// child's Cholesky factor is its parent's with one row appended. Per set
// that row costs one triangular solve, O(k^2), given the Gram matrix X'X and
// X'y formed once. Every set's factor is the factor of its members in
// ascending order, exactly as a fresh factorisation in that order computes
// it: nothing is downdated and no rounding carries from one set to the
// next. (A Gray-code walk would also change one member per step, but half of
// its steps remove a member from the middle of the factor, which costs
// O(k^2) rotations and lets rounding accumulate over up to 2^30 steps, and
// it does not confine itself to the sets of at most kmax members.)
//
// The visit order: the empty set, then {0}, {0,1}, {0,1,2}, .., {0,1,3}, ..,
// {0,2}, .. (lexicographic order of the ascending member lists).
//
// Cost and limit: a set of k members costs about k^2 / 2 multiply-adds plus
// the caller's work; bench/enumerate_bench measures the whole walk at
// tens of nanoseconds per set for k up to 10, so 2^30 sets take a minute or
// two on one processor. Walks of more sets are refused.
#ifndef TRELLIN_CORE_MODEL_ENUMERATE_H
#define TRELLIN_CORE_MODEL_ENUMERATE_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace trellin {

// Walks of more sets than this are refused.
const uint64_t kMaxEnumeratedModels = static_cast<uint64_t>(1) << 30;

// sum over k = 0 .. min(kmax, p) of C(p, k), the sets of a walk; saturates
// at UINT64_MAX.
uint64_t CountModels(int p, int kmax);

// True when the walk over p candidates up to kmax members is within
// kMaxEnumeratedModels; otherwise false with one line in *message giving
// the count and the limit.
bool CheckEnumerationSize(int p, int kmax, std::string* message);

// One visited set.
class EnumeratedModel {
 public:
  const int* members = nullptr;  // ascending candidate positions 0 .. p-1
  int k = 0;
  bool ok = true;       // false when a Cholesky pivot was not positive (possible only
                        // when a is tiny beside the columns); logdet and R are then NaN
  double logdet = 0.0;  // log det M
  double R = 0.0;       // a + y'y - y'X M^-1 X'y

  // b = M^-1 X'y and diag(M^-1), member by member (k values each), from the
  // set's factor: O(k^3). Only during the visit.
  void Coefficients(double* b, double* minvDiag) const;

 private:
  friend class Enumerator;
  const double* L_ = nullptr;  // rows of the factor, row i at L_ + i (i + 1) / 2
  const double* w_ = nullptr;  // L^-1 X'y
};

class Enumerator {
 public:
  // columns: n x p, column by column (candidate j at columns + j * n), the
  // columns as they are to be scored (already centred or scaled); y the
  // response likewise; a the prior scale. The data are copied into the Gram
  // matrix here: O(n p^2). When p^2 exceeds gramLimit doubles the Gram rows
  // are formed for the members on the walk's path instead, each time a
  // member enters (the same bits, more arithmetic, memory O(kmax p)).
  Enumerator(const double* columns, int n, int p, const double* y, double a,
             size_t gramLimit = static_cast<size_t>(1) << 25);

  // Visits every set up to kmax members (kmax beyond p means p) in the order
  // above. Returns false, visiting nothing, with one line in *message when
  // CheckEnumerationSize refuses the walk.
  bool Run(int kmax, const std::function<void(const EnumeratedModel&)>& visit,
           std::string* message);

  int p() const { return p_; }

 private:
  const double* GramRow(int depth, int v);

  int n_, p_;
  double a_;
  double S_;  // a + y'y, summed from a
  std::vector<double> columns_;
  std::vector<double> xty_;
  std::vector<double> diag_;  // x_j'x_j
  bool fullGram_;
  std::vector<double> gram_;  // p x p, or kmax rows of p (one per depth)
};

}  // namespace trellin

#endif

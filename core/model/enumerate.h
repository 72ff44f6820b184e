// Exact enumeration: every set of p candidate columns up to kmax members,
// each with the log determinant of M = X'X + aI and
// R = a + y'y - y'X M^-1 X'y, from which the caller forms its score (with
// LogMarginal of core/model/transform.h and a model prior).
//
// The walk is depth first, members added in ascending order: the children
// of a set are the set plus one candidate above its largest member, so each
// child's Cholesky factor is its parent's with one row appended. That row,
// for candidate v below the members m_0 < .. < m_{i-1}, is
// l_j(v) = (G[m_j][v] - sum_{u<j} L_ju l_u(v)) / L_jj, which depends only
// on the members up to m_j, so the walk keeps l_j(v) for every candidate v
// at every depth j of its path, together with the running pivot
// D_j(v) = G_vv + a - sum_{u<j} l_u(v)^2 and the running c_j(v) =
// x_v'y - sum_{u<j} l_u(v) w_u. A child is then O(1): its pivot is D_i(v),
// its new entry of w is c_i(v) / sqrt(D_i(v)). A set with children extends
// the three rows for the candidates above it, O(i) each. Per visited set
// that is O(k) on average, against O(k^2) for a solve per set, given the
// Gram matrix G = X'X and X'y formed once (O(n p^2)).
//
// Every set's factor is the factor of its members in ascending order, with
// the same operations in the same order as a fresh row-by-row factorisation
// of that set: nothing is downdated and no rounding carries from one set to
// the next. (A Gray-code walk would also change one member per step, but
// half of its steps remove a member from the middle of the factor, which
// costs O(k^2) rotations and lets rounding accumulate over up to 2^30 steps,
// and it does not confine itself to the sets of at most kmax members.)
//
// The visit order: the empty set, then {0}, {0,1}, {0,1,2}, .., {0,1,3}, ..,
// {0,2}, .. (lexicographic order of the ascending member lists).
//
// Limit: bench/enumerate_bench measures the walk alone at 13 to 47 ns per
// set and a full visit (a tabled score, a model prior, and the coefficients
// of the sets near the best) at 29 to 60 ns (p = 200, kmax = 3 to p = 24,
// kmax = 24, one processor), so 2^30 sets take 30 to 65 seconds. Walks of
// more sets are refused: each further power of two doubles the time.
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

class Enumerator;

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
  const Enumerator* owner_ = nullptr;
};

class Enumerator {
 public:
  // columns: n x p, column by column (candidate j at columns + j * n), the
  // columns as they are to be scored (already centred or scaled); y the
  // response likewise; a the prior scale. The Gram matrix is formed here,
  // O(n p^2), when p^2 is at most gramLimit doubles; otherwise the columns
  // are kept and a Gram row is formed each time a set gets children (the
  // same bits, more arithmetic, memory O(n p)). Either way the walk keeps
  // 3 kmax p doubles.
  Enumerator(const double* columns, int n, int p, const double* y, double a,
             size_t gramLimit = static_cast<size_t>(1) << 25);

  // Visits every set up to kmax members (kmax beyond p means p) in the order
  // above. Returns false, visiting nothing, with one line in *message when
  // CheckEnumerationSize refuses the walk.
  bool Run(int kmax, const std::function<void(const EnumeratedModel&)>& visit,
           std::string* message);

  int p() const { return p_; }

 private:
  friend class EnumeratedModel;
  // The Gram row of candidate v for the candidates above it (row[u], u > v).
  const double* GramRow(int v);
  void Coefficients(int k, double* b, double* minvDiag) const;
  // Visits the children of the path's first i members (ok: their factor
  // holds) with candidates from first on, and their descendants.
  void Walk(int i, int first, bool ok, const std::function<void(const EnumeratedModel&)>& visit,
            EnumeratedModel& model);

  int n_, p_;
  double a_;
  double S_;                     // a + y'y, summed from a
  std::vector<double> columns_;  // kept when the Gram matrix is not
  std::vector<double> xty_;
  std::vector<double> diag_;  // x_j'x_j
  bool fullGram_;
  std::vector<double> gram_;  // p x p, or one row
  // The path of the walk in progress (see the top of this file).
  int top_ = 0;
  std::vector<int> members_;
  std::vector<double> L_;       // row i of the factor at i (i + 1) / 2
  std::vector<double> w_;       // L^-1 X'y
  std::vector<double> l_;       // l_j(v) at j * p + v
  std::vector<double> pivot_;   // D_j(v) at j * p + v
  std::vector<double> c_;       // c_j(v) at j * p + v
  std::vector<double> logdet_;  // of the path's first i members
  std::vector<double> R_;
  double lastPivot_ = 0.0;  // the visited set's last pivot and entry of w
  double lastW_ = 0.0;
};

}  // namespace trellin

#endif

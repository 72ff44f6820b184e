// The independent arithmetic of the inference tests: data sets, a
// from-scratch solve of one set (Gauss-Jordan), the score written out,
// quadrature, and the subsets of a small candidate list.
#ifndef TRELLIN_TESTS_INFERENCE_SUPPORT_H
#define TRELLIN_TESTS_INFERENCE_SUPPORT_H

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace inference_support {

const double kPi = 3.141592653589793;

// Data: n observations, p columns stored column by column.
struct Data {
  int n = 0, p = 0;
  std::vector<double> x;  // column j at j * n
  std::vector<double> y;
  const double* col(int j) const { return &x[static_cast<size_t>(j) * n]; }
};

inline Data RandomData(int n, int p, unsigned seed, double offset = 0.0) {
  std::mt19937_64 gen(seed);
  std::normal_distribution<double> z(0.0, 1.0);
  Data d;
  d.n = n;
  d.p = p;
  d.x.resize(static_cast<size_t>(n) * p);
  for (double& v : d.x) v = offset + z(gen);
  d.y.resize(n);
  for (int r = 0; r < n; r++) {
    d.y[r] = offset + z(gen);
    if (p > 0) d.y[r] += 0.9 * d.x[r];  // column 0 carries signal
    if (p > 2) d.y[r] -= 0.6 * d.x[2 * n + r];
  }
  return d;
}

// What a from-scratch solve of one set gives.
struct Solved {
  double logdet = 0.0, R = 0.0;
  std::vector<double> b, minvDiag;
};

// M = X'X + aI over the members, inverted by Gauss-Jordan with partial
// pivoting; log det from the pivots; b = M^-1 X'y; R = a + y'y - b'X'y.
inline Solved SolveSet(const Data& d, const std::vector<double>& y, const std::vector<int>& members,
                       double a) {
  const int k = static_cast<int>(members.size());
  std::vector<double> M(k * k), inv(k * k, 0.0), v(k);
  for (int i = 0; i < k; i++) {
    for (int j = 0; j < k; j++) {
      double s = 0.0;
      for (int r = 0; r < d.n; r++) s += d.col(members[i])[r] * d.col(members[j])[r];
      M[i * k + j] = s + (i == j ? a : 0.0);
    }
    double s = 0.0;
    for (int r = 0; r < d.n; r++) s += d.col(members[i])[r] * y[r];
    v[i] = s;
    inv[i * k + i] = 1.0;
  }
  Solved out;
  for (int c = 0; c < k; c++) {
    int piv = c;
    for (int r = c + 1; r < k; r++)
      if (std::fabs(M[r * k + c]) > std::fabs(M[piv * k + c])) piv = r;
    for (int j = 0; j < k; j++) {
      std::swap(M[c * k + j], M[piv * k + j]);
      std::swap(inv[c * k + j], inv[piv * k + j]);
    }
    const double pv = M[c * k + c];
    out.logdet += std::log(std::fabs(pv));
    for (int j = 0; j < k; j++) {
      M[c * k + j] /= pv;
      inv[c * k + j] /= pv;
    }
    for (int r = 0; r < k; r++) {
      if (r == c) continue;
      const double f = M[r * k + c];
      for (int j = 0; j < k; j++) {
        M[r * k + j] -= f * M[c * k + j];
        inv[r * k + j] -= f * inv[c * k + j];
      }
    }
  }
  double yy = 0.0;
  for (double yr : y) yy += yr * yr;
  out.R = a + yy;
  out.b.assign(k, 0.0);
  out.minvDiag.assign(k, 0.0);
  for (int i = 0; i < k; i++) {
    for (int j = 0; j < k; j++) out.b[i] += inv[i * k + j] * v[j];
    out.minvDiag[i] = inv[i * k + i];
    out.R -= out.b[i] * v[i];
  }
  return out;
}

// The conjugate log marginal likelihood written out: n observations, k
// regressors, prior scale a and degrees d.
inline double Formula(int n, int k, double a, double d, double logdet, double R) {
  return (2.0 * k + d) / 2.0 * std::log(a) - 0.5 * logdet - n / 2.0 * std::log(kPi) +
         std::lgamma((n + d + k) / 2.0) - std::lgamma((d + k) / 2.0) -
         (n + d + k) / 2.0 * std::log(R);
}

// Composite Gauss-Legendre quadrature of f over [lo, hi]: 64 panels of 20
// nodes. The integrands here are smooth (analytic on the interval), for
// which this is exact to rounding.
inline double Quadrature(const std::function<double(double)>& f, double lo, double hi) {
  static std::vector<double> node, weight;
  const int order = 20, panels = 64;
  if (node.empty()) {
    // The roots of P_20 by Newton's method from Chebyshev guesses.
    for (int i = 0; i < order; i++) {
      double x = std::cos(kPi * (i + 0.75) / (order + 0.5)), dp = 0.0;
      for (int iter = 0; iter < 100; iter++) {
        double p0 = 1.0, p1 = x;
        for (int k = 2; k <= order; k++) {
          const double p2 = ((2.0 * k - 1.0) * x * p1 - (k - 1.0) * p0) / k;
          p0 = p1;
          p1 = p2;
        }
        dp = order * (x * p1 - p0) / (x * x - 1.0);
        const double dx = p1 / dp;
        x -= dx;
        if (std::fabs(dx) < 1e-16) break;
      }
      node.push_back(x);
      weight.push_back(2.0 / ((1.0 - x * x) * dp * dp));
    }
  }
  const double h = (hi - lo) / panels;
  double total = 0.0;
  for (int q = 0; q < panels; q++) {
    const double mid = lo + h * (q + 0.5);
    double panel = 0.0;
    for (int i = 0; i < order; i++) panel += weight[i] * f(mid + 0.5 * h * node[i]);
    total += 0.5 * h * panel;
  }
  return total;
}

// The integral over the whole line of g, which decays at least like
// |t|^-2 far out, through t = centre + scale tan(theta).
inline double IntegrateLine(const std::function<double(double)>& g, double centre, double scale) {
  const double h = kPi / 2.0;
  return Quadrature(
      [&](double theta) {
        const double c = std::cos(theta);
        return g(centre + scale * std::tan(theta)) * scale / (c * c);
      },
      -h, h);
}

inline bool Near(double expected, double actual, double relative) {
  return std::fabs(expected - actual) <= relative * std::max(1.0, std::fabs(expected));
}

// Every subset of 0 .. p-1 with at most kmax members, each ascending, in
// lexicographic order.
inline std::vector<std::vector<int>> Subsets(int p, int kmax) {
  std::vector<std::vector<int>> all;
  for (unsigned mask = 0; mask < (1u << p); mask++) {
    std::vector<int> s;
    for (int j = 0; j < p; j++)
      if (mask & (1u << j)) s.push_back(j);
    if (static_cast<int>(s.size()) <= kmax) all.push_back(s);
  }
  std::sort(all.begin(), all.end());
  return all;
}

inline double LogChoose(int p, int k) {
  return std::lgamma(p + 1.0) - std::lgamma(k + 1.0) - std::lgamma(p - k + 1.0);
}

}  // namespace inference_support

#endif

// Centring, scaling and the score constants of the intercept.
#include "core/model/transform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace trellin {

namespace {
const double kPi = 3.141592653589793;

// The sums below take the values in units of a power of two near the
// largest of them. Dividing by a power of two is exact, so the sums neither
// overflow nor underflow over the whole finite range, and scaled back they
// have the bits of the plain sums wherever those stay in the normal range.

// e with largest = f 2^e, 0.5 <= f < 1 (0 for zero, or a value not finite).
int Exponent(double largest) {
  int e = 0;
  if (largest > 0.0 && std::isfinite(largest)) std::frexp(largest, &e);
  return e;
}

double Mean(const double* x, int n) {
  double largest = 0.0;
  for (int r = 0; r < n; r++) largest = std::fmax(largest, std::fabs(x[r]));
  const int e = Exponent(largest);
  double s = 0.0;
  for (int r = 0; r < n; r++) s += std::ldexp(x[r], -e);
  return std::ldexp(s / n, e);
}

bool AllEqual(const double* x, int n) {
  for (int r = 1; r < n; r++)
    if (x[r] != x[0]) return false;
  return true;
}

// The population standard deviation about mean, in a second pass: the
// deviations in units of the largest value, then squared in units of the
// largest deviation.
double Spread(const double* x, int n, double mean) {
  double largest = std::fabs(mean);
  for (int r = 0; r < n; r++) largest = std::fmax(largest, std::fabs(x[r]));
  const int e = Exponent(largest);
  const double m = std::ldexp(mean, -e);
  double widest = 0.0;
  for (int r = 0; r < n; r++) widest = std::fmax(widest, std::fabs(std::ldexp(x[r], -e) - m));
  const int f = Exponent(widest);
  double s = 0.0;
  for (int r = 0; r < n; r++) {
    const double d = std::ldexp(std::ldexp(x[r], -e) - m, -f);
    s += d * d;
  }
  return std::ldexp(std::sqrt(s / n), e + f);
}
}  // namespace

ColumnScaling TransformColumn(double* x, int n, bool centre, bool standardize) {
  ColumnScaling t;
  if (n <= 0) return t;
  t.constant = AllEqual(x, n);
  const double mean = Mean(x, n);
  if (centre) {
    // A constant column centres to exact zeros (its mean may differ from
    // its value in the last place).
    t.mean = t.constant ? x[0] : mean;
    for (int r = 0; r < n; r++) x[r] -= t.mean;
  }
  if (standardize && !t.constant) {
    const double sd = Spread(x, n, centre ? 0.0 : mean);
    if (sd > 0.0) {
      t.scale = sd;
      for (int r = 0; r < n; r++) x[r] /= sd;
    } else {
      t.constant = true;
    }
  }
  return t;
}

std::vector<ColumnScaling> TransformColumns(double* x, int n, int columns, bool centre,
                                            bool standardize) {
  std::vector<ColumnScaling> t(columns > 0 ? columns : 0);
  for (int j = 0; j < columns; j++)
    t[j] = TransformColumn(x + static_cast<size_t>(j) * n, n, centre, standardize);
  return t;
}

bool InteractionColumn(const double* xi, const double* xj, int n, double* out) {
  for (int r = 0; r < n; r++) out[r] = xi[r] * xj[r];
  const ColumnScaling t = TransformColumn(out, n, true, true);
  return !t.constant;
}

void ColumnSpreadSum::Add(const double* c, int n) {
  if (n <= 0 || AllEqual(c, n)) return;
  const double mean = Mean(c, n), sd = Spread(c, n, mean);
  if (!(sd > 0.0)) return;
  if (offsets_.empty() || sd < lo_) lo_ = sd;
  if (offsets_.empty() || sd > hi_) hi_ = sd;
  offsets_.push_back(std::fabs(mean) / sd);
}

ColumnSpread ColumnSpreadSum::Result() const {
  ColumnSpread s;
  if (offsets_.empty()) return s;
  s.sdRatio = hi_ / lo_;
  std::vector<double> offsets = offsets_;
  const size_t middle = offsets.size() / 2;
  std::nth_element(offsets.begin(), offsets.begin() + middle, offsets.end());
  s.offset = offsets[middle];
  return s;
}

ColumnSpread MeasureColumns(const double* x, int n, int columns) {
  ColumnSpreadSum sum;
  for (int j = 0; j < columns && n > 0; j++) sum.Add(x + static_cast<size_t>(j) * n, n);
  return sum.Result();
}

std::string DataNote(const ColumnSpread& candidates, const ColumnSpread& response) {
  const bool scale = candidates.sdRatio > kScaleNoteRatio;
  const double offset = std::fmax(candidates.offset, response.offset);
  const bool centre = offset > kCentreNoteOffset;
  if (!scale && !centre) return "";
  char buf[256];
  std::string what;
  if (scale) {
    std::snprintf(buf, sizeof buf, "the candidates' standard deviations differ by a factor of %.3g",
                  candidates.sdRatio);
    what = buf;
  }
  if (centre) {
    std::snprintf(buf, sizeof buf, "a typical column's mean lies %.3g standard deviations from 0",
                  offset);
    what += (what.empty() ? "" : " and ") + std::string(buf);
  }
  return "note: " + what + "; the scores depend on units and origins unless --intercept and " +
         "--standardize are given";
}

namespace {
ScorePrior PriorOf(double a, double d) {
  ScorePrior prior;
  prior.scale = a;
  prior.degrees = d;
  prior.pi = kPi;
  return prior;
}
}  // namespace

double LogMarginal(const ScoreParams& params, double a, double d, int k, double logdet, double R) {
  return ScoreFormula(params, PriorOf(a, d)).Combine(k, logdet, R);
}

ScoreTable::ScoreTable(const ScoreParams& params, double a, double d, int kmax)
    : formula_(params, PriorOf(a, d), kmax < 0 ? 0 : kmax + 1) {}

}  // namespace trellin

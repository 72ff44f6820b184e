// Centring, scaling and the score constants of the intercept.
#include "core/model/transform.h"

#include <cmath>
#include <cstdio>

namespace trellin {

namespace {
const double kPi = 3.141592653589793;

double Mean(const double* x, int n) {
  double s = 0.0;
  for (int r = 0; r < n; r++) s += x[r];
  return s / n;
}

bool AllEqual(const double* x, int n) {
  for (int r = 1; r < n; r++)
    if (x[r] != x[0]) return false;
  return true;
}

// The population standard deviation about mean, in a second pass.
double Spread(const double* x, int n, double mean) {
  double s = 0.0;
  for (int r = 0; r < n; r++) s += (x[r] - mean) * (x[r] - mean);
  return std::sqrt(s / n);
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

ColumnSpread MeasureColumns(const double* x, int n, int columns) {
  ColumnSpread s;
  double lo = 0.0, hi = 0.0;
  bool any = false;
  for (int j = 0; j < columns && n > 0; j++) {
    const double* c = x + static_cast<size_t>(j) * n;
    if (AllEqual(c, n)) continue;
    const double mean = Mean(c, n), sd = Spread(c, n, mean);
    if (!(sd > 0.0)) continue;
    if (!any || sd < lo) lo = sd;
    if (!any || sd > hi) hi = sd;
    any = true;
    const double offset = std::fabs(mean) / sd;
    if (offset > s.offset) s.offset = offset;
  }
  if (any) s.sdRatio = hi / lo;
  return s;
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
    std::snprintf(buf, sizeof buf, "a column's mean lies %.3g standard deviations from 0", offset);
    what += (what.empty() ? "" : " and ") + std::string(buf);
  }
  return "note: " + what + "; the scores depend on units and origins unless --intercept and " +
         "--standardize are given";
}

ScoreParams ScoreParams::Plain(int n) {
  ScoreParams p;
  p.nEff = n;
  p.constant = 0.0;
  return p;
}

ScoreParams ScoreParams::WithIntercept(int n) {
  ScoreParams p;
  p.nEff = n - 1;
  p.constant = -0.5 * std::log(static_cast<double>(n));
  return p;
}

double LogMarginal(const ScoreParams& params, double a, double d, int k, double logdet, double R) {
  const int n = params.nEff;
  double T = (2 * k + d) * std::log(a) * 0.5 - logdet * 0.5 + n * std::log(kPi) * (-0.5);
  T = T + std::lgamma((n + d + k) * 0.5);
  T = T - std::lgamma((d + k) * 0.5);
  T = T - (n + d + k) * std::log(R) * 0.5;
  if (params.constant != 0.0) T = T + params.constant;
  return T;
}

ScoreTable::ScoreTable(const ScoreParams& params, double a, double d, int kmax)
    : params_(params), a_(a), d_(d), piTerm_(params.nEff * std::log(kPi) * (-0.5)) {
  const int n = params.nEff;
  for (int k = 0; k <= kmax; k++) {
    aTerm_.push_back((2 * k + d) * std::log(a) * 0.5);
    up_.push_back(std::lgamma((n + d + k) * 0.5));
    down_.push_back(std::lgamma((d + k) * 0.5));
    exponent_.push_back(n + d + k);
  }
}

double ScoreTable::operator()(int k, double logdet, double R) const {
  if (k < 0 || static_cast<size_t>(k) >= aTerm_.size())
    return LogMarginal(params_, a_, d_, k, logdet, R);
  double T = aTerm_[k] - logdet * 0.5 + piTerm_;
  T = T + up_[k];
  T = T - down_[k];
  T = T - exponent_[k] * std::log(R) * 0.5;
  if (params_.constant != 0.0) T = T + params_.constant;
  return T;
}

}  // namespace trellin

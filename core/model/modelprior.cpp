// Model-space priors.
#include "core/model/modelprior.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/util.h"

namespace trellin {

const char kModelPriorAccepted[] =
    "accepted values are uniform, binomial:P with 0 < P < 1, beta-binomial (A = B = 1) "
    "and beta-binomial:A,B with A > 0 and B > 0";

namespace {

const double kMinusInfinity = -std::numeric_limits<double>::infinity();

// log B(x, y) = lgamma(x) + lgamma(y) - lgamma(x + y).
double LogBeta(double x, double y) { return LogGamma(x) + LogGamma(y) - LogGamma(x + y); }

// A finite number in plain decimal or exponent notation, nothing around it.
bool ParseNumber(const std::string& text, double& value) {
  if (text.empty()) return false;
  // On its own strtod would also take leading blanks, hexadecimal, inf and nan; this filter keeps
  // them out, and a comma too.
  for (char c : text)
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == 'e' || c == 'E' ||
          c == '+' || c == '-'))
      return false;
  errno = 0;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  // The end pointer has to reach the last character, so "1e" and "1.2.3" fail, and errno catches
  // values out of range such as 1e999.
  return errno == 0 && end == text.c_str() + text.size() && std::isfinite(value);
}

// The shortest "%.Ng" form of x that reads back as x.
std::string Shortest(double x) {
  char buf[40];
  // Seventeen significant digits identify any double, so the last pass leaves a form that reads
  // back exactly even if no shorter one did. For 0.25 one digit prints 0.2, which fails, and two
  // digits print 0.25.
  for (int digits = 1; digits <= 17; digits++) {
    std::snprintf(buf, sizeof buf, "%.*g", digits, x);
    if (std::strtod(buf, nullptr) == x) break;
  }
  return buf;
}

}  // namespace

double ModelPrior::LogPrior(int k, int candidates) const {
  if (k < 0 || k > candidates) return kMinusInfinity;
  switch (kind) {
    case kUniform:
      return 0.0;
    case kBinomial:
      // 0 * log(...) is 0 here: p lies strictly inside (0, 1).
      return k * std::log(p) + (candidates - k) * std::log1p(-p);
    case kBetaBinomial:
      // For k = 1 of 3 candidates with a = b = 1 this is log B(2, 3) - log B(1, 1) = log(1/12);
      // the three sets of that size together hold 1/4, the share of each of the four sizes.
      return LogBeta(k + a, candidates - k + b) - LogBeta(a, b);
  }
  return 0.0;
}

std::vector<double> ModelPrior::Table(int candidates, int kmax) const {
  // A negative kmax gives an empty table, and the loop below then does not run.
  std::vector<double> table(kmax < 0 ? 0 : static_cast<size_t>(kmax) + 1);
  for (int k = 0; k <= kmax; k++) table[k] = LogPrior(k, candidates);
  return table;
}

// An impossible size in either part makes the sum minus infinity; two such parts still add to
// minus infinity, not NaN.
double ModelPrior::LogPriorHierarchical(int kMain, int m, int kInter, int eligible) const {
  return LogPrior(kMain, m) + LogPrior(kInter, eligible);
}

std::string ModelPrior::Text() const {
  switch (kind) {
    case kUniform:
      return "uniform";
    case kBinomial:
      return "binomial:" + Shortest(p);
    case kBetaBinomial:
      return "beta-binomial:" + Shortest(a) + "," + Shortest(b);
  }
  return "uniform";
}

bool ParseModelPrior(const std::string& text, ModelPrior* prior, std::string* error) {
  // Values go into a local first: the bare "beta-binomial" keeps its default a = b = 1, and a
  // half-read pair cannot reach *prior.
  ModelPrior parsed;
  bool ok = false;
  const std::string binomial = "binomial:";
  const std::string betaBinomial = "beta-binomial";
  if (text == "uniform") {
    parsed.kind = ModelPrior::kUniform;
    ok = true;
  } else if (text.compare(0, binomial.size(), binomial) == 0) {
    parsed.kind = ModelPrior::kBinomial;
    ok = ParseNumber(text.substr(binomial.size()), parsed.p) && parsed.p > 0.0 && parsed.p < 1.0;
  } else if (text == betaBinomial) {
    parsed.kind = ModelPrior::kBetaBinomial;
    ok = true;
  } else if (text.compare(0, betaBinomial.size() + 1, betaBinomial + ":") == 0) {
    parsed.kind = ModelPrior::kBetaBinomial;
    const std::string values = text.substr(betaBinomial.size() + 1);
    // Splits at the first comma. In "1,2,3" the second part is "2,3", which ParseNumber refuses.
    const size_t comma = values.find(',');
    ok = comma != std::string::npos && ParseNumber(values.substr(0, comma), parsed.a) &&
         ParseNumber(values.substr(comma + 1), parsed.b) && parsed.a > 0.0 && parsed.b > 0.0;
  }
  if (!ok) {
    if (error != nullptr) *error = kModelPriorAccepted;
    return false;
  }
  *prior = parsed;
  return true;
}

}  // namespace trellin

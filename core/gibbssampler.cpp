// Sampler state and the marginal-likelihood score.
#include "core/gibbssampler.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/util.h"

CGibbsSampler::CGibbsSampler()
    : stream(nullptr),
      priorScale(1.0),
      priorDegrees(2.0),
      pi(3.141592653589793),
      maxRegressors(3),
      chainIterations(0),
      chainReplicates(0),
      variant(MakeVariant(false, true)),
      progress(stdout),
      maxCycles(0),
      lastSearch() {
  vslNewStream(&stream, kBrngMT19937, 7777777);
}

CGibbsSampler::~CGibbsSampler() { Cleanup(); }

void CGibbsSampler::Cleanup() {
  if (stream != nullptr) vslDeleteStream(&stream);
}

namespace {
// Sums of the products data[r][vi] * data[r][vj] over the observations and of
// their squares, and whether every product equals the first. With column
// j >= 0 each product is also stored in X[r][j].
void ProductSums(CData& data, int vi, int vj, int j, double& s1, double& s2, bool& allEqual) {
  const int n = data.nSamples;
  const double first = n > 0 ? data.data[0][vi] * data.data[0][vj] : 0.0;
  for (int r = 0; r < n; r++) {
    const double x = data.data[r][vi] * data.data[r][vj];
    if (j >= 0) data.X[r][j] = x;
    s1 += x;
    s2 += x * x;
    if (x != first) allEqual = false;
  }
}
}  // namespace

double CGibbsSampler::calculateLogPost(int response, RegressorSet& set, CData& data) {
  const int n = data.nSamples;
  for (int i = 0; i < n; i++) data.y[i] = data.data[i][response];
  int j = 0;
  for (RegressorSet::const_iterator it = set.begin(); it != set.end(); ++it, ++j) {
    const int v = *it;
    if (variant.interactions && j >= data.nXColumns) {
      fprintf(stderr, "Data X matrix has only %d columns. Attempted to use more.\n", data.nXColumns);
      exit(1);
    }
    if (!variant.interactions || v < data.nVariables) {
      for (int r = 0; r < n; r++) data.X[r][j] = data.data[r][v];
      continue;
    }
    int vi = 0, vj = 0;
    GetInteractionIndex(v, data.nVariables - 1, vi, vj);
    double s1 = 0.0, s2 = 0.0;
    bool allEqual = true;
    ProductSums(data, vi, vj, j, s1, s2, allEqual);
    const double mean = s1 / n;
    const double sd = std::sqrt(s2 / n - mean * mean);
    for (int r = 0; r < n; r++) data.X[r][j] = (data.X[r][j] - mean) / sd;
  }
  return wishartPosterior(set.size(), data);
}

double CGibbsSampler::wishartPosterior(int k, CData& data) {
  const int n = data.nSamples;
  const double a = priorScale;
  double S = a;
  for (int i = 0; i < n; i++) S += data.y[i] * data.y[i];

  std::vector<double> M(static_cast<size_t>(k) * k, 0.0);
  for (int i = 0; i < k; i++) {
    for (int j = i; j < k; j++) {
      double sum = 0.0;
      for (int r = 0; r < n; r++) sum += data.X[r][i] * data.X[r][j];
      if (i == j) sum += a;
      M[i + static_cast<size_t>(j) * k] = sum;
      M[j + static_cast<size_t>(i) * k] = sum;
    }
  }
  const double L = getlogdet(k, M.data());
  if (!Solve(k, M.data())) return 1e+17;

  std::vector<double> v(k);
  for (int j = 0; j < k; j++) {
    double sum = 0.0;
    for (int r = 0; r < n; r++) sum += data.X[r][j] * data.y[r];
    v[j] = sum;
  }
  double Q = 0.0;
  for (int j = 0; j < k; j++)
    for (int g = 0; g < k; g++) Q += M[j + static_cast<size_t>(g) * k] * v[j] * v[g];
  const double R = S - Q;

  const double d = priorDegrees;
  double T = (2 * k + d) * std::log(a) * 0.5 - L * 0.5 + n * std::log(pi) * (-0.5);
  T = T + std::lgamma((n + d + k) * 0.5);
  T = T - std::lgamma((d + k) * 0.5);
  T = T - (n + d + k) * std::log(R) * 0.5;
  return T;
}

double CGibbsSampler::ymarginalZeroPredictors(int response, CData& data) {
  const int n = data.nSamples;
  double s = 0.0;
  for (int i = 0; i < n; i++) s += data.data[i][response] * data.data[i][response];
  const double a = priorScale;
  const double d = priorDegrees;
  double T = n * std::log(pi) * (-0.5);
  T = d * std::log(a) * 0.5 + T;
  T = T + std::lgamma((d + n) * 0.5);
  T = T - std::lgamma(d * 0.5);
  T = T - (n + d) * std::log(s + a) * 0.5;
  return T;
}

double CGibbsSampler::scoreSet(int response, RegressorSet& set, CData& data) {
  if (set.empty()) return ymarginalZeroPredictors(response, data);
  return calculateLogPost(response, set, data);
}

void CGibbsSampler::GetInteractionIndex(int index, int m, int& vi, int& vj) {
  if (index <= m) {
    vi = -1;
    vj = index;
    return;
  }
  const int d = index - m;
  for (int i = 1; i <= m; i++) {
    const int a = static_cast<int>(d - (i - 1) * (m - i * 0.5));
    if (i <= a && a <= m) {
      vi = i - 1;
      vj = a - 1;
      return;
    }
  }
  fprintf(stderr, "Fatal error :: GetInteractionIndex\n");
  exit(10);
}

int CGibbsSampler::MakeInteractionIndex(int m, int i, int j) {
  const int lo = i < j ? i : j;
  const int hi = i < j ? j : i;
  return static_cast<int>(m + lo * (m - (lo + 1) * 0.5) + hi + 1);
}

bool CGibbsSampler::InteractionIsConstant(int term, CData& data) {
  int vi = 0, vj = 0;
  GetInteractionIndex(term, data.nVariables - 1, vi, vj);
  if (vi < 0) return false;
  double s1 = 0.0, s2 = 0.0;
  bool allEqual = true;
  ProductSums(data, vi, vj, -1, s1, s2, allEqual);
  const int n = data.nSamples;
  const double mean = s1 / n;
  const double variance = s2 / n - mean * mean;
  return allEqual || !(variance > 0.0);
}

// Model-averaged coefficients and the model-size posterior.
#include "core/model/coefficients.h"

#include <cmath>
#include <limits>

namespace trellin {

namespace {
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInfinity = std::numeric_limits<double>::infinity();
// A weight may exceed the reference by this much (in logs) before the
// reference moves: e^600 leaves room for 2^30 sets below the largest double.
const double kRescaleMargin = 600.0;
}  // namespace

CoefficientAccumulator::CoefficientAccumulator(int terms)
    : terms_(terms > 0 ? terms : 0),
      weightIn_(terms_, 0.0),
      meanIn_(terms_, 0.0),
      spreadIn_(terms_, 0.0),
      varIn_(terms_, 0.0) {}

// Total, sizes, spreads and variances are sums linear in the weights, so one factor moves them all
// to the new reference. meanIn_ is a ratio of such sums and stays as it is. If the factor
// underflows to 0, the old sets drop out, and a term's next weighted set gives w / after = 1,
// which replaces its old mean.
void CoefficientAccumulator::Rescale(double newReference) {
  const double f = std::exp(reference_ - newReference);
  total_ *= f;
  for (int j = 0; j < terms_; j++) {
    weightIn_[j] *= f;
    spreadIn_[j] *= f;
    varIn_[j] *= f;
  }
  for (double& w : sizeWeight_) w *= f;
  reference_ = newReference;
}

void CoefficientAccumulator::Add(double logWeight, const int* members, int k, const double* b,
                                 const double* minvDiag, double R, double nu) {
  models_++;
  if (static_cast<size_t>(k) >= sizeWeight_.size()) sizeWeight_.resize(k + 1, 0.0);
  if (!(logWeight > -kInfinity)) return;  // no weight (or NaN)
  if (!haveReference_) {
    haveReference_ = true;
    reference_ = logWeight;
  } else if (logWeight - reference_ > kRescaleMargin) {
    // The newest set then has weight exp(0) = 1.
    Rescale(logWeight);
  }
  const double w = std::exp(logWeight - reference_);
  // A set so far below the reference that exp gives 0 still counts in models_ and sizeWeight_'s
  // length. Going on could divide 0 by 0 in w / after.
  if (w == 0.0) return;
  total_ += w;
  sizeWeight_[k] += w;
  const double factor = nu > 2.0 ? R / (nu - 2.0) : kInfinity;
  for (int i = 0; i < k; i++) {
    const int j = members[i];
    const double before = weightIn_[j];
    const double after = before + w;
    const double delta = b[i] - meanIn_[j];
    meanIn_[j] += delta * (w / after);
    // Needs delta from the old mean and the deviation from the updated one, so it must follow the
    // line above. Values 1 and 3, each of weight 1: delta 2, mean 2, spread 1 * 2 * 1 = 2,
    // variance 2 / 2 = 1.
    spreadIn_[j] += w * delta * (b[i] - meanIn_[j]);
    weightIn_[j] = after;
    varIn_[j] += w * (factor * minvDiag[i]);
  }
}

CoefficientSummary CoefficientAccumulator::Summary() const {
  CoefficientSummary s;
  s.models = models_;
  s.pip.assign(terms_, 0.0);
  s.mean.assign(terms_, 0.0);
  s.sd.assign(terms_, 0.0);
  s.condMean.assign(terms_, kNaN);
  s.condSd.assign(terms_, kNaN);
  s.sizeProb.assign(sizeWeight_.size(), 0.0);
  if (!(total_ > 0.0)) {
    s.meanSize = kNaN;
    return s;
  }
  double meanSize = 0.0;
  for (size_t k = 0; k < sizeWeight_.size(); k++) {
    s.sizeProb[k] = sizeWeight_[k] / total_;
    meanSize += static_cast<double>(k) * s.sizeProb[k];
  }
  s.meanSize = meanSize;
  for (int j = 0; j < terms_; j++) {
    const double in = weightIn_[j];
    // A term without weight keeps pip, mean and sd at 0 and its conditional values at NaN.
    if (!(in > 0.0)) continue;
    const double pip = in / total_;
    const double out = (total_ - in) / total_;  // 1 - pip, without the cancellation
    const double mu = meanIn_[j];
    const double varIn = (spreadIn_[j] + varIn_[j]) / in;
    s.pip[j] = pip;
    s.condMean[j] = mu;
    s.condSd[j] = std::sqrt(varIn);
    s.mean[j] = pip * mu;
    // With pip 0.5, mean 2 and varIn 1 the variance is 0.5 + 0.25 * 4 = 1.5. The clamp stops a
    // negative share from rounding.
    s.sd[j] = std::sqrt(pip * varIn + pip * (out > 0.0 ? out : 0.0) * mu * mu);
  }
  return s;
}

}  // namespace trellin

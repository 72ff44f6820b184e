/*
 * Evaluates the closed-form log score from a set's size, log determinant and R. The constructor
 * computes the parts that depend on size alone for sizes below tableSize; with a tableSize of 0
 * every size goes through CombineUntabled.
 */
#include "core/model/score.h"

#include <cmath>

#include "core/util.h"

namespace trellin {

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

ScoreParams ScoreParams::Of(int n, const ScorePrior& prior) {
  return prior.intercept ? WithIntercept(n) : Plain(n);
}

ScoreFormula::ScoreFormula(int n, const ScorePrior& prior, int tableSize)
    : ScoreFormula(ScoreParams::Of(n, prior), prior, tableSize) {}

// piTerm_ is computed from n_ and logPi_, so both must stay declared ahead of it in the class.
ScoreFormula::ScoreFormula(const ScoreParams& params, const ScorePrior& prior, int tableSize)
    : params_(params),
      n_(params.nEff),
      a_(prior.scale),
      d_(prior.degrees),
      logA_(std::log(prior.scale)),
      logPi_(std::log(prior.pi)),
      constant_(params.constant),
      piTerm_(n_ * logPi_ * (-0.5)) {
  for (int k = 0; k < tableSize; k++) {
    lgammaUp_.push_back(LogGamma((n_ + d_ + k) * 0.5));
    lgammaDown_.push_back(LogGamma((d_ + k) * 0.5));
    front_.push_back((2 * k + d_) * logA_ * 0.5);
    back_.push_back(n_ + d_ + k);
  }
}

// Keeps the order of operations of Combine. Regrouping the terms here could change the last bits,
// and a set's score would then depend on tableSize.
double ScoreFormula::CombineUntabled(int k, double logdet, double R) const {
  double T = (2 * k + d_) * logA_ * 0.5 - logdet * 0.5 + n_ * logPi_ * (-0.5);
  T = T + LogGamma((n_ + d_ + k) * 0.5);
  T = T - LogGamma((d_ + k) * 0.5);
  T = T - (n_ + d_ + k) * std::log(R) * 0.5;
  if (constant_ != 0.0) T = T + constant_;
  return Scored(T) ? T : kFailedScore;
}

// The case k = 0: no determinant term remains and R is just yy + a.
double ScoreFormula::Empty(double yy) const {
  double T = n_ * logPi_ * (-0.5);
  T = d_ * logA_ * 0.5 + T;
  T = T + LogGamma((d_ + n_) * 0.5);
  T = T - LogGamma(d_ * 0.5);
  T = T - (n_ + d_) * std::log(yy + a_) * 0.5;
  if (constant_ != 0.0) T = T + constant_;
  return Scored(T) ? T : kFailedScore;
}

}  // namespace trellin

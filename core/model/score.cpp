#include "core/model/score.h"

#include <cmath>

namespace trellin {

ScoreFormula::ScoreFormula(int n, const ScorePrior& prior, int tableSize)
    : n_(n),
      a_(prior.scale),
      d_(prior.degrees),
      pi_(prior.pi),
      logA_(std::log(prior.scale)),
      logPi_(std::log(prior.pi)) {
  for (int k = 0; k < tableSize; k++) {
    lgammaUp_.push_back(std::lgamma((n_ + d_ + k) * 0.5));
    lgammaDown_.push_back(std::lgamma((d_ + k) * 0.5));
  }
}

double ScoreFormula::Combine(int k, double logdet, double R) const {
  const bool tabled = k < static_cast<int>(lgammaUp_.size());
  double T = (2 * k + d_) * logA_ * 0.5 - logdet * 0.5 + n_ * logPi_ * (-0.5);
  T = T + (tabled ? lgammaUp_[k] : std::lgamma((n_ + d_ + k) * 0.5));
  T = T - (tabled ? lgammaDown_[k] : std::lgamma((d_ + k) * 0.5));
  T = T - (n_ + d_ + k) * std::log(R) * 0.5;
  return Scored(T) ? T : kFailedScore;
}

double ScoreFormula::Empty(double yy) const {
  double T = n_ * logPi_ * (-0.5);
  T = d_ * logA_ * 0.5 + T;
  T = T + std::lgamma((d_ + n_) * 0.5);
  T = T - std::lgamma(d_ * 0.5);
  T = T - (n_ + d_) * std::log(yy + a_) * 0.5;
  return Scored(T) ? T : kFailedScore;
}

}  // namespace trellin

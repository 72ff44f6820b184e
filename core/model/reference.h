// ReferenceScorer: the score of a regression computed from scratch through
// LAPACK, the definition the fast scorer is checked against. It copies the
// response into data.y and the regressors into data.X (interaction terms
// built there, standardised), forms M = X'X + aI, takes log det M from its
// eigenvalues and M^-1 from its LU factors, and R = S - y'X M^-1 X'y, or
// a + |y - X b|^2 + a |b|^2 where the subtraction cancels
// (CancellationLost). A matrix that cannot be inverted has no score
// (kFailedScore). Not re-entrant: it writes the data set's work arrays.
#ifndef TRELLIN_CORE_MODEL_REFERENCE_H
#define TRELLIN_CORE_MODEL_REFERENCE_H

#include "core/Data.h"
#include "core/model/score.h"
#include "core/regressorset.h"

namespace trellin {

class ReferenceScorer {
 public:
  // Term indices from data.variables() on are interactions (the numbering
  // of core/model/terms.h); a set may hold at most data.xColumns() terms.
  ReferenceScorer(CData& data, const ScorePrior& prior);

  // The score of column response given the non-empty set.
  double LogPost(int response, const RegressorSet& set);
  // The score from data.y and the first k columns of data.X.
  double Wishart(int k);
  // The score of the regression without regressors.
  double Empty(int response) const;
  // Empty for the empty set, LogPost otherwise.
  double Score(int response, const RegressorSet& set);

 private:
  CData& data_;
  ScorePrior prior_;
  ScoreFormula formula_;
};

}  // namespace trellin

#endif

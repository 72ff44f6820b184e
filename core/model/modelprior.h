// Model-space priors: the prior weight of one regressor set, by its size.
//
// A search scores a set by its log marginal likelihood (the conjugate score
// of the scorer) and, with a model prior, adds LogPrior of the set's size:
//
//   score(set) = log p(y | set) + log p(set)
//              = log p(set | y) + log p(y),
//
// the log posterior probability of the set up to one constant, log p(y),
// that is the same for every set. Under a model prior the score field of
// the .reg file holds exactly this sum; only differences between sets
// matter, so the weights exp(score - best), the window and the inclusion
// probabilities are the posterior ones. Under kUniform LogPrior is 0.0
// exactly, so the sum is the marginal likelihood bit for bit and the .reg
// file is the one the search writes without a prior. With an intercept the
// marginal likelihood also carries its constant -1/2 log n (ScoreParams in
// core/model/transform.h); it is the same for every set and does not move
// any weight.
//
// Each prior is a prior over all 2^p sets of p candidates. A search limited
// to sets of at most kmax members uses the same weights; the prior mass of
// the larger sets it never visits is a constant factor that cancels.
//
//   uniform            every set the same weight: log p(set) = 0.
//   binomial:P         every candidate in with probability P, independently:
//                      log p(set) = k log P + (p - k) log(1 - P).
//   beta-binomial:A,B  P itself Beta(A, B), integrated out:
//                      log p(set) = log B(k + A, p - k + B) - log B(A, B);
//                      beta-binomial alone is A = B = 1, which gives every
//                      size k the same total mass 1 / (p + 1), spread over
//                      its C(p, k) sets. This is the multiplicity
//                      correction: with more candidates each one is less
//                      likely a priori.
//
// Interactions (the hierarchical prior): a model of kMain main effects out
// of m, and kInter interaction terms out of the terms eligible given those
// main effects (both of a term's main effects present: kMain (kMain + 1) / 2
// products, squares included, less those whose column is constant), has
//
//   log p(set) = LogPrior(kMain, m) + LogPrior(kInter, eligible),
//
// the same kind of prior over the main effects and, given them, over their
// eligible interactions. It sums to 1 over the hierarchical model space
// because for each main-effect set the inner prior sums to 1.
#ifndef TRELLIN_CORE_MODEL_MODELPRIOR_H
#define TRELLIN_CORE_MODEL_MODELPRIOR_H

#include <string>
#include <vector>

namespace trellin {

struct ModelPrior {
  enum Kind { kUniform, kBinomial, kBetaBinomial };
  Kind kind = kUniform;
  double p = 0.5;  // kBinomial: the inclusion probability, 0 < p < 1
  double a = 1.0;  // kBetaBinomial: the Beta parameters, > 0 (not the prior
  double b = 1.0;  //   scale of the score, which is another a)

  // The log prior weight of one particular set of k members among p
  // candidates (-infinity when k < 0 or k > p). kUniform: 0.0 exactly.
  double LogPrior(int k, int p) const;

  // LogPrior(k, p) for k = 0 .. kmax, the same bits as LogPrior
  // (-infinity for k > p).
  std::vector<double> Table(int p, int kmax) const;

  // The hierarchical prior of a model with interactions (see above):
  // LogPrior(kMain, m) + LogPrior(kInter, eligible).
  double LogPriorHierarchical(int kMain, int m, int kInter, int eligible) const;

  // The text that ParseModelPrior reads back into this prior:
  // "uniform", "binomial:P", "beta-binomial:A,B" (shortest round-trip form).
  std::string Text() const;
};

// What the --model-prior value may be, as a refusal states it.
extern const char kModelPriorAccepted[];

// Reads "uniform", "binomial:P" (0 < P < 1), "beta-binomial" (A = B = 1) or
// "beta-binomial:A,B" (A > 0, B > 0), numbers in decimal or exponent form
// with nothing around them. On success sets *prior and returns true; on
// failure leaves *prior alone, sets *error to kModelPriorAccepted (the
// caller prefixes the option and the value) and returns false.
bool ParseModelPrior(const std::string& text, ModelPrior* prior, std::string* error);

}  // namespace trellin

#endif

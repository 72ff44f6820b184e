// The evidence around the best model of a search: each member's credible
// set of interchangeable variables, and each variable's log Bayes factor
// against the best model (docs/inference.md, section 8).
//
// For each member j of the best model B, the variables that can take its
// place are scored exactly: every model B - j + k, k a candidate outside B,
// in one batch from the factor of B - j. Variable k's weight for the signal
// is the posterior weight of B - j + k (of B itself for k = j), plus the
// retained models that keep B - j and hold k in j's place with further
// variables (their weight shared equally among the variables new to B),
// and for j the retained models that hold the whole of B and more. The
// credible set at a level is the smallest set of variables, by
// non-increasing normalised weight (equal ones by number), whose weights
// reach the level. Its log Bayes factor against dropping the signal is
// log(its weight / the weight of B - j); its purity the smallest absolute
// correlation between two of its members.
//
// A variable's log Bayes factor toggles it against B: score(B + v) -
// score(B) for a variable outside B, score(B) - score(B - v) for a member;
// p scores in one batch. Every score is a log posterior (the model prior
// included), from the settings' scorer on its threads, each in its own
// slot, so the results do not depend on the thread count.
#ifndef TRELLIN_CORE_SEARCH_EVIDENCE_H
#define TRELLIN_CORE_SEARCH_EVIDENCE_H

#include <vector>

#include "core/Data.h"
#include "core/regmodels.h"
#include "core/search/settings.h"

namespace trellin {

// Sets whose purity is below this are flagged impure.
const double kPurityFloor = 0.5;
// Purity is taken over at most this many members of a set (those of
// largest weight): a set so large is impure in practice.
const int kPurityMembers = 100;
// The credible level when --credible-sets names none.
const double kDefaultCredibleLevel = 0.95;

// The credible set of one signal (a member of the best model).
struct SignalSet {
  int signal = -1;               // the member of the best model (0-based column)
  std::vector<int> variables;    // 0-based, by non-increasing weight
  std::vector<double> weights;   // normalised over every candidate for the signal
  double purity = 1.0;           // 1 for a set of one
  double logBayesFactor = 0.0;   // against the best model without the signal
  bool impure() const { return purity < kPurityFloor; }
};

struct BestModelEvidence {
  // Per data column: the log Bayes factor of the toggle (NaN for the
  // response and the columns that are no candidates).
  std::vector<double> logBayesFactor;
  std::vector<SignalSet> sets;  // one per member of the best model, in ascending order
  long long scores = 0;
};

// The evidence around the best model of retained (a search of the 0-based
// response of data, scored by settings) at the credible level, 0 < level
// < 1. An empty list gives no sets and NaN factors.
BestModelEvidence EvidenceOfBest(const SearchSettings& settings, CData& data, int response,
                                 const CRegression& retained, double level);

// The smallest absolute correlation between two of the columns (1 for
// fewer than two; a constant column counts as uncorrelated).
double Purity(const CData& data, const std::vector<int>& columns);

}  // namespace trellin

#endif

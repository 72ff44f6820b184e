// The terms a search chooses among (TermSpace), the numbering of main
// effects and interactions, and the standardised product column of an
// interaction, in one place.
//
// Term indices start with the data columns. With interactions and m main
// effects, 0 .. m - 1 are the main effects, m is the response column, and
// m + 1 onwards are the interactions (lo, hi), lo <= hi, in triangular
// order: (0,0), (0,1), .., (0,m-1), (1,1), ..
#ifndef TRELLIN_CORE_MODEL_TERMS_H
#define TRELLIN_CORE_MODEL_TERMS_H

#include <cstddef>
#include <string>
#include <vector>

#include "core/Data.h"

namespace trellin {

// The terms of a program as one value: the main effects (every data column
// but the response a candidate, any column the response), or the main
// effects with their hierarchical interactions (the data's last column the
// response of the one run, an interaction a candidate only beside both of
// its main effects). It turns the count a program's settings name into
// data columns and back, and decides the work width, the term numbering
// and names, the terms there are and the limits on them. The model and
// search stages receive it in SearchOptions; the programs' rows carry it.
class TermSpace {
 public:
  static constexpr TermSpace MainEffects() { return TermSpace(false); }
  static constexpr TermSpace WithInteractions() { return TermSpace(true); }

  // True when sets may hold interaction terms: the hierarchical sweep, the
  // product columns, the hierarchy's prior. The stages read the value's
  // other members for everything else.
  constexpr bool interactions() const { return interactions_; }

  // The data columns for count, the count the settings name (the columns
  // themselves, or the main effects, the response a column more), and back.
  long long Columns(long long count) const { return interactions_ ? count + 1 : count; }
  int Count(int columns) const { return interactions_ ? columns - 1 : columns; }
  // What the count counts: "variables" or "main effects"; what a term is
  // called, "variable" or "term"; what the candidates are, "candidates" or
  // "terms".
  const char* CountName() const { return interactions_ ? "main effects" : "variables"; }
  const char* Noun() const { return interactions_ ? "term" : "variable"; }
  const char* CandidatesName() const { return interactions_ ? "terms" : "candidates"; }
  // The largest count, and the largest maximum model size, whose term
  // indices and work arrays fit an int.
  int MaxCount() const;
  int MaxModelSize() const;

  // The 1-based response of every run over data of columns columns (the
  // last column), or 0 where the run list names the responses.
  int FixedResponse(int columns) const { return interactions_ ? columns : 0; }

  // The regressor work-matrix width for data of columns columns and the
  // maximum model size maxSize: columns - 1 for main effects; with
  // interactions InteractionWorkWidth(maxSize), but never wider than the
  // terms there are (a set holds each at most once).
  int WorkWidth(int columns, int maxSize) const;
  // The widest set a search over data can reach (data allocated with
  // WorkWidth).
  int WidestSet(const CData& data) const {
    return interactions_ ? data.xColumns() : data.variables() - 1;
  }
  // The main effects whose pairs are interaction terms: none for main
  // effects, columns - 1 with interactions.
  int PairedMainEffects(int columns) const { return interactions_ ? columns - 1 : 0; }
  // The candidate terms of data of columns columns, the response left out.
  long long Terms(int columns) const;

  // A term's name: the column's name, "lo:hi" or "lo^2" for an
  // interaction, the 1-based index for a term beyond the names.
  std::string Name(int term, const std::vector<std::string>& names) const;
  // What the pip file lists: every term, or (everyTerm false) the main
  // effects and the interaction terms of the retained models.
  const char* Listed(bool everyTerm) const;

 private:
  constexpr explicit TermSpace(bool interactions) : interactions_(interactions) {}
  bool interactions_;
};

// The name of interaction (lo, hi) of the 0-based main effects lo <= hi:
// "lo:hi", or "lo^2" for a square.
std::string PairName(int lo, int hi, const std::vector<std::string>& names);

// Term index -> (vi, vj): vi = -1 and vj = index for index <= m, else the
// 0-based main effects, vi <= vj. An index beyond the last interaction ends
// the process with "Fatal error :: GetInteractionIndex" (status 10).
// Callers: CGibbsSampler::GetInteractionIndex, the reference and fast
// scorers, the trellin-ix sweep.
void DecodeTerm(int index, int m, int& vi, int& vj);

// The term index of the interaction of main effects i and j, either order.
// Callers: CGibbsSampler::MakeInteractionIndex, the trellin-ix sweep.
int EncodeTerm(int m, int i, int j);

// The regressor work-matrix width of trellin-ix for the maximum model size
// p: p (p + 3) / 2 + 1, evaluated in double precision and truncated.
// Callers: the run loop (CData::Allocate), the command line's size limit.
int InteractionWorkWidth(int p);

// Move slots one trellin-ix sweep may fill: 5 p (p + 3) + 1 for the
// maximum model size p, evaluated as the work width is, or the stay move,
// one per main effect and one per pair among p main effects when that is
// larger. Callers: the trellin-ix sweep, the command line's size limit.
int InteractionMoveCapacity(int p, int mainEffects);

// The largest maximum model size whose trellin-ix work arrays and move
// slots fit an int.
const int kMaxInteractionModelSize = 20722;

// The most main effects whose term indices fit an int: the last
// interaction of m main effects has index m (m + 3) / 2.
const int kMaxInteractionMainEffects = 65534;

// The terms a trellin-ix set can hold with m main effects: the main
// effects and every pair among them (squares included).
long long InteractionTerms(int m);

// The sums of a product column x_r = a[r * sa] * b[r * sb], r < n, and
// whether every product equals the first. With out, each product is also
// stored in out[r * so].
struct ProductSums {
  double sum = 0.0;      // sum of x_r
  double squares = 0.0;  // sum of x_r^2
  bool allEqual = true;
};
ProductSums SumProducts(const double* a, size_t sa, const double* b, size_t sb, int n, double* out,
                        size_t so);

// out[r * so] = (out[r * so] - mean) / sd with the population mean and
// standard deviation of the products: the interaction column as every
// scorer uses it. Callers: ReferenceScorer::LogPost, ColumnStore.
void StandardizeProducts(const ProductSums& sums, int n, double* out, size_t so);

// True when the products cannot be standardised: all equal, or a computed
// variance that is not positive. Callers: CGibbsSampler::InteractionIsConstant.
bool ConstantProducts(const ProductSums& sums, int n);

// True when the product column of interaction term (term index of data's
// main effects, data.variables() - 1 of them) cannot be standardised; false
// for a main effect. Callers: CGibbsSampler::InteractionIsConstant, the
// move scorer.
bool InteractionIsConstant(const CData& data, int term);

}  // namespace trellin

#endif

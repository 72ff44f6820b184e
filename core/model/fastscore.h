// FastScorer: the log marginal likelihood of the regressions of one response,
// the same score as the reference scorer (core/model/reference.h), computed from a Cholesky factor
// of M = X'X + aI so that the one-variable moves from a fixed current set are
// cheap:
//
//   SetCurrent(set)      factors the current set (ascending index order) and
//                        prepares what the moves need: O(n k^2 + k^3).
//   ScoreAddition(v, s)  the set plus v: the factor gains one row, O(n k + k^2).
//   ScoreDeletion(v, s)  the set minus v: from the diagonal of M^-1 and
//                        M^-1 X'y, O(log k).
//   ScoreSet(set, s)     any set afresh, from a factor of that set alone in
//                        ascending index order: a pure function of the set,
//                        whatever was scored before and on whatever thread.
//
// The cross products X'X, X'y and y'y are formed in the same order of
// operations as the LAPACK path, so they carry the same bits; the two
// differ only in the factorisation (Cholesky here; eigenvalues and an LU
// inverse there) and agree to rounding scaled by the condition number of M.
//
// Its parts: the columns (core/model/columns.h), the factor and its kernels
// (core/model/factor.h), the cross products kept between sets
// (core/model/crosscache.h), and the formula (core/model/score.h).
//
// Thread safety: after construction and SetCurrent, every const method only
// reads the scorer and writes the Scratch it is given, so one scorer can
// serve many threads, each with its own Scratch. A Scratch from MakeScratch
// is sized for sets up to the size hint; scores then allocate nothing.
// SetCurrent, CacheTerms, FillGram, BeginBatch and EndBatch must not run
// while another thread scores; PrepareChunk runs on many threads at once,
// one chunk each.
#ifndef TRELLIN_CORE_MODEL_FASTSCORE_H
#define TRELLIN_CORE_MODEL_FASTSCORE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/Data.h"
#include "core/model/columns.h"
#include "core/model/crosscache.h"
#include "core/model/factor.h"
#include "core/model/score.h"
#include "core/regressorset.h"

namespace trellin {

class FastScorer {
 public:
  // Per-thread work space of the const scoring methods.
  struct Scratch {
    std::vector<double> column;  // an interaction column built on demand
    std::vector<double> b;       // cross products of a new column, then L^-1 b
    std::vector<int> members;    // a candidate set, for the fresh fall-back
    Factor fresh;                // ScoreSet's factor
    std::vector<double> batch;   // a batch chunk's L^-1 b, member by member
    std::vector<const double*> batchRows;  // a chunk's cross products, member by member
    // A batch chunk's new pivots and residual sums (d2 and R of its
    // additions), from its first term on; its additions' log det and
    // places, while it is scored.
    std::vector<double> batchD2, batchR, batchLogdet;
    std::vector<int> batchQueue;
    size_t batchFirst = 0;
    // The scores of the additions of main columns to the empty set, by
    // column (NaN where not yet scored; a score is never NaN), of the
    // scorer whose id is emptyOf (0: none): a function of the column alone,
    // asked for again and again while a search stays at the empty set.
    std::vector<double> emptyAdditions;
    uint64_t emptyOf = 0;
  };

  // Interaction columns are stored when they take at most this many doubles.
  static const size_t kDefaultCacheLimit = static_cast<size_t>(1) << 22;

  // Prepares the scorer for column response of data with the prior
  // constants over the term space terms; with interactions, term indices
  // from data.variables() on are interactions, and a set may hold at most
  // data.xColumns() terms. sizeHint
  // is the largest set expected (it sizes the scratch of MakeScratch;
  // larger sets still work). data is read here only.
  // rowsLimit bounds the batch's rows of cross products, in doubles (0:
  // RowsBudget of the matrix).
  FastScorer(const CData& data, int response, const ScorePrior& prior, const TermSpace& terms,
             int sizeHint, size_t cacheLimit = kDefaultCacheLimit, size_t rowsLimit = 0);

  Scratch MakeScratch() const;

  // Factors set as the current set of the moves below.
  void SetCurrent(const RegressorSet& set);
  const RegressorSet& Current() const { return current_; }
  // The score of the current set, bit for bit ScoreSet(Current()).
  double CurrentScore() const { return currentScore_; }

  // The score of the current set plus v; v must not be a member. From the
  // empty set, a main column's score is computed once and then read from s.
  double ScoreAddition(int v, Scratch& s) const {
    return cur_.k == 0 ? EmptyAddition(v, s) : UpdateAddition(v, s);
  }
  // The score of the current set minus v; v must be a member. Deleting the
  // only member gives EmptyScore(). (s is used only when the current set's
  // factor broke down and the candidate is factored afresh.)
  double ScoreDeletion(int v, Scratch& s) const;
  // Starts loading what an addition of main effect v reads (a hint only;
  // nothing for an interaction term).
  void Prefetch(int v) const {
    if (v < 0 || v >= store_.mainColumns()) return;
    store_.PrefetchMain(v);
    if (!memberRows_.empty()) {
      for (const double* row : memberRows_) PrefetchLine(row + v);
      return;
    }
    store_.PrefetchColumn(v);
  }
  // out[p] = ScoreDeletion of the p-th member (ascending), every member.
  void ScoreDeletions(double* out, Scratch& s) const;
  // Addition or deletion, whichever toggles v.
  double ScoreToggle(int v, Scratch& s) const;
  // The score of set afresh (EmptyScore() for the empty set).
  double ScoreSet(const RegressorSet& set, Scratch& s) const;
  // The score of the regression without regressors.
  double EmptyScore() const { return emptyScore_; }

  // A batch of toggles from the current set in the main-effect variant, in
  // three steps. BeginBatch (one thread, none scoring) returns the number of
  // chunks of kBatchChunk consecutive terms the batch covers (0: no batch in
  // this variant or state). PrepareChunk(c, s) then prepares the terms of
  // chunk c in s; different chunks may run on different threads at once,
  // each with its own scratch. ScoreChunk(terms, count, scores, s) sets
  // scores[i] to the score of toggling terms[i], for terms of the chunk last
  // prepared in s, as ScoreToggle scores it. EndBatch (one thread, after every
  // chunk) ends the batch.
  //
  // The batch keeps, for each current member, its cross products with every
  // main-effect term (when those rows fit the rows' budget, a quarter of
  // the matrix; otherwise each chunk sums them afresh), so that an
  // addition reads them instead of summing them, and solves every term's
  // addition side by side. Everything is summed exactly as ScoreAddition
  // sums it, so the scores keep their bits.
  static const int kBatchChunk = 256;
  int BeginBatch();
  void PrepareChunk(int chunk, Scratch& s);
  void ScoreChunk(const int* terms, int count, double* __restrict scores, Scratch& s) const;
  void EndBatch();
  // Interaction variant, with the product columns stored: keeps the cross
  // products of every current member with every term of terms (summed as
  // an addition sums them, so the scores keep their bits), so that their
  // additions read them. One thread, none scoring.
  void FillGram(const int* terms, int count);
  // Stores the product columns of the interaction terms among terms, when
  // the columns fit the cache limit; a column not stored is built where it
  // is needed, with the same bits.
  void CacheTerms(const int* terms, int count) { store_.Cache(terms, count); }

  // True when the interaction columns are stored (see cacheLimit).
  bool CachesInteractions() const { return store_.CachesInteractions(); }

 private:
  // Throws where a set of k terms passes the interaction variant's width.
  void CheckWidth(int k) const {
    if (interactions_ && k > nXColumns_) WidthError();
  }
  [[noreturn]] void WidthError() const;
  // FactorSet on the store, after the width check.
  bool Factorize(const int* members, int k, Factor& f, std::vector<double>& column,
                 const double* const* rows = nullptr) const;
  double ScoreFactor(const Factor& f) const;
  // ScoreAddition computed (not read from s), and from the empty set.
  double UpdateAddition(int v, Scratch& s) const;
  double EmptyAddition(int v, Scratch& s) const;
  // The empty set's additions are kept for data of at most this many
  // columns (a double each).
  static const int kEmptyAdditionsUpTo = 1 << 18;
  double FreshToggle(int v, Scratch& s) const;
  // True when the member rows hold v's cross products.
  bool RowsHold(int v) const;
  // True when a set of k members reads its kept rows of cross products
  // (its own and an addition's) rather than summing them. With many
  // observations a sum costs more than a load. With few, a sum is n
  // products over a column of a few cache lines, while a row is read at
  // one place a step, a cache line a member: that pays while the members'
  // rows together stay in cache (a set that stays a while has its rows
  // read again and again), not once they pass kHotRowBytes. Measured on
  // the default data: reading the rows takes 10% off the default job
  // (3 members), and adds 10 to 20% to the searches of responses whose
  // sets have 5 or 6 members and keep changing.
  bool ReadRows(int k) const;
  static const int kSumRowsUpTo = 64;
  static constexpr double kHotRowBytes = 384.0 * 1024;

  ColumnStore store_;
  uint64_t id_;     // this scorer's (or the one it copies), for Scratch::emptyOf
  int n_;           // observations
  int nVariables_;  // data columns, response included
  int nXColumns_;   // width limit of a set in the interaction variant
  bool interactions_;
  double a_;  // prior scale
  int sizeHint_;
  ScoreFormula formula_;
  double emptyScore_;

  // What SetCurrent computes for a set, a function of the set alone.
  struct SetState {
    RegressorSet set;
    Factor factor;
    double score = 0.0;
    std::vector<double> minvDiag;  // diagonal of M^-1
    std::vector<double> beta;      // M^-1 X'y
    std::vector<double> invDiag;   // 1 / L_jj
    // The score of the set minus its p-th member, computed once per
    // current set (local steps score every deletion at every step); NaN
    // where the deletion is scored afresh instead.
    std::vector<double> deletion;
    bool valid = false;
    long long used = 0;  // when it was last the current set's
  };
  // The states of the sets current before, the most recent ones: a chain
  // that adds a column and then deletes it again (a third of the moves of
  // the local steps) finds its set's state here instead of factoring it.
  static const int kKeptSets = 4;
  void Swap(SetState& kept);  // exchanges kept with the current set's state
  SetState kept_[kKeptSets];
  bool haveCurrent_ = false;  // the state below is SetCurrent's for current_
  long long uses_ = 0;

  RegressorSet current_;
  Factor cur_;
  double currentScore_;
  std::vector<double> minvDiag_;  // diagonal of M^-1
  std::vector<double> beta_;      // M^-1 X'y
  std::vector<double> invDiag_;   // 1 / L_jj
  std::vector<double> work_;
  std::vector<double> deletionScore_;  // as SetState::deletion
  std::vector<char> member_;           // main variant: 1 for the members of current_

  // Main-effect variant: the batch's rows, rowOf_ the current members' (in
  // their order in current_), freshRows_ those the batch fills; none when
  // the members' rows would pass rowsLimit_ (rowless_).
  RowCache rows_;
  size_t rowsLimit_;
  bool rowless_ = false;
  std::vector<double*> rowOf_;
  std::vector<int> freshRows_;
  std::vector<double> laneFactor_;  // the batch's factor laid out for its chunks' solve
  // Interaction variant: the cross products of a term with other terms.
  GramCache gram_;
  std::vector<double> gramB_;  // FillGram's cross products of one term
  // The rows of current_'s members when every one has a row, else empty:
  // rows_ in the main-effect variant (complete), gram_ in the interaction
  // variant (memberKnown_ marks the entries filled).
  std::vector<const double*> memberRows_;
  std::vector<const uint64_t*> memberKnown_;
  std::vector<const double*> setRows_;  // SetCurrent's rows for FactorSet
};

}  // namespace trellin

#endif

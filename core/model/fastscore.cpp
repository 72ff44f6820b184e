// The incremental scorer. Notation: n observations, k regressors, a the prior
// scale, M = X'X + aI = L L', v = X'y, w = L^-1 v, S = a + y'y, Q = w'w,
// R = S - Q, log det M = sum of the logs of the Cholesky pivots.
//
// Addition of a column c: b = X'c, l = L^-1 b, d2 = c'c + a - l'l (the new
// pivot), t = c'y - l'w (times 1/sqrt(d2), the new entry of w). Then
// log det grows by log d2 and R shrinks by t^2 / d2.
//
// Deletion of member p: det M_-p = det M * (M^-1)_pp, and with
// beta = M^-1 v the explained part drops by beta_p^2 / (M^-1)_pp, so
// R_-p = R + beta_p^2 / (M^-1)_pp: a sum of positive terms, no cancellation.
//
// Where a pivot or (M^-1)_pp is not positive (only when a is tiny beside
// the columns' scale), or an update's R has lost its digits to
// cancellation (CancellationLost), the candidate set is factored afresh; a
// set whose own factor breaks down scores kFailedScore.
#include "core/model/fastscore.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/model/chunksolve.h"
#include "trellin/error.h"

namespace trellin {

namespace {
// The score of the regression without regressors, summed as the reference
// scorer sums it.
double EmptySetScore(const CData& data, int response, const ScoreFormula& formula) {
  double s = 0.0;
  for (int i = 0; i < data.samples(); i++) s += data.at(i, response) * data.at(i, response);
  return formula.Empty(s);
}
}  // namespace

namespace {
// The forward solve of a chunk's len additions side by side: row j of B
// (stride apart) holds the members' j-th cross products, and becomes the
// j-th entries of L^-1 b; d2 and t lose their squares and products with w.
// Each term's operations are those of ScoreAddition in its order, one
// multiply or subtract at a time (no fused multiply-add), so the wider
// vectors of the second version give the same bits as the first.
TRELLIN_VECTOR_CLONES
void SolveChunk(double* B, size_t stride, size_t kk, size_t len, const double* L, size_t ld,
                const double* invDiag, const double* w, double* __restrict d2,
                double* __restrict t) {
  for (size_t j = 0; j < kk; j++) {
    double* __restrict bj = B + j * stride;
    const double* col = L + j * ld;
    const double inv = invDiag[j];
    const double wj = w[j];
    for (size_t v = 0; v < len; v++) {
      bj[v] *= inv;
      d2[v] -= bj[v] * bj[v];
      t[v] -= bj[v] * wj;
    }
    for (size_t i = j + 1; i < kk; i++) {
      double* __restrict bi = B + i * stride;
      const double lij = col[i];
      for (size_t v = 0; v < len; v++) bi[v] -= bj[v] * lij;
    }
  }
}
}  // namespace

namespace {
// An addition's forward solve: b (its cross products with the k members,
// b(j) the j-th, read from a buffer or straight from the members' kept
// rows) becomes L^-1 b, member by member; d2 loses the squares of its
// entries and t their products with w, in that order. Up to eight members
// the entries stay in registers (no store and reload between one member's
// update and the next), with the loop's operations in its order, so the
// same bits.
template <size_t K, typename Entry>
inline void SolveFixed(Entry b, const double* L, size_t ld, const double* inv, const double* w,
                       double& d2, double& t) {
  double x[K];
  for (size_t j = 0; j < K; j++) x[j] = b(j);
  for (size_t j = 0; j < K; j++) {
    const double* col = L + j * ld;
    x[j] *= inv[j];
    for (size_t i = j + 1; i < K; i++) x[i] -= x[j] * col[i];
    d2 -= x[j] * x[j];
    t -= x[j] * w[j];
  }
}

// The loop of SolveFixed for any k, on b in place.
void SolveRest(double* b, size_t k, const double* L, size_t ld, const double* inv,
               const double* w, double& d2, double& t) {
  for (size_t j = 0; j < k; j++) {
    const double* col = L + j * ld;
    b[j] *= inv[j];
    Axpy(k - j - 1, b[j], col + j + 1, b + j + 1);
    d2 -= b[j] * b[j];
    t -= b[j] * w[j];
  }
}

// b(j) gives the j-th cross product; buffer (k doubles) holds them beyond
// eight members.
template <typename Entry>
void SolveAddition(Entry b, double* buffer, size_t k, const double* L, size_t ld,
                   const double* inv, const double* w, double& d2, double& t) {
  switch (k) {
    case 0: return;
    case 1: return SolveFixed<1>(b, L, ld, inv, w, d2, t);
    case 2: return SolveFixed<2>(b, L, ld, inv, w, d2, t);
    case 3: return SolveFixed<3>(b, L, ld, inv, w, d2, t);
    case 4: return SolveFixed<4>(b, L, ld, inv, w, d2, t);
    case 5: return SolveFixed<5>(b, L, ld, inv, w, d2, t);
    case 6: return SolveFixed<6>(b, L, ld, inv, w, d2, t);
    case 7: return SolveFixed<7>(b, L, ld, inv, w, d2, t);
    case 8: return SolveFixed<8>(b, L, ld, inv, w, d2, t);
    default: break;
  }
  for (size_t j = 0; j < k; j++) buffer[j] = b(j);
  SolveRest(buffer, k, L, ld, inv, w, d2, t);
}

}  // namespace

FastScorer::FastScorer(const CData& data, int response, const ScorePrior& prior, const TermSpace& terms,
                       int sizeHint, size_t cacheLimit, size_t rowsLimit)
    : store_(data, response, prior.scale, terms, cacheLimit),
      n_(data.samples()),
      nVariables_(data.variables()),
      nXColumns_(data.xColumns()),
      interactions_(terms.interactions()),
      a_(prior.scale),
      sizeHint_(sizeHint > 0 ? sizeHint : 1),
      // Sizes up to the hint's are tabled; larger ones are computed.
      formula_(data.samples(), prior, sizeHint_ + 2),
      emptyScore_(EmptySetScore(data, response, formula_)),
      currentScore_(0.0),
      rowsLimit_(rowsLimit > 0 ? rowsLimit
                               : RowsBudget(static_cast<size_t>(data.samples()) * data.variables())) {
  cur_.R = store_.S();
  if (!interactions_) member_.assign(nVariables_, 0);
}

FastScorer::Scratch FastScorer::MakeScratch() const {
  Scratch s;
  const size_t n = static_cast<size_t>(n_);
  const size_t k = static_cast<size_t>(sizeHint_) + 1;
  const size_t ld = (k + 3) / 4 * 4;
  s.column.resize(n);
  s.b.resize(ld);
  s.members.reserve(k);
  s.fresh.X.reserve(n * ld);
  s.fresh.L.reserve(ld * k);
  s.fresh.w.reserve(k);
  return s;
}

bool FastScorer::ReadRows(int k) const {
  if (n_ > kSumRowsUpTo) return true;
  return static_cast<double>(k) * nVariables_ * sizeof(double) <= kHotRowBytes;
}

bool FastScorer::RowsHold(int v) const {
  if (!interactions_) return true;
  if (!store_.Stored(v)) return false;
  const uint64_t bit = 1ULL << (v & 63);
  for (const uint64_t* known : memberKnown_)
    if (!(known[v >> 6] & bit)) return false;
  return true;
}

void FastScorer::FillGram(const int* terms, int count) {
  if (!store_.CachesInteractions() || !cur_.ok || current_.empty()) return;
  const size_t T = store_.terms();
  gram_.Claim(current_, T, memberRows_, memberKnown_);
  const std::vector<int>& m = current_.members();
  const size_t n = static_cast<size_t>(n_);
  const size_t kk = m.size();
  const size_t ld = static_cast<size_t>(cur_.ld);
  if (work_.size() < std::max(n, ld)) work_.resize(std::max(n, ld));
  if (gramB_.size() < ld) gramB_.resize(ld);
  double* b = gramB_.data();
  for (int i = 0; i < count; i++) {
    const int v = terms[i];
    if (v < 0 || static_cast<size_t>(v) >= T || current_.contains(v) || RowsHold(v)) continue;
    if (!store_.Stored(v)) continue;
    double xtx = 0.0, xty = 0.0;
    const double* c = store_.Column(v, work_.data(), &xtx, &xty);
    CrossProducts(cur_.X.data(), ld, n, c, 1, ld, b);
    for (size_t j = 0; j < kk; j++) gram_.Set(m[j], v, b[j]);
  }
}

bool FastScorer::Factorize(const int* members, int k, Factor& f, std::vector<double>& column,
                           const double* const* rows) const {
  CheckWidth(k);
  return FactorSet(store_, a_, members, k, f, column, rows);
}

void FastScorer::WidthError() const {
  throw Error(ErrorKind::kInternal, "Data X matrix has only " + std::to_string(nXColumns_) +
                                        " columns. Attempted to use more.");
}

double FastScorer::ScoreFactor(const Factor& f) const {
  if (f.k == 0) return emptyScore_;
  if (!f.ok) return kFailedScore;
  return formula_.Combine(f.k, f.logdet, f.R);
}

void FastScorer::SetCurrent(const RegressorSet& set) {
  if (!interactions_) {
    for (int u : current_) member_[u] = 0;
    for (int u : set) member_[u] = 1;
  }
  // The state of the set current so far is kept, in the place of the one
  // used longest ago, or of the new set's own when that one is kept.
  int slot = 0;
  for (int i = 0; i < kKeptSets; i++) {
    if (kept_[i].valid && kept_[i].set == set) {
      slot = i;
      break;
    }
    if (!kept_[i].valid || kept_[i].used < kept_[slot].used) slot = i;
  }
  const bool known = kept_[slot].valid && kept_[slot].set == set;
  Swap(kept_[slot]);
  kept_[slot].valid = haveCurrent_;
  kept_[slot].used = uses_++;
  haveCurrent_ = true;
  if (!known) current_ = set;
  store_.Cache(set.members().data(), set.size());
  // The members' rows, when a batch has left one for each of them and
  // reading them pays (ReadRows): an addition then reads its k cross
  // products instead of summing n k products over its column. Only a
  // main-effect batch claims rows_, only stored product columns gram_.
  memberRows_.clear();
  memberKnown_.clear();
  const bool readRows = !rows_.empty() && ReadRows(set.size());
  if (readRows) {
    // Each member's row looked up once: for the factor below (a member
    // without one is summed there) and, when every member has one, for the
    // additions.
    setRows_.clear();
    bool all = true;
    for (int u : current_) {
      setRows_.push_back(rows_.Row(u));
      all = all && setRows_.back() != nullptr;
    }
    if (all) memberRows_.assign(setRows_.begin(), setRows_.end());
  } else if (!gram_.empty()) {
    for (int u : current_) {
      if (gram_.Row(u) == nullptr) {
        memberRows_.clear();
        memberKnown_.clear();
        break;
      }
      memberRows_.push_back(gram_.Row(u));
      memberKnown_.push_back(gram_.Known(u));
    }
  }
  if (known) return;
  const int k = set.size();
  // The kept rows of the members, in the main-effect variant.
  const double* const* rows = nullptr;
  if (readRows) rows = setRows_.data();
  // A kept set that begins with the most of the new set's members (the set
  // current before, for a move: all members before the toggled one) lends
  // the factor's rows of those members.
  const std::vector<int>& members = set.members();
  int same = 0;
  const Factor* prev = nullptr;
  for (const SetState& state : kept_) {
    if (!state.valid || !state.factor.ok || state.factor.k == 0) continue;
    const std::vector<int>& old = state.set.members();
    const size_t limit = std::min(old.size(), members.size());
    size_t q = 0;
    while (q < limit && old[q] == members[q]) q++;
    if (static_cast<int>(q) > same) {
      same = static_cast<int>(q);
      prev = &state.factor;
    }
  }
  if (prev != nullptr) {
    CheckWidth(k);
    RefactorSet(store_, a_, members.data(), k, *prev, same, cur_, work_, rows);
  } else {
    Factorize(members.data(), k, cur_, work_, rows);
  }
  currentScore_ = ScoreFactor(cur_);
  if (!cur_.ok) return;
  const size_t kk = static_cast<size_t>(k);
  const size_t ld = static_cast<size_t>(cur_.ld);
  const double* L = cur_.L.data();
  invDiag_.resize(kk);
  for (size_t j = 0; j < kk; j++) invDiag_[j] = 1.0 / L[j * ld + j];
  // The deletions' parts: beta = M^-1 X'y and the diagonal of M^-1.
  beta_.resize(kk);
  SolveCoefficients(cur_, beta_.data());
  minvDiag_.resize(kk);
  if (work_.size() < 2 * kk) work_.resize(2 * kk);
  InverseDiagonal(cur_, work_.data(), minvDiag_.data());
  const double unknown = std::numeric_limits<double>::quiet_NaN();
  deletionScore_.resize(kk);
  for (size_t p = 0; p < kk; p++) {
    deletionScore_[p] = unknown;
    if (k == 1) continue;
    const double mpp = minvDiag_[p];
    if (!(mpp > 0.0)) continue;
    const double R = cur_.R + beta_[p] * beta_[p] / mpp;
    if (CancellationLost(R, store_.S(), a_)) continue;
    deletionScore_[p] = formula_.Combine(k - 1, cur_.logdet + std::log(mpp), R);
  }
}

void FastScorer::Swap(SetState& kept) {
  std::swap(kept.set, current_);
  kept.factor.swap(cur_);
  std::swap(kept.score, currentScore_);
  std::swap(kept.minvDiag, minvDiag_);
  std::swap(kept.beta, beta_);
  std::swap(kept.invDiag, invDiag_);
  std::swap(kept.deletion, deletionScore_);
}

int FastScorer::BeginBatch() {
  if (interactions_ || !cur_.ok) return 0;
  const std::vector<int>& m = current_.members();
  if (m.empty()) return 0;
  const size_t T = static_cast<size_t>(nVariables_);
  const int chunks = static_cast<int>((T + kBatchChunk - 1) / kBatchChunk);
  rowless_ = m.size() * T > rowsLimit_;
  if (m.size() <= kChunkLanesUpTo)
    LaneFactor(m.size(), cur_.L.data(), cur_.ld, invDiag_.data(), cur_.w.data(), laneFactor_);
  if (!rowless_) rows_.Claim(current_, T, rowsLimit_, rowOf_, freshRows_);
  return chunks;
}

void FastScorer::PrepareChunk(int chunk, Scratch& s) {
  const std::vector<int>& m = current_.members();
  const size_t T = static_cast<size_t>(nVariables_);
  const size_t v0 = static_cast<size_t>(chunk) * kBatchChunk;
  const size_t len = std::min(static_cast<size_t>(kBatchChunk), T - v0);
  // ScoreAddition's forward solve for every term of the chunk at once: the
  // same operations on each term in the same order, so the same bits.
  const size_t kk = m.size();
  const size_t ld = static_cast<size_t>(cur_.ld);
  const double* L = cur_.L.data();
  const double* w = cur_.w.data();
  if (s.batch.size() < kk * kBatchChunk) s.batch.resize(kk * kBatchChunk);
  if (s.batchD2.size() < static_cast<size_t>(kBatchChunk)) {
    s.batchD2.resize(kBatchChunk);
    s.batchR.resize(kBatchChunk);
    s.batchLogdet.resize(kBatchChunk);
    s.batchQueue.resize(kBatchChunk);
  }
  double* B = s.batch.data();
  double* d2c = s.batchD2.data();
  double* tc = s.batchR.data();
  s.batchFirst = v0;
  for (size_t v = 0; v < len; v++) {
    d2c[v] = store_.MainSquares(static_cast<int>(v0 + v)) + a_;
    tc[v] = store_.MainProducts(static_cast<int>(v0 + v));
  }
  if (s.batchRows.size() < kk) s.batchRows.resize(kk);
  const double** rows = s.batchRows.data();
  if (rowless_) {
    for (size_t j = 0; j < kk; j++) {
      RowCache::FillProducts(store_, m[j], v0, len, B + j * kBatchChunk);
      rows[j] = B + j * kBatchChunk;
    }
  } else {
    RowCache::FillChunk(store_, m, rowOf_, freshRows_, v0, len);
    for (size_t j = 0; j < kk; j++) rows[j] = rowOf_[j] + v0;
  }
  if (kk <= kChunkLanesUpTo) {
    SolveChunkLanes(rows, kk, len, laneFactor_.data(), cur_.R, d2c, tc);
    return;
  }
  if (!rowless_) {
    for (size_t j = 0; j < kk; j++) std::copy(rows[j], rows[j] + len, B + j * kBatchChunk);
  }
  SolveChunk(B, kBatchChunk, kk, len, L, ld, invDiag_.data(), w, d2c, tc);
  for (size_t v = 0; v < len; v++) tc[v] = cur_.R - tc[v] * tc[v] / d2c[v];
}

void FastScorer::EndBatch() { freshRows_.clear(); }

void FastScorer::ScoreChunk(const int* terms, int count, double* __restrict scores,
                            Scratch& s) const {
  // ScoreAddition's last steps on the chunk's d2 and R: first the
  // deletions, the additions scored afresh and each addition's log det,
  // then the formula for the additions queued (two passes of independent
  // terms, where one pass chained each term's two logarithms).
  const size_t first = s.batchFirst;
  const double* d2c = s.batchD2.data();
  const double* Rc = s.batchR.data();
  if (s.batchQueue.size() < static_cast<size_t>(count)) {
    s.batchQueue.resize(count);
    s.batchLogdet.resize(count);
  }
  int* queued = s.batchQueue.data();
  double* logdets = s.batchLogdet.data();
  const double S = store_.S();
  const double logdet = cur_.logdet;
  int q = 0;
  for (int i = 0; i < count; i++) {
    const int v = terms[i];
    if (member_[v]) {
      scores[i] = ScoreDeletion(v, s);
      continue;
    }
    const size_t slot = static_cast<size_t>(v) - first;
    const double d2 = d2c[slot];
    if (!(d2 > 0.0) || CancellationLost(Rc[slot], S, a_)) {
      scores[i] = FreshToggle(v, s);
      continue;
    }
    logdets[q] = logdet + std::log(d2);
    queued[q++] = i;
  }
  const int k = cur_.k + 1;
  for (int j = 0; j < q; j++) {
    const int i = queued[j];
    scores[i] = formula_.Combine(k, logdets[j], Rc[static_cast<size_t>(terms[i]) - first]);
  }
}

double FastScorer::FreshToggle(int v, Scratch& s) const {
  const std::vector<int>& m = current_.members();
  s.members.assign(m.begin(), m.end());
  std::vector<int>::iterator it = std::lower_bound(s.members.begin(), s.members.end(), v);
  if (it != s.members.end() && *it == v) {
    s.members.erase(it);
  } else {
    s.members.insert(it, v);
  }
  Factorize(s.members.data(), static_cast<int>(s.members.size()), s.fresh, s.column);
  return ScoreFactor(s.fresh);
}

double FastScorer::ScoreAddition(int v, Scratch& s) const {
  if (!cur_.ok) return FreshToggle(v, s);
  const int k = cur_.k;
  CheckWidth(k + 1);
  const size_t n = static_cast<size_t>(n_);
  const size_t kk = static_cast<size_t>(k);
  const size_t ld = static_cast<size_t>(cur_.ld);
  if (s.column.size() < n) s.column.resize(n);
  if (s.b.size() < ld) s.b.resize(ld);
  double* b = s.b.data();
  const double* L = cur_.L.data();
  const double* w = cur_.w.data();
  double d2, t;
  if (!memberRows_.empty() && RowsHold(v)) {
    // The members' kept cross products with v, summed as CrossProducts
    // sums them, read straight into the solve.
    d2 = store_.StoredSquares(v) + a_;
    t = store_.StoredProducts(v);
    const double* const* rows = memberRows_.data();
    SolveAddition([rows, v](size_t j) { return rows[j][v]; }, b, kk, L, ld, invDiag_.data(), w,
                  d2, t);
  } else {
    double xtx = 0.0, xty = 0.0;
    const double* c = store_.Column(v, s.column.data(), &xtx, &xty);
    CrossProducts(cur_.X.data(), ld, n, c, 1, ld, b);
    d2 = xtx + a_;
    t = xty;
    SolveAddition([b](size_t j) { return b[j]; }, b, kk, L, ld, invDiag_.data(), w, d2, t);
  }
  if (!(d2 > 0.0)) return FreshToggle(v, s);
  const double R = cur_.R - t * t / d2;
  if (CancellationLost(R, store_.S(), a_)) return FreshToggle(v, s);
  return formula_.Combine(k + 1, cur_.logdet + std::log(d2), R);
}

double FastScorer::ScoreDeletion(int v, Scratch& s) const {
  if (!cur_.ok) return FreshToggle(v, s);
  const int k = cur_.k;
  if (k == 1) return emptyScore_;
  const std::vector<int>& m = current_.members();
  const size_t p = static_cast<size_t>(std::lower_bound(m.begin(), m.end(), v) - m.begin());
  if (std::isnan(deletionScore_[p])) return FreshToggle(v, s);
  return deletionScore_[p];
}

void FastScorer::ScoreDeletions(double* out, Scratch& s) const {
  const std::vector<int>& m = current_.members();
  // ScoreDeletion's cases, in its order.
  for (size_t p = 0; p < m.size(); p++) {
    if (!cur_.ok) {
      out[p] = FreshToggle(m[p], s);
    } else if (m.size() == 1) {
      out[p] = emptyScore_;
    } else {
      out[p] = std::isnan(deletionScore_[p]) ? FreshToggle(m[p], s) : deletionScore_[p];
    }
  }
}

double FastScorer::ScoreToggle(int v, Scratch& s) const {
  return current_.contains(v) ? ScoreDeletion(v, s) : ScoreAddition(v, s);
}

double FastScorer::ScoreSet(const RegressorSet& set, Scratch& s) const {
  Factorize(set.members().data(), set.size(), s.fresh, s.column);
  return ScoreFactor(s.fresh);
}

}  // namespace trellin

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
// the columns' scale) the candidate set is factored afresh; a set whose own
// factor breaks down scores 1e+17, the score of a matrix that cannot be
// inverted.
#include "core/fastscore.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "core/gibbssampler.h"

namespace {
const double kSingularScore = 1e+17;
// Rows of cross products kept at most (beyond the current set's), in doubles.
const size_t kRowsLimit = static_cast<size_t>(1) << 23;

// out[j] = sum over r of X[r * ld + j] * c[r * cs], j < m, each sum taken
// over r = 0, 1, .. in order (the order of the LAPACK path's cross
// products). Eight or four sums run side by side in registers, so m is
// best a multiple of four.
void CrossProducts(const double* __restrict X, size_t ld, size_t n, const double* __restrict c, size_t cs,
                   size_t m, double* __restrict out) {
  size_t j = 0;
  for (; j + 8 <= m; j += 8) {
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0, s4 = 0.0, s5 = 0.0, s6 = 0.0, s7 = 0.0;
    const double* x = X + j;
    for (size_t r = 0; r < n; r++, x += ld) {
      const double cr = c[r * cs];
      s0 += x[0] * cr;
      s1 += x[1] * cr;
      s2 += x[2] * cr;
      s3 += x[3] * cr;
      s4 += x[4] * cr;
      s5 += x[5] * cr;
      s6 += x[6] * cr;
      s7 += x[7] * cr;
    }
    out[j] = s0;
    out[j + 1] = s1;
    out[j + 2] = s2;
    out[j + 3] = s3;
    out[j + 4] = s4;
    out[j + 5] = s5;
    out[j + 6] = s6;
    out[j + 7] = s7;
  }
  for (; j + 4 <= m; j += 4) {
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    const double* x = X + j;
    for (size_t r = 0; r < n; r++, x += ld) {
      const double cr = c[r * cs];
      s0 += x[0] * cr;
      s1 += x[1] * cr;
      s2 += x[2] * cr;
      s3 += x[3] * cr;
    }
    out[j] = s0;
    out[j + 1] = s1;
    out[j + 2] = s2;
    out[j + 3] = s3;
  }
  for (; j < m; j++) {
    double s0 = 0.0;
    const double* x = X + j;
    for (size_t r = 0; r < n; r++, x += ld) s0 += x[0] * c[r * cs];
    out[j] = s0;
  }
}

// y[i] -= alpha * x[i], i < m.
void Axpy(size_t m, double alpha, const double* __restrict x, double* __restrict y) {
  for (size_t i = 0; i < m; i++) y[i] -= alpha * x[i];
}
}  // namespace

FastScorer::FastScorer(CGibbsSampler& gs, CData& data, int response, int sizeHint,
                       size_t cacheLimit)
    : gs_(&gs),
      n_(data.nSamples),
      nVariables_(data.nVariables),
      nXColumns_(data.nXColumns),
      interactions_(gs.variant.interactions),
      a_(gs.priorScale),
      d_(gs.priorDegrees),
      logA_(std::log(gs.priorScale)),
      logPi_(std::log(gs.pi)),
      S_(0.0),
      emptyScore_(gs.ymarginalZeroPredictors(response, data)),
      sizeHint_(sizeHint > 0 ? sizeHint : 1),
      currentScore_(0.0) {
  const size_t n = static_cast<size_t>(n_);
  y_.resize(n);
  S_ = a_;
  for (int i = 0; i < n_; i++) {
    y_[i] = data.data[i][response];
    S_ += y_[i] * y_[i];
  }
  cols_.resize(n * nVariables_);
  xtx_.resize(nVariables_);
  xty_.resize(nVariables_);
  for (int v = 0; v < nVariables_; v++) {
    double* c = &cols_[v * n];
    double sxx = 0.0, sxy = 0.0;
    for (int r = 0; r < n_; r++) {
      c[r] = data.data[r][v];
      sxx += c[r] * c[r];
      sxy += c[r] * y_[r];
    }
    xtx_[v] = sxx;
    xty_[v] = sxy;
  }
  if (interactions_) {
    // Term nVariables + t is the t-th pair (lo, hi), lo <= hi, in row order.
    const int m = nVariables_ - 1;
    for (int lo = 0; lo < m; lo++) {
      for (int hi = lo; hi < m; hi++) {
        pairLo_.push_back(lo);
        pairHi_.push_back(hi);
      }
    }
    // Room for every product column when they fit the limit; each is built
    // when a set or a batch first needs it.
    const size_t pairs = pairLo_.size();
    if (pairs > 0 && pairs * n <= cacheLimit) {
      cacheInteractions_ = true;
      icols_.reset(new double[pairs * n]);
      ixtx_.resize(pairs);
      ixty_.resize(pairs);
      ibuilt_.assign(pairs, 0);
    }
  }
  // Sizes up to the hint's are tabled; Combine computes any larger one.
  const int kTable = sizeHint_ + 2;
  lgammaUp_.resize(kTable);
  lgammaDown_.resize(kTable);
  for (int k = 0; k < kTable; k++) {
    lgammaUp_[k] = std::lgamma((n_ + d_ + k) * 0.5);
    lgammaDown_[k] = std::lgamma((d_ + k) * 0.5);
  }
  cur_.R = S_;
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

// Interaction (lo, hi) as calculateLogPost builds it: the product of the raw
// columns, centred and divided by its population standard deviation.
void FastScorer::BuildInteraction(int lo, int hi, double* out) const {
  const double* ci = &cols_[static_cast<size_t>(lo) * n_];
  const double* cj = &cols_[static_cast<size_t>(hi) * n_];
  double s1 = 0.0, s2 = 0.0;
  for (int r = 0; r < n_; r++) {
    const double x = ci[r] * cj[r];
    out[r] = x;
    s1 += x;
    s2 += x * x;
  }
  const double mean = s1 / n_;
  const double sd = std::sqrt(s2 / n_ - mean * mean);
  for (int r = 0; r < n_; r++) out[r] = (out[r] - mean) / sd;
}

const double* FastScorer::Column(int v, double* buffer, double* xtx, double* xty) const {
  if (!interactions_ || v < nVariables_) {
    *xtx = xtx_[v];
    *xty = xty_[v];
    return &cols_[static_cast<size_t>(v) * n_];
  }
  const size_t t = static_cast<size_t>(v - nVariables_);
  if (t >= pairLo_.size()) {
    int vi = 0, vj = 0;
    gs_->GetInteractionIndex(v, nVariables_ - 1, vi, vj);  // reports and exits
  }
  if (cacheInteractions_ && ibuilt_[t]) {
    *xtx = ixtx_[t];
    *xty = ixty_[t];
    return &icols_[t * n_];
  }
  BuildTerm(t, buffer, xtx, xty);
  return buffer;
}

void FastScorer::BuildTerm(size_t t, double* out, double* xtx, double* xty) const {
  BuildInteraction(pairLo_[t], pairHi_[t], out);
  double sxx = 0.0, sxy = 0.0;
  for (int r = 0; r < n_; r++) {
    sxx += out[r] * out[r];
    sxy += out[r] * y_[r];
  }
  *xtx = sxx;
  *xty = sxy;
}

bool FastScorer::RowsHold(int v) const {
  if (!interactions_) return true;
  if (v >= nVariables_ && !ibuilt_[v - nVariables_]) return false;
  const uint64_t bit = 1ULL << (v & 63);
  for (const uint64_t* known : memberKnown_)
    if (!(known[v >> 6] & bit)) return false;
  return true;
}

void FastScorer::FillGram(const int* terms, int count) {
  if (!interactions_ || !cacheInteractions_ || !cur_.ok || current_.empty()) return;
  const size_t T = static_cast<size_t>(nVariables_) + pairLo_.size();
  if (gram_.empty()) gram_.resize(T);
  const std::vector<int>& m = current_.members();
  if (static_cast<size_t>(gramHeld_ + static_cast<int>(m.size())) * T > kRowsLimit) {
    for (size_t u = 0; u < T; u++) {
      if (gram_[u].value && !current_.contains(static_cast<int>(u))) {
        gram_[u] = GramRow();
        gramHeld_--;
      }
    }
  }
  memberRows_.clear();
  memberKnown_.clear();
  for (int u : m) {
    GramRow& row = gram_[u];
    if (!row.value) {
      row.value.reset(new double[T]);
      row.known.assign((T + 63) / 64, 0);
      gramHeld_++;
    }
    memberRows_.push_back(row.value.get());
    memberKnown_.push_back(row.known.data());
  }
  const size_t n = static_cast<size_t>(n_);
  const size_t kk = m.size();
  const size_t ld = static_cast<size_t>(cur_.ld);
  if (work_.size() < std::max(n, ld)) work_.resize(std::max(n, ld));
  if (gramB_.size() < ld) gramB_.resize(ld);
  double* b = gramB_.data();
  for (int i = 0; i < count; i++) {
    const int v = terms[i];
    if (v < 0 || static_cast<size_t>(v) >= T || current_.contains(v) || RowsHold(v)) continue;
    if (v >= nVariables_ && !ibuilt_[v - nVariables_]) continue;
    double xtx = 0.0, xty = 0.0;
    const double* c = Column(v, work_.data(), &xtx, &xty);
    CrossProducts(cur_.X.data(), ld, n, c, 1, ld, b);
    for (size_t j = 0; j < kk; j++) {
      GramRow& row = gram_[m[j]];
      row.value[v] = b[j];
      row.known[v >> 6] |= 1ULL << (v & 63);
    }
  }
}

void FastScorer::CacheTerms(const int* terms, int count) {
  if (!cacheInteractions_) return;
  for (int i = 0; i < count; i++) {
    if (terms[i] < nVariables_) continue;
    const size_t t = static_cast<size_t>(terms[i] - nVariables_);
    if (t >= pairLo_.size() || ibuilt_[t]) continue;
    BuildTerm(t, &icols_[t * n_], &ixtx_[t], &ixty_[t]);
    ibuilt_[t] = 1;
  }
}

void FastScorer::CheckWidth(int k) const {
  if (interactions_ && k > nXColumns_) {
    fprintf(stderr, "Data X matrix has only %d columns. Attempted to use more.\n", nXColumns_);
    exit(1);
  }
}

bool FastScorer::FactorSet(const int* members, int k, Factor& f, std::vector<double>& column,
                           const double* const* rows) const {
  CheckWidth(k);
  const size_t n = static_cast<size_t>(n_);
  const size_t kk = static_cast<size_t>(k);
  const size_t ld = (kk + 3) / 4 * 4;
  if (column.size() < n) column.resize(n);
  f.k = k;
  f.ld = static_cast<int>(ld);
  f.ok = true;
  f.X.assign(n * ld, 0.0);
  f.L.resize(ld * kk);
  f.w.resize(kk);
  double* X = f.X.data();
  double* L = f.L.data();
  double* w = f.w.data();
  size_t missing = 0;  // members without a row
  for (size_t j = 0; j < kk; j++) {
    double xtx = 0.0;
    const double* c = Column(members[j], column.data(), &xtx, &w[j]);
    for (size_t r = 0; r < n; r++) X[r * ld + j] = c[r];
    if (rows != nullptr && rows[j] == nullptr) {
      missing++;
      L[j * ld + j] = xtx;
    }
  }
  if (rows != nullptr && missing <= 1) {
    // Every entry of X'X from the kept rows (the member without one, if
    // any, on the diagonal from its own sum of squares): the same sums in
    // the same order as below.
    for (size_t i = 0; i < kk; i++) {
      double* col = L + i * ld;
      for (size_t j = i; j < kk; j++) {
        if (rows[i] != nullptr) {
          col[j] = rows[i][members[j]];
        } else if (j != i) {
          col[j] = rows[j][members[i]];
        }
      }
      col[i] += a_;
    }
  } else {
    // Lower triangle of X'X + aI, column i holding rows i..k-1; every entry
    // is summed over the observations in order, then a joins the diagonal.
    // Each column is computed in whole blocks of four from the padded end,
    // so rows above i (mirror images) and rows from k on (zero columns) are
    // filled too and never read.
    for (size_t i = 0; i < kk; i++) {
      double* col = L + i * ld;
      const size_t count = (ld - i + 3) / 4 * 4;
      CrossProducts(X + (ld - count), ld, n, X + i, ld, count, col + (ld - count));
      col[i] += a_;
    }
  }
  double logdet = 0.0;
  for (size_t j = 0; j < kk; j++) {
    double* col = L + j * ld;
    const double pivot = col[j];
    if (pivot <= 0.0) {
      f.ok = false;
      return false;
    }
    logdet += std::log(pivot);
    const double s = std::sqrt(pivot);
    col[j] = s;
    for (size_t i = j + 1; i < kk; i++) col[i] /= s;
    for (size_t c = j + 1; c < kk; c++) Axpy(kk - c, col[c], col + c, L + c * ld + c);
  }
  double Q = 0.0;
  for (size_t j = 0; j < kk; j++) {
    const double* col = L + j * ld;
    w[j] /= col[j];
    Axpy(kk - j - 1, w[j], col + j + 1, w + j + 1);
    Q += w[j] * w[j];
  }
  f.logdet = logdet;
  f.R = S_ - Q;
  return true;
}

// The final combination of wishartPosterior, term for term in its order.
double FastScorer::Combine(int k, double logdet, double R) const {
  const bool tabled = k < static_cast<int>(lgammaUp_.size());
  double T = (2 * k + d_) * logA_ * 0.5 - logdet * 0.5 + n_ * logPi_ * (-0.5);
  T = T + (tabled ? lgammaUp_[k] : std::lgamma((n_ + d_ + k) * 0.5));
  T = T - (tabled ? lgammaDown_[k] : std::lgamma((d_ + k) * 0.5));
  T = T - (n_ + d_ + k) * std::log(R) * 0.5;
  return T;
}

double FastScorer::ScoreFactor(const Factor& f) const {
  if (f.k == 0) return emptyScore_;
  if (!f.ok) return kSingularScore;
  return Combine(f.k, f.logdet, f.R);
}

void FastScorer::SetCurrent(const RegressorSet& set) {
  if (!interactions_) {
    for (int u : current_) member_[u] = 0;
    for (int u : set) member_[u] = 1;
  }
  current_ = set;
  CacheTerms(set.members().data(), set.size());
  batchReady_ = false;
  // The members' rows, when a batch has left one for each of them.
  memberRows_.clear();
  memberKnown_.clear();
  if (!interactions_ && !rows_.empty()) {
    for (int u : current_) {
      if (rows_[u].empty()) {
        memberRows_.clear();
        break;
      }
      memberRows_.push_back(rows_[u].data());
    }
  }
  if (interactions_ && !gram_.empty()) {
    for (int u : current_) {
      if (!gram_[u].value) {
        memberRows_.clear();
        memberKnown_.clear();
        break;
      }
      memberRows_.push_back(gram_[u].value.get());
      memberKnown_.push_back(gram_[u].known.data());
    }
  }
  const int k = set.size();
  // The kept rows of the members, in the main-effect variant.
  const double* const* rows = nullptr;
  if (!interactions_ && !rows_.empty()) {
    setRows_.clear();
    for (int u : set) setRows_.push_back(rows_[u].empty() ? nullptr : rows_[u].data());
    rows = setRows_.data();
  }
  FactorSet(set.members().data(), k, cur_, work_, rows);
  currentScore_ = ScoreFactor(cur_);
  if (!cur_.ok) return;
  const size_t kk = static_cast<size_t>(k);
  const size_t ld = static_cast<size_t>(cur_.ld);
  const double* L = cur_.L.data();
  invDiag_.resize(kk);
  for (size_t j = 0; j < kk; j++) invDiag_[j] = 1.0 / L[j * ld + j];
  // beta = L'^-1 w.
  beta_.resize(kk);
  for (size_t j = kk; j-- > 0;) {
    const double* col = L + j * ld;
    double s = cur_.w[j];
    for (size_t i = j + 1; i < kk; i++) s -= col[i] * beta_[i];
    beta_[j] = s / col[j];
  }
  // (M^-1)_pp = |L^-1 e_p|^2.
  minvDiag_.resize(kk);
  if (work_.size() < kk) work_.resize(kk);
  double* z = work_.data();
  for (size_t p = 0; p < kk; p++) {
    for (size_t i = p; i < kk; i++) z[i] = 0.0;
    z[p] = 1.0;
    double sum = 0.0;
    for (size_t j = p; j < kk; j++) {
      const double* col = L + j * ld;
      z[j] /= col[j];
      Axpy(kk - j - 1, z[j], col + j + 1, z + j + 1);
      sum += z[j] * z[j];
    }
    minvDiag_[p] = sum;
  }
  deletionScore_.assign(kk, std::numeric_limits<double>::quiet_NaN());
  if (k == 1) return;
  for (size_t p = 0; p < kk; p++) {
    const double mpp = minvDiag_[p];
    if (!(mpp > 0.0)) continue;
    deletionScore_[p] = Combine(k - 1, cur_.logdet + std::log(mpp), cur_.R + beta_[p] * beta_[p] / mpp);
  }
}


int FastScorer::BeginBatch() {
  if (interactions_ || !cur_.ok) return 0;
  const std::vector<int>& m = current_.members();
  if (m.empty()) return 0;
  const size_t T = static_cast<size_t>(nVariables_);
  const int chunks = static_cast<int>((T + kBatchChunk - 1) / kBatchChunk);
  if (batchReady_) return chunks;  // prepared for this set already
  if (rows_.empty()) rows_.resize(T);
  if (static_cast<size_t>(rowsHeld_ + static_cast<int>(m.size())) * T > kRowsLimit) {
    for (size_t v = 0; v < T; v++) {
      if (!rows_[v].empty() && !current_.contains(static_cast<int>(v))) {
        std::vector<double>().swap(rows_[v]);
        rowsHeld_--;
      }
    }
  }
  rowOf_.clear();
  freshRows_.clear();
  for (int u : m) {
    std::vector<double>& row = rows_[u];
    if (row.empty()) {
      row.resize(T);
      rowsHeld_++;
      freshRows_.push_back(static_cast<int>(rowOf_.size()));
    }
    rowOf_.push_back(row.data());
  }
  batchD2_.resize(T);
  batchT_.resize(T);
  return chunks;
}

void FastScorer::PrepareChunk(int chunk, Scratch& s) {
  if (batchReady_) return;
  const std::vector<int>& m = current_.members();
  const size_t n = static_cast<size_t>(n_);
  const size_t T = static_cast<size_t>(nVariables_);
  const size_t v0 = static_cast<size_t>(chunk) * kBatchChunk;
  const size_t len = std::min(static_cast<size_t>(kBatchChunk), T - v0);
  // The new members' rows over the chunk: each entry summed over the
  // observations in order, the member's value times the candidate's, as
  // CrossProducts sums it; four candidates side by side.
  for (int j : freshRows_) {
    double* row = rowOf_[j];
    const double* cu = &cols_[static_cast<size_t>(m[j]) * n];
    size_t v = v0;
    for (; v + 4 <= v0 + len; v += 4) {
      const double* c0 = &cols_[v * n];
      const double* c1 = c0 + n;
      const double* c2 = c1 + n;
      const double* c3 = c2 + n;
      double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
      for (size_t r = 0; r < n; r++) {
        s0 += cu[r] * c0[r];
        s1 += cu[r] * c1[r];
        s2 += cu[r] * c2[r];
        s3 += cu[r] * c3[r];
      }
      row[v] = s0;
      row[v + 1] = s1;
      row[v + 2] = s2;
      row[v + 3] = s3;
    }
    for (; v < v0 + len; v++) {
      const double* c = &cols_[v * n];
      double s0 = 0.0;
      for (size_t r = 0; r < n; r++) s0 += cu[r] * c[r];
      row[v] = s0;
    }
  }
  // ScoreAddition's forward solve for every term of the chunk at once: the
  // same operations on each term in the same order, so the same bits.
  const size_t kk = m.size();
  const size_t ld = static_cast<size_t>(cur_.ld);
  const double* L = cur_.L.data();
  const double* w = cur_.w.data();
  if (s.batch.size() < kk * kBatchChunk) s.batch.resize(kk * kBatchChunk);
  double* B = s.batch.data();
  double* d2c = batchD2_.data() + v0;
  double* tc = batchT_.data() + v0;
  for (size_t v = 0; v < len; v++) {
    d2c[v] = xtx_[v0 + v] + a_;
    tc[v] = xty_[v0 + v];
  }
  for (size_t j = 0; j < kk; j++) std::copy(rowOf_[j] + v0, rowOf_[j] + v0 + len, B + j * kBatchChunk);
  for (size_t j = 0; j < kk; j++) {
    double* __restrict bj = B + j * kBatchChunk;
    const double* col = L + j * ld;
    const double inv = invDiag_[j];
    const double wj = w[j];
    for (size_t v = 0; v < len; v++) {
      bj[v] *= inv;
      d2c[v] -= bj[v] * bj[v];
      tc[v] -= bj[v] * wj;
    }
    for (size_t i = j + 1; i < kk; i++) {
      double* __restrict bi = B + i * kBatchChunk;
      const double lij = col[i];
      for (size_t v = 0; v < len; v++) bi[v] -= bj[v] * lij;
    }
  }
}

void FastScorer::EndBatch() {
  freshRows_.clear();
  batchReady_ = true;
}

double FastScorer::ScoreToggleBatched(int v, Scratch& s) const {
  if (member_[v]) return ScoreDeletion(v, s);
  return BatchedAddition(v, s);
}

double FastScorer::BatchedAddition(int v, Scratch& s) const {
  const double d2 = batchD2_[v];
  const double t = batchT_[v];
  if (!(d2 > 0.0)) return FreshToggle(v, s);
  return Combine(cur_.k + 1, cur_.logdet + std::log(d2), cur_.R - t * t / d2);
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
  FactorSet(s.members.data(), static_cast<int>(s.members.size()), s.fresh, s.column);
  return ScoreFactor(s.fresh);
}

double FastScorer::ScoreAddition(int v, Scratch& s) const {
  if (!cur_.ok) return FreshToggle(v, s);
  const int k = cur_.k;
  CheckWidth(k + 1);
  const size_t n = static_cast<size_t>(n_);
  const size_t kk = static_cast<size_t>(k);
  const size_t ld = static_cast<size_t>(cur_.ld);
  if (batchReady_) return BatchedAddition(v, s);
  if (s.column.size() < n) s.column.resize(n);
  if (s.b.size() < ld) s.b.resize(ld);
  double xtx = 0.0, xty = 0.0;
  double* b = s.b.data();
  if (!memberRows_.empty() && RowsHold(v)) {
    // The members' kept cross products with v, summed as CrossProducts
    // sums them.
    for (size_t j = 0; j < kk; j++) b[j] = memberRows_[j][v];
    if (v < nVariables_) {
      xtx = xtx_[v];
      xty = xty_[v];
    } else {
      xtx = ixtx_[v - nVariables_];
      xty = ixty_[v - nVariables_];
    }
  } else {
    const double* c = Column(v, s.column.data(), &xtx, &xty);
    CrossProducts(cur_.X.data(), ld, n, c, 1, ld, b);
  }
  const double* L = cur_.L.data();
  const double* w = cur_.w.data();
  double d2 = xtx + a_;
  double t = xty;
  const double* inv = invDiag_.data();
  for (size_t j = 0; j < kk; j++) {
    const double* col = L + j * ld;
    b[j] *= inv[j];
    Axpy(kk - j - 1, b[j], col + j + 1, b + j + 1);
    d2 -= b[j] * b[j];
    t -= b[j] * w[j];
  }
  if (!(d2 > 0.0)) return FreshToggle(v, s);
  return Combine(k + 1, cur_.logdet + std::log(d2), cur_.R - t * t / d2);
}

double FastScorer::ScoreDeletion(int v, Scratch& s) const {
  if (!cur_.ok) return FreshToggle(v, s);
  const int k = cur_.k;
  if (k == 1) return emptyScore_;
  const std::vector<int>& m = current_.members();
  const size_t p = static_cast<size_t>(std::lower_bound(m.begin(), m.end(), v) - m.begin());
  if (!(minvDiag_[p] > 0.0)) return FreshToggle(v, s);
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
      out[p] = minvDiag_[p] > 0.0 ? deletionScore_[p] : FreshToggle(m[p], s);
    }
  }
}

double FastScorer::ScoreToggle(int v, Scratch& s) const {
  return current_.contains(v) ? ScoreDeletion(v, s) : ScoreAddition(v, s);
}

double FastScorer::ScoreSet(const RegressorSet& set, Scratch& s) const {
  FactorSet(set.members().data(), set.size(), s.fresh, s.column);
  return ScoreFactor(s.fresh);
}

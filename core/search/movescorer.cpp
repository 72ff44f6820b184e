#include "core/search/movescorer.h"

#include <algorithm>
#include <atomic>
#include <limits>

#include "core/model/terms.h"

namespace trellin {

namespace {
// Candidates a worker claims at a time.
const int kChunk = 32;
// Candidates from which a sweep is scored as a batch.
const int kMinBatch = 256;
// Doubles of room behind a worker's buffers.
const size_t kPad = 16;
}  // namespace

MoveScorer::MoveScorer(CData& data, int response, const SearchSettings& settings)
    : data_(data),
      response_(response),
      parallelMinWork_(settings.options.parallelMinWork),
      reference_(data, settings.prior),
      threads_(1),
      priored_(settings.options.modelPrior.kind != ModelPrior::kUniform),
      interactions_(settings.options.terms.interactions()),
      modelPrior_(settings.options.modelPrior) {
  // The candidates: every column but the response in trellin, the main
  // effects in trellin-ix (whose last column is the response).
  if (priored_) {
    const int candidates = CandidateCount(settings.options, data.variables(), response);
    sizePrior_ = modelPrior_.Table(candidates, candidates);
  }
  if (settings.options.scorer != ScorerKind::kFast) return;
  const TermSpace& terms = settings.options.terms;
  // The largest set a search can reach: maxRegressors, but never more
  // columns than a regression can have.
  const int widest = std::max(1, terms.WidestSet(data));
  const int hint = std::min(std::max(settings.maxRegressors, 0), widest) + 1;
  fast_.reset(new FastScorer(data, response, settings.prior, terms, hint));
  threads_ = std::max(1, settings.options.threads);
  for (int w = 0; w < threads_; w++) {
    scratch_.push_back(fast_->MakeScratch());
    // Room behind each worker's buffers, so that no two workers write to
    // one cache line.
    FastScorer::Scratch& s = scratch_.back();
    s.b.reserve(s.b.size() + kPad);
    s.column.reserve(s.column.size() + kPad);
  }
}

void MoveScorer::SetCurrent(const RegressorSet& set) {
  if (fast_) {
    fast_->SetCurrent(set);
  } else {
    current_ = set;
    work_ = set;
  }
  if (priored_) SetCurrentPrior();
}

double MoveScorer::CurrentScore() {
  scores_++;
  const double score = fast_ ? fast_->CurrentScore() : reference_.Score(response_, work_);
  return priored_ ? score + currentPrior_ : score;
}

namespace {
double SizePrior(const std::vector<double>& table, int k) {
  if (k < 0 || static_cast<size_t>(k) >= table.size())
    return -std::numeric_limits<double>::infinity();
  return table[k];
}
}  // namespace

int MoveScorer::EligiblePairs(int v, bool square) {
  const int m = data_.variables() - 1;
  int count = 0;
  for (int u : mains_)
    if (u != v && !ConstantTerm(EncodeTerm(m, v, u))) count++;
  if (square && !ConstantTerm(EncodeTerm(m, v, v))) count++;
  return count;
}

void MoveScorer::SetCurrentPrior() {
  if (!interactions_) {
    currentPrior_ = SizePrior(sizePrior_, Current().size());
    return;
  }
  mains_.clear();
  interactionTerms_ = 0;
  for (int t : Current()) {
    if (t < data_.variables()) {
      mains_.push_back(t);
    } else {
      interactionTerms_++;
    }
  }
  const int m = data_.variables() - 1;
  eligible_ = 0;
  for (size_t a = 0; a < mains_.size(); a++)
    for (size_t b = a; b < mains_.size(); b++)
      if (!ConstantTerm(EncodeTerm(m, mains_[a], mains_[b]))) eligible_++;
  currentPrior_ = SizePrior(sizePrior_, static_cast<int>(mains_.size())) +
                  modelPrior_.LogPrior(interactionTerms_, eligible_);
}

double MoveScorer::PriorToggled(int v) {
  if (!priored_) return 0.0;
  const bool member = Current().contains(v);
  if (!interactions_) return SizePrior(sizePrior_, Current().size() + (member ? -1 : 1));
  const int kMain = static_cast<int>(mains_.size());
  if (v >= data_.variables()) {
    return SizePrior(sizePrior_, kMain) +
           modelPrior_.LogPrior(interactionTerms_ + (member ? -1 : 1), eligible_);
  }
  // A main effect: its products with the main effects that stay (and its
  // square) join or leave the eligible terms.
  const int pairs = EligiblePairs(v, true);
  return member ? SizePrior(sizePrior_, kMain - 1) +
                      modelPrior_.LogPrior(interactionTerms_, eligible_ - pairs)
                : SizePrior(sizePrior_, kMain + 1) +
                      modelPrior_.LogPrior(interactionTerms_, eligible_ + pairs);
}

double MoveScorer::ScoreToggle(int v) {
  const double score = MarginalToggle(v);
  return priored_ ? score + PriorToggled(v) : score;
}

double MoveScorer::MarginalToggle(int v) {
  scores_++;
  if (fast_) return fast_->ScoreToggle(v, scratch_[0]);
  double score;
  if (work_.erase(v)) {
    score = reference_.Score(response_, work_);
    work_.insert(v);
  } else {
    work_.insert(v);
    score = reference_.Score(response_, work_);
    work_.erase(v);
  }
  return score;
}

void MoveScorer::ScoreDeletions(double* scores) {
  const int k = Current().size();
  if (!fast_) {
    for (int p = 0; p < k; p++) scores[p] = MarginalToggle(Current()[p]);
  } else {
    scores_ += k;
    fast_->ScoreDeletions(scores, scratch_[0]);
  }
  if (priored_)
    for (int p = 0; p < k; p++) scores[p] += PriorToggled(Current()[p]);
}

void MoveScorer::ScoreToggles(const int* terms, int count, double* scores) {
  MarginalToggles(terms, count, scores);
  if (priored_)
    for (int i = 0; i < count; i++) scores[i] += PriorToggled(terms[i]);
}

void MoveScorer::MarginalToggles(const int* terms, int count, double* scores) {
  if (!fast_) {
    for (int i = 0; i < count; i++) scores[i] = MarginalToggle(terms[i]);
    return;
  }
  FastScorer& fast = *fast_;
  fast.CacheTerms(terms, count);
  fast.FillGram(terms, count);
  const double k = Current().size();
  // About the multiply-adds of the batch's additions.
  const double work = count * (k + 1.0) * (data_.samples() + k);
  const bool parallel = threads_ > 1 && count > 1 && work >= parallelMinWork_;
  if (parallel && !pool_) pool_.reset(new ThreadPool(threads_));
  scores_ += count;

  // A sweep over most terms, ascending: its chunks of terms are prepared
  // and scored together, chunk by chunk.
  int chunks = 0;
  if (count >= kMinBatch) {
    // Every pair in order (no early exit: a loop the compiler vectorises).
    bool disordered = false;
    for (int i = 1; i < count; i++) disordered |= terms[i - 1] >= terms[i];
    if (!disordered) chunks = fast.BeginBatch();
  }
  if (chunks > 0) {
    // chunkFirst_[c]: the first of terms at or beyond chunk c.
    chunkFirst_.resize(chunks + 1);
    for (int c = 0; c <= chunks; c++)
      chunkFirst_[c] = static_cast<int>(
          std::lower_bound(terms, terms + count, c * FastScorer::kBatchChunk) - terms);
    chunkFirst_[chunks] = count;
    auto scoreChunks = [&](int worker, std::atomic<int>& next) {
      FastScorer::Scratch& scratch = scratch_[worker];
      for (;;) {
        const int c = next.fetch_add(1, std::memory_order_relaxed);
        if (c >= chunks) return;
        fast.PrepareChunk(c, scratch);
        const int first = chunkFirst_[c];
        fast.ScoreChunk(terms + first, chunkFirst_[c + 1] - first, scores + first, scratch);
      }
    };
    std::atomic<int> next(0);
    if (parallel) {
      pool_->Run([&](int worker) { scoreChunks(worker, next); });
    } else {
      scoreChunks(0, next);
    }
    fast.EndBatch();
    return;
  }
  if (!parallel) {
    for (int i = 0; i < count; i++) scores[i] = fast.ScoreToggle(terms[i], scratch_[0]);
    return;
  }
  std::atomic<int> next(0);
  pool_->Run([&](int worker) {
    FastScorer::Scratch& scratch = scratch_[worker];
    for (;;) {
      const int begin = next.fetch_add(kChunk, std::memory_order_relaxed);
      if (begin >= count) return;
      const int end = std::min(count, begin + kChunk);
      for (int i = begin; i < end; i++) scores[i] = fast.ScoreToggle(terms[i], scratch);
    }
  });
}

bool MoveScorer::ConstantTerm(int term) {
  if (term < 0) return false;
  // Memory for the terms met, not for every term index up to this one.
  const auto known = constant_.find(term);
  if (known != constant_.end()) return known->second;
  const bool constant = InteractionIsConstant(data_, term);
  constant_.emplace(term, constant);
  return constant;
}

}  // namespace trellin

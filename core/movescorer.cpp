#include "core/movescorer.h"

#include <algorithm>
#include <atomic>

#include "core/gibbssampler.h"

namespace {
// Candidates a worker claims at a time.
const int kChunk = 32;
// Doubles of room behind a worker's buffers.
const size_t kPad = 16;
}  // namespace

MoveScorer::MoveScorer(CGibbsSampler& gs, CData& data, int response)
    : gs_(gs), data_(data), response_(response), threads_(1) {
  if (gs.scorer != ScorerKind::kFast) return;
  // The largest set a search can reach: maxRegressors, but never more
  // columns than a regression can have.
  const int widest = std::max(1, gs.variant.interactions ? data.nXColumns : data.nVariables - 1);
  const int hint = std::min(std::max(gs.maxRegressors, 0), widest) + 1;
  fast_.reset(new FastScorer(gs, data, response, hint));
  threads_ = std::max(1, gs.threads);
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
  current_ = set;
  if (fast_) {
    fast_->SetCurrent(set);
  } else {
    work_ = set;
  }
}

double MoveScorer::CurrentScore() {
  gs_.scoreCount++;
  if (fast_) return fast_->CurrentScore();
  return gs_.scoreSet(response_, work_, data_);
}

double MoveScorer::ScoreToggle(int v) {
  gs_.scoreCount++;
  if (fast_) return fast_->ScoreToggle(v, scratch_[0]);
  double score;
  if (work_.erase(v)) {
    score = gs_.scoreSet(response_, work_, data_);
    work_.insert(v);
  } else {
    work_.insert(v);
    score = gs_.scoreSet(response_, work_, data_);
    work_.erase(v);
  }
  return score;
}

void MoveScorer::ScoreToggles(const int* terms, int count, double* scores) {
  if (fast_) fast_->PrepareBatch(terms, count);
  const double k = current_.size();
  // About the multiply-adds of the batch's additions.
  const double work = count * (k + 1.0) * (data_.nSamples + k);
  if (threads_ < 2 || count < 2 || work < gs_.parallelMinWork) {
    for (int i = 0; i < count; i++) scores[i] = ScoreToggle(terms[i]);
    return;
  }
  if (!pool_) pool_.reset(new ThreadPool(threads_));
  std::atomic<int> next(0);
  const FastScorer& fast = *fast_;
  pool_->Run([&](int worker) {
    FastScorer::Scratch& scratch = scratch_[worker];
    for (;;) {
      const int begin = next.fetch_add(kChunk, std::memory_order_relaxed);
      if (begin >= count) return;
      const int end = std::min(count, begin + kChunk);
      for (int i = begin; i < end; i++) scores[i] = fast.ScoreToggle(terms[i], scratch);
    }
  });
  gs_.scoreCount += count;
}

bool MoveScorer::ConstantTerm(int term) {
  if (term < 0) return false;
  if (static_cast<size_t>(term) >= constant_.size()) constant_.resize(term + 1, -1);
  if (constant_[term] < 0) constant_[term] = gs_.InteractionIsConstant(term, data_) ? 1 : 0;
  return constant_[term] == 1;
}

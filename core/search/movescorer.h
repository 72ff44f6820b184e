// MoveScorer: the scores a hybrid search asks for, from the scorer its
// settings select.
//
// A search keeps one current set and scores the sets one toggle away from
// it. With the reference scorer every score is computed afresh on the
// toggled set, one at a time on the calling thread (it writes data.X). With
// the fast scorer the current set is factored once per SetCurrent, every
// toggle is an update of that factor, and ScoreToggles spreads a large
// batch over the settings' threads (a pool created at the first such batch
// and reused for every later one); each score lands in its own slot, so the
// results do not depend on the thread count. CurrentScore is in both cases
// the score of the set alone, whatever sets came before.
//
// Every score is the log marginal likelihood of the set plus its log prior
// under the settings' model prior (core/model/modelprior.h): in trellin
// LogPrior(k, p) of the set's size among the p candidates, in trellin-ix
// the hierarchical prior, over the main effects and over the interaction
// terms eligible given the main effects present (their products with a
// spread). So every search that scores through here ranks, accepts and
// weights sets by their log posterior. Under the uniform prior nothing is
// added: the scores are the scorer's bits.
//
// Every score counts in scores().
#ifndef TRELLIN_CORE_SEARCH_MOVESCORER_H
#define TRELLIN_CORE_SEARCH_MOVESCORER_H

#include <memory>
#include <unordered_map>
#include <vector>

#include "core/Data.h"
#include "core/model/fastscore.h"
#include "core/model/reference.h"
#include "core/regressorset.h"
#include "core/search/settings.h"
#include "core/threadpool.h"

namespace trellin {

class MoveScorer {
 public:
  // For the 0-based response of data with the prior constants, the maximum
  // model size, the scorer and the threads of settings.
  MoveScorer(CData& data, int response, const SearchSettings& settings);

  bool fast() const { return fast_ != nullptr; }
  int threads() const { return threads_; }
  long long scores() const { return scores_; }

  // The set that the moves below toggle from.
  void SetCurrent(const RegressorSet& set);
  const RegressorSet& Current() const { return fast_ ? fast_->Current() : current_; }
  // The score of the current set.
  double CurrentScore();
  // The log prior of the current set with v toggled (0.0 under the uniform
  // prior, which adds nothing).
  double PriorToggled(int v);
  // The score of the current set with v toggled (removed when a member,
  // added otherwise).
  double ScoreToggle(int v);
  // ScoreToggle of a v that is not a member of the current set (inline: a
  // local step's every addition comes through here).
  double ScoreAddition(int v) {
    if (!fast_) return ScoreToggle(v);
    scores_++;
    const double score = fast_->ScoreAddition(v, scratch_[0]);
    return priored_ ? score + PriorToggled(v) : score;
  }
  // A hint that v is toggled next: the fast scorer starts loading its column.
  void Prefetch(int v) const {
    if (fast_) fast_->Prefetch(v);
  }
  // scores[p] = ScoreToggle of the p-th member of the current set.
  void ScoreDeletions(double* scores);
  // Counts the scores of ScoreDeletions again for a caller that kept them
  // from the last call on the same current set (the same values).
  void RepeatDeletions() { scores_ += Current().size(); }
  // scores[i] = ScoreToggle(terms[i]) for i < count.
  void ScoreToggles(const int* terms, int count, double* scores);
  // InteractionIsConstant of the term, computed once per term: it depends
  // on the data alone.
  bool ConstantTerm(int term);

 private:
  double MarginalToggle(int v);
  void MarginalToggles(const int* terms, int count, double* scores);
  // The current set's prior terms (interaction variant: its main effects,
  // its interaction terms and its eligible terms).
  void SetCurrentPrior();
  // The interaction terms of main effect v with each of the current main
  // effects (and with itself when square) whose columns have a spread.
  int EligiblePairs(int v, bool square);

  CData& data_;
  int response_;
  double parallelMinWork_;
  ReferenceScorer reference_;
  RegressorSet current_;  // reference: the current set (the fast scorer keeps its own)
  RegressorSet work_;     // reference: current_ with one toggle applied and undone
  std::unique_ptr<FastScorer> fast_;
  std::vector<FastScorer::Scratch> scratch_;  // one per worker
  int threads_;                               // fast scorer: the settings' threads
  std::unique_ptr<ThreadPool> pool_;          // made at the first batch worth it
  std::unordered_map<int, bool> constant_;    // the terms met so far
  std::vector<int> chunkFirst_;               // a batch's first term per chunk
  long long scores_ = 0;
  // The model prior: priored_ false under the uniform prior.
  bool priored_ = false;
  bool interactions_ = false;
  ModelPrior modelPrior_;
  std::vector<double> sizePrior_;  // LogPrior(k, candidates), k = 0 .. candidates
  double currentPrior_ = 0.0;
  std::vector<int> mains_;  // interaction variant: the current main effects
  int interactionTerms_ = 0, eligible_ = 0;
};

}  // namespace trellin

#endif

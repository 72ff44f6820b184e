// CGibbsSampler: the model-search object. It holds the prior constants, the
// chain settings and the one random stream that every draw of every search
// comes from, and offers the scorer and the searches under their own names.
// It sits on top of the model (core/model/) and search (core/search/)
// stages and hands them its fields as settings values; nothing below it
// includes it.
#ifndef TRELLIN_CORE_GIBBSSAMPLER_H
#define TRELLIN_CORE_GIBBSSAMPLER_H

#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "core/Data.h"
#include "core/equations.h"
#include "core/regressorset.h"
#include "core/search/hybridrun.h"
#include "core/search/settings.h"
#include "core/search/strategies.h"
#include "rng/rng.h"

namespace trellin {

class CGibbsSampler {
 public:
  // A new stream (MT19937, seed 7777777), a = 1, delta = 2, pi, no chain
  // iterations, default options (trellin, bounded configuration).
  CGibbsSampler();
  virtual ~CGibbsSampler();
  CGibbsSampler(const CGibbsSampler&) = delete;
  CGibbsSampler& operator=(const CGibbsSampler&) = delete;
  // Deletes the stream.
  void Cleanup();
  // Replaces the stream with a new MT19937 stream of this seed.
  void Reseed(uint32_t seed);
  // Replaces the stream with a new MT19937 stream seeded by the array
  // initialisation with the length words of key.
  void Reseed(const uint32_t* key, int length);
  // Trades streams with other: a search of other continues this one's.
  void SwapStream(CGibbsSampler& other) { std::swap(stream_, other.stream_); }
  // The stream every draw comes from (DrawSource reads it).
  StreamHandle stream() const { return stream_; }

  // The prior constants a (> 0) and delta (> 0), and the chains of a cycle.
  void SetPrior(double scale, double degrees) {
    priorScale_ = scale;
    priorDegrees_ = degrees;
  }
  void SetChains(int iterations, int replicates) {
    chainIterations_ = iterations;
    chainReplicates_ = replicates;
  }
  double priorScale() const { return priorScale_; }
  double priorDegrees() const { return priorDegrees_; }
  double pi() const { return pi_; }
  int chainIterations() const { return chainIterations_; }
  int chainReplicates() const { return chainReplicates_; }
  // The candidates of the last alternative strategy's search.
  const std::vector<int>& candidates() const { return candidates_; }

  // The program's and the run's settings beyond the fields below: the
  // interaction variant, the convergence threshold, the list bound, the
  // cycle limit, the scorer and threads, the progress stream.
  void SetOptions(const SearchOptions& options) { options_ = options; }
  const SearchOptions& options() const { return options_; }
  // The prior constants of the score (a, delta, pi, the intercept).
  ScorePrior Prior() const;
  // The fields, the options and a maximum model size as the value the
  // searches take.
  SearchSettings Settings(int maxRegressors) const;

  // --- scoring (core/model/reference.h) -------------------------------------
  // Log marginal likelihood of column response given the non-empty set,
  // whose columns are copied into data.X in ascending index order (in
  // trellin-ix interaction terms are built there, standardised).
  double calculateLogPost(int response, RegressorSet& set, CData& data);
  // The score from data.y and the first k columns of data.X.
  double wishartPosterior(int k, CData& data);
  // The score of the regression without regressors.
  double ymarginalZeroPredictors(int response, CData& data);
  // The score of any set: ymarginalZeroPredictors when it is empty.
  double scoreSet(int response, RegressorSet& set, CData& data);

  // --- interaction terms (core/model/terms.h) --------------------------------
  // Term index -> (vi, vj); vi = -1 and vj = index for index <= m.
  void GetInteractionIndex(int index, int m, int& vi, int& vj);
  // The term index of the interaction of main effects i and j, either order.
  int MakeInteractionIndex(int m, int i, int j);
  // True when the product column of interaction term has no population
  // spread (all products equal, or a computed variance that is not
  // positive), so that it cannot be standardised; false for a main effect.
  bool InteractionIsConstant(int term, CData& data);

  // --- random picks and weighted selection (core/search/weights.h) ----------
  int ChooseNextGeneSet(RegressorSet& set);
  // One integer draw on [0, size), size >= 1: the draw ChooseNextGeneSet
  // makes for a set of that size.
  int DrawIndex(int size);
  // The outputs of count DrawIndex calls made now: the i-th would have
  // returned UniformIndex(out[i], size) for its size.
  void DrawIndexOutputs(int count, uint32_t* out);
  int SelectEquation(int slots, CEquations* moves);
  double* NormalizeWeights(double* scores, int n);
  // NormalizeWeights into the caller's table of n + 1 doubles.
  void NormalizeWeightsInto(double* scores, int n, double* table);
  int WeightedSampling(int n, double* table);
  int ChooseNextGene(std::vector<int>& list);

  // --- searches (core/search/) -----------------------------------------------
  // The hybrid search of the run loop: fills probs (variables() entries) with
  // inclusion probabilities and writes the retained list to out. Runs the
  // interaction variant when the options say so.
  long double hybridReg(int response, CData& data, double* probs, FILE* out, int maxRegressors);
  // The same search, its probabilities, retained list and report returned.
  SearchResult hybridSearch(int response, CData& data, int maxRegressors);
  // 1 when the L1 distance of the count entries is below the options'
  // threshold, 0 otherwise.
  int convergenceReg(int count, double* newer, double* older);
  double gibbsSamplingReg(int response, CData& data, int maxRegressors);
  double metropolisReg(int response, CData& data, int maxRegressors);
  double shotgunReg(int response, CData& data, int maxRegressors);
  double reducedShotgunReg(int response, CData& data, int maxRegressors);
  // One of the four alternatives by name; kNoScore for kHybrid.
  double strategyReg(Strategy strategy, int response, CData& data, int maxRegressors);

  // What the last hybrid search did, and the scores of every hybrid search
  // so far.
  const SearchReport& lastSearch() const { return lastSearch_; }
  long long scoreCount() const { return scoreCount_; }
  // Counts scores taken by searches outside this sampler (a run's starts).
  void CountScores(long long scores) { scoreCount_ += scores; }

 private:
  StreamHandle stream_;
  double priorScale_;
  double priorDegrees_;
  double pi_;
  int chainIterations_;
  int chainReplicates_;
  std::vector<int> candidates_;
  SearchOptions options_;
  SearchReport lastSearch_;
  long long scoreCount_;
};

}  // namespace trellin

#endif

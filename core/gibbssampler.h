// CGibbsSampler: the model-search object. It holds the prior constants, the
// chain settings and the one random stream that every draw of every search
// comes from, scores regressions by their log marginal likelihood, and runs
// the searches.
#ifndef TRELLIN_CORE_GIBBSSAMPLER_H
#define TRELLIN_CORE_GIBBSSAMPLER_H

#include <cstdio>
#include <vector>

#include "core/Data.h"
#include "core/equations.h"
#include "core/regressorset.h"
#include "core/variant.h"
#include "rng/rng.h"

// How the hybrid searches score their moves: the LAPACK path of
// calculateLogPost, or FastScorer (core/fastscore.h), which factors the
// current set once per sweep or step and may score a sweep on several
// threads. Both give byte-identical output files in practice; the reference
// path is the definition of the score.
enum class ScorerKind { kReference, kFast };

class CGibbsSampler {
 public:
  // A new stream (MT19937, seed 7777777), a = 1, delta = 2, pi,
  // maxRegressors = 3, the trellin variant in the bounded configuration.
  CGibbsSampler();
  virtual ~CGibbsSampler();
  // Deletes the stream.
  void Cleanup();

  // --- scoring -------------------------------------------------------------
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

  // --- interaction terms (trellin-ix) --------------------------------------
  // Term index -> (vi, vj); vi = -1 and vj = index for index <= m.
  void GetInteractionIndex(int index, int m, int& vi, int& vj);
  // The term index of the interaction of main effects i and j, either order.
  int MakeInteractionIndex(int m, int i, int j);
  // True when the product column of interaction term has no population
  // spread (all products equal, or a computed variance that is not
  // positive), so that it cannot be standardised; false for a main effect.
  bool InteractionIsConstant(int term, CData& data);

  // --- random picks and weighted selection ---------------------------------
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

  // --- searches ------------------------------------------------------------
  // The hybrid search of the run loop: fills probs (nVariables entries) with
  // inclusion probabilities and writes the retained list to out. Runs the
  // interaction variant when variant.interactions is set.
  long double hybridReg(int response, CData& data, double* probs, FILE* out);
  // 1 when the L1 distance of the count entries is below the variant's
  // threshold, 0 otherwise.
  int convergenceReg(int count, double* newer, double* older);
  double gibbsSamplingReg(int response, CData& data);
  double metropolisReg(int response, CData& data);
  double shotgunReg(int response, CData& data);
  double reducedShotgunReg(int response, CData& data);

  StreamHandle stream;
  double priorScale;
  double priorDegrees;
  double pi;
  int maxRegressors;
  int chainIterations;
  int chainReplicates;
  std::vector<int> candidates;

  // Which program and configuration this sampler serves.
  Variant variant;
  // Where the search writes its progress lines ("Step [%d]" and the like);
  // null for none.
  FILE* progress;
  // 0: cycle until converged. N > 0: stop after N cycles as if converged.
  int maxCycles;

  // The scorer of the hybrid searches (the alternative strategies always
  // use the reference path), and the threads a full sweep of the fast
  // scorer is scored on. The reference scorer runs on one thread whatever
  // threads says: it writes data.X.
  ScorerKind scorer;
  int threads;
  // A batch of moves goes to the threads only when its work, candidates x
  // (k + 1) x (n + k) for a current set of k, reaches this; smaller batches
  // would spend more on waking the threads than they save.
  double parallelMinWork;
  // Scores computed by the hybrid searches so far (every candidate set and
  // every fresh score of a new current set), for reporting.
  long long scoreCount;

  // What the last hybrid search did, for reporting.
  struct SearchReport {
    int cycles;           // cycles run
    bool converged;       // false when stopped by maxCycles
    double lastDistance;  // the last convergence distance
    int retained;         // entries of the retained list at the end
  };
  SearchReport lastSearch;

 private:
  long double hybridRegMain(int response, CData& data, double* probs, FILE* out);
  long double hybridRegInteractions(int response, CData& data, double* probs, FILE* out);
  // Set-up shared by the alternative searches: rebuilds candidates as every
  // variable but the response, in ascending order, and returns the score of
  // the empty set.
  double startStrategy(int response, CData& data);
  // The score of current with v toggled (removed when a member, added
  // otherwise); current is left as it was. Returns false, scoring nothing,
  // when adding v would make the set larger than maxRegressors.
  bool scoreToggled(int response, CData& data, RegressorSet& current, int v, double& score);
};

#endif

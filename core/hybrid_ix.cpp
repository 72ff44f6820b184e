// The hybrid search of trellin-ix: replicate chains of full sweeps over the
// main effects and the interaction terms the hierarchy allows, run in cycles
// until the inclusion probabilities of the main effects settle.
#include "core/hybrid_ix.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/regmodels.h"

// Takes the larger of two bounds, so the move arrays hold every slot a sweep can fill: one for
// staying put, one per main effect, and p(p + 1)/2 for pairs of members, each member also paired
// with itself. With maxRegressors 5 and 10 main effects, fromSweep is 1 + 10 + 15 = 26 and
// fromSize is 201, so 201 is returned; with 1000 main effects fromSweep wins with 1016.
int InteractionMoveCapacity(int maxRegressors, int mainEffects) {
  const int p = maxRegressors;
  const int fromSize = static_cast<int>(p * 0.5 * 10.0 * (p + 3)) + 1;
  const int fromSweep = 1 + mainEffects + p * (p + 1) / 2;
  return fromSweep > fromSize ? fromSweep : fromSize;
}

// The chain gets its own copy of the set. current has to be in place before CountFirstOrderEffects
// runs, since the counts are derived from it.
InteractionChain StartInteractionChain(CGibbsSampler& gs, CData& data,
                                       const RegressorSet& set, double score) {
  InteractionChain chain;
  chain.current = set;
  chain.currentScore = score;
  chain.maxCandidates = InteractionMoveCapacity(gs.maxRegressors, data.nVariables - 1);
  chain.moveVariable.assign(chain.maxCandidates, -1);
  chain.moveDelta.assign(chain.maxCandidates, 0.0);
  CountFirstOrderEffects(gs, data.nVariables, chain);
  return chain;
}

// Rebuilds from current how many interaction terms each variable takes part in; a term whose two
// indices are equal adds 2 to its variable. A nonzero count is what keeps a main effect from being
// deleted in RecordInteractionSweep.
void CountFirstOrderEffects(CGibbsSampler& gs, int n, InteractionChain& chain) {
  chain.nFirstOrderEffects.assign(n, 0);
  for (int t : chain.current) {
    if (t < n) continue;
    int vi = 0, vj = 0;
    gs.GetInteractionIndex(t, n - 1, vi, vj);
    if (vi < 0) {
      fprintf(stderr, "vi = %d PROGRAM HAS TO EXIT\n", vi);
      exit(10);
    }
    chain.nFirstOrderEffects[vi]++;
    if (vj < 0) {
      fprintf(stderr, "vj = %d PROGRAM HAS TO EXIT\n", vj);
      exit(10);
    }
    chain.nFirstOrderEffects[vj]++;
  }
}

namespace {
// Records a scored move in slot k and advances k; slot maxCandidates or
// beyond ends the process.
void RecordMove(InteractionChain& chain, CEquations* moves, int& k, int term, double difference) {
  if (k >= chain.maxCandidates) {
    fprintf(stderr, "nCandidates = %d and maximum number is %d PROGRAM EXITS\n", k,
            chain.maxCandidates);
    exit(1);
  }
  chain.moveVariable[k] = term;
  moves->Add(k, difference);
  chain.moveDelta[k] = difference;
  k++;
}

// The score difference of toggling term in current; current is restored.
double ToggleDifference(CGibbsSampler& gs, int response, CData& data, InteractionChain& chain,
                        int term) {
  // chain.currentScore must belong to the unchanged current, for the result is the toggled score
  // minus it: going from -50 to -47 gives 3, so a positive value means the toggled set scores
  // higher.
  RegressorSet& current = chain.current;
  double difference;
  if (current.contains(term)) {
    current.erase(term);
    difference = gs.scoreSet(response, current, data) - chain.currentScore;
    current.insert(term);
  } else {
    current.insert(term);
    difference = gs.scoreSet(response, current, data) - chain.currentScore;
    current.erase(term);
  }
  return difference;
}
}  // namespace

// The moves listed keep the hierarchy: an interaction is offered only when its main effects are in
// current, and a main effect that an interaction uses is not offered for deletion. Returns the
// number of slots filled, the stay move included, so 1 means nothing can change.
int RecordInteractionSweep(CGibbsSampler& gs, int response, CData& data,
                           const RegressorSet& predictorSet, InteractionChain& chain,
                           CEquations* moves) {
  const int m = data.nVariables - 1;
  RegressorSet& current = chain.current;
  moves->Add(0, 0.0);
  chain.moveVariable[0] = -1;
  chain.moveDelta[0] = 0.0;
  int k = 1;

  // Main effects, in random order.
  RegressorSet pool = predictorSet;
  while (!pool.empty()) {
    const int v = gs.ChooseNextGeneSet(pool);
    pool.erase(v);
    if (!current.contains(v)) {
      if (!(current.size() < gs.maxRegressors)) continue;
    } else if (chain.nFirstOrderEffects[v] != 0) {
      // With 2, 5 and their interaction in current, both counts are 1, so neither main effect can
      // go until the interaction has been removed.
      continue;
    }
    RecordMove(chain, moves, k, v, ToggleDifference(gs, response, data, chain, v));
  }

  // Interaction terms of the main effects in current, in pair order.
  std::vector<int> mains;
  // Copied out first, because the scoring below inserts into and erases from current while the
  // pairs are walked.
  for (int v : current)
    if (v < m) mains.push_back(v);
  for (size_t a = 0; a < mains.size(); a++) {
    // Starting b at a includes a main effect paired with itself: members 2 and 5 give (2,2), (2,5)
    // and (5,5).
    for (size_t b = a; b < mains.size(); b++) {
      const int t = gs.MakeInteractionIndex(m, mains[a], mains[b]);
      if (!current.contains(t)) {
        if (!(current.size() < gs.maxRegressors)) continue;
        // Tested only for absent terms, so one already in current can still be removed.
        if (gs.InteractionIsConstant(t, data)) continue;
      }
      RecordMove(chain, moves, k, t, ToggleDifference(gs, response, data, chain, t));
    }
  }
  return k;
}

// Adjusts the counts along with the set, which spares a recount after each move. Whether the move
// is a deletion is settled before anything changes, and a count that falls below zero, a sign that
// counts and set disagree, ends the process.
void ApplyInteractionMove(CGibbsSampler& gs, int n, InteractionChain& chain, int term) {
  const bool deletion = chain.current.contains(term);
  if (term >= n) {
    int vi = 0, vj = 0;
    gs.GetInteractionIndex(term, n - 1, vi, vj);
    if (!deletion) {
      chain.nFirstOrderEffects[vi]++;
      chain.nFirstOrderEffects[vj]++;
    } else {
      chain.nFirstOrderEffects[vi]--;
      chain.nFirstOrderEffects[vj]--;
      if (chain.nFirstOrderEffects[vi] < 0) {
        fprintf(stderr, "Fatal error :: nFirstOrderEffects[%d] = %d\n", vi,
                chain.nFirstOrderEffects[vi]);
        exit(1);
      }
      if (chain.nFirstOrderEffects[vj] < 0) {
        fprintf(stderr, "Fatal error :: nFirstOrderEffects[%d] = %d\n", vj,
                chain.nFirstOrderEffects[vj]);
        exit(1);
      }
    }
  }
  if (deletion)
    chain.current.erase(term);
  else
    chain.current.insert(term);
}

// The chains here consist of sweeps alone, without local steps, and the probabilities are computed
// once per cycle, after all replicates. The previous cycle's values go into older, so probs is
// written only at the end.
long double CGibbsSampler::hybridRegInteractions(int response, CData& data, double* probs,
                                                 FILE* out) {
  const int n = data.nVariables;
  const int m = n - 1;
  std::vector<double> newProbs(n);
  std::vector<double> older(n);
  const double emptyScore = ymarginalZeroPredictors(response, data);
  CEquations* moves = new CEquations;
  CRegression* retained = new CRegression(variant);
  for (int i = 0; i < n; i++) newProbs[i] = i == response ? 0.0 : 1.0;
  RegressorSet predictorSet;
  for (int i = 0; i < m; i++)
    if (i != response) predictorSet.insert(i);
  candidates.clear();
  for (int i = 0; i < n; i++) candidates.push_back(i);
  candidates.erase(candidates.begin() + response);
  retained->AddReg(emptyScore, RegressorSet());

  lastSearch.cycles = 0;
  lastSearch.converged = true;
  lastSearch.lastDistance = 0.0;
  int cycle = 0;
  for (;;) {
    cycle++;
    if (progress != nullptr) fprintf(progress, "Step [%d]\n", cycle);
    for (int i = 0; i < n; i++) older[i] = newProbs[i];

    for (int replicate = 0; replicate < chainReplicates; replicate++) {
      InteractionChain chain = StartInteractionChain(*this, data, retained->next->regressors,
                                                     retained->next->logpost);
      for (int iteration = 0; iteration < chainIterations; iteration++) {
        const int k = RecordInteractionSweep(*this, response, data, predictorSet, chain, moves);
        if (k == 1) {
          moves->DeleteAll();
          continue;
        }
        const int p = SelectEquation(k, moves);
        const int v = chain.moveVariable[p];
        moves->DeleteAll();
        if (v == -1) continue;
        ApplyInteractionMove(*this, n, chain, v);
        // The stored score must follow the set, as the next sweep measures its differences against
        // it.
        chain.currentScore = scoreSet(response, chain.current, data);
        retained->AddReg(chain.currentScore, chain.current);
      }
      retained->Delete();
    }
    retained->NormalizeWeights();
    retained->MakeCovProbs(n, newProbs.data());

    lastSearch.cycles = cycle;
    if (convergenceReg(n, newProbs.data(), older.data())) break;
    if (maxCycles > 0 && cycle >= maxCycles) {
      lastSearch.converged = false;
      break;
    }
  }

  for (int i = 0; i < n; i++) probs[i] = newProbs[i];
  retained->SaveAll(maxRegressors, out);
  // The head's score and the model count are read before DeleteAll releases the list.
  const long double result = retained->next->logpost;
  lastSearch.retained = retained->nmodels;
  retained->DeleteAll();
  delete moves;
  delete retained;
  return result;
}

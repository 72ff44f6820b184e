// The hybrid search of trellin: replicate chains of full sweeps and local
// steps, run in cycles until the inclusion probabilities settle.
#include <vector>

#include "core/gibbssampler.h"
#include "core/regmodels.h"

// Chooses the search by variant.interactions and passes the same arguments on. Both searches fill
// probs, write the retained list to out and return the logpost at its head.
long double CGibbsSampler::hybridReg(int response, CData& data, double* probs, FILE* out) {
  if (variant.interactions) return hybridRegInteractions(response, data, probs, out);
  return hybridRegMain(response, data, probs, out);
}

namespace {
// Adds v to the set when absent, removes it when present.
void Toggle(RegressorSet& set, RegressorSet& outside, int v) {
  // Both sets change together, so each predictor is in exactly one of them. Phase 2 relies on this
  // when it draws its addition from the outside set.
  if (set.contains(v)) {
    set.erase(v);
    outside.insert(v);
  } else {
    set.insert(v);
    outside.erase(v);
  }
}
}  // namespace

long double CGibbsSampler::hybridRegMain(int response, CData& data, double* probs, FILE* out) {
  const int n = data.nVariables;
  std::vector<double> newProbs(n);
  RegressorSet emptySet;
  const double emptyScore = scoreSet(response, emptySet, data);
  CEquations* moves = new CEquations;
  CRegression* retained = new CRegression(variant);
  for (int i = 0; i < n; i++) newProbs[i] = i == response ? 0.0 : 1.0;
  RegressorSet predictorSet;
  for (int i = 0; i < n; i++)
    if (i != response) predictorSet.insert(i);
  candidates.clear();
  for (int i = 0; i < n; i++) candidates.push_back(i);
  // Entry i still equals i here, so position response holds the response itself.
  candidates.erase(candidates.begin() + response);
  // n slots are enough: slot 0 for staying put and at most one for each of the n - 1 predictors.
  // With n = 6 and two members in current, a sweep fills up to 6 slots and a local step up to 4.
  std::vector<int> moveVariable(n);
  std::vector<double> moveDelta(n);
  retained->AddReg(emptyScore, emptySet);

  lastSearch.cycles = 0;
  lastSearch.converged = true;
  lastSearch.lastDistance = 0.0;
  int cycle = 0;
  for (;;) {
    cycle++;
    if (progress != nullptr) fprintf(progress, "Step [%d]\n", cycle);
    // probs holds the previous cycle's values until the search ends.
    for (int i = 0; i < n; i++) probs[i] = newProbs[i];

    for (int replicate = 0; replicate < chainReplicates; replicate++) {
      // A replicate starts from the head of the shared list, so what earlier replicates and cycles
      // found carries over.
      RegressorSet current = retained->next->regressors;
      double currentScore = retained->next->logpost;
      RegressorSet outsideSet;
      for (int v : predictorSet)
        if (!current.contains(v)) outsideSet.insert(v);

      // Phase 1: full sweeps, every predictor scored once in random order.
      for (int iteration = 0; iteration < chainIterations; iteration++) {
        // Slot 0 is the move that changes nothing: difference 0.0, variable -1.
        moves->Add(0, 0.0);
        moveVariable[0] = -1;
        moveDelta[0] = 0.0;
        int k = 1;
        RegressorSet pool = predictorSet;
        while (!pool.empty()) {
          const int v = ChooseNextGeneSet(pool);
          pool.erase(v);
          double difference;
          if (!current.contains(v)) {
            // At the size limit additions are passed over without using a slot, while deletions
            // are still scored.
            if (!(current.size() < maxRegressors)) continue;
            current.insert(v);
            difference = scoreSet(response, current, data) - currentScore;
            current.erase(v);
          } else {
            current.erase(v);
            difference = scoreSet(response, current, data) - currentScore;
            current.insert(v);
          }
          moveVariable[k] = v;
          moves->Add(k, difference);
          moveDelta[k] = difference;
          k++;
        }
        // Only the stay move was recorded, as with maxRegressors 0 and an empty current. The list
        // is still emptied, because the next sweep fills it again from slot 0.
        if (k == 1) {
          moves->DeleteAll();
          continue;
        }
        const int p = SelectEquation(k, moves);
        const int v = moveVariable[p];
        moves->DeleteAll();
        if (v == -1) continue;
        Toggle(current, outsideSet, v);
        currentScore = scoreSet(response, current, data);
        retained->AddReg(currentScore, current);
      }
      retained->Delete();

      // Phase 2: local steps, one random addition and every deletion.
      for (int iteration = 0; iteration < chainIterations; iteration++) {
        for (int step = 0; step < n - 1; step++) {
          moves->Add(0, 0.0);
          moveVariable[0] = -1;
          moveDelta[0] = 0.0;
          int k = 1;
          if (current.size() < maxRegressors) {
            const int v = ChooseNextGeneSet(outsideSet);
            if (v >= 0) {
              current.insert(v);
              const double difference = scoreSet(response, current, data) - currentScore;
              current.erase(v);
              moveVariable[1] = v;
              moves->Add(1, difference);
              moveDelta[1] = difference;
              k = 2;
            }
          }
          if (!current.empty()) {
            // The loop takes each member out of current and puts it back, so it walks a copy
            // rather than the set it is changing.
            const RegressorSet members = current;
            for (int e : members) {
              current.erase(e);
              const double difference = scoreSet(response, current, data) - currentScore;
              current.insert(e);
              moveVariable[k] = e;
              moves->Add(k, difference);
              moveDelta[k] = difference;
              k++;
            }
          }
          const int p = SelectEquation(k, moves);
          const int v = moveVariable[p];
          const double d = moveDelta[p];
          moves->DeleteAll();
          if (v != -1) {
            Toggle(current, outsideSet, v);
            // d was measured against the currentScore still held here, so adding it gives the new
            // model's score without another scoreSet call: -120.5 and d = 2.25 give -118.25.
            currentScore = currentScore + d;
            retained->AddReg(currentScore, current);
          }
        }
        retained->Delete();
      }

      retained->NormalizeWeights();
      retained->MakeCovProbs(n, newProbs.data());
    }

    lastSearch.cycles = cycle;
    if (convergenceReg(n, newProbs.data(), probs)) break;
    // A limit of 0 or less means none. The convergence test comes first, so a search that settles
    // in its last allowed cycle still counts as converged.
    if (maxCycles > 0 && cycle >= maxCycles) {
      lastSearch.converged = false;
      break;
    }
  }

  for (int i = 0; i < n; i++) probs[i] = newProbs[i];
  retained->SaveAll(maxRegressors, out);
  const long double result = retained->next->logpost;
  lastSearch.retained = retained->nmodels;
  retained->DeleteAll();
  delete moves;
  delete retained;
  return result;
}

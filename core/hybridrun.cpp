/*
 * Sets up a search, brackets its cycles and closes it, recording the outcome in the sampler's
 * lastSearch. The constructor resets the sampler's candidates and lastSearch, so one sampler
 * serves one run at a time. Each cycle lies between BeginCycle and EndCycle on the same older
 * array, and newProbs has to be updated in between for the test to mean anything. Finish comes
 * last and only once, as it gives up the retained list.
 */
#include "core/hybridrun.h"

#include "core/gibbssampler.h"

HybridRun::HybridRun(CGibbsSampler& sampler, int response, CData& data, int predictors)
    : gs(sampler),
      n(data.nVariables),
      newProbs(data.nVariables),
      retained(new CRegression(sampler.variant)),
      scorer(sampler, data, response),
      cycle_(0) {
  scorer.SetCurrent(RegressorSet());
  const double emptyScore = scorer.CurrentScore();
  for (int i = 0; i < n; i++) newProbs[i] = i == response ? 0.0 : 1.0;
  for (int i = 0; i < predictors; i++)
    if (i != response) predictorSet.insert(i);
  gs.candidates.clear();
  for (int i = 0; i < n; i++) gs.candidates.push_back(i);
  gs.candidates.erase(gs.candidates.begin() + response);
  retained->AddReg(emptyScore, RegressorSet());
  gs.lastSearch.cycles = 0;
  gs.lastSearch.converged = true;
  gs.lastSearch.lastDistance = 0.0;
}

// Frees the list only when the run ended without Finish, which leaves retained null.
HybridRun::~HybridRun() {
  if (retained != nullptr) {
    retained->DeleteAll();
    delete retained;
  }
}

void HybridRun::BeginCycle(double* older) {
  cycle_++;
  if (gs.progress != nullptr) fprintf(gs.progress, "Step [%d]\n", cycle_);
  for (int i = 0; i < n; i++) older[i] = newProbs[i];
}

bool HybridRun::EndCycle(double* older) {
  gs.lastSearch.cycles = cycle_;
  if (gs.convergenceReg(n, newProbs.data(), older)) return true;
  // A maxCycles of 0 or less sets no limit.
  if (gs.maxCycles > 0 && cycle_ >= gs.maxCycles) {
    gs.lastSearch.converged = false;
    return true;
  }
  return false;
}

long double HybridRun::Finish(double* probs, FILE* out) {
  for (int i = 0; i < n; i++) probs[i] = newProbs[i];
  retained->SaveAll(gs.maxRegressors, out);
  const long double result = retained->next->logpost;
  gs.lastSearch.retained = retained->nmodels;
  retained->DeleteAll();
  delete retained;
  retained = nullptr;
  return result;
}

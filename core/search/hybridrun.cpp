/*
 * Carries one search's state from set-up to result. The constructor scores the empty regression as
 * the starting point. Each cycle then runs between BeginCycle, which saves newProbs in the
 * caller's buffer, and EndCycle, which measures how far newProbs has moved from that copy. Finish
 * comes last and only once, since it gives the retained list away.
 */
#include "core/search/hybridrun.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "trellin/error.h"

namespace trellin {

int ConvergenceTest(const SearchOptions& options, int count, const double* newer,
                    const double* older, double& distance) {
  double D = 0.0;
  for (int i = 0; i < count; i++) D += std::fabs(newer[i] - older[i]);
  distance = D;
  if (options.convergenceLine && options.progress != nullptr)
    fprintf(options.progress, "diff = %.5lf\n", D);
  // The threshold applies to the sum, not a mean: newer {1.0, 0.5} against older {0.75, 0.5} gives
  // 0.25, and a threshold of 0.25 still returns 0.
  return D >= options.convergenceThreshold ? 0 : 1;
}

HybridRun::HybridRun(const SearchSettings& s, CData& data, int response, int predictors)
    : settings(s),
      n(data.variables()),
      newProbs(data.variables()),
      retained(new CRegression(s.options.retained)),
      scorer(data, response, s),
      cycle_(0) {
  scorer.SetCurrent(RegressorSet());
  const double emptyScore = scorer.CurrentScore();
  for (int i = 0; i < n; i++) newProbs[i] = i == response ? 0.0 : 1.0;
  for (int i = 0; i < predictors; i++)
    if (i != response && !IsExcluded(s.options, i)) predictorSet.insert(i);
  retained->AddReg(emptyScore, RegressorSet());
}

void HybridRun::BeginCycle(double* older) {
  // Checked before cycle_ advances, so an interrupted cycle is neither counted nor announced.
  if (settings.options.interrupt && settings.options.interrupt())
    throw Error(ErrorKind::kInterrupted, std::string(settings.options.name) + ": interrupted", 130);
  cycle_++;
  if (settings.options.cycles != nullptr) settings.options.cycles->Begin(cycle_);
  if (settings.options.progress != nullptr)
    fprintf(settings.options.progress, "Step [%d]\n", cycle_);
  for (int i = 0; i < n; i++) older[i] = newProbs[i];
}

bool HybridRun::EndCycle(const double* older) {
  report_.cycles = cycle_;
  const bool settled =
      ConvergenceTest(settings.options, n, newProbs.data(), older, report_.lastDistance) != 0;
  if (settings.options.cycles != nullptr) settings.options.cycles->End(cycle_, report_.lastDistance);
  if (settled) return true;
  // A maxCycles of 0 or less sets no limit. Convergence is tested first, so settling on the last
  // allowed cycle leaves converged untouched.
  if (settings.options.maxCycles > 0 && cycle_ >= settings.options.maxCycles) {
    report_.converged = false;
    return true;
  }
  return false;
}

SearchResult HybridRun::Finish() {
  if (settings.options.cycles != nullptr) settings.options.cycles->Done();
  SearchResult result;
  result.probs = newProbs;
  result.failed = Failed();
  result.best = result.failed ? kFailedScore : retained->next->logpost;
  report_.retained = retained->nmodels;
  report_.scores = scorer.scores();
  result.report = report_;
  // Moved last: Failed(), the best score and nmodels are all read through retained above.
  result.retained = std::move(retained);
  return result;
}

}  // namespace trellin

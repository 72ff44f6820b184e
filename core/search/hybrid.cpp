// The hybrid search of trellin: replicate chains of full sweeps and local
// steps, run in cycles until the inclusion probabilities settle.
//
// A full sweep makes all its draws (the visiting order) before it scores
// anything, since no draw depends on a score; which candidates are skipped
// depends only on the current set. The candidates are then scored as one
// batch, on several threads with the fast scorer, and listed in ascending
// order; the visiting order, which only breaks ties between equal scores,
// is rebuilt from the draws when the selection needs it. So the moves and
// every later draw are the same for every thread count and for both
// scorers. A local step's list differs from the last step's in its
// addition alone while the current set stays; LocalStepMoves keeps the
// rest ordered and weighted. A local step's addition is known a step
// ahead: its draw is the stream's output after the step before's uniform
// draw, which the search peeks at without taking it (after a move, from
// the changed pool), so its column loads while that step runs.
#include "core/search/hybrid.h"

#include <vector>

#include "core/search/completion.h"
#include "core/search/rankpool.h"
#include "core/search/visiting.h"

namespace trellin {

SearchResult HybridSearch(const SearchSettings& settings, DrawSource& draws, CData& data,
                          int response) {
  if (settings.options.terms.interactions())
    return HybridSearchInteractions(settings, draws, data, response);
  SearchResult result = HybridSearchMain(settings, draws, data, response);
  RunPasses(settings, data, response, result);
  return result;
}

namespace {
// Moves v into the set (it is not a member) when joining, else out of it
// (it is one); outside keeps the predictors that are not in the set.
void Toggle(RegressorSet& set, RankPool& outside, int v, bool joining) {
  if (joining) {
    set.insert(v);
    outside.Erase(v);
  } else {
    set.erase(v);
    outside.Insert(v);
  }
}
// Leaves when v is a member, else joins.
void Toggle(RegressorSet& set, RankPool& outside, int v) {
  Toggle(set, outside, v, !set.contains(v));
}
}  // namespace

SearchResult HybridSearchMain(const SearchSettings& settings, DrawSource& draws, CData& data,
                              int response) {
  HybridRun run(settings, data, response, data.variables());
  if (run.Failed()) return run.Finish();
  const int n = run.n;
  const int maxRegressors = settings.maxRegressors;
  MoveScorer& scorer = run.scorer;
  MoveList& moves = run.moves;
  CRegression* retained = run.retained.get();
  std::vector<double> older(n);        // the probabilities of the cycle before
  RankPool pool(run.predictorSet);     // the predictors a sweep has not drawn yet
  RankPool outside(run.predictorSet);  // the predictors not in current
  const int predictors = run.predictorSet.size();
  std::vector<uint32_t> sweepDraws(predictors);
  std::vector<int> placeOf;  // a candidate's place in its sweep's order, when asked for
  std::vector<double> scores(n);
  std::vector<double> deletion;  // a local step's deletion differences
  LocalStepMoves steps;

  for (;;) {
    run.BeginCycle(older.data());
    for (int replicate = 0; replicate < settings.chainReplicates; replicate++) {
      RegressorSet current = retained->next->regressors;
      double currentScore = retained->next->logpost;
      outside.Fill();
      for (int v : current) outside.Erase(v);
      scorer.SetCurrent(current);

      // Phase 1: full sweeps, every predictor scored once in random order.
      for (int iteration = 0; iteration < settings.chainIterations; iteration++) {
        // The sweep's draws, one for each pick of its visiting order. The
        // candidates are the same in any order, so they are scored and
        // listed in ascending order; the visiting order is rebuilt from the
        // draws only when the selection meets equal scores, the one thing
        // the order of the list decides.
        draws.Outputs(predictors, sweepDraws.data());
        const bool additions = current.size() < maxRegressors;
        const std::vector<int>& candidates =
            additions ? run.predictorSet.members() : current.members();
        const int count = static_cast<int>(candidates.size());
        if (count == 0) continue;
        // Move i + 1 toggles candidates[i]; move 0 is the stay move.
        double* differences = scores.data();
        differences[0] = 0.0;
        scorer.ScoreToggles(candidates.data(), count, differences + 1);
        for (int i = 1; i <= count; i++) differences[i] -= currentScore;
        const int chosen = moves.SelectSweep(draws, differences, count + 1, [&](int* position) {
          placeOf.resize(data.variables());
          ReplayVisitingOrder(
              pool, sweepDraws.data(), predictors,
              [&](int w) { return additions || current.contains(w); }, placeOf.data());
          position[0] = 0;
          for (int i = 0; i < count; i++) position[i + 1] = placeOf[candidates[i]];
        });
        if (chosen == 0) continue;
        const int v = candidates[chosen - 1];
        Toggle(current, outside, v);
        scorer.SetCurrent(current);
        const double score = scorer.CurrentScore();
        if (!Scored(score)) {
          Toggle(current, outside, v);
          scorer.SetCurrent(current);
          continue;
        }
        currentScore = score;
        retained->AddReg(currentScore, current);
      }
      retained->Delete();

      // Phase 2: local steps, one random addition and every deletion. The
      // deletions' differences depend on the current set and its score
      // alone: they are scored again only after a move.
      bool deletionsKnown = false;
      // The step's addition when the step before found it already (its
      // peek at this step's draw, on the pool as it is now), or -1.
      int known = -1;
      // Whether a step offers an addition: it changes with the set only.
      auto offersAddition = [&] { return current.size() < maxRegressors && !outside.empty(); };
      bool addable = offersAddition();
      for (int iteration = 0; iteration < settings.chainIterations; iteration++) {
        for (int step = 0; step < n - 1; step++) {
          const bool addition = addable;
          int added = -1;
          if (addition) {
            const int index = draws.Index(outside.size());
            added = known >= 0 ? known : outside.At(index);
          }
          known = -1;
          if (addition) {
            // The addition's column was loaded by the step before, unless
            // this is the first. The next step's addition, should this step
            // stay, has its draw after this step's uniform draw: found and
            // loaded now, it is at hand then.
            if (step == 0) scorer.Prefetch(added);
            known = outside.At(UniformIndex(draws.Peek(1), outside.size()));
            scorer.Prefetch(known);
          }
          const int members = current.size();
          // No move since the step before: its deletions, bit for bit.
          const bool kept = deletionsKnown;
          if (deletionsKnown) {
            scorer.RepeatDeletions();
          } else {
            if (deletion.size() < static_cast<size_t>(members)) deletion.resize(members);
            scorer.ScoreDeletions(deletion.data());
            for (int i = 0; i < members; i++) deletion[i] -= currentScore;
            deletionsKnown = true;
          }
          const double a = addition ? scorer.ScoreAddition(added) - currentScore : 0.0;
          const int p = steps.Select(draws, addition, a, deletion.data(), members, kept);
          if (p == 0) continue;
          int v;
          double d;
          const bool joining = addition && p == 1;
          if (joining) {
            v = added;
            d = a;
          } else {
            const int i = p - (addition ? 2 : 1);
            v = current[i];
            d = deletion[i];
          }
          Toggle(current, outside, v, joining);
          addable = offersAddition();
          deletionsKnown = false;
          known = -1;
          // The next step's addition from the changed pool: its draw is the
          // next one. Its column loads while the new set is factored, and
          // its cross products with the new members once their rows are
          // known.
          const int next =
              addable ? outside.At(UniformIndex(draws.Peek(0), outside.size())) : -1;
          if (next >= 0) scorer.Prefetch(next);
          scorer.SetCurrent(current);
          if (next >= 0) scorer.Prefetch(next);
          known = next;
          // The fast scorer's difference came from an update of the old
          // set's factor; the new set's own factor gives its score as a
          // function of the set alone, as the reference scorer's is, so a
          // set reached again scores the same bits and the retained list
          // recognises it.
          if (scorer.fast()) d = scorer.CurrentScore() - currentScore;
          if (!Scored(currentScore + d)) {
            Toggle(current, outside, v, !joining);
            addable = offersAddition();
            scorer.SetCurrent(current);
            known = -1;
            continue;
          }
          currentScore = currentScore + d;
          retained->AddReg(currentScore, current);
        }
        retained->Delete();
      }

      retained->NormalizeWeights();
      retained->MakeCovProbs(n, run.newProbs.data());
    }
    if (run.EndCycle(older.data())) break;
  }
  return run.Finish();
}

}  // namespace trellin

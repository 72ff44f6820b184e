// The hybrid search of trellin-ix: replicate chains of full sweeps over the
// main effects and the interaction terms the hierarchy allows, run in cycles
// until the inclusion probabilities of the main effects settle.
#include "core/search/hybrid_ix.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/model/terms.h"
#include "core/regmodels.h"
#include "core/search/hybrid.h"
#include "core/search/rankpool.h"
#include "core/search/visiting.h"
#include "trellin/error.h"

namespace trellin {

InteractionChain StartInteractionChain(int maxRegressors, const CData& data,
                                       const RegressorSet& set, double score) {
  InteractionChain chain;
  StartInteractionChain(maxRegressors, data, set, score, chain);
  return chain;
}

// Takes score as given rather than computing it, so the caller must pass the score that belongs to
// set. The scorer is not touched here; the next sweep brings it to the new set.
void StartInteractionChain(int maxRegressors, const CData& data, const RegressorSet& set,
                           double score, InteractionChain& chain) {
  chain.current = set;
  chain.currentScore = score;
  // The bound is taken from variables() - 1 main effects, the same base the terms are encoded and
  // decoded with.
  chain.maxCandidates = InteractionMoveCapacity(maxRegressors, data.variables() - 1);
  // The move arrays grow with the slots a sweep claims.
  if (chain.moveVariable.empty()) chain.moveVariable.assign(1, -1);
  // On a restart the arrays keep their grown size and old entries; only the slots below the count
  // returned by the latest sweep are meaningful.
  if (chain.moveDelta.empty()) chain.moveDelta.assign(1, 0.0);
  CountFirstOrderEffects(data.variables(), chain);
}

// With main effects 0 and 1, their product and the square of 0 in the set, the counts are 3 for 0
// and 1 for 1: the square adds two to the same entry.
void CountFirstOrderEffects(int n, InteractionChain& chain) {
  chain.nFirstOrderEffects.assign(n, 0);
  for (int t : chain.current) {
    if (t < n) continue;
    int vi = 0, vj = 0;
    DecodeTerm(t, n - 1, vi, vj);
    if (vi < 0) {
      throw Error(ErrorKind::kInternal, "vi = " + std::to_string(vi) + " PROGRAM HAS TO EXIT", 10);
    }
    chain.nFirstOrderEffects[vi]++;
    if (vj < 0) {
      throw Error(ErrorKind::kInternal, "vj = " + std::to_string(vj) + " PROGRAM HAS TO EXIT", 10);
    }
    chain.nFirstOrderEffects[vj]++;
  }
}

namespace {
// Claims slot k for term and advances k; slot maxCandidates or beyond ends
// the process.
void ClaimSlot(InteractionChain& chain, int& k, int term) {
  if (k >= chain.maxCandidates) {
    throw Error(ErrorKind::kInternal, "nCandidates = " + std::to_string(k) +
                                          " and maximum number is " +
                                          std::to_string(chain.maxCandidates) + " PROGRAM EXITS");
  }
  // The new size always exceeds k, since k is at least 1 and below maxCandidates here. From one
  // entry the array goes to 64, then 128 at k = 64, each cut to maxCandidates if that is smaller.
  if (k >= static_cast<int>(chain.moveVariable.size()))
    chain.moveVariable.resize(std::min(chain.maxCandidates, std::max(2 * k, 64)));
  chain.moveVariable[k] = term;
  k++;
}
}  // namespace

int RecordInteractionSweep(int maxRegressors, DrawSource& draws, const CData& data,
                           const RegressorSet& predictorSet, InteractionChain& chain,
                           MoveScorer& scorer, MoveList& moves) {
  const int m = data.variables() - 1;
  const RegressorSet& current = chain.current;
  chain.moveVariable[0] = -1;
  chain.moveDelta[0] = 0.0;
  int k = 1;

  // Main effects: the visiting order's draws, then the offers in ascending
  // order.
  const bool additions = current.size() < maxRegressors;
  chain.draws.resize(predictorSet.size());
  // One draw per predictor is taken even for those not offered below, so the stream advances by
  // the same amount whatever the set holds.
  draws.Outputs(predictorSet.size(), chain.draws.data());
  chain.offered.assign(data.variables(), 0);
  for (int v : predictorSet) {
    if (!current.contains(v)) {
      // At the size limit only members are offered, as deletions. A member that an interaction
      // still uses is passed over, or that term would lose its main effect.
      if (!additions) continue;
    } else if (chain.nFirstOrderEffects[v] != 0) {
      continue;
    }
    ClaimSlot(chain, k, v);
    chain.offered[v] = 1;
  }
  // k is the next free slot and slot 0 is the stay move: three offers leave k at 4 and mainSlots
  // at 3.
  chain.mainSlots = k - 1;

  // Interaction terms of the main effects in current, in pair order.
  std::vector<int> mains;
  for (int v : current)
    if (v < m) mains.push_back(v);
  for (size_t a = 0; a < mains.size(); a++) {
    // Starting at b = a includes the squares, so three main effects give six pairs. Pairing
    // members alone means an added interaction finds both its main effects in the set.
    for (size_t b = a; b < mains.size(); b++) {
      const int t = EncodeTerm(m, mains[a], mains[b]);
      if (!current.contains(t)) {
        if (!additions) continue;
        // Tested for additions only; a term already in the set can still be deleted.
        if (scorer.ConstantTerm(t)) continue;
      }
      ClaimSlot(chain, k, t);
    }
  }

  // After a restart the scorer may still hold the set of the previous replicate, and toggles are
  // scored against whatever it holds.
  if (scorer.Current() != current) scorer.SetCurrent(current);
  if (static_cast<int>(chain.scores.size()) < k) chain.scores.resize(k);
  if (static_cast<int>(chain.moveDelta.size()) < k)
    chain.moveDelta.resize(chain.moveVariable.size());
  scorer.ScoreToggles(chain.moveVariable.data() + 1, k - 1, chain.scores.data() + 1);
  moves.Clear();
  moves.Add(0, 0.0);
  for (int slot = 1; slot < k; slot++) {
    const double difference = chain.scores[slot] - chain.currentScore;
    moves.Add(slot, difference);
    chain.moveDelta[slot] = difference;
  }
  return k;
}

// Works from what the last sweep left in chain (draws, offered, mainSlots, moveVariable), so it
// must run before another sweep overwrites them. Interaction slots and the stay move keep their
// slot number as position.
void InteractionSweepOrder(const InteractionChain& chain, const RegressorSet& predictorSet,
                           int slots, int* position) {
  for (int slot = 0; slot < slots; slot++) position[slot] = slot;
  RankPool pool(predictorSet);
  std::vector<int> placeOf(chain.offered.size(), 0);
  ReplayVisitingOrder(
      pool, chain.draws.data(), static_cast<int>(chain.draws.size()),
      [&](int v) { return chain.offered[v] != 0; }, placeOf.data());
  for (int slot = 1; slot <= chain.mainSlots; slot++)
    position[slot] = placeOf[chain.moveVariable[slot]];
}

// Applying the same term twice restores both set and counts, which is how the search takes back a
// move. The direction is read from the set before anything changes.
void ApplyInteractionMove(int n, InteractionChain& chain, int term) {
  const bool deletion = chain.current.contains(term);
  if (term >= n) {
    int vi = 0, vj = 0;
    DecodeTerm(term, n - 1, vi, vj);
    if (!deletion) {
      chain.nFirstOrderEffects[vi]++;
      chain.nFirstOrderEffects[vj]++;
    } else {
      chain.nFirstOrderEffects[vi]--;
      chain.nFirstOrderEffects[vj]--;
      // Checked after both decrements, so a square, which lowers one entry twice, is judged on its
      // final count.
      if (chain.nFirstOrderEffects[vi] < 0) {
        throw Error(ErrorKind::kInternal,
                    "Fatal error :: nFirstOrderEffects[" + std::to_string(vi) +
                        "] = " + std::to_string(chain.nFirstOrderEffects[vi]));
      }
      if (chain.nFirstOrderEffects[vj] < 0) {
        throw Error(ErrorKind::kInternal,
                    "Fatal error :: nFirstOrderEffects[" + std::to_string(vj) +
                        "] = " + std::to_string(chain.nFirstOrderEffects[vj]));
      }
    }
  }
  if (deletion)
    chain.current.erase(term);
  else
    chain.current.insert(term);
}

SearchResult HybridSearchInteractions(const SearchSettings& settings, DrawSource& draws,
                                      CData& data, int response) {
  HybridRun run(settings, data, response, data.variables() - 1);
  if (run.Failed()) return run.Finish();
  const int n = run.n;
  CRegression* retained = run.retained.get();
  std::vector<double> older(n);
  InteractionChain chain;  // restarted for every replicate, its buffers kept
  for (;;) {
    run.BeginCycle(older.data());
    for (int replicate = 0; replicate < settings.chainReplicates; replicate++) {
      // Each replicate starts from the head of the retained list as it stands then, so it builds
      // on what earlier replicates found.
      StartInteractionChain(settings.maxRegressors, data, retained->next->regressors,
                            retained->next->logpost, chain);
      for (int iteration = 0; iteration < settings.chainIterations; iteration++) {
        const int k = RecordInteractionSweep(settings.maxRegressors, draws, data, run.predictorSet,
                                             chain, run.scorer, run.moves);
        // Only the stay move was listed: the selection is skipped and takes nothing from draws.
        if (k == 1) continue;
        const int v = chain.moveVariable[run.moves.SelectUnordered(draws, [&](int* position) {
          InteractionSweepOrder(chain, run.predictorSet, k, position);
        })];
        if (v == -1) continue;
        ApplyInteractionMove(n, chain, v);
        run.scorer.SetCurrent(chain.current);
        const double score = run.scorer.CurrentScore();
        // A set without a usable score is refused: the toggle is undone and the scorer set back.
        // currentScore was not yet changed, so it still matches the restored set.
        if (!Scored(score)) {
          ApplyInteractionMove(n, chain, v);
          run.scorer.SetCurrent(chain.current);
          continue;
        }
        // The score comes from the new set itself, not from adding the move's difference, so
        // rounding does not build up along the chain.
        chain.currentScore = score;
        retained->AddReg(chain.currentScore, chain.current);
      }
      retained->Delete();
    }
    // The weights must be normalized before the probabilities are summed from them; here this
    // happens once per cycle, after all replicates have added their sets.
    retained->NormalizeWeights();
    retained->MakeCovProbs(n, run.newProbs.data());
    if (run.EndCycle(older.data())) break;
  }
  return run.Finish();
}

}  // namespace trellin

// The steps of the trellin-ix sweep, each on the state of one chain, so that
// the moves a sweep offers can be checked from a given set.
//
// A chain's set holds term indices: below n (the data set's variables()) a
// main effect, from n on an interaction term. Every interaction term of the
// set has both of its main effects in the set; nFirstOrderEffects counts, per
// main effect, the interaction terms of the set that involve it (a square
// counts twice), and a main effect may leave only at count 0.
#ifndef TRELLIN_CORE_SEARCH_HYBRID_IX_H
#define TRELLIN_CORE_SEARCH_HYBRID_IX_H

#include <cstdint>
#include <vector>

#include "core/Data.h"
#include "core/regressorset.h"
#include "core/search/draws.h"
#include "core/search/movelist.h"
#include "core/search/movescorer.h"

namespace trellin {

struct InteractionChain {
  RegressorSet current;
  double currentScore;
  std::vector<int> nFirstOrderEffects;  // n entries
  int maxCandidates;                    // the most slots a sweep may fill
  // Per slot, grown as slots are claimed (never beyond maxCandidates):
  std::vector<int> moveVariable;  // the term the move toggles
  std::vector<double> moveDelta;  // the move's score difference
  std::vector<double> scores;     // per slot, the score of the toggled set
  // The last sweep's draws, one per main effect of predictorSet, and the
  // main effects it offered (slots 1 .. mainSlots, ascending), marked in
  // offered (n entries).
  std::vector<uint32_t> draws;
  int mainSlots = 0;
  std::vector<char> offered;
};

// A chain on the set, scored: counts recomputed, room for the move slots of
// maxRegressors (InteractionMoveCapacity). The second form restarts chain
// in place, keeping its buffers.
InteractionChain StartInteractionChain(int maxRegressors, const CData& data,
                                       const RegressorSet& set, double score);
void StartInteractionChain(int maxRegressors, const CData& data, const RegressorSet& set,
                           double score, InteractionChain& chain);

// Recounts nFirstOrderEffects from the set. A term of the set at or above n
// that decodes to no main effect throws Error ("vi = %d PROGRAM HAS TO
// EXIT" or the same for vj, status 10).
void CountFirstOrderEffects(int n, InteractionChain& chain);

// Scores one sweep's moves against the chain's set (sets of at most
// maxRegressors terms, the sweep's draws from draws) and records them in
// moves and the move arrays: slot 0 the stay move, then the main effects of
// predictorSet (one draw each, made first: the sweep's visiting order;
// additions only below maxRegressors, deletions only at count 0), then for
// every pair a <= b of main effects in the set, in pair order, the addition
// or deletion of their interaction (additions only below maxRegressors and
// only of a column with spread). Returns the number of slots filled.
// Filling slot maxCandidates throws Error (status 1) with the capacity message
// (status 1), before anything is scored.
//
// The main effects take their slots in ascending order: the moves are the
// same in any order, and the visiting order matters only where equal scores
// meet, so it is rebuilt from the draws (InteractionSweepOrder) only when
// the selection asks for it (MoveList::SelectUnordered). The slots are all
// decided first, then scored as one batch by scorer, whose current set is
// made the chain's set when it is not, then recorded in slot order.
int RecordInteractionSweep(int maxRegressors, DrawSource& draws, const CData& data,
                           const RegressorSet& predictorSet, InteractionChain& chain,
                           MoveScorer& scorer, MoveList& moves);

// The true order of the last sweep's moves, for MoveList::SelectUnordered:
// the main effects in their visiting order, the rest in slot order.
void InteractionSweepOrder(const InteractionChain& chain, const RegressorSet& predictorSet,
                           int slots, int* position);

// Toggles term in the chain's set and keeps the counts in step; the score is
// left to the caller. A count that falls below 0 throws Error, status 1 ("Fatal
// error :: nFirstOrderEffects[%d] = %d", status 1).
void ApplyInteractionMove(int n, InteractionChain& chain, int term);

}  // namespace trellin

#endif

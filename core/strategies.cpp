// The sampler's alternative strategies: Gibbs sampling, Metropolis, shotgun
// and reduced shotgun searches. Each runs chainReplicates chains from the
// empty regression, keeps no models and returns the best score its chains
// reached, or -1e+16 when nothing was reached.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/gibbssampler.h"

namespace {
const double kNoScore = -1e+16;

// The scored moves of one shotgun step: slot 0 is the stay move, every
// further slot a variable to toggle and its score difference.
struct MoveTable {
  explicit MoveTable(int slots) : variable(slots), delta(slots), k(0) {}
  ~MoveTable() { moves.DeleteAll(); }
  void Start() {
    k = 0;
    Record(-1, 0.0);
  }
  void Record(int v, double d) {
    variable[k] = v;
    delta[k] = d;
    // Each list entry is keyed by its slot, so the index SelectEquation returns leads straight
    // back into variable and delta.
    moves.Add(k, d);
    k++;
  }
  CEquations moves;
  std::vector<int> variable;
  std::vector<double> delta;
  int k;
};

void Toggle(RegressorSet& set, int v) {
  if (!set.erase(v)) set.insert(v);
}
}  // namespace

// Returns the score of the empty regression, where each chain begins, and rebuilds the shared
// candidates list as every variable but the response.
double CGibbsSampler::startStrategy(int response, CData& data) {
  const double emptyScore = ymarginalZeroPredictors(response, data);
  candidates.clear();
  for (int i = 0; i < data.nVariables; i++) candidates.push_back(i);
  // Entry i is variable i at this point, so erasing by position removes the response; response
  // must lie in 0..nVariables-1.
  candidates.erase(candidates.begin() + response);
  return emptyScore;
}

bool CGibbsSampler::scoreToggled(int response, CData& data, RegressorSet& current, int v, double& score) {
  // A member is taken out, scored with scoreSet and put back; a non-member goes in and is scored
  // with calculateLogPost. Either way current ends with the members it began with, and only an
  // addition can be refused.
  if (current.erase(v)) {
    score = scoreSet(response, current, data);
    current.insert(v);
    return true;
  }
  if (current.size() + 1 > maxRegressors) return false;
  current.insert(v);
  score = calculateLogPost(response, current, data);
  current.erase(v);
  return true;
}

double CGibbsSampler::gibbsSamplingReg(int response, CData& data) {
  const double emptyScore = startStrategy(response, data);
  const int m = static_cast<int>(candidates.size());
  std::vector<int> work;
  double best = kNoScore;
  for (int chain = 0; chain < chainReplicates; chain++) {
    RegressorSet current;
    double currentScore = emptyScore;
    for (int sweep = 0; sweep < chainIterations; sweep++) {
      // ChooseNextGene empties work during a sweep, so each sweep needs a new copy.
      work = candidates;
      for (int visit = 0; visit < m; visit++) {
        const int v = ChooseNextGene(work);
        if (v < 0) continue;
        const bool member = current.contains(v);
        double toggled = 0.0;
        // At the size limit v cannot be added: the set stays as it is and no uniform number is
        // drawn for this visit.
        if (!scoreToggled(response, data, current, v, toggled)) {
          if (currentScore > best) best = currentScore;
          continue;
        }
        const double scoreWith = member ? currentScore : toggled;
        const double scoreWithout = member ? toggled : currentScore;
        // The probability that v belongs to the set given the other members, from the score
        // difference alone: equal scores give 0.5, and a set that is better by 1 with v gives
        // about 0.73.
        const double pIn = 1.0 / (std::exp(scoreWithout - scoreWith) + 1.0);
        double u = 0.0;
        vdRngUniform(kUniformStandard, stream, 1, &u, 0.0, 1.0);
        if (u >= pIn && member) {
          current.erase(v);
          currentScore = scoreWithout;
        } else if (u < pIn && !member) {
          current.insert(v);
          currentScore = scoreWith;
        }
        if (currentScore > best) best = currentScore;
      }
    }
  }
  return best;
}

double CGibbsSampler::metropolisReg(int response, CData& data) {
  const double emptyScore = startStrategy(response, data);
  const int m = static_cast<int>(candidates.size());
  // The cast precedes the product, which could exceed an int: 100000 iterations over 50000
  // candidates make 5e9 proposals. With no candidates the loop never runs, so the index draw below
  // has a nonempty range.
  const long long proposals = static_cast<long long>(chainIterations) * m;
  double best = kNoScore;
  for (int chain = 0; chain < chainReplicates; chain++) {
    RegressorSet current;
    double currentScore = emptyScore;
    for (long long t = 0; t < proposals; t++) {
      // The one draw ChooseNextGene makes on a full copy of candidates,
      // taken without copying the list for every proposal.
      int r = 0;
      viRngUniform(kUniformStandard, stream, 1, &r, 0, m);
      const int v = candidates[r];
      double proposed = 0.0;
      if (!scoreToggled(response, data, current, v, proposed)) continue;
      const double a = std::min(std::exp(proposed - currentScore), 1.0);
      double u = 0.0;
      vdRngUniform(kUniformStandard, stream, 1, &u, 0.0, 1.0);
      // A better proposal has a = 1 and is taken, since u stays below 1; one worse by 2 is taken
      // with probability exp(-2), about 0.14.
      if (u < a) {
        currentScore = proposed;
        Toggle(current, v);
      }
      if (currentScore > best) best = currentScore;
    }
  }
  return best;
}

double CGibbsSampler::shotgunReg(int response, CData& data) {
  const double emptyScore = startStrategy(response, data);
  const int m = static_cast<int>(candidates.size());
  // One slot for staying and one for each candidate: with 5 variables, 4 candidates and the stay
  // move fill 5 slots.
  MoveTable table(data.nVariables);
  std::vector<int> work;
  double best = kNoScore;
  for (int chain = 0; chain < chainReplicates; chain++) {
    RegressorSet current;
    double currentScore = emptyScore;
    for (int sweep = 0; sweep < chainIterations; sweep++) {
      table.Start();
      work = candidates;
      for (int visit = 0; visit < m; visit++) {
        const int v = ChooseNextGene(work);
        double toggled = 0.0;
        if (v >= 0 && scoreToggled(response, data, current, v, toggled)) table.Record(v, toggled - currentScore);
      }
      const int p = SelectEquation(table.k, &table.moves);
      // The next Start resets only the slot counter, so the list has to be emptied here.
      table.moves.DeleteAll();
      if (p >= 1) {
        Toggle(current, table.variable[p]);
        // The full score of the new set replaces currentScore, so rounding in the deltas does not
        // build up over the sweeps.
        currentScore = scoreSet(response, current, data);
      }
      if (currentScore > best) best = currentScore;
    }
  }
  return best;
}

double CGibbsSampler::reducedShotgunReg(int response, CData& data) {
  const double emptyScore = startStrategy(response, data);
  const int m = static_cast<int>(candidates.size());
  const long long steps = static_cast<long long>(chainIterations) * m;
  MoveTable table(data.nVariables);
  double best = kNoScore;
  for (int chain = 0; chain < chainReplicates; chain++) {
    RegressorSet current;
    double currentScore = emptyScore;
    RegressorSet outsideSet;
    for (int v : candidates) outsideSet.insert(v);
    for (long long step = 0; step < steps; step++) {
      table.Start();
      double toggled = 0.0;
      // A full set draws no outsider, leaving the stay move and the removals to compete.
      if (current.size() < maxRegressors) {
        const int v = ChooseNextGeneSet(outsideSet);
        if (v >= 0 && scoreToggled(response, data, current, v, toggled)) table.Record(v, toggled - currentScore);
      }
      if (!current.empty()) {
        // scoreToggled erases and reinserts e in current, so the loop walks a copy that stays
        // unchanged.
        const RegressorSet members = current;
        for (int e : members) {
          scoreToggled(response, data, current, e, toggled);
          table.Record(e, toggled - currentScore);
        }
      }
      const int p = SelectEquation(table.k, &table.moves);
      table.moves.DeleteAll();
      const int v = p >= 0 ? table.variable[p] : -1;
      // The stay move carries variable -1. It skips the update of best, so a run whose chains
      // never move returns kNoScore.
      if (v < 0) continue;
      Toggle(current, v);
      Toggle(outsideSet, v);
      currentScore = currentScore + table.delta[p];
      if (currentScore > best) best = currentScore;
    }
  }
  return best;
}

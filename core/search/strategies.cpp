/*
 * Runs four stochastic searches over sets of regressors and reports the best score reached. Run
 * first checks that the empty regression can be scored, then hands over to one search. That search
 * calls Start for the empty score and a fresh candidate list, then walks its chains by toggling
 * one variable at a time, with ScoreToggled pricing each change. The chains share the candidate
 * list and the draw source, so adding, dropping or reordering a draw can change all later choices.
 */
#include "core/search/strategies.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/search/weights.h"

namespace trellin {

namespace {

// The scored moves of one shotgun step: slot 0 is the stay move, every
// further slot a variable to toggle and its score difference.
struct MoveTable {
  explicit MoveTable(int slots) : variable(slots), delta(slots), k(0) {}
  ~MoveTable() { moves.DeleteAll(); }
  void Start() {
    // Only the slot counter is reset: moves must already be empty, which the searches ensure by
    // calling DeleteAll after each selection.
    k = 0;
    Record(-1, 0.0);
  }
  void Record(int v, double d) {
    variable[k] = v;
    delta[k] = d;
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

// The best score a search reports: the empty regression's, where every
// chain starts, when no chain moved best off the starting value (no chain
// ran, no candidate, or every chain stayed at the empty regression).
double Reported(double best, double emptyScore) { return best > kNoScore ? best : emptyScore; }
}  // namespace

// Settings, draws, data and candidates are held by reference and must outlive this object.
StrategySearch::StrategySearch(const SearchSettings& settings, DrawSource& draws, CData& data,
                               int response, std::vector<int>& candidates)
    : settings_(settings),
      draws_(draws),
      data_(data),
      response_(response),
      scorer_(data, settings.prior),
      candidates_(candidates) {
  const ModelPrior& prior = settings.options.modelPrior;
  // sizePrior_ stays empty under the uniform prior, and Score takes that emptiness as the sign to
  // add nothing.
  if (prior.kind != ModelPrior::kUniform) {
    const int p = CandidateCount(settings.options, data.variables(), response);
    sizePrior_ = prior.Table(p, p);
  }
}

double StrategySearch::Score(const RegressorSet& set) {
  const double score = scorer_.Score(response_, set);
  if (sizePrior_.empty()) return score;
  const size_t k = static_cast<size_t>(set.size());
  // A size beyond the table counts as impossible: a score of minus infinity gives the addition a
  // probability of 0 in Gibbs and Metropolis.
  return score + (k < sizePrior_.size() ? sizePrior_[k] : -std::numeric_limits<double>::infinity());
}

double StrategySearch::Start() {
  const double emptyScore = Score(RegressorSet());
  candidates_.clear();
  // Excluded variables are dropped along with the response, so the list can be empty; the searches
  // then draw nothing from it.
  for (int i = 0; i < data_.variables(); i++)
    if (i != response_ && !IsExcluded(settings_.options, i)) candidates_.push_back(i);
  return emptyScore;
}

bool StrategySearch::ScoreToggled(RegressorSet& current, int v, double& score) {
  if (current.erase(v)) {
    score = Score(current);
    current.insert(v);
    return true;
  }
  // Only additions are held to the size limit. With maxRegressors 3 and three members, an addition
  // would make 4, so it is refused and score keeps its old value.
  if (current.size() + 1 > settings_.maxRegressors) return false;
  current.insert(v);
  score = Score(current);
  current.erase(v);
  return true;
}

double StrategySearch::Run(Strategy strategy) {
  // Without a score for the empty regression no chain can start.
  if (strategy != Strategy::kHybrid && !Scored(scorer_.Empty(response_))) return kFailedScore;
  switch (strategy) {
    case Strategy::kGibbs:
      return Gibbs();
    case Strategy::kMetropolis:
      return Metropolis();
    case Strategy::kShotgun:
      return Shotgun();
    case Strategy::kReducedShotgun:
      return ReducedShotgun();
    case Strategy::kHybrid:
    case Strategy::kEnumerate:
      break;
  }
  return kNoScore;
}

double StrategySearch::Gibbs() {
  const double emptyScore = Start();
  const int m = static_cast<int>(candidates_.size());
  std::vector<int> work;
  double best = kNoScore;
  for (int chain = 0; chain < settings_.chainReplicates; chain++) {
    RegressorSet current;
    double currentScore = emptyScore;
    for (int sweep = 0; sweep < settings_.chainIterations; sweep++) {
      work = candidates_;
      for (int visit = 0; visit < m; visit++) {
        const int v = draws_.Take(work);
        if (v < 0) continue;
        const bool member = current.contains(v);
        double toggled = 0.0;
        if (!ScoreToggled(current, v, toggled)) {
          if (currentScore > best) best = currentScore;
          continue;
        }
        const double scoreWith = member ? currentScore : toggled;
        const double scoreWithout = member ? toggled : currentScore;
        // The chance of having v in the set, exp(with) / (exp(with) + exp(without)), written with
        // the difference alone so that the magnitude of the log scores does not matter. Scores of
        // -10 with v and -12 without give 1 / (exp(-2) + 1), about 0.88.
        const double pIn = 1.0 / (std::exp(scoreWithout - scoreWith) + 1.0);
        const double u = draws_.Uniform();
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
  return Reported(best, emptyScore);
}

double StrategySearch::Metropolis() {
  const double emptyScore = Start();
  const int m = static_cast<int>(candidates_.size());
  // No candidates make this 0, so Index is never asked for a place in an empty list.
  const long long proposals = static_cast<long long>(settings_.chainIterations) * m;
  double best = kNoScore;
  for (int chain = 0; chain < settings_.chainReplicates; chain++) {
    RegressorSet current;
    double currentScore = emptyScore;
    for (long long t = 0; t < proposals; t++) {
      // The one draw ChooseNextGene makes on a full copy of the candidates,
      // taken without copying the list for every proposal.
      const int v = candidates_[draws_.Index(m)];
      double proposed = 0.0;
      if (!ScoreToggled(current, v, proposed)) continue;
      // A better set gets a = 1 and is always taken; one worse by 1 is taken with probability
      // exp(-1), about 0.37. The uniform number is drawn in both cases.
      const double a = std::min(std::exp(proposed - currentScore), 1.0);
      const double u = draws_.Uniform();
      if (u < a) {
        currentScore = proposed;
        Toggle(current, v);
      }
      if (currentScore > best) best = currentScore;
    }
  }
  return Reported(best, emptyScore);
}

double StrategySearch::Shotgun() {
  const double emptyScore = Start();
  const int m = static_cast<int>(candidates_.size());
  MoveTable table(data_.variables());
  std::vector<int> work;
  double best = kNoScore;
  for (int chain = 0; chain < settings_.chainReplicates; chain++) {
    RegressorSet current;
    double currentScore = emptyScore;
    for (int sweep = 0; sweep < settings_.chainIterations; sweep++) {
      table.Start();
      work = candidates_;
      for (int visit = 0; visit < m; visit++) {
        const int v = draws_.Take(work);
        double toggled = 0.0;
        if (v >= 0 && ScoreToggled(current, v, toggled)) table.Record(v, toggled - currentScore);
      }
      const int p = SelectEquation(draws_, table.k, &table.moves);
      table.moves.DeleteAll();
      if (p >= 1) {
        Toggle(current, table.variable[p]);
        // The chosen set is scored afresh instead of adding its delta, and the toggle is undone
        // when that gives no score, so current and currentScore keep matching.
        const double score = Score(current);
        if (Scored(score)) {
          currentScore = score;
        } else {
          Toggle(current, table.variable[p]);
        }
      }
      if (currentScore > best) best = currentScore;
    }
  }
  return Reported(best, emptyScore);
}

// Each step weighs staying, adding one randomly drawn outsider and removing each member, so the
// number of sets it scores follows the size of the current set and not the number of candidates.
double StrategySearch::ReducedShotgun() {
  const double emptyScore = Start();
  const int m = static_cast<int>(candidates_.size());
  const long long steps = static_cast<long long>(settings_.chainIterations) * m;
  MoveTable table(data_.variables());
  double best = kNoScore;
  for (int chain = 0; chain < settings_.chainReplicates; chain++) {
    RegressorSet current;
    double currentScore = emptyScore;
    RegressorSet outsideSet;
    for (int v : candidates_) outsideSet.insert(v);
    for (long long step = 0; step < steps; step++) {
      table.Start();
      double toggled = 0.0;
      if (current.size() < settings_.maxRegressors) {
        const int v = draws_.Member(outsideSet);
        if (v >= 0 && ScoreToggled(current, v, toggled)) table.Record(v, toggled - currentScore);
      }
      if (!current.empty()) {
        const RegressorSet members = current;
        for (int e : members) {
          ScoreToggled(current, e, toggled);
          table.Record(e, toggled - currentScore);
        }
      }
      const int p = SelectEquation(draws_, table.k, &table.moves);
      table.moves.DeleteAll();
      const int v = p >= 0 ? table.variable[p] : -1;
      if (v < 0 || !Scored(currentScore + table.delta[p])) continue;
      Toggle(current, v);
      // current and outsideSet split the candidates between them; toggling v in both keeps it in
      // exactly one.
      Toggle(outsideSet, v);
      // No rescoring is needed: delta is kept apart from the emptied moves list, and -50 plus a
      // delta of 3 gives back the toggled score -47, up to rounding.
      currentScore = currentScore + table.delta[p];
      if (currentScore > best) best = currentScore;
    }
  }
  return Reported(best, emptyScore);
}

}  // namespace trellin

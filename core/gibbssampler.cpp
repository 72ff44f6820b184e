// The sampler's methods: each hands its fields to the model or search stage
// that does the work.
#include "core/gibbssampler.h"

#include <cmath>

#include "core/model/reference.h"
#include "core/model/terms.h"
#include "core/search/draws.h"
#include "core/search/hybrid.h"
#include "core/search/weights.h"

namespace trellin {

CGibbsSampler::CGibbsSampler()
    : stream_(nullptr),
      priorScale_(1.0),
      priorDegrees_(2.0),
      pi_(3.141592653589793),
      chainIterations_(0),
      chainReplicates_(0),
      scoreCount_(0) {
  vslNewStream(&stream_, kBrngMT19937, 7777777);
}

// The object owns its stream handle and frees it here. Copying is deleted in the class because two
// objects holding one handle would both delete it; SwapStream trades handles, so each still has
// one owner.
CGibbsSampler::~CGibbsSampler() { Cleanup(); }

void CGibbsSampler::Cleanup() {
  if (stream_ != nullptr) vslDeleteStream(&stream_);
}

// Deletes the old stream before stream_ is overwritten, since the handle is its only record and
// the stream would leak otherwise. Draws made afterwards start at the beginning of the new seed's
// sequence.
void CGibbsSampler::Reseed(uint32_t seed) {
  Cleanup();
  vslNewStream(&stream_, kBrngMT19937, seed);
}

void CGibbsSampler::Reseed(const uint32_t* key, int length) {
  Cleanup();
  // The length goes before the key here, the reverse of this method's own parameters.
  vslNewStreamEx(&stream_, kBrngMT19937, length, key);
}

ScorePrior CGibbsSampler::Prior() const {
  ScorePrior prior;
  prior.scale = priorScale_;
  prior.degrees = priorDegrees_;
  prior.pi = pi_;
  prior.intercept = options_.intercept;
  return prior;
}

// Gathers the fields as they stand at the call into a value, so a later SetPrior, SetChains or
// SetOptions does not alter settings already returned.
SearchSettings CGibbsSampler::Settings(int maxRegressors) const {
  SearchSettings s;
  s.prior = Prior();
  s.maxRegressors = maxRegressors;
  s.chainIterations = chainIterations_;
  s.chainReplicates = chainReplicates_;
  s.options = options_;
  return s;
}

double CGibbsSampler::calculateLogPost(int response, RegressorSet& set, CData& data) {
  return ReferenceScorer(data, Prior()).LogPost(response, set);
}

// Takes no response or set: data.y and the first k columns of data.X must already hold the
// regression to be scored, as calculateLogPost leaves the columns.
double CGibbsSampler::wishartPosterior(int k, CData& data) {
  return ReferenceScorer(data, Prior()).Wishart(k);
}

double CGibbsSampler::ymarginalZeroPredictors(int response, CData& data) {
  return ReferenceScorer(data, Prior()).Empty(response);
}

double CGibbsSampler::scoreSet(int response, RegressorSet& set, CData& data) {
  return ReferenceScorer(data, Prior()).Score(response, set);
}

void CGibbsSampler::GetInteractionIndex(int index, int m, int& vi, int& vj) {
  DecodeTerm(index, m, vi, vj);
}

int CGibbsSampler::MakeInteractionIndex(int m, int i, int j) { return EncodeTerm(m, i, j); }

bool CGibbsSampler::InteractionIsConstant(int term, CData& data) {
  // The qualifier is needed because the member of the same name hides the free function, which
  // also takes its arguments in the other order.
  return trellin::InteractionIsConstant(data, term);
}

// The DrawSource lasts for this one call, while the position in the random sequence stays with
// stream_, so successive calls continue one sequence.
int CGibbsSampler::ChooseNextGeneSet(RegressorSet& set) { return DrawSource(stream_).Member(set); }

int CGibbsSampler::DrawIndex(int size) { return DrawSource(stream_).Index(size); }

void CGibbsSampler::DrawIndexOutputs(int count, uint32_t* out) {
  DrawSource(stream_).Outputs(count, out);
}

int CGibbsSampler::SelectEquation(int slots, CEquations* moves) {
  DrawSource draws(stream_);
  return trellin::SelectEquation(draws, slots, moves);
}

// The caller owns the returned array and must release it with delete[]. It has n + 1 doubles, so n
// = 3 gives 4, and a zero or negative n still gives one.
double* CGibbsSampler::NormalizeWeights(double* scores, int n) {
  double* c = new double[n > 0 ? n + 1 : 1];
  NormalizeWeightsInto(scores, n, c);
  return c;
}

void CGibbsSampler::NormalizeWeightsInto(double* scores, int n, double* table) {
  trellin::NormalizeWeightsInto(scores, n, table);
}

int CGibbsSampler::WeightedSampling(int n, double* table) {
  DrawSource draws(stream_);
  return trellin::WeightedSampling(draws, n, table);
}

int CGibbsSampler::ChooseNextGene(std::vector<int>& list) { return DrawSource(stream_).Take(list); }

SearchResult CGibbsSampler::hybridSearch(int response, CData& data, int maxRegressors) {
  candidates_.clear();
  for (int i = 0; i < data.variables(); i++) candidates_.push_back(i);
  // Position equals value in the list just filled, so erasing at offset response removes that
  // variable: with 5 variables and response 2, 0, 1, 3, 4 remain. The response must lie in [0,
  // variables()), or the erase is undefined.
  candidates_.erase(candidates_.begin() + response);
  DrawSource draws(stream_);
  SearchResult result = HybridSearch(Settings(maxRegressors), draws, data, response);
  // The report replaces the previous one, whereas the score count below accumulates over searches.
  lastSearch_ = result.report;
  scoreCount_ += result.report.scores;
  return result;
}

long double CGibbsSampler::hybridReg(int response, CData& data, double* probs, FILE* out,
                                     int maxRegressors) {
  // Going through hybridSearch means this call also resets candidates_ and updates lastSearch_ and
  // scoreCount_.
  SearchResult result = hybridSearch(response, data, maxRegressors);
  for (int i = 0; i < data.variables(); i++) probs[i] = result.probs[i];
  result.retained->SaveAll(maxRegressors, out);
  return result.best;
}

int CGibbsSampler::convergenceReg(int count, double* newer, double* older) {
  return ConvergenceTest(options_, count, newer, older, lastSearch_.lastDistance);
}

// Shared body of the four named searches below, which differ only in the strategy they pass. It
// draws from the same stream as the hybrid search, so the order in which searches run affects
// their draws. candidates_ is handed over as it stands, without being refilled here, and
// lastSearch_ and scoreCount_ stay as they were.
double CGibbsSampler::strategyReg(Strategy strategy, int response, CData& data, int maxRegressors) {
  const SearchSettings settings = Settings(maxRegressors);
  DrawSource draws(stream_);
  StrategySearch search(settings, draws, data, response, candidates_);
  return search.Run(strategy);
}

double CGibbsSampler::gibbsSamplingReg(int response, CData& data, int maxRegressors) {
  return strategyReg(Strategy::kGibbs, response, data, maxRegressors);
}

double CGibbsSampler::metropolisReg(int response, CData& data, int maxRegressors) {
  return strategyReg(Strategy::kMetropolis, response, data, maxRegressors);
}

double CGibbsSampler::shotgunReg(int response, CData& data, int maxRegressors) {
  return strategyReg(Strategy::kShotgun, response, data, maxRegressors);
}

double CGibbsSampler::reducedShotgunReg(int response, CData& data, int maxRegressors) {
  return strategyReg(Strategy::kReducedShotgun, response, data, maxRegressors);
}

}  // namespace trellin

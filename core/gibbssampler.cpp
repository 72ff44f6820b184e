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
    : stream(nullptr),
      priorScale(1.0),
      priorDegrees(2.0),
      pi(3.141592653589793),
      maxRegressors(3),
      chainIterations(0),
      chainReplicates(0),
      scoreCount_(0) {
  vslNewStream(&stream, kBrngMT19937, 7777777);
}

CGibbsSampler::~CGibbsSampler() { Cleanup(); }

void CGibbsSampler::Cleanup() {
  if (stream != nullptr) vslDeleteStream(&stream);
}

void CGibbsSampler::Reseed(uint32_t seed) {
  Cleanup();
  vslNewStream(&stream, kBrngMT19937, seed);
}

void CGibbsSampler::Reseed(const uint32_t* key, int length) {
  Cleanup();
  vslNewStreamEx(&stream, kBrngMT19937, length, key);
}

SearchSettings CGibbsSampler::Settings() const {
  SearchSettings s;
  s.prior.scale = priorScale;
  s.prior.degrees = priorDegrees;
  s.prior.pi = pi;
  s.prior.intercept = options_.intercept;
  s.maxRegressors = maxRegressors;
  s.chainIterations = chainIterations;
  s.chainReplicates = chainReplicates;
  s.options = options_;
  return s;
}

namespace {
ReferenceScorer Reference(const CGibbsSampler& gs, CData& data) {
  return ReferenceScorer(data, gs.Settings().prior);
}
}  // namespace

double CGibbsSampler::calculateLogPost(int response, RegressorSet& set, CData& data) {
  return Reference(*this, data).LogPost(response, set);
}

double CGibbsSampler::wishartPosterior(int k, CData& data) {
  return Reference(*this, data).Wishart(k);
}

double CGibbsSampler::ymarginalZeroPredictors(int response, CData& data) {
  return Reference(*this, data).Empty(response);
}

double CGibbsSampler::scoreSet(int response, RegressorSet& set, CData& data) {
  return Reference(*this, data).Score(response, set);
}

void CGibbsSampler::GetInteractionIndex(int index, int m, int& vi, int& vj) {
  DecodeTerm(index, m, vi, vj);
}

int CGibbsSampler::MakeInteractionIndex(int m, int i, int j) { return EncodeTerm(m, i, j); }

bool CGibbsSampler::InteractionIsConstant(int term, CData& data) {
  return trellin::InteractionIsConstant(data, term);
}

int CGibbsSampler::ChooseNextGeneSet(RegressorSet& set) { return DrawSource(stream).Member(set); }

int CGibbsSampler::DrawIndex(int size) { return DrawSource(stream).Index(size); }

void CGibbsSampler::DrawIndexOutputs(int count, uint32_t* out) {
  DrawSource(stream).Outputs(count, out);
}

int CGibbsSampler::SelectEquation(int slots, CEquations* moves) {
  DrawSource draws(stream);
  return trellin::SelectEquation(draws, slots, moves);
}

double* CGibbsSampler::NormalizeWeights(double* scores, int n) {
  double* c = new double[n > 0 ? n + 1 : 1];
  NormalizeWeightsInto(scores, n, c);
  return c;
}

void CGibbsSampler::NormalizeWeightsInto(double* scores, int n, double* table) {
  trellin::NormalizeWeightsInto(scores, n, table);
}

int CGibbsSampler::WeightedSampling(int n, double* table) {
  DrawSource draws(stream);
  return trellin::WeightedSampling(draws, n, table);
}

int CGibbsSampler::ChooseNextGene(std::vector<int>& list) { return DrawSource(stream).Take(list); }

SearchResult CGibbsSampler::hybridSearch(int response, CData& data) {
  candidates.clear();
  for (int i = 0; i < data.nVariables; i++) candidates.push_back(i);
  candidates.erase(candidates.begin() + response);
  DrawSource draws(stream);
  SearchResult result = HybridSearch(Settings(), draws, data, response);
  lastSearch_ = result.report;
  scoreCount_ += result.report.scores;
  return result;
}

long double CGibbsSampler::hybridReg(int response, CData& data, double* probs, FILE* out) {
  SearchResult result = hybridSearch(response, data);
  for (int i = 0; i < data.nVariables; i++) probs[i] = result.probs[i];
  result.retained->SaveAll(maxRegressors, out);
  return result.best;
}

int CGibbsSampler::convergenceReg(int count, double* newer, double* older) {
  return ConvergenceTest(options_, count, newer, older, lastSearch_.lastDistance);
}

double CGibbsSampler::strategyReg(Strategy strategy, int response, CData& data) {
  const SearchSettings settings = Settings();
  DrawSource draws(stream);
  StrategySearch search(settings, draws, data, response, candidates);
  return search.Run(strategy);
}

double CGibbsSampler::gibbsSamplingReg(int response, CData& data) {
  return strategyReg(Strategy::kGibbs, response, data);
}

double CGibbsSampler::metropolisReg(int response, CData& data) {
  return strategyReg(Strategy::kMetropolis, response, data);
}

double CGibbsSampler::shotgunReg(int response, CData& data) {
  return strategyReg(Strategy::kShotgun, response, data);
}

double CGibbsSampler::reducedShotgunReg(int response, CData& data) {
  return strategyReg(Strategy::kReducedShotgun, response, data);
}

}  // namespace trellin

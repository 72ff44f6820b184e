// A whole small search on data of the input's choosing: trellin or
// trellin-ix, either scorer, bounded or not, any prior, values from 1e-20
// to beyond 1e150 (whose squares overflow). The oracle: when even the empty
// regression has no score the search fails and retains nothing; otherwise
// every retained score is finite, the list is best first and within the
// window, sizes are within the maximum (trellin-ix: under the hierarchy
// rule), the weights sum to one, the inclusion probabilities lie in [0, 1]
// and no model is retained twice (nor with two scores). The alternative strategies' best score
// is finite, or kFailedScore exactly when the empty regression has none.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/Data.h"
#include "core/gibbssampler.h"
#include "core/model/reference.h"
#include "core/model/terms.h"
#include "core/run/programs.h"
#include "tests/fuzz/fuzz_input.h"

using namespace trellin;
using trellin_fuzz::Check;

namespace {

// The input, byte by byte; zeros once it is used up.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

double Value(Bytes& in) {
  const int mantissa = static_cast<int16_t>(in.Next() | in.Next() << 8);
  const uint8_t e = in.Next();
  if (e >= 250) return mantissa * 1e150;  // squares beyond the largest double
  return mantissa * std::pow(10.0, e % 41 - 20);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static trellin_fuzz::MemoryFile file;
  Bytes in(data, size);
  const uint8_t shape = in.Next(), run = in.Next(), list = in.Next(), prior = in.Next();
  const bool ix = shape & 1;
  const int n = 1 + (shape >> 1) % 10;
  const int m = 1 + (shape >> 5) % 8;  // main effects (trellin: predictors)
  const int columns = m + 1;
  const int response = ix ? m : in.Next() % columns;
  const int maxRegressors = in.Next() % (ix ? 6 : columns + 1);

  std::string text;
  char cell[40];
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < columns; j++) {
      snprintf(cell, sizeof cell, "%s%.17g", j ? " " : "", Value(in));
      text += cell;
    }
    text += "\n";
  }
  file.Fill(text);

  CData Data;
  Data.ReadData(file.path(), n, columns);
  if (ix) {
    Data.Allocate(static_cast<int>(
        std::min<long long>(InteractionWorkWidth(maxRegressors), InteractionTerms(m))));
  } else {
    Data.Allocate();
  }

  CGibbsSampler GS;
  GS.SetPrior(std::pow(10.0, prior % 13 - 6), 0.5 + (prior >> 4) % 8);
  GS.SetChains(1 + run % 3, 1 + (run >> 2) % 2);
  const ProgramId id = ix ? (list & 1 ? ProgramId::kTrellinIx : ProgramId::kTrellinIxUnbounded)
                          : (list & 1 ? ProgramId::kTrellin : ProgramId::kTrellinUnbounded);
  SearchOptions options = ProgramOptions(Program(id));
  options.retained.maxModels = 2 + (list >> 1) % 30;
  options.retained.messages = nullptr;
  options.maxCycles = 1 + (run >> 3) % 3;
  options.scorer = run & 0x20 ? ScorerKind::kFast : ScorerKind::kReference;
  options.threads = run & 0x40 ? 2 : 1;
  options.parallelMinWork = 0.0;
  options.progress = nullptr;
  GS.SetOptions(options);
  const uint32_t seed = in.Next() | in.Next() << 8;
  GS.Reseed(seed);

  const double empty = ReferenceScorer(Data, GS.Prior()).Empty(response);
  SearchResult result = GS.hybridSearch(response, Data, maxRegressors);
  if (getenv("TRELLIN_FUZZ_SHOW") != nullptr) {
    // A reproducer as a run of the programs: the data, the settings, the list.
    fprintf(stderr,
            "%s--- %s %s --responses %d --max-regressors %d --prior-scale %.17g "
            "--prior-degrees %.17g --iterations %d --replicates %d --max-cycles %d --scorer %s "
            "(max models %d, seed %u)\n",
            text.c_str(), Program(id).name, ix ? "(last column)" : "", response + 1, maxRegressors,
            GS.priorScale(), GS.priorDegrees(), GS.chainIterations(), GS.chainReplicates(),
            options.maxCycles, options.scorer == ScorerKind::kFast ? "fast" : "reference",
            options.retained.maxModels, seed);
    for (const CRegression* e = result.failed ? nullptr : result.retained->next; e != nullptr;
         e = e->next) {
      fprintf(stderr, "%.17g", e->logpost);
      for (int t : e->regressors) fprintf(stderr, " %d", t + 1);
      fprintf(stderr, "\n");
    }
  }
  if (result.failed) {
    Check(!Scored(empty), "a search fails only when the empty regression has no score");
    Check(result.retained->next == nullptr, "a failed search retains nothing");
  } else {
    Check(Scored(empty), "without a score for the empty regression the search fails");
    const CRegression* head = result.retained.get();
    Check(head->next != nullptr, "the list holds the best model");
    const double best = head->next->logpost;
    double total = 0.0;
    int count = 0;
    std::map<std::vector<int>, double> seen;
    double previous = best;
    for (const CRegression* e = head->next; e != nullptr; e = e->next, count++) {
      Check(Scored(e->logpost), "retained scores are finite");
      Check(e->logpost <= previous, "the list is best first");
      previous = e->logpost;
      Check(std::exp(e->logpost - best) > 0.1, "entries lie within the window of the best");
      Check(e->weight >= 0.0 && e->weight <= 1.0, "weights lie in [0, 1]");
      total += e->weight;
      Check(e->regressors.size() <= maxRegressors, "sizes are within the maximum");
      for (int t : e->regressors) {
        Check(t >= 0 && t != response, "regressors are terms, never the response");
        if (!ix) {
          Check(t < columns, "trellin regressors are columns");
          continue;
        }
        Check(t < columns + static_cast<int>(InteractionTerms(m) - m), "terms exist");
        if (t < columns) continue;
        int vi = 0, vj = 0;
        GS.GetInteractionIndex(t, m, vi, vj);
        Check(e->regressors.contains(vi) && e->regressors.contains(vj),
              "an interaction's main effects are in its model");
      }
      Check(seen.emplace(e->regressors.members(), e->logpost).second, "no model is retained twice");
    }
    Check(head->nmodels == count || !head->bounded, "the count matches the entries");
    Check(std::fabs(total - 1.0) <= 1e-12 * count + 1e-15, "the weights sum to one");
    for (int v = 0; v < columns; v++) {
      const double p = result.probs[v];
      Check(p >= 0.0 && p <= 1.0 + 1e-12, "inclusion probabilities lie in [0, 1]");
    }
  }

  if (!ix && (run & 0x80)) {
    const Strategy strategy = static_cast<Strategy>(1 + (list >> 6) % 4);
    const double score = GS.strategyReg(strategy, response, Data, maxRegressors);
    if (!Scored(empty)) {
      Check(score == kFailedScore, "a strategy without an empty score fails");
    } else {
      Check(Scored(score), "a strategy's best score is finite");
    }
  }
  return 0;
}

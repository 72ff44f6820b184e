// The fast scorer and the thread count leave the output files unchanged:
// whole searches of every program variant on small random data sets write
// the same .reg and .var bytes with the reference scorer, the fast scorer on
// one thread and the fast scorer on eight.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/Data.h"
#include "core/gibbssampler.h"
#include "core/io/output.h"
#include "core/model/terms.h"
#include "core/run/programs.h"
#include "core/run/run.h"
#include "program_runner.h"
#include "rng/rng.h"
#include "tests/test_support.h"

using namespace trellin;

namespace {

using testing_support::ReadFile;
using testing_support::ScratchDir;
using trellin_test::Matrix;

double Normal(Mt19937& g) { return IrwinHallNormal(g); }

// rows x (columns + 1) values: N(0, 1) columns, then a response built from
// columns 0 and 2 (and their product with interactions) plus noise.
Matrix RandomRows(int rows, int columns, bool interactions, uint32_t seed) {
  Mt19937 g;
  g.Seed(seed);
  Matrix out(rows, std::vector<double>(columns + 1));
  for (std::vector<double>& row : out) {
    for (int j = 0; j < columns; j++) row[j] = Normal(g);
    row[columns] = 1.5 * row[0] - row[2] + (interactions ? row[0] * row[2] : 0.0) + 0.5 * Normal(g);
  }
  return out;
}

struct Files {
  std::string reg, var;
  long long scores;
};

Files Search(const Matrix& rows, bool interactions, bool bounded, int maxRegressors,
             ScorerKind scorer, int threads, const ScratchDir& dir, const std::string& name) {
  CData data;
  trellin_test::LoadData(data, rows);
  if (interactions) data.Allocate(InteractionWorkWidth(maxRegressors));
  CGibbsSampler gs;
  SearchOptions options = trellin_test::OptionsOf(interactions, bounded, nullptr);
  options.maxCycles = 4;
  options.scorer = scorer;
  options.threads = threads;
  options.parallelMinWork = 0.0;  // every batch of two or more on the threads
  gs.SetOptions(options);
  gs.SetChains(3, 2);
  const int n = data.variables();
  std::vector<double> probs(n);
  const std::string prefix = dir / name;
  EXPECT_TRUE(RunResponseSearch(gs, data, prefix, n, maxRegressors, probs.data(), n));
  Files f;
  f.reg = ReadFile(OutputName(prefix, n, maxRegressors, "reg"));
  f.var = ReadFile(OutputName(prefix, n, maxRegressors, "var"));
  f.scores = gs.scoreCount();
  return f;
}

TEST(ScorerAgreement, FastAndReferenceAndEveryThreadCountWriteTheSameFiles) {
  const struct {
    bool interactions;
    int rows, columns, maxRegressors;
    uint32_t seed;
  } cases[] = {
      {false, 12, 40, 11, 101},                           // models up to observations - 1
      {false, 30, 25, 4, 102},  {false, 8, 120, 7, 103},  // far more variables than observations
      {true, 20, 6, 6, 201},    {true, 40, 9, 19, 202},  {true, 12, 12, 4, 203},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    const Matrix rows = RandomRows(c.rows, c.columns, c.interactions, c.seed);
    for (bool bounded : {true, false}) {
      const std::string what = std::string(c.interactions ? "ix" : "main") +
                               (bounded ? " bounded" : " unbounded") + ", seed " +
                               std::to_string(c.seed);
      const Files ref = Search(rows, c.interactions, bounded, c.maxRegressors,
                               ScorerKind::kReference, 1, dir, "r");
      const Files one =
          Search(rows, c.interactions, bounded, c.maxRegressors, ScorerKind::kFast, 1, dir, "f1");
      const Files eight =
          Search(rows, c.interactions, bounded, c.maxRegressors, ScorerKind::kFast, 8, dir, "f8");
      ASSERT_FALSE(ref.reg.empty()) << what;
      ASSERT_FALSE(ref.var.empty()) << what;
      EXPECT_EQ(one.reg, ref.reg) << what;
      EXPECT_EQ(one.var, ref.var) << what;
      EXPECT_EQ(eight.reg, ref.reg) << what;
      EXPECT_EQ(eight.var, ref.var) << what;
      EXPECT_EQ(eight.scores, one.scores) << what;
    }
  }
}

}  // namespace

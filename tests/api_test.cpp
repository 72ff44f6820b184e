// The library's API against the programs: a Fit on the data and settings
// of a program run gives the run's pip.tsv and models.tsv, digit for
// digit; and every kind of failure reaches the caller as one Error with
// the program's message and status.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "trellin/trellin.h"
// After the public header: the core's Program() would hide its enum.
#include "core/io/results.h"
#include "tests/program_runner.h"

namespace {

using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::ScratchDir;

const std::string kExpression = std::string(TRELLIN_BIN_DIR) + "/data/expression.csv";

// The pip file's text of a result, as the program writes it.
std::string PipText(const trellin::Pips& pips) {
  std::string text;
  for (const std::string& c : pips.columns()) text += (text.empty() ? "" : "\t") + c;
  text += "\n";
  for (size_t i = 0; i < pips.size(); i++) {
    text += std::to_string(pips.variable[i]) + "\t" + trellin::TsvField(pips.name[i]) + "\t" +
            trellin::FullPrecision(pips.pip[i]);
    for (const auto& column : pips.extra) text += "\t" + trellin::FullPrecision(column.second[i]);
    text += "\n";
  }
  return text;
}

std::string ModelsText(const std::vector<trellin::Model>& models) {
  std::string text = "rank\tlog_score\tlog_weight\tweight\tsize\tterms\n";
  for (size_t i = 0; i < models.size(); i++) {
    const trellin::Model& m = models[i];
    std::string terms;
    for (const std::string& n : m.names) terms += (terms.empty() ? "" : "+") + n;
    text += std::to_string(i + 1) + "\t" + trellin::FullPrecision(m.logScore) + "\t" +
            trellin::FullPrecision(m.logWeight) + "\t" + trellin::FullPrecision(m.weight) + "\t" +
            std::to_string(m.terms.size()) + "\t" + trellin::TsvField(terms) + "\n";
  }
  return text;
}

struct SameAsProgram {
  const char* name;
  std::vector<std::string> args;  // after the data file's options
  std::function<void(trellin::Options&)> set;
};

TEST(Api, FitGivesTheProgramsPipAndModelsFiles) {
  const SameAsProgram cases[] = {
      {"classic", {}, [](trellin::Options&) {}},
      {"bayes with coefficients",
       {"--intercept", "--standardize", "--model-prior", "beta-binomial", "--swap-pass",
        "--starts", "4", "--coefficients"},
       [](trellin::Options& o) {
         o = trellin::Options::Preset("bayes");
         o.coefficients = true;
       }},
      {"window, seed, sizes, reference scorer",
       {"--window", "30", "--seed", "12", "--max-regressors", "5", "--scorer", "reference",
        "--max-cycles", "3", "--complete-window"},
       [](trellin::Options& o) {
         o.window = 30;
         o.seed = 12;
         o.maxRegressors = 5;
         o.scorer = trellin::Scorer::kReference;
         o.maxCycles = 3;
         o.completeWindow = true;
       }},
  };
  trellin::ReadOptions read;
  read.rowNames = true;
  const trellin::DataSet data = trellin::DataSet::Read(kExpression, read);
  for (const SameAsProgram& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    std::vector<std::string> args = {kExpression, "--row-names", "--response", "y",
                                     "--output-prefix", dir / "run", "--quiet"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ASSERT_EQ(RunProgram("trellin", args, dir).status, 0);
    trellin::Options options;
    c.set(options);
    const trellin::Result fit = trellin::Fit(data, "y", options);
    const std::string stem = dir / ("run.201." + std::to_string(fit.maxRegressors));
    EXPECT_EQ(PipText(fit.pips), ReadFile(stem + ".pip.tsv"));
    EXPECT_EQ(ModelsText(fit.models), ReadFile(stem + ".models.tsv"));
    std::string summary = "key\tvalue\n";
    for (const auto& row : fit.summary.table)
      summary += trellin::TsvField(row.first) + "\t" + trellin::TsvField(row.second) + "\n";
    EXPECT_EQ(summary, ReadFile(stem + ".summary.tsv"));
  }
}

}  // namespace

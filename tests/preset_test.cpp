// --preset: a named set of options given before the others. A run with a
// preset writes the files of the run with its options written out, an
// option given after it overrides it, and an unknown name is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/program_runner.h"
#include "trellin/trellin.h"

namespace {

using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::ScratchDir;

// Each preset case runs a program twice on the same data, once with the preset and once with the
// options written out, and compares the result files byte for byte. An unknown name is then
// refused both through the process (status and exact output) and through the library's exception.
// The last test reads the option values and the expansion text directly, without running a
// program.
const std::string kData = std::string(TRELLIN_BIN_DIR) + "/data/";

struct PresetCase {
  const char* program;
  std::vector<std::string> data;    // the data file and its options
  // A classic case needs the two-word form, because the test looks for "classic" in preset[1];
  // with "--preset=bayes" that element is already the next option.
  std::vector<std::string> preset;  // the options with the preset
  std::vector<std::string> same;    // the same options written out
  // With prefix "a" and stem ".201.39" the first file read is a.201.39.reg.
  std::string stem;                 // the run's files, after the prefix
};

TEST(Preset, WritesTheFilesOfItsOptionsAndYieldsToOptionsGiven) {
  const std::vector<std::string> csv = {
      kData + "expression.csv", "--row-names", "--response", "y", "--max-cycles", "2"};
  const std::vector<std::string> ix = {kData + "trellin-ix.txt", "--max-cycles", "2"};
  // The second case overrides the preset's 4 starts and its beta-binomial prior, so its
  // written-out list names neither and relies on the defaults being 1 and uniform.
  const PresetCase cases[] = {
      {"trellin",
       csv,
       {"--preset", "bayes"},
       {"--intercept", "--standardize", "--model-prior", "beta-binomial", "--window", "1000",
        "--swap-pass", "--starts", "4"},
       ".201.39"},
      {"trellin",
       csv,
       {"--preset=bayes", "--starts", "1", "--model-prior", "uniform"},
       {"--intercept", "--standardize", "--window", "1000", "--swap-pass"},
       ".201.39"},
      {"trellin", csv, {"--preset", "classic"}, {}, ".201.39"},
      {"trellin-ix",
       ix,
       {"--preset", "bayes"},
       {"--intercept", "--standardize", "--model-prior", "beta-binomial"},
       ".36.67"},
  };
  for (const PresetCase& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.preset[0]);
    // Three cases share a stem, so a fresh directory for each keeps one case's files from standing
    // in for another's.
    ScratchDir dir;
    std::vector<std::string> a = c.data, b = c.data;
    // Only b gets --quiet: the summary of a is read from standard error below.
    a.insert(a.end(), {"--output-prefix", dir / "a"});
    a.insert(a.end(), c.preset.begin(), c.preset.end());
    b.insert(b.end(), {"--quiet", "--output-prefix", dir / "b"});
    b.insert(b.end(), c.same.begin(), c.same.end());
    const testing_support::ProgramRun run = RunProgram(c.program, a, dir);
    ASSERT_EQ(run.status, 0);
    ASSERT_EQ(RunProgram(c.program, b, dir).status, 0);
    // The run summary names a preset other than classic with every option
    // it set (those given after it override some).
    const bool classic = c.preset[1] == "classic";
    // The expected text is the preset's full expansion, not the settings in effect: the second
    // case still expects "--starts 4" though it runs with 1.
    const std::string expected = c.program == std::string("trellin-ix")
                                     ? "--intercept --standardize --model-prior beta-binomial"
                                     : "--intercept --standardize --model-prior beta-binomial "
                                       "--window 1000 --swap-pass --starts 4";
    if (classic) {
      EXPECT_EQ(run.err.find("  preset: "), std::string::npos) << run.err;
    } else {
      // The line feeds and the closing parenthesis pin the whole line, so an extra option in it
      // fails too.
      EXPECT_NE(run.err.find("\n  preset: bayes (" + expected + ")\n"), std::string::npos)
          << run.err;
    }
    for (const char* file : {".reg", ".var", ".pip.tsv", ".models.tsv"}) {
      const std::string mine = ReadFile(dir / ("a" + c.stem + file));
      // ReadFile gives an empty string for a file it cannot open, so without this check two absent
      // files would compare equal.
      EXPECT_FALSE(mine.empty()) << file;
      EXPECT_EQ(mine, ReadFile(dir / ("b" + c.stem + file))) << file;
    }
  }
}

TEST(Preset, AnUnknownNameIsOneLineAndStatus2) {
  ScratchDir dir;
  for (const char* program : {"trellin", "trellin-ix"}) {
    // No data file is given, yet the preset's error must be the only one reported.
    const testing_support::ProgramRun run = RunProgram(program, {"--preset", "fast"}, dir);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              std::string(program) + ": --preset fast: accepted values are classic, bayes\n");
  }
  try {
    trellin::Options::Preset("fast");
    // Reached only when Preset returns instead of throwing.
    ADD_FAILURE() << "no error";
  } catch (const trellin::Error& e) {
    EXPECT_EQ(e.kind(), trellin::ErrorKind::kUsage);
    EXPECT_EQ(e.status(), 2);
    EXPECT_EQ(std::string(e.what()), "trellin: --preset fast: accepted values are classic, bayes");
  }
}

TEST(Preset, TheLibrarysPresetsAreTheProgramsOptions) {
  const trellin::Options bayes = trellin::Options::Preset("bayes");
  EXPECT_TRUE(bayes.intercept && bayes.standardize && bayes.swapPass);
  EXPECT_EQ(bayes.modelPrior, "beta-binomial");
  EXPECT_EQ(bayes.starts, 4);
  EXPECT_EQ(bayes.window, 1000.0);
  // For this program the preset leaves the swap pass, starts and window alone, hence 1 and 10 here
  // against 4 and 1000 above.
  const trellin::Options ix = trellin::Options::Preset("bayes", trellin::Program::kTrellinIx);
  EXPECT_TRUE(ix.intercept && ix.standardize && !ix.swapPass);
  EXPECT_EQ(ix.starts, 1);
  EXPECT_EQ(ix.window, 10.0);
  EXPECT_EQ(trellin::Options::PresetExpansion("bayes", trellin::Program::kTrellinIx),
            "--intercept --standardize --model-prior beta-binomial");
  EXPECT_EQ(trellin::Options::PresetExpansion("classic", trellin::Program::kTrellin), "");
}

}  // namespace

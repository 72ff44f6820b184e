// The command line: parsing, refusal, and dimensions inferred from a file.
#include "cli/cli.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/io/datafile.h"
#include "program_runner.h"

using namespace trellin;

using testing_support::ProgramRun;
using testing_support::RunProgram;
using testing_support::ScratchDir;
using testing_support::WriteFile;

namespace {

const ProgramConfig& kTrellin = Program(ProgramId::kTrellin);
const ProgramConfig& kTrellinIx = Program(ProgramId::kTrellinIx);

// The build-time settings a driver hands in: 10 variables x 50 observations.
RunSettings Defaults(bool interactions) {
  RunSettings s;
  s.dataFile = "/compiled/in/data.txt";
  s.variables = interactions ? 9 : 10;
  s.samples = 50;
  s.responseMin = s.responseMax = 10;
  s.maxRegressorsMin = s.maxRegressorsMax = 49;
  s.iterations = 25;
  s.replicates = 4;
  return s;
}

CliResult Parse(const ProgramConfig& program, std::vector<std::string> args, RunSettings& s) {
  std::vector<const char*> argv = {program.name};
  for (const std::string& a : args) argv.push_back(a.c_str());
  return ParseCommandLine(static_cast<int>(argv.size()), argv.data(), program, s);
}

TEST(CommandLine, RefusesBadValuesWithOneLineNamingTheOptionAndItsRange) {
  const std::string count = ": accepted values are whole numbers from 1 to 2147483647";
  const std::string sizes = ": accepted values are A or A-B with 0 <= A <= B <= 2147483647";
  const std::string responses = ": accepted values are A or A-B with 1 <= A <= B <= the variables";
  const std::string positive = ": accepted values are numbers greater than 0";
  const std::string seed = ": accepted values are whole numbers from 0 to 4294967295";
  const std::string ixSize = ": accepted values are whole numbers from 0 to 20722";
  const struct {
    const ProgramConfig* program;
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {&kTrellin, {"--samples", "0"}, "trellin: --samples 0" + count},
      {&kTrellin, {"--samples", "1.5"}, "trellin: --samples 1.5" + count},
      {&kTrellin, {"--samples", "2147483648"}, "trellin: --samples 2147483648" + count},
      {&kTrellin, {"--samples=12x"}, "trellin: --samples 12x" + count},
      {&kTrellin, {"--variables", "-3"}, "trellin: --variables -3" + count},
      {&kTrellin, {"--iterations", "0"}, "trellin: --iterations 0" + count},
      {&kTrellin, {"--replicates", " 4"}, "trellin: --replicates  4" + count},
      {&kTrellin, {"--samples"}, "trellin: --samples: a value is required; " + count.substr(2)},
      // A value is refused before the data file is even looked at.
      {&kTrellin, {"/no/such/file.txt", "--variables", "0"}, "trellin: --variables 0" + count},
      {&kTrellin, {"--responses", "0"}, "trellin: --responses 0" + responses},
      {&kTrellin, {"--responses", "4-2"}, "trellin: --responses 4-2" + responses},
      {&kTrellin, {"--responses", "2-"}, "trellin: --responses 2-" + responses},
      {&kTrellin, {"--responses", "-2"}, "trellin: --responses -2" + responses},
      {&kTrellin,
       {"--responses", "11"},
       "trellin: --responses 11: accepted values are A or A-B with 1 <= A <= B <= 10 (the "
       "variables)"},
      {&kTrellin,
       {"--variables", "12", "--responses", "3-13"},
       "trellin: --responses 3-13: accepted values are A or A-B with 1 <= A <= B <= 12 (the "
       "variables)"},
      {&kTrellin, {"--max-regressors", "-1"}, "trellin: --max-regressors -1" + sizes},
      {&kTrellin, {"--max-regressors=-1"}, "trellin: --max-regressors -1" + sizes},
      {&kTrellin, {"--max-regressors", "5-2"}, "trellin: --max-regressors 5-2" + sizes},
      {&kTrellin, {"--max-regressors", "1-2-3"}, "trellin: --max-regressors 1-2-3" + sizes},
      {&kTrellin, {"--seed", "4294967296"}, "trellin: --seed 4294967296" + seed},
      {&kTrellin, {"--seed", "-1"}, "trellin: --seed -1" + seed},
      {&kTrellin,
       {"--max-cycles", "-1"},
       "trellin: --max-cycles -1: accepted values are whole numbers from 0 to 2147483647"},
      {&kTrellin, {"--prior-scale", "0"}, "trellin: --prior-scale 0" + positive},
      {&kTrellin, {"--prior-scale", "nan"}, "trellin: --prior-scale nan" + positive},
      {&kTrellin, {"--prior-scale", "inf"}, "trellin: --prior-scale inf" + positive},
      {&kTrellin, {"--prior-degrees", "-2"}, "trellin: --prior-degrees -2" + positive},
      {&kTrellin, {"--prior-degrees", "1e"}, "trellin: --prior-degrees 1e" + positive},
      {&kTrellin,
       {"--output-prefix="},
       "trellin: --output-prefix: a value is required; accepted values are non-empty paths"},
      {&kTrellin,
       {"--strategy", "annealing"},
       "trellin: --strategy annealing: accepted values are hybrid, gibbs, metropolis, shotgun, "
       "reduced-shotgun"},
      {&kTrellin, {"--frobnicate"}, "trellin: --frobnicate: unknown option (see --help)"},
      {&kTrellin,
       {"a.txt", "b.txt"},
       "trellin: b.txt: unexpected argument; accepted is one DATA_FILE"},
      {&kTrellin, {"--quiet=yes"}, "trellin: --quiet: takes no value"},
      {&kTrellin, {"--stats=1"}, "trellin: --stats: takes no value"},
      {&kTrellin,
       {"--scorer", "lapack"},
       "trellin: --scorer lapack: accepted values are reference, fast"},
      {&kTrellin, {"--scorer", ""}, "trellin: --scorer '': accepted values are reference, fast"},
      {&kTrellinIx,
       {"--scorer"},
       "trellin-ix: --scorer: a value is required; accepted values are reference, fast"},
      {&kTrellin,
       {"--threads", "0"},
       "trellin: --threads 0: accepted values are whole numbers from 1 to 1024"},
      {&kTrellinIx,
       {"--threads", "1025"},
       "trellin-ix: --threads 1025: accepted values are whole numbers from 1 to 1024"},
      {&kTrellin,
       {"--threads", "two"},
       "trellin: --threads two: accepted values are whole numbers from 1 to 1024"},
      {&kTrellinIx, {"--responses", "3"}, "trellin-ix: --responses: unknown option (see --help)"},
      {&kTrellinIx, {"--variables", "3"}, "trellin-ix: --variables: unknown option (see --help)"},
      {&kTrellinIx, {"--strategy", "gibbs"}, "trellin-ix: --strategy: unknown option (see --help)"},
      {&kTrellinIx,
       {"--main-effects", "0"},
       "trellin-ix: --main-effects 0: accepted values are whole numbers from 1 to 65534 (the term "
       "indices of more main effects' interactions overflow)"},
      {&kTrellinIx, {"--max-regressors", "2-3"}, "trellin-ix: --max-regressors 2-3" + ixSize},
      {&kTrellinIx, {"--max-regressors", "20723"}, "trellin-ix: --max-regressors 20723" + ixSize},
      // Its default, observations - 1, is held to the same bound.
      {&kTrellinIx,
       {"--samples", "20724"},
       "trellin-ix: --max-regressors 20723 (observations - 1)" + ixSize},
  };
  for (const auto& c : cases) {
    RunSettings s = Defaults(c.program->interactions);
    const CliResult r = Parse(*c.program, c.args, s);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_EQ(r.message, c.message);
  }
}

TEST(CommandLine, NoArgumentsKeepTheBuildTimeSettings) {
  for (bool ix : {false, true}) {
    RunSettings s = Defaults(ix);
    const CliResult r = Parse(ix ? kTrellinIx : kTrellin, {}, s);
    ASSERT_EQ(r.status, kCliRun);
    EXPECT_EQ(s.dataFile, "/compiled/in/data.txt");
    EXPECT_EQ(s.outputPrefix, "/compiled/in/data.txt");
    EXPECT_EQ(s.variables, ix ? 9 : 10);
    EXPECT_EQ(s.samples, 50);
    if (!ix) {
      EXPECT_EQ(s.responseMin, 10);
      EXPECT_EQ(s.responseMax, 10);
    }
    EXPECT_EQ(s.maxRegressorsMin, 49);
    EXPECT_EQ(s.maxRegressorsMax, 49);
    EXPECT_EQ(s.iterations, 25);
    EXPECT_EQ(s.replicates, 4);
    EXPECT_EQ(s.seed, 7777777u);
    EXPECT_EQ(s.priorScale, 1.0);
    EXPECT_EQ(s.priorDegrees, 2.0);
    EXPECT_EQ(s.maxCycles, 0);
    EXPECT_EQ(s.strategy, Strategy::kHybrid);
    EXPECT_FALSE(s.quiet);
    EXPECT_EQ(s.scorer, ScorerKind::kFast);
    const unsigned processors = std::thread::hardware_concurrency();
    EXPECT_EQ(s.threads, processors > 0 ? static_cast<int>(processors) : 1);
    EXPECT_FALSE(s.stats);
  }
}

TEST(CommandLine, EveryOptionReachesItsSetting) {
  RunSettings s = Defaults(false);
  const CliResult r = Parse(kTrellin,
                            {"--variables",
                             "12",
                             "--samples=20",
                             "--responses",
                             "2-3",
                             "--max-regressors",
                             "1-40",
                             "--iterations",
                             "5",
                             "--replicates",
                             "2",
                             "--seed",
                             "4294967295",
                             "--prior-scale",
                             "0.5",
                             "--prior-degrees",
                             "3e0",
                             "--max-cycles",
                             "7",
                             "--output-prefix",
                             "out/p",
                             "--strategy",
                             "reduced-shotgun",
                             "--quiet",
                             "--iterations",
                             "6",
                             "--scorer",
                             "reference",
                             "--threads",
                             "3",
                             "--stats"},
                            s);
  ASSERT_EQ(r.status, kCliRun) << r.message;
  EXPECT_EQ(s.variables, 12);
  EXPECT_EQ(s.samples, 20);
  EXPECT_EQ(s.responseMin, 2);
  EXPECT_EQ(s.responseMax, 3);
  // A size above the 11 predictors is valid: it never binds.
  EXPECT_EQ(s.maxRegressorsMin, 1);
  EXPECT_EQ(s.maxRegressorsMax, 40);
  EXPECT_EQ(s.iterations, 6);  // the last of a repeated option
  EXPECT_EQ(s.replicates, 2);
  EXPECT_EQ(s.seed, 4294967295u);
  EXPECT_EQ(s.priorScale, 0.5);
  EXPECT_EQ(s.priorDegrees, 3.0);
  EXPECT_EQ(s.maxCycles, 7);
  EXPECT_EQ(s.outputPrefix, "out/p");
  EXPECT_EQ(s.dataFile, "/compiled/in/data.txt");
  EXPECT_EQ(s.strategy, Strategy::kReducedShotgun);
  EXPECT_TRUE(s.quiet);
  EXPECT_EQ(s.scorer, ScorerKind::kReference);
  EXPECT_EQ(s.threads, 3);
  EXPECT_TRUE(s.stats);
  RunSettings fast = Defaults(false);
  ASSERT_EQ(
      Parse(kTrellinIx, {"--scorer", "reference", "--scorer=fast", "--threads=1024"}, fast).status,
      kCliRun);
  EXPECT_EQ(fast.scorer, ScorerKind::kFast);
  EXPECT_EQ(fast.threads, 1024);

  const struct {
    const char* name;
    Strategy strategy;
  } strategies[] = {{"hybrid", Strategy::kHybrid},
                    {"gibbs", Strategy::kGibbs},
                    {"metropolis", Strategy::kMetropolis},
                    {"shotgun", Strategy::kShotgun}};
  for (const auto& c : strategies) {
    RunSettings t = Defaults(false);
    ASSERT_EQ(Parse(kTrellin, {"--strategy", c.name}, t).status, kCliRun);
    EXPECT_EQ(t.strategy, c.strategy) << c.name;
  }
}

TEST(CommandLine, DefaultRangesFollowTheDimensionsGiven) {
  // The last column and observations - 1, of the dimensions in force.
  RunSettings s = Defaults(false);
  ASSERT_EQ(Parse(kTrellin, {"--variables", "7", "--samples", "12"}, s).status, kCliRun);
  EXPECT_EQ(s.responseMin, 7);
  EXPECT_EQ(s.responseMax, 7);
  EXPECT_EQ(s.maxRegressorsMin, 11);
  EXPECT_EQ(s.maxRegressorsMax, 11);

  RunSettings one = Defaults(false);
  ASSERT_EQ(Parse(kTrellin, {"--responses", "4", "--max-regressors", "0"}, one).status, kCliRun);
  EXPECT_EQ(one.responseMin, 4);
  EXPECT_EQ(one.responseMax, 4);
  EXPECT_EQ(one.maxRegressorsMin, 0);
  EXPECT_EQ(one.maxRegressorsMax, 0);

  RunSettings ix = Defaults(true);
  ASSERT_EQ(Parse(kTrellinIx, {"--main-effects", "4", "--samples", "12"}, ix).status, kCliRun);
  EXPECT_EQ(ix.variables, 4);
  EXPECT_EQ(ix.maxRegressorsMin, 11);
  EXPECT_EQ(ix.maxRegressorsMax, 11);
  ASSERT_EQ(Parse(kTrellinIx, {"--max-regressors", "20722"}, ix).status, kCliRun);
  EXPECT_EQ(ix.maxRegressorsMax, 20722);
}

TEST(CommandLine, HelpAndVersionEndWithStatusZero) {
  RunSettings s = Defaults(false);
  CliResult r = Parse(kTrellin, {"--help"}, s);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.message.find("Usage: trellin [OPTIONS] [DATA_FILE]"), std::string::npos);
  for (const char* option : {"--variables", "--responses", "--strategy", "--max-cycles", "--quiet",
                             "--scorer", "--threads", "--stats"})
    EXPECT_NE(r.message.find(option), std::string::npos) << option;

  r = Parse(kTrellinIx, {"--help"}, s);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.message.find("--main-effects"), std::string::npos);
  EXPECT_EQ(r.message.find("--responses"), std::string::npos);
  EXPECT_EQ(r.message.find("--strategy"), std::string::npos);

  r = Parse(kTrellin, {"--version"}, s);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.message, std::string("trellin ") + TRELLIN_VERSION + "\n");
}

TEST(InferDimensions, CountsNonEmptyLinesAndTheNumbersOnTheFirst) {
  ScratchDir dir;
  // A leading blank line, a line of blanks, CRLF endings, no final line feed.
  WriteFile(dir / "d.txt", "\n1 2.5e0 -3\n \t \n4\t5 6\r\n7 8   9");
  int rows = 0, columns = 0;
  std::string message;
  EXPECT_EQ(InferDimensions(dir / "d.txt", rows, columns, message), 0) << message;
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(columns, 3);
  // Lone carriage returns end lines as line feeds do.
  WriteFile(dir / "cr.txt", "1 2\r3 4\r\n\r5 6\r");
  EXPECT_EQ(InferDimensions(dir / "cr.txt", rows, columns, message), 0) << message;
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(columns, 2);

  const struct {
    const char* text;
    const char* message;  // after "Cannot read data file <path>"
  } refusals[] = {
      {"1 2 3\n4 5 6\n\n7 8\n9 10 11\n", ": line 4 holds 2 numbers, line 1 holds 3."},
      {"\n1 2\n3\n", ": line 3 holds 1 number, line 2 holds 2."},
      {"1 2\n3 4 5 6\n", ": line 2 holds 4 numbers, line 1 holds 2."},
      {"", ": it holds no numbers."},
      {"\n  \n", ": it holds no numbers."},
  };
  for (const auto& c : refusals) {
    WriteFile(dir / "r.txt", c.text);
    EXPECT_EQ(InferDimensions(dir / "r.txt", rows, columns, message), 1) << c.text;
    EXPECT_EQ(message, "Cannot read data file " + (dir / "r.txt") + c.message);
  }

  EXPECT_EQ(InferDimensions(dir / "missing.txt", rows, columns, message), 1);
  EXPECT_EQ(message, "Cannot open data file " + (dir / "missing.txt") + ".");
}

TEST(InferDimensions, ADataFileWithoutDimensionsSetsThemAndTheDefaultRanges) {
  ScratchDir dir;
  const std::string path = dir / "d.txt";
  WriteFile(path, "1 2 3 4\n5 6 7 8\n9 10 11 12\n");

  RunSettings s = Defaults(false);
  ASSERT_EQ(Parse(kTrellin, {path}, s).status, kCliRun);
  EXPECT_EQ(s.dataFile, path);
  EXPECT_EQ(s.outputPrefix, path);
  EXPECT_EQ(s.variables, 4);
  EXPECT_EQ(s.samples, 3);
  EXPECT_EQ(s.responseMin, 4);
  EXPECT_EQ(s.responseMax, 4);
  EXPECT_EQ(s.maxRegressorsMin, 2);
  EXPECT_EQ(s.maxRegressorsMax, 2);

  // One dimension given: the other is inferred.
  RunSettings rows = Defaults(false);
  ASSERT_EQ(Parse(kTrellin, {"--samples", "2", path}, rows).status, kCliRun);
  EXPECT_EQ(rows.variables, 4);
  EXPECT_EQ(rows.samples, 2);
  RunSettings columns = Defaults(false);
  ASSERT_EQ(Parse(kTrellin, {"--variables", "4", path}, columns).status, kCliRun);
  EXPECT_EQ(columns.samples, 3);

  // trellin-ix: the last column is the response.
  RunSettings ix = Defaults(true);
  ASSERT_EQ(Parse(kTrellinIx, {path}, ix).status, kCliRun);
  EXPECT_EQ(ix.variables, 3);
  EXPECT_EQ(ix.samples, 3);
  EXPECT_EQ(ix.maxRegressorsMax, 2);

  // Ranges are checked against the inferred dimensions.
  RunSettings out = Defaults(false);
  CliResult r = Parse(kTrellin, {path, "--responses", "2-5"}, out);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.message,
            "trellin: --responses 2-5: accepted values are A or A-B with 1 <= A <= B <= 4 (the "
            "variables)");

  // A dimension that contradicts the layout, and a file too narrow for trellin-ix.
  RunSettings wrong = Defaults(false);
  r = Parse(kTrellin, {path, "--variables", "5"}, wrong);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.message, "Cannot read data file " + path +
                           ": its lines hold 4 numbers, not the 5 that --variables 5 implies.");
  RunSettings wrongIx = Defaults(true);
  r = Parse(kTrellinIx, {path, "--main-effects", "4"}, wrongIx);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.message, "Cannot read data file " + path +
                           ": its lines hold 4 numbers, not the 5 that --main-effects 4 implies.");
  WriteFile(dir / "one.txt", "1\n2\n");
  RunSettings narrow = Defaults(true);
  r = Parse(kTrellinIx, {dir / "one.txt"}, narrow);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.message,
            "Cannot read data file " + (dir / "one.txt") +
                ": its lines hold 1 number; it needs the main effects and the response.");

  // Both dimensions given: the layout does not matter.
  WriteFile(dir / "flat.txt", "1 2 3 4 5 6\n7 8 9 10 11 12\n");
  RunSettings flat = Defaults(false);
  ASSERT_EQ(Parse(kTrellin, {dir / "flat.txt", "--variables", "4", "--samples", "3"}, flat).status,
            kCliRun);
  EXPECT_EQ(flat.variables, 4);
  EXPECT_EQ(flat.samples, 3);
}

// Through the built programs: statuses, channels, and nothing written.
TEST(CommandLineProgram, RefusalsAndDataErrorsWriteNothing) {
  ScratchDir dir;
  WriteFile(dir / "d.txt", "1 2 3\n4 5 6\n7 8 9\n10 11 12.5\n");
  WriteFile(dir / "ragged.txt", "1 2 3\n4 5 6\n7 8\n");
  const std::set<std::string> before = dir.Entries();
  const struct {
    const char* program;
    std::vector<std::string> args;
    int status;
    const char* out;
    const char* err;
  } cases[] = {
      {"trellin-unbounded",
       {"d.txt", "--responses", "4-5"},
       2,
       "",
       "trellin-unbounded: --responses 4-5: accepted values are A or A-B with 1 <= A <= B <= 3 "
       "(the variables)\n"},
      {"trellin-unbounded",
       {"d.txt", "--bogus"},
       2,
       "",
       "trellin-unbounded: --bogus: unknown option (see --help)\n"},
      {"trellin",
       {"d.txt", "--prior-degrees", "0"},
       2,
       "",
       "trellin: --prior-degrees 0: accepted values are numbers greater than 0\n"},
      {"trellin-ix",
       {"d.txt", "--max-regressors", "-1"},
       2,
       "",
       "trellin-ix: --max-regressors -1: accepted values are whole numbers from 0 to 20722\n"},
      {"trellin-unbounded",
       {"ragged.txt"},
       1,
       "Cannot read data file ragged.txt: line 3 holds 2 numbers, line 1 holds 3.\n",
       ""},
      {"trellin-ix-unbounded", {"missing.txt"}, 1, "Cannot open data file missing.txt.\n", ""},
  };
  for (const auto& c : cases) {
    const ProgramRun run = RunProgram(c.program, c.args, dir);
    EXPECT_EQ(run.status, c.status) << c.program << " " << c.args[1];
    EXPECT_EQ(run.out, c.out) << c.program;
    EXPECT_EQ(run.err, c.err) << c.program;
    EXPECT_EQ(dir.Entries(), before) << c.program;
  }

  const ProgramRun help = RunProgram("trellin-ix-unbounded", {"--help"}, dir);
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: trellin-ix-unbounded [OPTIONS] [DATA_FILE]"), std::string::npos);
  const ProgramRun version = RunProgram("trellin", {"--version"}, dir);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("trellin ") + TRELLIN_VERSION + "\n");
  EXPECT_EQ(dir.Entries(), before);
}

}  // namespace

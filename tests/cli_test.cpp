// The command line: parsing, refusal, and dimensions inferred from a file.
#include "cli/cli.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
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

// Checks how the trellin programs turn command-line arguments and a data file's layout into a
// RunSettings, and what they answer when they refuse. Most tests fill a RunSettings with
// Defaults(), send it with an argument list through Parse() to ReadCommandLine(), then compare the
// returned status, the message and the changed settings. Status kCliRun means the settings are
// ready for a run, 0 that help or the version was asked for, 1 that the data file cannot be used
// and 2 that the command line is refused. InferDimensions() is tested on small files in a
// ScratchDir, directly and through a data file argument. The last test starts the built programs
// and compares exit status, both output channels and the directory's entries.
const ProgramConfig& kTrellin = Program(ProgramId::kTrellin);
const ProgramConfig& kTrellinIx = Program(ProgramId::kTrellinIx);
const ProgramConfig& kTrellinMpi = Program(ProgramId::kTrellinMpi);

// The build-time settings a driver hands in: 10 variables x 50 observations.
RunSettings Defaults(bool interactions) {
  RunSettings s;
  s.dataFile = "/compiled/in/data.txt";
  // trellin counts the response among its variables, while trellin-ix counts the main effects
  // alone, so 9 there and 10 here both describe lines of 10 numbers.
  s.variables = interactions ? 9 : 10;
  s.samples = 50;
  // Spans are 1-based with both ends included: {10, 10} is the last column alone.
  s.responses = {ResponseSpan{10, 10}};
  // Observations - 1, the same value the parser derives when the dimensions change, here 50 - 1 =
  // 49.
  s.maxRegressorsMin = s.maxRegressorsMax = 49;
  s.iterations = 25;
  s.replicates = 4;
  return s;
}

// Builds an argv from the program's name and the arguments and parses it in process. The settings
// in s are both input and result: what they hold beforehand are the build-time values that the
// options override, so a second call on the same s starts from what the first one left.
CliResult Parse(const ProgramConfig& program, std::vector<std::string> args, RunSettings& s) {
  std::vector<const char*> argv = {program.name};
  // The pointers borrow from args, which is a parameter taken by value and so lives until
  // ReadCommandLine() has returned. Filling argv from temporaries would leave it dangling.
  for (const std::string& a : args) argv.push_back(a.c_str());
  return ReadCommandLine(static_cast<int>(argv.size()), argv.data(), program, s);
}

// Compares whole messages, so a change in the wording, the echoed value or the stated range of an
// option needs the same change here. The constants hold the endings that several cases share.
TEST(CommandLine, RefusesBadValuesWithOneLineNamingTheOptionAndItsRange) {
  // The upper end is the largest 32-bit int: 2147483648, one more, is refused instead of wrapping
  // round. The ending starts with ": ", which count.substr(2) cuts off for the case where the
  // value itself is absent.
  const std::string count = ": accepted values are whole numbers from 1 to 2147483647";
  // A value such as -1 is read as the option's value although it starts with a dash, so the answer
  // is this range and not an unknown option.
  const std::string sizes = ": accepted values are A or A-B with 0 <= A <= B <= 2147483647";
  // This general wording is for values that are wrong whatever the data, such as 0, 4-2 or 1,,3. A
  // well-formed range that only exceeds the dimensions, such as 11 with 10 variables, gets the
  // actual number in its message, which is why those cases spell their text out.
  const std::string responses =
      ": accepted values are all, or A or A-B with 1 <= A <= B <= the variables, several "
      "separated by commas";
  // "Greater than 0" also shuts out nan and inf, and text with an unfinished exponent such as 1e.
  const std::string positive = ": accepted values are numbers greater than 0";
  const std::string seed = ": accepted values are whole numbers from 0 to 4294967295";
  // The bounds of P, A and B are exclusive: binomial:0 and beta-binomial:0,1 are refused.
  // beta-binomial takes both numbers or neither, so beta-binomial:1 is refused as well.
  const std::string prior =
      ": accepted values are uniform, binomial:P with 0 < P < 1, beta-binomial (A = B = 1) and "
      "beta-binomial:A,B with A > 0 and B > 0";
  // The bound also holds for a size nobody typed: 20724 observations give a default of 20723, and
  // the message then adds where that number came from.
  const std::string ixSize = ": accepted values are whole numbers from 0 to 20722";
  // K counts from 1, so 0/3 and 4/3 both fall outside three parts, and a bare 3 lacks its N.
  const std::string shards = ": accepted values are K/N with 1 <= K <= N <= 2147483647";
  const std::string jobs = ": accepted values are whole numbers from 1 to 1024, or all";
  const struct {
    const ProgramConfig* program;
    std::vector<std::string> args;
    // The complete message, without a line feed at its end. The value is echoed as it was typed,
    // so the refused " 4" shows up as two blanks after the option, and an empty value is shown as
    // ''.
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
       "trellin: --responses 11: accepted values are all, or A or A-B with 1 <= A <= B <= 10 (the "
       "variables), several separated by commas"},
      {&kTrellin,
       {"--variables", "12", "--responses", "3-13"},
       "trellin: --responses 3-13: accepted values are all, or A or A-B with 1 <= A <= B <= 12 "
       "(the variables), several separated by commas"},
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
      {&kTrellin,
       {"--window", "0.5"},
       "trellin: --window 0.5: accepted values are numbers greater than 1"},
      {&kTrellinIx,
       {"--window", "1"},
       "trellin-ix: --window 1: accepted values are numbers greater than 1"},
      {&kTrellin,
       {"--window", "inf"},
       "trellin: --window inf: accepted values are numbers greater than 1"},
      {&kTrellin, {"--prior-degrees", "1e"}, "trellin: --prior-degrees 1e" + positive},
      {&kTrellin,
       {"--output-prefix="},
       "trellin: --output-prefix: a value is required; accepted values are non-empty paths"},
      {&kTrellin,
       {"--strategy", "annealing"},
       "trellin: --strategy annealing: accepted values are hybrid, gibbs, metropolis, shotgun, "
       "reduced-shotgun, enumerate"},
      {&kTrellin,
       {"--model-prior", "beta-binomial:0,1"},
       "trellin: --model-prior beta-binomial:0,1" + prior},
      {&kTrellin, {"--model-prior", "binomial:1.5"}, "trellin: --model-prior binomial:1.5" + prior},
      {&kTrellin, {"--model-prior", "jeffreys"}, "trellin: --model-prior jeffreys" + prior},
      {&kTrellinIx,
       {"--model-prior", "binomial:0"},
       "trellin-ix: --model-prior binomial:0" + prior},
      {&kTrellinIx,
       {"--model-prior", "beta-binomial:1"},
       "trellin-ix: --model-prior beta-binomial:1" + prior},
      {&kTrellin, {"--intercept=yes"}, "trellin: --intercept: takes no value"},
      // 39 candidates up to 39 members: 2^39 sets; 30 up to 30: 2^30, accepted below.
      {&kTrellin,
       {"--strategy", "enumerate", "--variables", "40"},
       "trellin: --strategy enumerate: exact enumeration of the sets of up to 39 of 39 candidates "
       "would score 549755813888 models, above the limit of 1073741824 (2^30); lower the maximum "
       "model size or the number of candidates"},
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
      // Run lists.
      {&kTrellin, {"--responses", "1,,3"}, "trellin: --responses 1,,3" + responses},
      {&kTrellin, {"--responses", "1,"}, "trellin: --responses 1," + responses},
      {&kTrellin, {"--responses", ",1"}, "trellin: --responses ,1" + responses},
      {&kTrellin,
       {"--responses", "1-3,x"},
       "trellin: --responses 1-3,x: no column named \"x\": the data have no header, so columns go "
       "by number (1 to 10)"},
      {&kTrellin, {"--responses", "all,3"}, "trellin: --responses all,3" + responses},
      {&kTrellin, {"--responses", "2,0"}, "trellin: --responses 2,0" + responses},
      {&kTrellin, {"--responses", "1 2"}, "trellin: --responses 1 2" + responses},
      {&kTrellin,
       {"--responses", "1,3-11"},
       "trellin: --responses 1,3-11: accepted values are all, or A or A-B with 1 <= A <= B <= 10 "
       "(the variables), several separated by commas"},
      {&kTrellin, {"--shard", "0/3"}, "trellin: --shard 0/3" + shards},
      {&kTrellin, {"--shard", "4/3"}, "trellin: --shard 4/3" + shards},
      {&kTrellin, {"--shard", "3"}, "trellin: --shard 3" + shards},
      {&kTrellin, {"--shard", "1/0"}, "trellin: --shard 1/0" + shards},
      {&kTrellin, {"--shard", "1/2/3"}, "trellin: --shard 1/2/3" + shards},
      {&kTrellin, {"--jobs", "0"}, "trellin: --jobs 0" + jobs},
      {&kTrellin,
       {"--min-pip", "0"},
       "trellin: --min-pip 0: a probability above 0 and at most 1"},
      {&kTrellin,
       {"--min-pip", "1.5"},
       "trellin: --min-pip 1.5: a probability above 0 and at most 1"},
      {&kTrellinIx, {"--network-only"}, "trellin-ix: --network-only: unknown option (see --help)"},
      {&kTrellin, {"--jobs", "1025"}, "trellin: --jobs 1025" + jobs},
      {&kTrellin, {"--jobs", "two"}, "trellin: --jobs two" + jobs},
      {&kTrellin,
       {"--stream", "private"},
       "trellin: --stream private: accepted values are shared, per-run"},
      // What the shared stream cannot do.
      {&kTrellin,
       {"--jobs", "2"},
       "trellin: --jobs 2: more than one job needs --stream per-run or --starts"},
      {&kTrellin,
       {"--stream", "per-run", "--stream", "shared", "--jobs", "3"},
       "trellin: --jobs 3: more than one job needs --stream per-run or --starts"},
      {&kTrellin,
       {"--shard", "1/2"},
       "trellin: --shard 1/2: a part of the run list needs --stream per-run"},
      {&kTrellin,
       {"--skip-existing"},
       "trellin: --skip-existing: needs --stream per-run (with the shared stream a skipped run "
       "would change the runs after it)"},
      {&kTrellinMpi,
       {},
       "trellin-mpi: --stream shared (the default): trellin-mpi spreads the runs over processes; "
       "accepted is per-run"},
      {&kTrellinMpi,
       {"--stream", "per-run", "--jobs", "2"},
       "trellin-mpi: --jobs: unknown option (see --help)"},
      {&kTrellinIx, {"--stream", "per-run"}, "trellin-ix: --stream: unknown option (see --help)"},
      {&kTrellinIx,
       {"--skip-existing"},
       "trellin-ix: --skip-existing: unknown option (see --help)"},
      // trellin-ix offers one run of the hybrid search: none of the run
      // list's, the passes' or the credible sets' options.
      {&kTrellinIx, {"--starts", "2"}, "trellin-ix: --starts: unknown option (see --help)"},
      {&kTrellinIx, {"--jobs", "2"}, "trellin-ix: --jobs: unknown option (see --help)"},
      {&kTrellinIx, {"--shard", "1/2"}, "trellin-ix: --shard: unknown option (see --help)"},
      {&kTrellinIx,
       {"--complete-window"},
       "trellin-ix: --complete-window: unknown option (see --help)"},
      {&kTrellinIx,
       {"--complete-max-scores", "5"},
       "trellin-ix: --complete-max-scores: unknown option (see --help)"},
      {&kTrellinIx, {"--swap-pass"}, "trellin-ix: --swap-pass: unknown option (see --help)"},
      {&kTrellinIx,
       {"--credible-sets"},
       "trellin-ix: --credible-sets: unknown option (see --help)"},
      {&kTrellinIx,
       {"--max-regressors", "2-3"},
       "trellin-ix: --max-regressors 2-3: accepted values are whole numbers from 0 to 20722"},
      {&kTrellin,
       {"--variables", "4000", "--samples", "4000", "--stream", "per-run", "--responses", "all",
        "--max-regressors", "0-3999"},
       "trellin: --max-regressors 0-3999: with --stream per-run a run list holds at most "
       "10000000 runs (responses x sizes)"},
      {&kTrellin,
       {"--max-regressors", "0-2147483647"},
       "trellin: --max-regressors 0-2147483647: the largest accepted size is 49, the larger of "
       "the observations - 1 (49) and the candidates (9)"},
  };
  for (const auto& c : cases) {
    // Each case starts from new settings, so whatever a refused parse may have stored cannot reach
    // the next one.
    RunSettings s = Defaults(c.program->terms.interactions());
    const CliResult r = Parse(*c.program, c.args, s);
    // The expected message is printed on failure because it names the program, the option and the
    // value, which tells the table's rows apart.
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_EQ(r.message, c.message);
  }
  RunSettings s = Defaults(false);
  // 31 variables leave 30 candidates once the response is taken out, and sets of up to 30 of them
  // are all 2^30 = 1073741824 subsets. That is exactly the limit, so this pins the limit as
  // inclusive.
  EXPECT_EQ(
      kCliRun,
      Parse(kTrellin, {"--strategy", "enumerate", "--variables", "31", "--max-regressors", "30"}, s)
          .status);
}

TEST(CommandLine, NoArgumentsKeepTheBuildTimeSettings) {
  for (bool ix : {false, true}) {
    RunSettings s = Defaults(ix);
    const CliResult r = Parse(ix ? kTrellinIx : kTrellin, {}, s);
    ASSERT_EQ(r.status, kCliRun);
    EXPECT_EQ(s.dataFile, "/compiled/in/data.txt");
    // Defaults() sets no output prefix: without --output-prefix the parser takes the data file's
    // path for it.
    EXPECT_EQ(s.outputPrefix, "/compiled/in/data.txt");
    EXPECT_EQ(s.variables, ix ? 9 : 10);
    EXPECT_EQ(s.samples, 50);
    // trellin-ix has no --responses option, so the list is compared for trellin alone.
    if (!ix) {
      EXPECT_EQ(s.responses, (std::vector<ResponseSpan>{{10, 10}}));
    }
    EXPECT_EQ(s.maxRegressorsMin, 49);
    EXPECT_EQ(s.maxRegressorsMax, 49);
    EXPECT_EQ(s.iterations, 25);
    EXPECT_EQ(s.replicates, 4);
    // From the seed on, Defaults() has set nothing, so these are the built-in defaults. Changing
    // one of them changes what a run without options computes.
    EXPECT_EQ(s.seed, 7777777u);
    EXPECT_EQ(s.priorScale, 1.0);
    EXPECT_EQ(s.priorDegrees, 2.0);
    EXPECT_EQ(s.maxCycles, 0);
    EXPECT_EQ(s.strategy, Strategy::kHybrid);
    EXPECT_FALSE(s.quiet);
    EXPECT_EQ(s.scorer, ScorerKind::kFast);
    // The expected thread count is read from the affinity mask of the calling thread (pid 0) and
    // not from the number of processors installed, so the test also holds where the process is
    // confined to a few of them. 1024 is the largest value that --threads takes.
    cpu_set_t usable;
    ASSERT_EQ(sched_getaffinity(0, sizeof usable, &usable), 0);
    EXPECT_EQ(s.threads, std::min(CPU_COUNT(&usable), 1024));
    EXPECT_FALSE(s.stats);
  }
}

// Narrows the calling thread's own affinity mask to one and then two processors and expects
// DefaultThreads() to follow each time, which shows that it reads the mask anew at every call
// instead of keeping a first answer.
TEST(CommandLine, DefaultThreadsAreTheProcessorsOfTheAffinityMask) {
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  // Collects the numbers of the processors this thread may use. They need not start at 0 or be
  // consecutive, and a mask without a single permitted processor would be rejected by
  // sched_setaffinity().
  std::vector<int> cpus;
  for (int c = 0; c < CPU_SETSIZE; c++)
    if (CPU_ISSET(c, &saved)) cpus.push_back(c);
  // Where one processor is permitted the loop stops after k = 1, so the test passes there too.
  for (size_t k = 1; k <= std::min<size_t>(2, cpus.size()); k++) {
    cpu_set_t some;
    CPU_ZERO(&some);
    for (size_t i = 0; i < k; i++) CPU_SET(cpus[i], &some);
    ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
    EXPECT_EQ(DefaultThreads(), static_cast<int>(k));
  }
  // The mask belongs to the thread and outlives the test. Without this step later tests would run
  // on at most two processors and see a smaller default thread count.
  ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
}

// Gives each option a value that differs from its default, so an option that was parsed but not
// stored would show.
TEST(CommandLine, EveryOptionReachesItsSetting) {
  RunSettings s = Defaults(false);
  // Mixes the two spellings, "--samples=20" and "--variables 12", and repeats --iterations with 5
  // and then 6.
  const CliResult r = Parse(kTrellin,
                            {"--variables",
                             "12",
                             "--samples=20",
                             "--responses",
                             "2-3",
                             "--max-regressors",
                             "1-19",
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
  EXPECT_EQ(s.responses, (std::vector<ResponseSpan>{{2, 3}}));
  // A size above the 11 predictors is valid up to observations - 1: it
  // never binds.
  EXPECT_EQ(s.maxRegressorsMin, 1);
  // 19 is the 20 observations - 1. The bound is the larger of that and the candidates, here
  // max(19, 11).
  EXPECT_EQ(s.maxRegressorsMax, 19);
  EXPECT_EQ(s.iterations, 6);  // the last of a repeated option
  EXPECT_EQ(s.replicates, 2);
  // The top of the accepted range, 2^32 - 1, which has to arrive unchanged in an unsigned value;
  // 4294967296 is among the refusals above.
  EXPECT_EQ(s.seed, 4294967295u);
  // 0.5 has an exact binary form, as do the 3.0 and 0.25 used below, so comparing for equality is
  // sound.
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
  // fast is the default scorer already, so reference comes first: if the second --scorer were
  // ignored, the result would be kReference. 1024 threads is the largest accepted count, one below
  // the refused 1025.
  ASSERT_EQ(
      Parse(kTrellinIx, {"--scorer", "reference", "--scorer=fast", "--threads=1024"}, fast).status,
      kCliRun);
  EXPECT_EQ(fast.scorer, ScorerKind::kFast);
  EXPECT_EQ(fast.threads, 1024);
  // None of the inference options was given in this parse, so these are their defaults: a uniform
  // model prior and all three switches off.
  EXPECT_EQ(fast.inference.modelPrior.kind, ModelPrior::kUniform);
  EXPECT_FALSE(fast.inference.intercept || fast.inference.standardize ||
               fast.inference.coefficients);
  RunSettings inference = Defaults(true);
  ASSERT_EQ(
      Parse(kTrellinIx,
            {"--model-prior", "binomial:0.25", "--intercept", "--standardize", "--coefficients"},
            inference)
          .status,
      kCliRun);
  EXPECT_EQ(inference.inference.modelPrior.kind, ModelPrior::kBinomial);
  EXPECT_EQ(inference.inference.modelPrior.p, 0.25);
  EXPECT_TRUE(inference.inference.intercept && inference.inference.standardize &&
              inference.inference.coefficients);

  // The strategy names other than reduced-shotgun, which the long command line above has covered.
  // A new strategy needs a row here and a place in the refusal message that lists the accepted
  // names.
  const struct {
    const char* name;
    Strategy strategy;
  } strategies[] = {{"hybrid", Strategy::kHybrid},
                    {"gibbs", Strategy::kGibbs},
                    {"metropolis", Strategy::kMetropolis},
                    {"shotgun", Strategy::kShotgun},
                    {"enumerate", Strategy::kEnumerate}};
  for (const auto& c : strategies) {
    RunSettings t = Defaults(false);
    ASSERT_EQ(Parse(kTrellin, {"--strategy", c.name}, t).status, kCliRun);
    EXPECT_EQ(t.strategy, c.strategy) << c.name;
  }
}

// Covers the options that shape the list of runs: which responses, which random stream, how many
// jobs with how many threads each, which shard, and whether existing results are skipped.
TEST(CommandLine, RunListOptionsReachTheirSettings) {
  // Taken from the machine at run time, since the expected jobs and threads depend on it.
  const int processors = DefaultThreads();
  const struct {
    std::vector<std::string> args;
    // The list as stored: sorted, without overlaps, and with neighbours joined. 4-6,7,9-10 becomes
    // 4-7 and 9-10, because 7 follows 6 directly while the missing 8 keeps the second span apart.
    std::vector<ResponseSpan> responses;
    StreamKind stream;
    // Without --threads each job gets processors / jobs, rounded down but at least 1: with --jobs
    // 4, 8 processors give 2 threads each, and 2 processors give 1 and not 0. An explicit
    // --threads 3 is kept as it is, even if jobs x threads then exceeds the processors. --jobs all
    // makes one job of one thread per processor.
    int jobs, threads;
    // {1, 1} is the first part of one, the whole list, and so the default. The cases with another
    // shard, several jobs or --skip-existing also pass --stream per-run, since the shared stream
    // refuses them.
    Shard shard;
    bool skip;
  } cases[] = {
      {{}, {{10, 10}}, StreamKind::kShared, 1, processors, {1, 1}, false},
      {{"--responses", "all"}, {{1, 10}}, StreamKind::kShared, 1, processors, {1, 1}, false},
      // Sorted and merged: 5, 1-3 and 2 are 1-3 and 5.
      {{"--responses", "5,1-3,2"},
       {{1, 3}, {5, 5}},
       StreamKind::kShared,
       1,
       processors,
       {1, 1},
       false},
      {{"--responses", "4-6,7,9-10"},
       {{4, 7}, {9, 10}},
       StreamKind::kShared,
       1,
       processors,
       {1, 1},
       false},
      // Jobs share the processors unless --threads says otherwise.
      {{"--stream", "per-run", "--jobs", "4"},
       {{10, 10}},
       StreamKind::kPerRun,
       4,
       processors / 4 > 1 ? processors / 4 : 1,
       {1, 1},
       false},
      {{"--stream", "per-run", "--jobs", "4", "--threads", "3"},
       {{10, 10}},
       StreamKind::kPerRun,
       4,
       3,
       {1, 1},
       false},
      {{"--stream", "per-run", "--jobs", "all"},
       {{10, 10}},
       StreamKind::kPerRun,
       processors,
       1,
       {1, 1},
       false},
      {{"--stream", "per-run", "--shard", "2/5", "--skip-existing"},
       {{10, 10}},
       StreamKind::kPerRun,
       1,
       processors,
       {2, 5},
       true},
  };
  for (const auto& c : cases) {
    RunSettings s = Defaults(false);
    const CliResult r = Parse(kTrellin, c.args, s);
    ASSERT_EQ(r.status, kCliRun) << r.message;
    EXPECT_EQ(s.responses, c.responses);
    EXPECT_EQ(s.stream, c.stream);
    EXPECT_EQ(s.jobs, c.jobs);
    EXPECT_EQ(s.threads, c.threads);
    EXPECT_EQ(s.shard.index, c.shard.index);
    EXPECT_EQ(s.shard.count, c.shard.count);
    EXPECT_EQ(s.skipExisting, c.skip);
  }
}

TEST(CommandLine, DefaultRangesFollowTheDimensionsGiven) {
  // The last column and observations - 1, of the dimensions in force.
  RunSettings s = Defaults(false);
  ASSERT_EQ(Parse(kTrellin, {"--variables", "7", "--samples", "12"}, s).status, kCliRun);
  // The build-time span {10, 10} would lie outside 7 variables, so the default is derived again:
  // column 7, and 12 - 1 = 11 for the sizes.
  EXPECT_EQ(s.responses, (std::vector<ResponseSpan>{{7, 7}}));
  EXPECT_EQ(s.maxRegressorsMin, 11);
  EXPECT_EQ(s.maxRegressorsMax, 11);

  RunSettings one = Defaults(false);
  // A single number sets both ends of a range. Size 0, a model without regressors, is valid, while
  // column numbers start at 1.
  ASSERT_EQ(Parse(kTrellin, {"--responses", "4", "--max-regressors", "0"}, one).status, kCliRun);
  EXPECT_EQ(one.responses, (std::vector<ResponseSpan>{{4, 4}}));
  EXPECT_EQ(one.maxRegressorsMin, 0);
  EXPECT_EQ(one.maxRegressorsMax, 0);

  RunSettings ix = Defaults(true);
  // The same rule holds for trellin-ix: 12 observations give a default size of 11.
  ASSERT_EQ(Parse(kTrellinIx, {"--main-effects", "4", "--samples", "12"}, ix).status, kCliRun);
  EXPECT_EQ(ix.variables, 4);
  EXPECT_EQ(ix.maxRegressorsMin, 11);
  EXPECT_EQ(ix.maxRegressorsMax, 11);
  // Sizes up to the terms of the main effects (4 + 10 here), and the
  // largest the option takes where there are that many terms.
  ASSERT_EQ(Parse(kTrellinIx, {"--max-regressors", "14"}, ix).status, kCliRun);
  // This parse continues from the settings the previous one left, 4 main effects and 12
  // observations. 14 is above observations - 1 = 11 and passes because there are 14 terms: 4 + 4 *
  // 5 / 2.
  EXPECT_EQ(ix.maxRegressorsMax, 14);
  // One more than the 14 terms, and more than observations - 1, so it is refused.
  EXPECT_EQ(Parse(kTrellinIx, {"--max-regressors", "15"}, ix).status, 2);
  // By the same count 203 main effects give 203 + 203 * 204 / 2 = 20909 terms, enough for a size
  // of 20722. With 202 there would be 20705, and the size would be refused.
  ASSERT_EQ(Parse(kTrellinIx, {"--main-effects", "203", "--max-regressors", "20722"}, ix).status,
            kCliRun);
  EXPECT_EQ(ix.maxRegressorsMax, 20722);
}

TEST(CommandLine, HelpAndVersionEndWithStatusZero) {
  RunSettings s = Defaults(false);
  // Help and version come back as a message with status 0 instead of being printed by the parser,
  // which lets the text be checked here.
  CliResult r = Parse(kTrellin, {"--help"}, s);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.message.find("Usage: trellin [OPTIONS] [DATA_FILE]"), std::string::npos);
  for (const char* option : {"--variables", "--responses", "--strategy", "--max-cycles", "--quiet",
                             "--scorer", "--threads", "--stats"})
    EXPECT_NE(r.message.find(option), std::string::npos) << option;

  r = Parse(kTrellinIx, {"--help"}, s);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.message.find("--main-effects"), std::string::npos);
  // The help lists what the program at hand accepts: options that trellin-ix refuses as unknown
  // must not appear in its text.
  EXPECT_EQ(r.message.find("--responses"), std::string::npos);
  EXPECT_EQ(r.message.find("--strategy"), std::string::npos);

  r = Parse(kTrellin, {"--version"}, s);
  EXPECT_EQ(r.status, 0);
  // Compared whole, with the closing line feed, which the refusal messages lack.
  EXPECT_EQ(r.message, std::string("trellin ") + TRELLIN_VERSION + "\n");
}

TEST(InferDimensions, CountsNonEmptyLinesAndTheNumbersOnTheFirst) {
  ScratchDir dir;
  // A leading blank line, a line of blanks, CRLF endings, no final line feed.
  WriteFile(dir / "d.txt", "\n1 2.5e0 -3\n \t \n4\t5 6\r\n7 8   9");
  // Both counts are overwritten by each successful call, so the same variables serve the calls
  // that follow.
  int rows = 0, columns = 0;
  std::string message;
  EXPECT_EQ(InferDimensions(dir / "d.txt", rows, columns, message), 0) << message;
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(columns, 3);
  // Lone carriage returns end lines as line feeds do.
  WriteFile(dir / "cr.txt", "1 2\r3 4\r\n\r5 6\r");
  EXPECT_EQ(InferDimensions(dir / "cr.txt", rows, columns, message), 0) << message;
  // The text splits into 1 2, 3 4 and 5 6. A CRLF pair is one line end, and the extra carriage
  // return after it makes an empty line, which is not counted.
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
    // message still holds the text of the call before, so equality also shows that a failure
    // replaces it and does not append to it.
    EXPECT_EQ(message, "Cannot read data file " + (dir / "r.txt") + c.message);
  }

  // A file that cannot be opened has the same status 1 as one with a bad layout; the wording tells
  // them apart.
  EXPECT_EQ(InferDimensions(dir / "missing.txt", rows, columns, message), 1);
  EXPECT_EQ(message, "Cannot open data file " + (dir / "missing.txt") + ".");
}

TEST(InferDimensions, ADataFileWithoutDimensionsSetsThemAndTheDefaultRanges) {
  ScratchDir dir;
  const std::string path = dir / "d.txt";
  WriteFile(path, "1 2 3 4\n5 6 7 8\n9 10 11 12\n");

  RunSettings s = Defaults(false);
  // The three lines of four numbers replace the build-time 50 x 10: 4 variables, 3 observations,
  // the last column 4 as response and 3 - 1 = 2 as the size. The output prefix follows the new
  // data file too.
  ASSERT_EQ(Parse(kTrellin, {path}, s).status, kCliRun);
  EXPECT_EQ(s.dataFile, path);
  EXPECT_EQ(s.outputPrefix, path);
  EXPECT_EQ(s.variables, 4);
  EXPECT_EQ(s.samples, 3);
  EXPECT_EQ(s.responses, (std::vector<ResponseSpan>{{4, 4}}));
  EXPECT_EQ(s.maxRegressorsMin, 2);
  EXPECT_EQ(s.maxRegressorsMax, 2);

  // One dimension given: the other is inferred.
  RunSettings rows = Defaults(false);
  // The given --samples 2 stands although the file has three lines; just the number of columns is
  // taken from the file. A given number of variables, in contrast, is checked against the lines'
  // length further down.
  ASSERT_EQ(Parse(kTrellin, {"--samples", "2", path}, rows).status, kCliRun);
  EXPECT_EQ(rows.variables, 4);
  EXPECT_EQ(rows.samples, 2);
  RunSettings columns = Defaults(false);
  ASSERT_EQ(Parse(kTrellin, {"--variables", "4", path}, columns).status, kCliRun);
  EXPECT_EQ(columns.samples, 3);

  // trellin-ix: the last column is the response.
  RunSettings ix = Defaults(true);
  ASSERT_EQ(Parse(kTrellinIx, {path}, ix).status, kCliRun);
  // Four numbers on a line are three main effects and the response, hence one less than trellin
  // finds in the same file.
  EXPECT_EQ(ix.variables, 3);
  EXPECT_EQ(ix.samples, 3);
  EXPECT_EQ(ix.maxRegressorsMax, 2);

  // Ranges are checked against the inferred dimensions.
  RunSettings out = Defaults(false);
  // 2-5 would fit the 10 build-time variables. It is refused because the file has 4, so the ranges
  // have to be checked after the dimensions are known, even with the file named before the option.
  CliResult r = Parse(kTrellin, {path, "--responses", "2-5"}, out);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.message,
            "trellin: --responses 2-5: accepted values are all, or A or A-B with 1 <= A <= B <= 4 "
            "(the variables), several separated by commas");

  // A dimension that contradicts the layout, and a file too narrow for trellin-ix.
  RunSettings wrong = Defaults(false);
  r = Parse(kTrellin, {path, "--variables", "5"}, wrong);
  // Status 1 and not 2: the value 5 is valid by itself, and it is the data file that does not
  // match it.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.message, "Cannot read data file " + path +
                           ": its lines hold 4 numbers, not the 5 that --variables 5 implies.");
  RunSettings wrongIx = Defaults(true);
  // 4 main effects need 5 numbers on a line, with the response counted in, so the same file that
  // suits trellin with 4 variables is refused here.
  r = Parse(kTrellinIx, {path, "--main-effects", "4"}, wrongIx);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.message, "Cannot read data file " + path +
                           ": its lines hold 4 numbers, not the 5 that --main-effects 4 implies.");
  WriteFile(dir / "one.txt", "1\n2\n");
  RunSettings narrow = Defaults(true);
  // One number on a line would leave the response and no main effect, so trellin-ix needs at least
  // two columns.
  r = Parse(kTrellinIx, {dir / "one.txt"}, narrow);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.message,
            "Cannot read data file " + (dir / "one.txt") +
                ": its lines hold 1 number; it needs the main effects and the response.");

  // Both dimensions given: the layout does not matter.
  WriteFile(dir / "flat.txt", "1 2 3 4 5 6\n7 8 9 10 11 12\n");
  RunSettings flat = Defaults(false);
  // The 12 numbers stand in 2 lines of 6, yet 3 observations of 4 variables are accepted: with
  // both dimensions on the command line the parser does not compare them with the lines.
  ASSERT_EQ(Parse(kTrellin, {dir / "flat.txt", "--variables", "4", "--samples", "3"}, flat).status,
            kCliRun);
  EXPECT_EQ(flat.variables, 4);
  EXPECT_EQ(flat.samples, 3);
}

// Through the built programs: statuses, channels (a data error on both), and
// nothing written.
TEST(CommandLineProgram, RefusalsAndDataErrorsWriteNothing) {
  ScratchDir dir;
  WriteFile(dir / "d.txt", "1 2 3\n4 5 6\n7 8 9\n10 11 12.5\n");
  WriteFile(dir / "ragged.txt", "1 2 3\n4 5 6\n7 8\n");
  // Taken after the input files are written, so any later difference is something a program added
  // or removed.
  const std::set<std::string> before = dir.Entries();
  const struct {
    const char* program;
    std::vector<std::string> args;
    int status;
    // Expected standard output. A refused command line leaves it empty and speaks on standard
    // error alone, while a data file error appears on both channels with the same text.
    const char* out;
    const char* err;
  } cases[] = {
      {"trellin-unbounded",
       {"d.txt", "--responses", "4-5"},
       2,
       "",
       "trellin-unbounded: --responses 4-5: accepted values are all, or A or A-B with 1 <= A <= "
       "B <= 3 (the variables), several separated by commas\n"},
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
       "Cannot read data file ragged.txt: line 3 holds 2 numbers, line 1 holds 3.\n"},
      {"trellin-ix-unbounded",
       {"missing.txt"},
       1,
       "Cannot open data file missing.txt.\n",
       "Cannot open data file missing.txt.\n"},
      {"trellin-merge", {"d", "--bogus"}, 2, "", "trellin-merge: --bogus: unknown option (see --help)\n"},
      {"trellin-report",
       {"d", "--bogus"},
       2,
       "",
       "trellin-report: --bogus: unknown option (see --help)\n"},
  };
  for (const auto& c : cases) {
    // The data files are named relative to dir, and the messages repeat the name as given, so the
    // expected texts contain no scratch path.
    const ProgramRun run = RunProgram(c.program, c.args, dir);
    EXPECT_EQ(run.status, c.status) << c.program << " " << c.args[1];
    EXPECT_EQ(run.out, c.out) << c.program;
    EXPECT_EQ(run.err, c.err) << c.program;
    // Compared after each program, so the first failure points to the one that left something
    // behind.
    EXPECT_EQ(dir.Entries(), before) << c.program;
  }

  const ProgramRun help = RunProgram("trellin-ix-unbounded", {"--help"}, dir);
  EXPECT_EQ(help.status, 0);
  // The usage line carries the name of the program that was started, not that of the trellin-ix it
  // is a variant of.
  EXPECT_NE(help.out.find("Usage: trellin-ix-unbounded [OPTIONS] [DATA_FILE]"), std::string::npos);
  // Every program's help: the search programs' options in their groups, in
  // order; examples, exit statuses and where to read on, in every one.
  for (const char* program : {"trellin", "trellin-unbounded", "trellin-ix", "trellin-ix-unbounded",
                              "trellin-merge", "trellin-report"}) {
    // Adds the program's name to each failure below, which would otherwise not show which of the
    // six help pages was wrong.
    SCOPED_TRACE(program);
    const ProgramRun page = RunProgram(program, {"--help"}, dir);
    EXPECT_EQ(page.status, 0);
    // The sections that every program has. The line feeds on both sides make sure that a heading
    // standing alone on its line is found, not the same word inside a sentence.
    std::vector<std::string> sections = {"\nExamples:\n", "\nExit status:\n", "\nSee also:\n"};
    // The merge and report programs do not search, so the six option groups are expected from the
    // other four programs. They go in front, because the examples come after the options.
    if (std::string(program).find("-merge") == std::string::npos &&
        std::string(program).find("-report") == std::string::npos)
      sections.insert(sections.begin(), {"\nInput:\n", "\nModel:\n", "\nSearch:\n", "\nOutput:\n",
                                         "\nParallel and network:\n", "\nDiagnostics:\n"});
    // Each heading is searched from the place of the one before, so a page with all the headings
    // in another order fails as well.
    size_t at = 0;
    for (const std::string& section : sections) {
      const size_t found = page.out.find(section, at);
      EXPECT_NE(found, std::string::npos) << section << page.out;
      // After a missing heading the search goes on from the last one found. Storing npos would
      // make every later heading look missing too.
      if (found != std::string::npos) at = found;
    }
  }
  const ProgramRun version = RunProgram("trellin", {"--version"}, dir);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("trellin ") + TRELLIN_VERSION + "\n");
  // Help and version, like the refusals, must leave the directory as it was.
  EXPECT_EQ(dir.Entries(), before);
}

}  // namespace

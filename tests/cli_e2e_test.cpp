// The command line end to end, through trellin-unbounded on its 50 x 10
// example data.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "program_runner.h"

using testing_support::ProgramRun;
using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::ScratchDir;
using testing_support::WriteFile;

namespace {

// The run without arguments writes its results beside this path and not in a scratch directory, so
// the first test reads them from names that begin with it.
const std::string kExample = TRELLIN_UNBOUNDED_DATA_FILE;

// Whether text has the shape of pattern: '#' stands for one or more digits,
// '@' for exactly one, '~' for an optional minus sign; everything else
// stands for itself.
bool Matches(const char* pattern, const char* text) {
  // The end of the pattern matches only the end of the text, so the whole text has to fit, not
  // just a prefix of it.
  if (*pattern == '\0') return *text == '\0';
  if (*pattern == '#') {
    // '#' needs at least one digit, then takes the whole run of digits and never gives one back.
    // "#.@" fits "12.3", but "#@" could fit nothing, since '#' would leave no digit for '@'. The
    // cast is needed because isdigit is undefined for negative char values.
    if (!std::isdigit(static_cast<unsigned char>(*text))) return false;
    while (std::isdigit(static_cast<unsigned char>(*text))) text++;
    return Matches(pattern + 1, text);
  }
  // At the end of the text the terminator is not a digit, so && stops before the recursion could
  // step past it.
  if (*pattern == '@')
    return std::isdigit(static_cast<unsigned char>(*text)) && Matches(pattern + 1, text + 1);
  // A minus sign that is present is always consumed, so a literal '-' directly after '~' would
  // need a second one.
  if (*pattern == '~') return Matches(pattern + 1, *text == '-' ? text + 1 : text);
  // The pattern character is not the terminator here, so a text that has run out differs from it
  // and the recursion ends.
  return *pattern == *text && Matches(pattern + 1, text + 1);
}
bool Matches(const char* pattern, const std::string& text) {
  return Matches(pattern, text.c_str());
}

// The files of one run: "<stem>.reg", ".var" and the named results.
std::set<std::string> RunFiles(const std::string& stem) {
  return {stem + ".reg", stem + ".var", stem + ".pip.tsv", stem + ".models.tsv",
          stem + ".summary.tsv"};
}

// With more.
std::set<std::string> With(std::set<std::string> files, const std::set<std::string>& more) {
  // The set is a by-value copy, so the caller's set stays as it was, and names already in it are
  // not doubled.
  files.insert(more.begin(), more.end());
  return files;
}

// The first line of text.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n') + 1); }

// A copy of the example data in dir, as d.txt.
void CopyExample(const ScratchDir& dir) {
  const std::string data = ReadFile(kExample);
  // A fatal assertion returns from this helper alone, before d.txt is written; the calling test
  // itself goes on.
  ASSERT_FALSE(data.empty()) << kExample;
  WriteFile(dir / "d.txt", data);
}

TEST(CommandLineEndToEnd, SettingsGivenOnTheCommandLineEqualTheBuiltInDefaults) {
  // No arguments: the compiled-in data file, whose outputs land beside it.
  ScratchDir none;
  const ProgramRun builtIn = RunProgram("trellin-unbounded", {}, none);
  ASSERT_EQ(builtIn.status, 0) << builtIn.out;
  // The example has 10 columns and 50 rows, so the defaults are the last column as response and 49
  // = 50 - 1 as size limit. Only this start of the message is compared.
  const std::string summary = "trellin-unbounded: response V10 (column 10), maxRegressors 49: ";
  EXPECT_EQ(builtIn.err.compare(0, summary.size(), summary), 0) << builtIn.err;
  const std::string reg = ReadFile(kExample + ".10.49.reg");
  const std::string var = ReadFile(kExample + ".10.49.var");
  // Without these two checks, empty texts on both sides would compare equal below and prove
  // nothing.
  ASSERT_FALSE(reg.empty());
  ASSERT_FALSE(var.empty());

  ScratchDir dir;
  CopyExample(dir);
  const std::vector<std::vector<std::string>> equivalent = {
      // Every setting spelled out.
      {"--variables",
       "10",
       "--samples",
       "50",
       "--responses",
       "10",
       "--max-regressors",
       "49-49",
       "--iterations",
       "25",
       "--replicates",
       "4",
       "--seed",
       "7777777",
       "--prior-scale",
       "1.0",
       "--prior-degrees",
       "2",
       "--max-cycles",
       "0",
       "--strategy",
       "hybrid",
       "--output-prefix",
       "out",
       "d.txt"},
      // The dimensions inferred from the file, the ranges defaulted from them.
      {"d.txt", "--output-prefix=out"},
  };
  // Both lists use the prefix out, so the second run writes to the names of the first, and one
  // exact listing of the directory serves for both.
  for (const auto& args : equivalent) {
    const ProgramRun run = RunProgram("trellin-unbounded", args, dir);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out, builtIn.out);
    EXPECT_EQ(FirstLine(run.err), FirstLine(builtIn.err));
    EXPECT_EQ(ReadFile(dir / "out.10.49.reg"), reg);
    EXPECT_EQ(ReadFile(dir / "out.10.49.var"), var);
    // The listing must be equal, not merely contain the five results, so a stray file under the
    // default prefix would fail here.
    EXPECT_EQ(dir.Entries(), With(RunFiles("out.10.49"), {"d.txt"}));
  }

  // Without --output-prefix the files follow the data file's path.
  ASSERT_EQ(RunProgram("trellin-unbounded", {"d.txt"}, dir).status, 0);
  EXPECT_EQ(ReadFile(dir / "d.txt.10.49.reg"), reg);
  EXPECT_EQ(ReadFile(dir / "d.txt.10.49.var"), var);
}

TEST(CommandLineEndToEnd, ResponseAndSizeRangesRunInOrderAndQuietSilencesProgress) {
  ScratchDir dir;
  CopyExample(dir);
  const ProgramRun run = RunProgram(
      "trellin-unbounded", {"d.txt", "--responses", "2-3", "--max-regressors", "1-2"}, dir);
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> announced;
  // Each announcement is cut at its newline, and the search resumes one character after the last
  // hit. The order found is the order run: the size limit varies fastest within each response.
  for (size_t at = run.out.find("Response ["); at != std::string::npos;
       at = run.out.find("Response [", at + 1))
    announced.push_back(run.out.substr(at, run.out.find('\n', at) - at));
  EXPECT_EQ(announced, (std::vector<std::string>{
                           "Response [2] maxRegressors [1]", "Response [2] maxRegressors [2]",
                           "Response [3] maxRegressors [1]", "Response [3] maxRegressors [2]"}));
  EXPECT_NE(run.out.find("Step [1]\n"), std::string::npos);
  // The network file is expected once for the whole command, without response or size in its name.
  // With five files for each of the four runs and the data file, that makes 22 names.
  std::set<std::string> files = {"d.txt", "d.txt.network.tsv"};
  for (const char* stem : {"d.txt.2.1", "d.txt.2.2", "d.txt.3.1", "d.txt.3.2"})
    files = With(files, RunFiles(stem));
  EXPECT_EQ(dir.Entries(), files);
  // Models of response 2 with at most one regressor: one index field per line.
  const std::string reg = ReadFile(dir / "d.txt.2.1.reg");
  // An empty file would skip the loop below and pass unnoticed.
  ASSERT_FALSE(reg.empty());
  for (size_t at = 0; at < reg.size(); at = reg.find('\n', at) + 1) {
    const std::string entry = reg.substr(at, reg.find('\n', at) + 1 - at);
    // "-12.34567\t0.50000\t3\n" fits; a second index field would put a tab where the pattern wants
    // the newline.
    EXPECT_TRUE(Matches("~#.@@@@@\t#.@@@@@\t~#\n", entry)) << entry;
  }

  const ProgramRun quiet = RunProgram(
      "trellin-unbounded",
      {"d.txt", "--responses", "2-3", "--max-regressors", "1-2", "--quiet", "--output-prefix", "q"},
      dir);
  ASSERT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(quiet.err, "");
  // Silencing the messages must leave the results unchanged; the last of the four runs is the one
  // compared.
  EXPECT_EQ(ReadFile(dir / "q.3.2.reg"), ReadFile(dir / "d.txt.3.2.reg"));
}

TEST(CommandLineEndToEnd, SearchSettingsReachTheSearch) {
  // A short search, then the same with one setting changed: each change
  // must show in the retained models.
  ScratchDir dir;
  CopyExample(dir);
  const std::vector<std::string> base = {"d.txt",        "--quiet", "--iterations", "2",
                                         "--replicates", "1",       "--max-cycles", "1"};
  // The extra options follow the base ones, so in a repeat such as --iterations 2 ... --iterations
  // 3 the later value has to win. Every call writes to the prefix o, so the text is read before
  // the next call.
  auto models = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = base;
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), {"--output-prefix", "o"});
    const ProgramRun run = RunProgram("trellin-unbounded", args, dir);
    // A fatal assertion needs a function returning void, and this lambda returns the text, hence
    // EXPECT.
    EXPECT_EQ(run.status, 0) << run.err;
    return ReadFile(dir / "o.10.49.reg");
  };
  const std::string reference = models({});
  ASSERT_FALSE(reference.empty());
  // Spelling out the default seed gives the same models, which also shows that a run repeats
  // exactly, so the differences below come from the changed setting.
  EXPECT_EQ(models({"--seed", "7777777"}), reference);
  const std::vector<std::vector<std::string>> changes = {
      {"--seed", "1"},       {"--prior-scale", "2.5"}, {"--prior-degrees", "5"},
      {"--iterations", "3"}, {"--replicates", "2"},    {"--max-cycles", "3"},
  };
  for (const auto& change : changes) EXPECT_NE(models(change), reference) << change[0];
}

TEST(CommandLineEndToEnd, MaxCyclesWarnsWhenTheProbabilitiesHaveNotSettled) {
  ScratchDir dir;
  CopyExample(dir);
  const ProgramRun run = RunProgram("trellin-unbounded", {"d.txt", "--max-cycles", "1"}, dir);
  ASSERT_EQ(run.status, 0);
  // FirstLine keeps the newline, so the pattern ends with one too. The response, size limit and
  // cycle count must match literally; only the distance is left open.
  EXPECT_TRUE(
      Matches("trellin-unbounded: response 10, maxRegressors 49: stopped after 1 cycle; "
              "the inclusion probabilities had not settled (last distance #.@@@@@)\n",
              FirstLine(run.err)))
      << run.err;
  // The leading newline ties this to the start of a later line, apart from the warning on the
  // first.
  EXPECT_NE(run.err.find("\n  cycles: 1, not settled: "), std::string::npos) << run.err;
  // One permitted cycle prints exactly one step, and stopping early still leaves the full set of
  // result files.
  EXPECT_EQ(run.out, "Response [10] maxRegressors [49]\nStep [1]\n");
  EXPECT_EQ(dir.Entries(), With(RunFiles("d.txt.10.49"), {"d.txt"}));

  // A limit the search does not reach changes nothing and warns of nothing.
  const ProgramRun loose = RunProgram(
      "trellin-unbounded", {"d.txt", "--max-cycles", "50", "--output-prefix", "l", "--quiet"}, dir);
  ASSERT_EQ(loose.status, 0);
  EXPECT_EQ(loose.err, "");
}

TEST(CommandLineEndToEnd, OtherStrategiesPrintTheirBestScoreAndWriteNoFiles) {
  ScratchDir dir;
  CopyExample(dir);
  for (const char* strategy : {"gibbs", "metropolis", "shotgun", "reduced-shotgun"}) {
    const ProgramRun run =
        RunProgram("trellin-unbounded",
                   {"d.txt", "--strategy", strategy, "--responses", "9-10", "--iterations", "2",
                    "--replicates", "1", "--max-regressors", "2"},
                   dir);
    ASSERT_EQ(run.status, 0) << strategy;
    // Brackets stand for themselves in a pattern, and '~' admits a negative score. The two
    // responses must appear in ascending order, each followed by its own score.
    EXPECT_TRUE(
        Matches("Response [9] maxRegressors [2]\nBest score [~#.@@@@@]\n"
                "Response [10] maxRegressors [2]\nBest score [~#.@@@@@]\n",
                run.out))
        << strategy << "\n"
        << run.out;
    EXPECT_EQ(run.err, "");
    // The directory is shared by all four strategies, so a file left by any of them would show up
    // here.
    EXPECT_EQ(dir.Entries(), (std::set<std::string>{"d.txt"})) << strategy;

    const ProgramRun quiet = RunProgram(
        "trellin-unbounded",
        {"d.txt", "--strategy", strategy, "--quiet", "--iterations", "2", "--replicates", "1"},
        dir);
    // Quiet drops the response heading but keeps the score. Without --responses only the last
    // column is run, so one line is expected.
    EXPECT_TRUE(Matches("Best score [~#.@@@@@]\n", quiet.out)) << quiet.out;
  }
}

}  // namespace

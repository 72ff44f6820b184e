// The library's API against the programs: a Fit on the data and settings
// of a program run gives the run's pip.tsv and models.tsv, digit for
// digit; and every kind of failure reaches the caller as one Error with
// the program's message and status.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "trellin/trellin.h"
// After the public header: the core's Program() would hide its enum.
#include "core/io/credible_sets.h"
#include "core/io/tsv.h"
#include "tests/program_runner.h"

namespace {

using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::ScratchDir;
using testing_support::WriteFile;

#if defined(__SANITIZE_ADDRESS__)
const bool kSanitized = true;
#else
const bool kSanitized = false;
#endif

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
       {"--preset", "bayes", "--coefficients"},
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
      {"credible sets at 0.9, with starts",
       {"--credible-sets", "0.9", "--starts", "2"},
       [](trellin::Options& o) {
         o.credibleSets = 0.9;
         o.starts = 2;
       }},
  };
  trellin::ReadOptions read;
  read.rowNames = true;
  const trellin::DataSet data = trellin::DataSet::Read(kExpression, read);
  for (const SameAsProgram& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    std::vector<std::string> args = {kExpression,       "--row-names", "--response", "y",
                                     "--output-prefix", dir / "run",   "--quiet"};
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
    // The same rows but the command line, which only a program has.
    std::string file = ReadFile(stem + ".summary.tsv");
    const size_t line = file.find("\ncommand line\t");
    ASSERT_NE(line, std::string::npos);
    file.erase(line + 1, file.find('\n', line + 1) - line);
    EXPECT_EQ(summary, file);
    // The credible sets: the rows of the program's file.
    std::vector<trellin::CredibleSetRow> rows;
    EXPECT_EQ(trellin::ReadCredibleSetsFile(stem + ".cs.tsv", &rows), fit.hasCredibleSets);
    const trellin::CredibleSets& sets = fit.credibleSets;
    ASSERT_EQ(sets.size(), rows.size());
    for (size_t i = 0; i < rows.size(); i++) {
      const trellin::CredibleSetRow& r = rows[i];
      EXPECT_EQ(sets.set[i], r.set);
      EXPECT_EQ(sets.signal[i], r.signal);
      EXPECT_EQ(sets.variable[i], r.variable);
      EXPECT_EQ(sets.name[i], r.name);
      EXPECT_EQ(sets.weight[i], r.weight);
      EXPECT_EQ(sets.cumulative[i], r.cumulative);
      EXPECT_EQ(sets.purity[i], r.purity);
      EXPECT_EQ(sets.logBayesFactor[i], r.logBayesFactor);
      EXPECT_EQ(sets.impure[i], r.impure ? 1 : 0);
    }
  }
}

// The first line of a program's standard error.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// A data set of rows given as text, as a plain numbers file holds them.
trellin::DataSet Values(int rows, int cols, const std::vector<double>& rowMajor) {
  std::vector<double> columnMajor(rowMajor.size());
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < cols; j++) columnMajor[i + j * rows] = rowMajor[i * cols + j];
  return trellin::DataSet(rows, cols, columnMajor);
}

struct FailureCase {
  const char* name;
  // The program's run of the same failure, from a directory holding d.txt
  // (empty: no program run; message is then the whole expected text).
  std::vector<std::string> program;
  std::string file;  // d.txt
  std::function<void()> call;
  trellin::ErrorKind kind;
  int status;
  std::string message;  // expected when there is no program run
};

TEST(Api, EveryFailureIsOneErrorWithTheProgramsMessageAndStatus) {
  const std::string overflow = "1 1e155\n2 1\n3 2\n";
  const std::string plain = "1 2\n2 1\n3 5\n4 4\n";
  const FailureCase cases[] = {
      {"a file that is not there",
       {"trellin", "missing.csv", "--header"},
       "",
       [] {
         trellin::ReadOptions read;
         read.header = trellin::ReadOptions::Header::kYes;
         trellin::DataSet::Read("missing.csv", read);
       },
       trellin::ErrorKind::kInput,
       1,
       ""},
      {"a model prior refused",
       {"trellin", "d.txt", "--model-prior", "beta"},
       plain,
       [] {
         trellin::Options o;
         o.modelPrior = "beta";
         trellin::Fit(Values(4, 2, {1, 2, 2, 1, 3, 5, 4, 4}), 2, o);
       },
       trellin::ErrorKind::kUsage,
       2,
       ""},
      {"a window refused",
       {"trellin", "d.txt", "--window", "1"},
       plain,
       [] {
         trellin::Options o;
         o.window = 1;
         trellin::Fit(Values(4, 2, {1, 2, 2, 1, 3, 5, 4, 4}), 2, o);
       },
       trellin::ErrorKind::kUsage,
       2,
       ""},
      {"a credible level refused",
       {"trellin", "d.txt", "--credible-sets", "1.5"},
       plain,
       [] {
         trellin::Options o;
         o.credibleSets = 1.5;
         trellin::Fit(Values(4, 2, {1, 2, 2, 1, 3, 5, 4, 4}), 2, o);
       },
       trellin::ErrorKind::kUsage,
       2,
       ""},
      {"a response that names no column",
       {"trellin", "d.csv", "--response", "z"},
       "a,b\n1,2\n2,1\n3,5\n",
       [] {
         trellin::Fit(trellin::DataSet(3, 2, std::vector<double>{1, 2, 3, 2, 1, 5}, {"a", "b"}),
                      "z", trellin::Options());
       },
       trellin::ErrorKind::kUsage,
       2,
       ""},
      {"a response without a finite score",
       {"trellin", "d.txt", "--quiet"},
       overflow,
       [] {
         trellin::Fit(Values(3, 2, {1, 1e155, 2, 1, 3, 2}), 2, trellin::Options());
       },
       trellin::ErrorKind::kNoFiniteScore,
       1,
       ""},
      {"an interrupt poll that says stop",
       {},
       "",
       [] {
         trellin::Callbacks stop;
         stop.interrupt = [] { return true; };
         trellin::Fit(Values(4, 2, {1, 2, 2, 1, 3, 5, 4, 4}), 2, trellin::Options(), stop);
       },
       trellin::ErrorKind::kInterrupted,
       130,
       "trellin: interrupted"},
      {"an interrupt during the starts, on two jobs",
       {},
       "",
       [] {
         trellin::ReadOptions read;
         read.rowNames = true;
         trellin::Options o = trellin::Options::Preset("bayes");
         o.jobs = 2;
         int polls = 0;
         trellin::Callbacks stop;
         // The first poll is before the run; the second in its search, or,
         // when the other job made every start, after it.
         stop.interrupt = [&polls] { return ++polls > 1; };
         trellin::Fit(trellin::DataSet::Read(kExpression, read), "y", o, stop);
       },
       trellin::ErrorKind::kInterrupted,
       130,
       "trellin: interrupted"},
      {"a value that is not finite",
       {},
       "",
       [] {
         Values(2, 1, {1, std::nan("")});
       },
       trellin::ErrorKind::kInput,
       1,
       "trellin: DataSet: the value of observation 2, variable 1 is not a finite number"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    std::string expected = c.message;
    if (!c.program.empty()) {
      const std::string data = c.program[1];
      if (!c.file.empty()) WriteFile(dir / data, c.file);
      const std::vector<std::string> args(c.program.begin() + 1, c.program.end());
      const testing_support::ProgramRun run = RunProgram(c.program[0], args, dir);
      EXPECT_EQ(run.status, c.status);
      expected = FirstLine(run.err);
    }
    // The library reads relative paths from the working directory.
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    bool thrown = false;
    try {
      c.call();
    } catch (const trellin::Error& e) {
      thrown = true;
      EXPECT_EQ(e.kind(), c.kind) << trellin::ErrorKindName(e.kind());
      EXPECT_EQ(e.status(), c.status);
      EXPECT_EQ(std::string(e.what()), expected);
    }
    ASSERT_EQ(chdir(here), 0);
    EXPECT_TRUE(thrown);
  }
}

// FitRuns makes a list as the programs make theirs: on the shared stream
// the runs continue one stream in list order, on the per-run stream each
// run has its own, whatever the jobs; the program's files of the same list
// are the expected values. A failure is the earliest failed run's,
// whatever the jobs.
TEST(Api, FitRunsMakesTheProgramsListsOnEveryNumberOfJobs) {
  trellin::ReadOptions read;
  read.rowNames = true;
  const trellin::DataSet data = trellin::DataSet::Read(kExpression, read);
  std::vector<trellin::Run> runs;
  for (int response = 3; response <= 5; response++)
    for (int size = 3; size <= 4; size++) runs.push_back(trellin::Run{response, size});
  struct ListCase {
    const char* name;
    std::vector<std::string> args;
    trellin::Stream stream;
    int jobs;
  };
  const ListCase cases[] = {
      {"shared stream", {}, trellin::Stream::kShared, 1},
      {"per-run stream, one job", {"--stream", "per-run"}, trellin::Stream::kPerRun, 1},
      {"per-run stream, three jobs", {"--stream", "per-run"}, trellin::Stream::kPerRun, 3},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    std::vector<std::string> args = {kExpression,   "--row-names",    "--responses",
                                     "3-5",         "--max-regressors", "3-4",
                                     "--max-cycles", "2",             "--output-prefix",
                                     dir / "run",   "--quiet"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ASSERT_EQ(RunProgram("trellin", args, dir).status, 0);
    trellin::Options options;
    options.maxCycles = 2;
    options.stream = c.stream;
    options.jobs = c.jobs;
    const std::vector<trellin::Result> fits = trellin::FitRuns(data, runs, options);
    ASSERT_EQ(fits.size(), runs.size());
    for (size_t i = 0; i < runs.size(); i++) {
      EXPECT_EQ(fits[i].response, runs[i].response);
      EXPECT_EQ(fits[i].maxRegressors, runs[i].maxRegressors);
      const std::string stem = dir / ("run." + std::to_string(runs[i].response) + "." +
                                      std::to_string(runs[i].maxRegressors));
      EXPECT_EQ(PipText(fits[i].pips), ReadFile(stem + ".pip.tsv")) << stem;
      EXPECT_EQ(ModelsText(fits[i].models), ReadFile(stem + ".models.tsv")) << stem;
    }
  }

  // Responses 2 and 3 have no finite score; response 3 comes first.
  const trellin::DataSet unscored = Values(3, 3, {1, 1e155, 1e155, 2, 1, 2, 3, 2, 1});
  for (int jobs : {1, 3}) {
    SCOPED_TRACE(jobs);
    trellin::Options options;
    options.stream = trellin::Stream::kPerRun;
    options.jobs = jobs;
    bool thrown = false;
    try {
      trellin::FitRuns(unscored, {{1, 1}, {3, 1}, {2, 1}}, options);
    } catch (const trellin::Error& e) {
      thrown = true;
      EXPECT_EQ(e.kind(), trellin::ErrorKind::kNoFiniteScore);
      EXPECT_EQ(std::string(e.what()).substr(0, 24), "Cannot score response 3:");
    }
    EXPECT_TRUE(thrown);
  }
}

// Running out of memory, in a child whose address space is capped just
// above what it holds: the data set's copy cannot be made.
TEST(Api, RunningOutOfMemoryIsAnErrorOfItsKind) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers reserve the address space";
  int channel[2];
  ASSERT_EQ(pipe(channel), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(channel[0]);
    const int rows = 2000, cols = 4000;  // 64 MB of values
    std::string report = "no error";
    try {
      const trellin::DataSet data(rows, cols, std::vector<double>(size_t(rows) * cols, 1.0));
      long pages = 0;
      FILE* statm = fopen("/proc/self/statm", "r");
      if (statm == nullptr || fscanf(statm, "%ld", &pages) != 1) _exit(2);
      fclose(statm);
      const rlim_t cap = rlim_t(pages) * sysconf(_SC_PAGESIZE) + (32 << 20);
      const struct rlimit limit = {cap, cap};
      setrlimit(RLIMIT_AS, &limit);
      trellin::Fit(data, cols, trellin::Options());
    } catch (const trellin::Error& e) {
      report = std::string(trellin::ErrorKindName(e.kind())) + "|" + std::to_string(e.status()) +
               "|" + e.what();
    }
    if (write(channel[1], report.data(), report.size()) < 0) _exit(3);
    _exit(0);
  }
  close(channel[1]);
  std::string report;
  char buffer[512];
  for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;)
    report.append(buffer, got);
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(report.rfind("out of memory|1|trellin: out of memory allocating the data (", 0), 0u)
      << report;
}

// A data set built from a column-major matrix with names is the table a
// program reads from the same numbers written row by row.
TEST(Api, AColumnMajorMatrixIsTheTableTheProgramReads) {
  const int rows = 12, cols = 5;
  std::vector<double> columnMajor(rows * cols);
  std::string csv = "a,b,c,d,y\n";
  for (int i = 0; i < rows; i++) {
    for (int j = 0; j < cols; j++) {
      // Distinct columns; y follows b and d.
      const double x = j < 4 ? std::sin(1.0 + i * (j + 1.3)) : 0.0;
      columnMajor[i + j * rows] = x;
    }
    double& y = columnMajor[i + 4 * rows];
    y = 2.0 * columnMajor[i + 1 * rows] - columnMajor[i + 3 * rows] + 0.1 * std::cos(3.0 * i);
    for (int j = 0; j < cols; j++)
      csv += trellin::FullPrecision(columnMajor[i + j * rows]) + (j + 1 < cols ? "," : "\n");
  }
  ScratchDir dir;
  WriteFile(dir / "d.csv", csv);
  ASSERT_EQ(RunProgram("trellin-unbounded", {"d.csv", "--response", "y", "--quiet"}, dir).status,
            0);
  const trellin::DataSet data(rows, cols, columnMajor.data(), {"a", "b", "c", "d", "y"});
  const trellin::Result fit = trellin::Fit(data, "y", trellin::Options::TrellinUnbounded());
  EXPECT_EQ(PipText(fit.pips), ReadFile(dir / "d.csv.5.11.pip.tsv"));
  EXPECT_EQ(ModelsText(fit.models), ReadFile(dir / "d.csv.5.11.models.tsv"));
  EXPECT_EQ(fit.pips.name.front().substr(0, 1), "b");
}

// Two fits at once, on two threads, each as it is alone.
TEST(Api, TwoFitsAtOnceAreEachAsAlone) {
  trellin::ReadOptions read;
  read.rowNames = true;
  const trellin::DataSet data = trellin::DataSet::Read(kExpression, read);
  trellin::Options a, b;
  a.maxCycles = b.maxCycles = 2;
  a.threads = b.threads = 1;
  b.seed = 99;
  b.maxRegressors = 4;
  const trellin::Result aloneA = trellin::Fit(data, "y", a);
  const trellin::Result aloneB = trellin::Fit(data, "GENE001", b);
  trellin::Result atOnceA, atOnceB;
  std::thread first([&] { atOnceA = trellin::Fit(data, "y", a); });
  std::thread second([&] { atOnceB = trellin::Fit(data, "GENE001", b); });
  first.join();
  second.join();
  EXPECT_EQ(PipText(atOnceA.pips), PipText(aloneA.pips));
  EXPECT_EQ(ModelsText(atOnceA.models), ModelsText(aloneA.models));
  EXPECT_EQ(PipText(atOnceB.pips), PipText(aloneB.pips));
  EXPECT_EQ(ModelsText(atOnceB.models), ModelsText(aloneB.models));
  EXPECT_NE(PipText(aloneA.pips), PipText(aloneB.pips));
}

}  // namespace

// Failure paths that the table of hostile inputs (tests/hostile_test.cpp)
// cannot reach through the programs: the pair of output files when only the
// variable file fails, eviction lines under --quiet, and a worker thread
// that runs out of memory.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/io/output.h"
#include "core/io/result_set.h"
#include "core/run/programs.h"
#include "core/run/run.h"
#include "cli/signals.h"
#include "core/threadpool.h"
#include "program_runner.h"
#include "test_support.h"

using namespace trellin;
using testing_support::ReadFile;
using testing_support::ScratchDir;
using testing_support::WriteFile;

namespace {

// Writes text into file (opened here) and closes it.
bool WriteAndClose(OutputFile& file, const std::string& text) {
  if (!file.Open()) return false;
  fputs(text.c_str(), file.stream());
  return file.Close();
}

// A run's result set over the files of an earlier run with other options:
// what is placed, what goes, and when the run counts as finished.
TEST(ResultSetPlacement, AWholeSetOrAnUnfinishedOne) {
  const ResultFiles named = kPairFiles | kNamedFiles;
  const std::vector<std::string> every = {"reg",      "var",      "pip.tsv",  "models.tsv",
                                          "summary.tsv", "coef.tsv", "size.tsv", "report.html"};
  const struct {
    const char* what;
    bool writeReg, failVar;
    std::set<std::string> after;  // the suffixes there afterwards
    const char* fromNew;          // which of them hold the new run's text
    bool placed, finished;
  } cases[] = {
      // Every member written: the new set, and no coefficient, size or
      // report file of the earlier run beside it.
      {"whole", true, false, {"reg", "var", "pip.tsv", "models.tsv", "summary.tsv"}, "all", true,
       true},
      // The .var fails (a file-size limit stands for a full disk): the
      // rest is placed, the earlier .var is gone, the run is unfinished.
      {"no var", true, true, {"reg", "pip.tsv", "models.tsv", "summary.tsv"}, "all", false,
       false},
      // No .reg written: nothing placed, the earlier set untouched.
      {"no reg", false, false,
       {"reg", "var", "pip.tsv", "models.tsv", "summary.tsv", "coef.tsv", "size.tsv",
        "report.html"},
       "none", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const std::string prefix = dir / "d.txt";
    for (const std::string& suffix : every) WriteFile(prefix + ".1.2." + suffix, "old\n");
    {
      ResultSet set(prefix, 1, 2, named);
      for (int i = 0; i < kResultFileCount; i++) {
        const ResultFile f = static_cast<ResultFile>(i);
        if (!set.Has(f) || (f == ResultFile::kModelList && !c.writeReg)) continue;
        if (f == ResultFile::kVariables && c.failVar) {
          bool written = true;
          const std::string console = trellin_test::UnderFileSizeLimit(
              1000, [&]() { written = WriteAndClose(set.File(f), std::string(5000, 'v')); });
          EXPECT_FALSE(written);
          EXPECT_EQ(console, "Cannot write file [" + set.Name(f) + "]\n");
          continue;
        }
        ASSERT_TRUE(WriteAndClose(set.File(f), "new\n"));
      }
      EXPECT_EQ(set.Place(), c.placed);
    }
    std::set<std::string> entries;
    for (const std::string& suffix : c.after) entries.insert("d.txt.1.2." + suffix);
    EXPECT_EQ(dir.Entries(), entries);
    for (const std::string& suffix : c.after)
      EXPECT_EQ(ReadFile(prefix + ".1.2." + suffix),
                std::string(c.fromNew) == "all" ? "new\n" : "old\n")
          << suffix;
    EXPECT_EQ(ResultSetFinished(prefix, 1, 2, named), c.finished);
  }
}

// SIGTERM while threads hold temporaries and keep making more: every one
// is removed, however many there are, and the status is 143.
TEST(Termination, RemovesTheTemporariesOfEveryThread) {
  const struct {
    int threads, held;  // temporaries each thread holds open
  } cases[] = {{1, 40}, {4, 12}, {8, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.threads) + " threads holding " + std::to_string(c.held));
    ScratchDir dir;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      InstallSignalHandlers();
      std::atomic<int> ready(0);
      for (int t = 0; t < c.threads; t++) {
        std::thread([&, t]() {
          std::vector<std::unique_ptr<OutputFile>> held;
          for (int i = 0; i < c.held; i++) {
            held.emplace_back(new OutputFile(dir / ("f" + std::to_string(t) + "." +
                                                    std::to_string(i))));
            if (!held.back()->Open()) _exit(3);
          }
          ready++;
          // Temporaries made and dropped while the termination comes.
          for (long i = 0;; i++) {
            OutputFile more(dir / ("g" + std::to_string(t)));
            if (!more.Open()) _exit(4);
          }
        }).detach();
      }
      while (ready.load() < c.threads) std::this_thread::yield();
      kill(getpid(), SIGTERM);
      for (;;) pause();
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 143);
    EXPECT_EQ(dir.Entries(), std::set<std::string>());
  }
}

TEST(QuietRuns, EvictionLinesGoWithTheProgressLines) {
  ScratchDir dir;
  WriteFile(dir / "d.txt", ReadFile(TRELLIN_UNBOUNDED_DATA_FILE));
  // trellin with a retained list of two models: it evicts all the time.
  ProgramConfig program = Program(ProgramId::kTrellin);
  program.maxModels = 2;
  RunSettings settings = DefaultSettings(program);
  settings.dataFile = dir / "d.txt";
  settings.outputPrefix = dir / "d.txt";
  settings.variables = 10;
  settings.samples = 50;
  settings.responses = {ResponseSpan{10, 10}};
  settings.maxRegressorsMin = settings.maxRegressorsMax = 3;
  settings.threads = 1;
  for (bool quiet : {true, false}) {
    settings.quiet = quiet;
    testing::internal::CaptureStdout();
    EXPECT_EQ(RunProgram(program, settings), 0);
    const std::string console = testing::internal::GetCapturedStdout();
    if (quiet) {
      EXPECT_EQ(console, "");
    } else {
      EXPECT_NE(console.find("before nmodels = 3 :: nmaxmodels = 2 :: bestmodel = "),
                std::string::npos);
      EXPECT_NE(console.find("after nmodels = 2 :: nmaxmodels = 2\n"), std::string::npos);
    }
  }
}

TEST(ThreadPool, AWorkerOutOfMemoryReachesTheCaller) {
  ThreadPool pool(4);
  ASSERT_EQ(pool.size(), 4);
  for (int thrower : {0, 3}) {
    int ran = 0;
    EXPECT_THROW(pool.Run([&](int worker) {
      if (worker == thrower) throw std::bad_alloc();
      __atomic_add_fetch(&ran, 1, __ATOMIC_RELAXED);
    }),
                 std::bad_alloc);
    EXPECT_EQ(ran, 3);  // the others ran to their end
  }
  int after = 0;
  pool.Run([&](int) { __atomic_add_fetch(&after, 1, __ATOMIC_RELAXED); });
  EXPECT_EQ(after, 4);  // and the pool works on
}

}  // namespace

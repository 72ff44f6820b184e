// Failure paths that the table of hostile inputs (tests/hostile_test.cpp)
// cannot reach through the programs: the pair of output files when only the
// variable file fails, eviction lines under --quiet, and a worker thread
// that runs out of memory.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <new>
#include <set>
#include <string>

#include "core/io/output.h"
#include "core/run/programs.h"
#include "core/run/run.h"
#include "core/threadpool.h"
#include "program_runner.h"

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

TEST(OutputPair, AVariableFileThatFailsLeavesTheNewModelListAlone) {
  ScratchDir dir;
  const std::string reg = dir / "d.txt.1.2.reg", var = dir / "d.txt.1.2.var";
  WriteFile(reg, "old models\n");
  WriteFile(var, "old variables\n");

  // Both written: both replaced.
  {
    OutputFile models(reg), variables(var);
    ASSERT_TRUE(WriteAndClose(models, "new models\n"));
    ASSERT_TRUE(WriteAndClose(variables, "new variables\n"));
    EXPECT_TRUE(PlacePair(models, variables, true));
  }
  EXPECT_EQ(ReadFile(reg), "new models\n");
  EXPECT_EQ(ReadFile(var), "new variables\n");

  // The variable file fails (a file-size limit stands for a full disk):
  // the model list is put in place and the older variable file, which
  // would describe another run, is gone.
  OutputFile models(reg), variables(var);
  ASSERT_TRUE(WriteAndClose(models, "newer models\n"));
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  small.rlim_cur = 1000;
  void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  testing::internal::CaptureStdout();
  const bool written = WriteAndClose(variables, std::string(5000, 'v'));
  const std::string console = testing::internal::GetCapturedStdout();
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(written);
  EXPECT_EQ(console, "Cannot write file [" + var + "]\n");
  EXPECT_TRUE(PlacePair(models, variables, false));
  EXPECT_EQ(dir.Entries(), std::set<std::string>{"d.txt.1.2.reg"});
  EXPECT_EQ(ReadFile(reg), "newer models\n");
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

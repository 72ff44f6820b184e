// The programs' files on their bundled example data, byte for byte against
// tests/golden/ (see tests/golden/README.md): each case of tests/golden/cases
// runs in an empty directory and must write exactly the golden files of its
// name, with the same contents, and their named results beside them, and
// print the same standard output.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "program_runner.h"

using testing_support::ProgramRun;
using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::ScratchDir;

namespace {

struct GoldenCase {
  std::string name, program;
  std::vector<std::string> options;
};

std::vector<GoldenCase> Cases() {
  std::vector<GoldenCase> cases;
  std::ifstream in(std::string(TRELLIN_GOLDEN_DIR) + "/cases");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    GoldenCase c;
    words >> c.name >> c.program;
    for (std::string w; words >> w;) c.options.push_back(w);
    cases.push_back(c);
  }
  return cases;
}

// The golden files of a case: NAME.*.reg, NAME.*.var (R and M are numbers),
// and a multi-response case's NAME.network.tsv.
std::set<std::string> GoldenFiles(const std::string& name) {
  std::set<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(TRELLIN_GOLDEN_DIR)) {
    const std::string f = e.path().filename().string();
    if (f.compare(0, name.size() + 1, name + ".") != 0) continue;
    const std::string rest = f.substr(name.size() + 1);
    if (rest == "network.tsv") files.insert(f);
    if (rest.empty() || !isdigit(static_cast<unsigned char>(rest[0]))) continue;
    files.insert(f);
  }
  return files;
}

TEST(Golden, EveryProgramWritesItsGoldenFiles) {
  const std::vector<GoldenCase> cases = Cases();
  ASSERT_GE(cases.size(), 5u);
  for (const GoldenCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    std::vector<std::string> args = {"--output-prefix", c.name};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ProgramRun run = RunProgram(c.program, args, dir);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, ReadFile(std::string(TRELLIN_GOLDEN_DIR) + "/" + c.name + ".out"));
    const std::set<std::string> golden = GoldenFiles(c.name);
    ASSERT_FALSE(golden.empty());
    // Beside each run's files its named results, which tests/named_io_test.cpp checks.
    std::set<std::string> written = golden;
    for (const std::string& f : golden) {
      if (f.size() < 4 || f.compare(f.size() - 4, 4, ".reg") != 0) continue;
      const std::string stem = f.substr(0, f.size() - 4);
      written.insert({stem + ".pip.tsv", stem + ".models.tsv", stem + ".summary.tsv"});
    }
    EXPECT_EQ(dir.Entries(), written);
    for (const std::string& f : golden)
      EXPECT_EQ(ReadFile(dir / f), ReadFile(std::string(TRELLIN_GOLDEN_DIR) + "/" + f)) << f;
  }
}

// --window 10 is the default window: the same files byte for byte.
TEST(Golden, WindowTenIsTheDefault) {
  for (const char* name : {"trellin", "trellin-ix-unbounded"}) {
    SCOPED_TRACE(name);
    ScratchDir dir;
    const ProgramRun run = RunProgram(name, {"--output-prefix", name, "--window", "10"}, dir);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, ReadFile(std::string(TRELLIN_GOLDEN_DIR) + "/" + name + ".out"));
    for (const std::string& f : GoldenFiles(name))
      EXPECT_EQ(ReadFile(dir / f), ReadFile(std::string(TRELLIN_GOLDEN_DIR) + "/" + f)) << f;
  }
}

}  // namespace

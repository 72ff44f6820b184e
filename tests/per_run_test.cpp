// Run lists under the per-run stream: the stream keys, the list and its
// shards, the progress line, and end to end that a run's files depend on
// nothing but its own (response, size): not on the order of the list, the
// jobs, the shards or the MPI ranks; --skip-existing after a killed run;
// the network file and trellin-merge.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "core/run/progress.h"
#include "core/run/runlist.h"
#include "core/run/streams.h"
#include "program_runner.h"
#include "rng/rng.h"
#include "test_support.h"

using namespace trellin;
using testing_support::ProgramRun;
using testing_support::ReadFile;
using testing_support::RunCommand;
using testing_support::RunProgram;
using testing_support::ScratchDir;
using testing_support::WriteFile;
using testing_support::With;

namespace {

TEST(RunStreams, SplitMix64AndTheRunKeysFollowTheDocumentedMixing) {
  // The SplitMix64 generator seeded with 0 outputs SplitMix64(0),
  // SplitMix64(golden), SplitMix64(2 golden): its published first outputs.
  const uint64_t golden = 0x9E3779B97F4A7C15ULL;
  EXPECT_EQ(SplitMix64(0), 0xE220A8397B1DCDAFULL);
  EXPECT_EQ(SplitMix64(golden), 0x6E789E6AA1B965F4ULL);
  EXPECT_EQ(SplitMix64(2 * golden), 0x06C45D188009454FULL);
  // h = SplitMix64(SplitMix64(SplitMix64(seed) ^ r) ^ m), computed apart
  // (Python, arbitrary precision integers reduced modulo 2^64).
  const struct {
    uint32_t seed;
    int response, size;
    uint32_t low, high;
  } keys[] = {
      {7777777, 10, 3, 0x3b7c84c2u, 0x690bdaaau},
      {0, 1, 0, 0x00c67fb0u, 0x44e5b981u},
      {4294967295u, 11173, 14, 0x1e7f9984u, 0x7efa7334u},
  };
  for (const auto& k : keys) {
    uint32_t key[2];
    RunStreamKey(k.seed, k.response, k.size, key);
    EXPECT_EQ(key[0], k.low) << k.seed;
    EXPECT_EQ(key[1], k.high) << k.seed;
  }
  // A stream from a key of several words is the array initialisation's
  // (the generator's published vector).
  const uint32_t published[] = {0x123, 0x234, 0x345, 0x456};
  StreamHandle stream = nullptr;
  ASSERT_EQ(vslNewStreamEx(&stream, kBrngMT19937, 4, published), kRngOk);
  uint32_t first[3];
  RngOutputs(stream, 3, first);
  EXPECT_EQ(first[0], 1067595299u);
  EXPECT_EQ(first[1], 955945823u);
  EXPECT_EQ(first[2], 477289528u);
  vslDeleteStream(&stream);
}

TEST(RunList, ResponsesBySizesInOrderAndShardsThatPartitionIt) {
  // Unordered, overlapping and touching spans: responses 2-4, 7, 9-10.
  EXPECT_EQ(NormalSpans({{9, 9}, {3, 4}, {7, 7}, {2, 3}, {10, 10}}),
            (std::vector<ResponseSpan>{{2, 4}, {7, 7}, {9, 10}}));
  const RunList list({{9, 10}, {2, 4}, {7, 7}}, 1, 2);
  ASSERT_EQ(list.size(), 12);
  std::vector<RunId> runs;
  for (long long i = 0; i < list.size(); i++) runs.push_back(list.at(i));
  EXPECT_EQ(runs, (std::vector<RunId>{{2, 1},
                                      {2, 2},
                                      {3, 1},
                                      {3, 2},
                                      {4, 1},
                                      {4, 2},
                                      {7, 1},
                                      {7, 2},
                                      {9, 1},
                                      {9, 2},
                                      {10, 1},
                                      {10, 2}}));
  EXPECT_EQ(RunList({{1, 5}}, 3, 2).size(), 0);  // no size: no run

  // Every position in exactly one part, the parts' sizes within one.
  for (long long size : {0LL, 1LL, 7LL, 12LL, 100LL}) {
    for (long long count : {1LL, 2LL, 3LL, 5LL, 13LL}) {
      std::vector<int> seen(size, 0);
      size_t smallest = size + 1, largest = 0;
      for (long long k = 1; k <= count; k++) {
        const std::vector<long long> part = ShardPositions(size, Shard{k, count});
        EXPECT_TRUE(std::is_sorted(part.begin(), part.end()));
        for (long long i : part) seen[i]++;
        smallest = std::min(smallest, part.size());
        largest = std::max(largest, part.size());
      }
      EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), size) << size << " in " << count;
      EXPECT_LE(largest - smallest, 1u) << size << " in " << count;
    }
  }
  EXPECT_EQ(ShardPositions(7, Shard{2, 3}), (std::vector<long long>{1, 4}));
}

TEST(Progress, TheLineCountsTheRunsAndEstimatesTheTimeLeft) {
  const struct {
    long long done, total;
    double elapsed;
    const char* line;
  } cases[] = {
      {0, 96, 4.6, "p: 0 of 96 runs done, 0:00:05 elapsed"},
      {1, 4, 10.0, "p: 1 of 4 runs done, 0:00:10 elapsed, about 0:00:30 left"},
      {24, 96, 3600.0, "p: 24 of 96 runs done, 1:00:00 elapsed, about 3:00:00 left"},
      {4, 4, 3725.0, "p: 4 of 4 runs done in 1:02:05"},
  };
  for (const auto& c : cases) EXPECT_EQ(Progress::Line("p", c.done, c.total, c.elapsed), c.line);

  // Elsewhere than on a terminal a list that ends before the first line is
  // due prints nothing at all.
  FILE* to = tmpfile();
  ASSERT_NE(to, nullptr);
  {
    Progress progress("p", 3, to, false, 60.0);
    for (int i = 0; i < 3; i++) progress.Done();
  }
  EXPECT_EQ(ftell(to), 0);
  fclose(to);
}

// A meter's text in to, the elapsed times (not a test's business) shown
// as "T".
std::string MeterText(FILE* to) {
  std::string text(static_cast<size_t>(ftell(to)), '\0');
  rewind(to);
  EXPECT_EQ(fread(&text[0], 1, text.size(), to), text.size());
  fclose(to);
  std::string shown;
  size_t at = 0;
  for (size_t end; (end = text.find(" elapsed", at)) != std::string::npos; at = end + 1) {
    size_t clock = end;
    while (clock > at && (isdigit(static_cast<unsigned char>(text[clock - 1])) || text[clock - 1] == ':'))
      clock--;
    shown += text.substr(at, clock - at) + "T ";
  }
  return shown + text.substr(at);
}

// Whether line is a whole line of a 4 starts' meter (threshold 0.01, the
// elapsed time shown as "T"): "p: D of 4 starts done; cycle[s] C[, C...],
// the PIPs moved [up to ]M (they settle under 0.01), T elapsed".
bool WholeStartsLine(const std::string& line) {
  const std::string head = " of 4 starts done; cycle", moved = ", the PIPs moved ",
                    tail = " (they settle under 0.01), T elapsed";
  if (line.size() < 4 + head.size() + tail.size() || line.compare(0, 3, "p: ") != 0 ||
      line[3] < '0' || line[3] > '3' || line.compare(4, head.size(), head) != 0 ||
      line.compare(line.size() - tail.size(), tail.size(), tail) != 0)
    return false;
  const size_t at = line.find(moved);
  if (at == std::string::npos) return false;
  std::string cycles = line.substr(4 + head.size(), at - 4 - head.size());
  if (cycles.compare(0, 2, "s ") == 0) cycles = cycles.substr(2);
  else if (cycles.compare(0, 1, " ") == 0) cycles = cycles.substr(1);
  else return false;
  if (cycles.empty() || cycles.find_first_not_of("0123456789, ") != std::string::npos) return false;
  std::string number = line.substr(at + moved.size(), line.size() - tail.size() - at - moved.size());
  if (number.compare(0, 6, "up to ") == 0) number = number.substr(6);
  return number.size() == 7 && number[1] == '.' &&
         number.find_first_not_of("0123456789.") == std::string::npos;
}

// A single search's meter: in a log a line at the end of a cycle when the
// interval has passed (0: every cycle; an hour: none in a short search);
// on a terminal the line repainted and cleared before the next cycle's
// "Step" line and at the end, no line feed of its own.
TEST(Progress, TheCycleMeterLogsAtMostEveryIntervalOrPaintsInPlace) {
  EXPECT_EQ(CycleMeter::Line("p", 3, 0.03125, 0.01, 65.0),
            "p: cycle 3, the PIPs moved 0.03125 (they settle under 0.01), 0:01:05 elapsed");
  const auto Meter = [](bool inPlace, double every) {
    FILE* to = tmpfile();
    {
      CycleMeter meter("p", 0.01, to, inPlace, every);
      const double moved[] = {0.5, 0.25, 0.005};
      for (int c = 1; c <= 3; c++) {
        meter.Begin(c);
        meter.End(c, moved[c - 1]);
      }
      meter.Done();
    }
    return MeterText(to);
  };
  EXPECT_EQ(Meter(false, 0.0),
            "p: cycle 1, the PIPs moved 0.50000 (they settle under 0.01), T elapsed\n"
            "p: cycle 2, the PIPs moved 0.25000 (they settle under 0.01), T elapsed\n"
            "p: cycle 3, the PIPs moved 0.00500 (they settle under 0.01), T elapsed\n");
  EXPECT_EQ(Meter(false, 3600.0), "");
  EXPECT_EQ(Meter(true, 3600.0),
            "\rp: cycle 1, the PIPs moved 0.50000 (they settle under 0.01), T elapsed\033[K"
            "\r\033[K"
            "\rp: cycle 2, the PIPs moved 0.25000 (they settle under 0.01), T elapsed\033[K"
            "\r\033[K"
            "\rp: cycle 3, the PIPs moved 0.00500 (they settle under 0.01), T elapsed\033[K"
            "\r\033[K");
}

// A run of several starts: one line for them all, counting the starts
// done and showing the cycle and movement of each start searching (a
// start shows from its first cycle's end until it ends). In a log a line
// at the end of a start's cycle when the interval has passed; on a
// terminal repainted there and as a start ends, cleared when the last
// ends. Each start's watcher comes from Start; a single search's meter
// has none.
TEST(Progress, TheStartsMeterShowsEveryStartOnOneLine) {
  EXPECT_EQ(CycleMeter::StartsLine("p", 1, 4, {{7, 0.0125}}, 0.01, 65.0),
            "p: 1 of 4 starts done; cycle 7, the PIPs moved 0.01250 (they settle under 0.01), "
            "0:01:05 elapsed");
  EXPECT_EQ(CycleMeter::StartsLine("p", 0, 3, {{2, 0.5}, {3, 0.75}, {1, 0.25}}, 0.01, 3600.0),
            "p: 0 of 3 starts done; cycles 2, 3, 1, the PIPs moved up to 0.75000 (they settle "
            "under 0.01), 1:00:00 elapsed");
  EXPECT_EQ(CycleMeter::StartsLine("p", 2, 2, {}, 0.01, 5.0), "p: 2 of 2 starts done, 0:00:05 elapsed");
  {
    CycleMeter single("p", 0.01, nullptr, false, 0.0);
    EXPECT_EQ(single.Start(0), nullptr);
    CycleMeter two("p", 0.01, nullptr, false, 0.0, 2);
    EXPECT_NE(two.Start(1), nullptr);
    EXPECT_EQ(two.Start(2), nullptr);
  }
  // Two starts side by side, then a third, as two threads would take them.
  const auto Meter = [](bool inPlace, double every) {
    FILE* to = tmpfile();
    {
      CycleMeter meter("p", 0.01, to, inPlace, every, 3);
      CycleWatcher* a = meter.Start(0);
      CycleWatcher* b = meter.Start(1);
      CycleWatcher* c = meter.Start(2);
      a->Begin(1);
      b->Begin(1);
      a->End(1, 0.5);
      b->End(1, 0.25);
      a->Begin(2);
      a->End(2, 0.005);
      a->Done();
      c->Begin(1);
      c->End(1, 0.125);
      b->Begin(2);
      b->End(2, 0.0025);
      b->Done();
      c->Begin(2);
      c->End(2, 0.00125);
      c->Done();
      meter.Done();
    }
    return MeterText(to);
  };
  const std::string lines[] = {
      "p: 0 of 3 starts done; cycle 1, the PIPs moved 0.50000 (they settle under 0.01), T elapsed",
      "p: 0 of 3 starts done; cycles 1, 1, the PIPs moved up to 0.50000 (they settle under 0.01), "
      "T elapsed",
      "p: 0 of 3 starts done; cycles 2, 1, the PIPs moved up to 0.25000 (they settle under 0.01), "
      "T elapsed",
      "p: 1 of 3 starts done; cycles 1, 1, the PIPs moved up to 0.25000 (they settle under 0.01), "
      "T elapsed",
      "p: 1 of 3 starts done; cycles 2, 1, the PIPs moved up to 0.12500 (they settle under 0.01), "
      "T elapsed",
      "p: 2 of 3 starts done; cycle 2, the PIPs moved 0.00125 (they settle under 0.01), T elapsed",
  };
  std::string log;
  for (const std::string& line : lines) log += line + "\n";
  EXPECT_EQ(Meter(false, 0.0), log);
  EXPECT_EQ(Meter(false, 3600.0), "");
  std::string painted;
  for (int i = 0; i < 3; i++) painted += "\r" + lines[i] + "\033[K";
  painted += "\rp: 1 of 3 starts done; cycle 1, the PIPs moved 0.25000 (they settle under 0.01), "
             "T elapsed\033[K";
  painted += "\r" + lines[3] + "\033[K\r" + lines[4] + "\033[K";
  painted += "\rp: 2 of 3 starts done; cycle 1, the PIPs moved 0.12500 (they settle under 0.01), "
             "T elapsed\033[K";
  painted += "\r" + lines[5] + "\033[K\r\033[K";
  EXPECT_EQ(Meter(true, 3600.0), painted);

  // Starts on threads of their own: every line whole, one per cycle.
  FILE* to = tmpfile();
  const int starts = 4, cycles = 500;
  {
    CycleMeter meter("p", 0.01, to, false, 0.0, starts);
    std::vector<std::thread> threads;
    for (int s = 0; s < starts; s++)
      threads.emplace_back([&meter, s]() {
        CycleWatcher* w = meter.Start(s);
        for (int c = 1; c <= cycles; c++) {
          w->Begin(c);
          w->End(c, 1.0 / c);
        }
        w->Done();
      });
    for (std::thread& t : threads) t.join();
    meter.Done();
  }
  std::istringstream text(MeterText(to));
  int count = 0;
  for (std::string line; std::getline(text, line); count++) EXPECT_TRUE(WholeStartsLine(line)) << line;
  EXPECT_EQ(count, starts * cycles);
}

// ---------------------------------------------------------------------------
// End to end.

// 20 observations of 120 Gaussian columns; column 1 follows columns 2 and 3.
std::string TestData() {
  Mt19937 g;
  g.Seed(2024);
  trellin_test::Matrix rows(20, std::vector<double>(120));
  for (auto& row : rows) {
    for (double& v : row) v = IrwinHallNormal(g);
    row[0] = 1.5 * row[1] - row[2] + 0.3 * IrwinHallNormal(g);
  }
  return trellin_test::FormatMatrix(rows);
}

// The run files "<prefix>.R.M.reg/.var" in dir, by "R.M.ext".
std::map<std::string, std::string> RunFiles(const ScratchDir& dir, const std::string& prefix) {
  std::map<std::string, std::string> files;
  for (const std::string& name : dir.Entries()) {
    if (name.compare(0, prefix.size() + 1, prefix + ".") != 0) continue;
    const std::string rest = name.substr(prefix.size() + 1);
    if (rest.empty() || !isdigit(static_cast<unsigned char>(rest[0]))) continue;
    const bool reg = rest.size() > 4 && rest.compare(rest.size() - 4, 4, ".reg") == 0;
    const bool var = rest.size() > 4 && rest.compare(rest.size() - 4, 4, ".var") == 0;
    if (!reg && !var) continue;
    files[rest] = ReadFile(dir / name);
  }
  return files;
}

// The network table computed here from a prefix's .var files: the lines
// with the size appended, sorted by response, size, decreasing pip,
// variable.
std::string UnionOfVariableFiles(const std::map<std::string, std::string>& files) {
  std::vector<std::tuple<int, int, double, int, std::string>> rows;
  std::set<int> sizes;
  for (const auto& f : files) {
    if (f.first.size() < 4 || f.first.substr(f.first.size() - 4) != ".var") continue;
    const int size = std::stoi(f.first.substr(f.first.find('.') + 1));
    sizes.insert(size);
    std::istringstream lines(f.second);
    int response = 0, variable = 0;
    std::string pip;
    while (lines >> response >> variable >> pip)
      rows.emplace_back(response, size, -std::stod(pip), variable, pip);
  }
  std::sort(rows.begin(), rows.end());
  const bool sized = sizes.size() > 1;
  std::string table =
      sized ? "response\tvariable\tpip\tmax_regressors\n" : "response\tvariable\tpip\n";
  for (const auto& r : rows) {
    table += std::to_string(std::get<0>(r)) + "\t" + std::to_string(std::get<3>(r)) + "\t" +
             std::get<4>(r) + (sized ? "\t" + std::to_string(std::get<1>(r)) : "") + "\n";
  }
  return table;
}

std::vector<std::string> MpiRun(int ranks, const std::vector<std::string>& args) {
#ifdef TRELLIN_MPIEXEC
  // Open MPI's own allocations are not this program's leaks.
  std::vector<std::string> words = {"env", "ASAN_OPTIONS=detect_leaks=0", TRELLIN_MPIEXEC,
                                    "--oversubscribe"};
  if (geteuid() == 0) words.push_back("--allow-run-as-root");
  words.insert(words.end(),
               {"-n", std::to_string(ranks), std::string(TRELLIN_BIN_DIR) + "/trellin-mpi"});
  words.insert(words.end(), args.begin(), args.end());
  return words;
#else
  (void)ranks;
  (void)args;
  return {};
#endif
}

// Standard error without the progress meters' lines (of a list, of a
// single run's search or starts), which a slow machine may print, and
// without the runs' summaries.
std::string WithoutProgress(const std::string& err) {
  std::istringstream lines(err);
  std::string kept;
  for (std::string line; std::getline(lines, line);) {
    const bool summary =
        line.compare(0, 2, "  ") == 0 || (line.find(": response ") != std::string::npos &&
                                          line.find(" retained") != std::string::npos);
    const bool meter = line.find(" runs done") != std::string::npos ||
                       line.find(" starts done") != std::string::npos ||
                       (line.find(", the PIPs moved ") != std::string::npos &&
                        line.find(" elapsed") != std::string::npos);
    if (!meter && !summary) kept += line + "\n";
  }
  return kept;
}

const std::vector<std::string> kList = {"d.txt", "--responses", "1-12",   "--max-regressors",
                                        "2-3",   "--stream",    "per-run"};

TEST(PerRun, EveryOrderJobCountShardAndRankCountWritesTheSameFiles) {
  ScratchDir dir;
  WriteFile(dir / "d.txt", TestData());
  // The list made in one process with one job, by the program a way is
  // compared with (trellin-mpi runs trellin's row).
  struct Base {
    ProgramRun run;
    std::map<std::string, std::string> files;
    std::string network;
  };
  std::map<std::string, Base> bases;
  for (const char* program : {"trellin-unbounded", "trellin"}) {
    Base& b = bases[program];
    const std::string prefix = std::string("one-") + program;
    b.run = RunProgram(program, With(kList, {"--output-prefix", prefix}), dir);
    ASSERT_EQ(b.run.status, 0) << b.run.err;
    b.files = RunFiles(dir, prefix);
    ASSERT_EQ(b.files.size(), 48u);  // 12 responses x 2 sizes x 2 files
    b.network = ReadFile(dir / (prefix + ".network.tsv"));
    EXPECT_EQ(b.network, UnionOfVariableFiles(b.files));
    EXPECT_NE(b.network.find("\t3\n"), std::string::npos);
  }

  // Each way of making the list: its processes (each a list of arguments),
  // and whether it is the whole list in one process, which must print what
  // the one-job run prints and write the same network file. The shards'
  // network is trellin-merge's. trellin-mpi runs when it was built.
  struct Way {
    const char* prefix;
    std::vector<std::vector<std::string>> processes;
    int ranks;  // 0: trellin-unbounded; else trellin-mpi on that many ranks
    bool whole;
  };
  const std::vector<Way> ways = {
      {"jobs3", {{"--jobs", "3"}}, 0, true},
      {"jobsall", {{"--jobs", "all", "--threads", "2"}}, 0, true},
      // The list in pieces, backwards and out of order.
      {"pieces", {{"--responses", "12,7-11", "--jobs", "2"}, {"--responses", "1-6"}}, 0, false},
      {"alone", {{"--responses", "9", "--max-regressors", "3"}}, 0, false},
      {"shard",
       {{"--shard", "1/4"},
        {"--shard", "2/4", "--jobs", "2"},
        {"--shard", "3/4"},
        {"--shard", "4/4"}},
       0,
       false},
      {"mpi3", {{}}, 3, true},
      {"mpi1", {{}}, 1, true},
      {"mpi2", {{"--shard", "1/2"}, {"--shard", "2/2"}}, 2, false},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.prefix);
    if (way.ranks > 0 && MpiRun(1, {}).empty()) continue;
    const Base& base = bases.at(way.ranks > 0 ? "trellin" : "trellin-unbounded");
    for (const std::vector<std::string>& process : way.processes) {
      const std::vector<std::string> args =
          With(With(kList, {"--output-prefix", way.prefix}), process);
      const ProgramRun run = way.ranks > 0 ? RunCommand(MpiRun(way.ranks, args), dir)
                                           : RunProgram("trellin-unbounded", args, dir);
      ASSERT_EQ(run.status, 0) << run.out << run.err;
      if (way.whole) {
        EXPECT_EQ(run.out, base.run.out);
      }
    }
    const std::map<std::string, std::string> files = RunFiles(dir, way.prefix);
    if (std::string(way.prefix) == "alone") {
      EXPECT_EQ(files.at("9.3.reg"), base.files.at("9.3.reg"));
      EXPECT_EQ(files.at("9.3.var"), base.files.at("9.3.var"));
      continue;
    }
    EXPECT_EQ(files, base.files);
    if (way.ranks > 0 && way.whole) {
      // trellin-mpi's named files are trellin's as well, byte for byte, but
      // for the summary's command line.
      const auto named = [](std::string text) {
        const size_t line = text.find("\ncommand line\t");
        if (line != std::string::npos) text.erase(line + 1, text.find('\n', line + 1) - line);
        return text;
      };
      for (const char* suffix : {".pip.tsv", ".models.tsv", ".summary.tsv"})
        for (const auto& [run, text] : base.files)
          if (run.size() > 4 && run.compare(run.size() - 4, 4, ".var") == 0) {
            const std::string stem = run.substr(0, run.size() - 4) + suffix;
            EXPECT_EQ(named(ReadFile(dir / (std::string(way.prefix) + "." + stem))),
                      named(ReadFile(dir / ("one-trellin." + stem))))
                << stem;
          }
    }
    const std::string name = dir / (std::string(way.prefix) + ".network.tsv");
    if (way.whole) {
      EXPECT_EQ(ReadFile(name), base.network);
    } else if (way.processes[0][0] == "--shard") {
      EXPECT_FALSE(std::filesystem::exists(name));  // a shard writes none
      const ProgramRun merged = RunProgram("trellin-merge", {way.prefix}, dir);
      EXPECT_EQ(merged.status, 0) << merged.err;
      EXPECT_EQ(merged.out, base.network);
    }
  }

  // The reference scorer writes work arrays of its job's own.
  const ProgramRun reference = RunProgram(
      "trellin-unbounded", With(kList, {"--output-prefix", "ref1", "--scorer", "reference"}), dir);
  const ProgramRun referenceJobs = RunProgram(
      "trellin-unbounded",
      With(kList, {"--output-prefix", "ref4", "--scorer", "reference", "--jobs", "4"}), dir);
  ASSERT_EQ(reference.status, 0);
  ASSERT_EQ(referenceJobs.status, 0);
  EXPECT_EQ(RunFiles(dir, "ref4"), RunFiles(dir, "ref1"));

  // Runs that fail (a directory that does not exist) say so in list order
  // on both channels, whatever the jobs.
  const std::vector<std::string> failing = With(kList, {"--output-prefix", "no/such/p"});
  const ProgramRun failOne = RunProgram("trellin-unbounded", failing, dir);
  const ProgramRun failJobs = RunProgram("trellin-unbounded", With(failing, {"--jobs", "4"}), dir);
  EXPECT_EQ(failOne.status, 1);
  EXPECT_EQ(failJobs.status, 1);
  EXPECT_EQ(failOne.out.rfind(
                "Response [1] maxRegressors [2]\nCannot open file [no/such/p.1.2.reg]\n", 0),
            0u)
      << failOne.out;
  EXPECT_EQ(failJobs.out, failOne.out);
  EXPECT_EQ(WithoutProgress(failJobs.err), WithoutProgress(failOne.err));
}

// The classic settings' note that ends a run of the 20 x 120 list data.
const char kNote[] =
    "trellin-unbounded: note: the uniform model prior over 119 candidates and 20 observations "
    "lets null variables in by chance; --preset bayes corrects for the number of candidates "
    "(with an intercept and scaled columns)\n";

TEST(PerRun, SkipExistingAfterAKilledRunMakesExactlyTheMissingRuns) {
  ScratchDir dir;
  WriteFile(dir / "d.txt", TestData());
  const std::vector<std::string> list = With(kList, {"--output-prefix", "p"});
  ASSERT_EQ(RunProgram("trellin-unbounded", list, dir).status, 0);
  const std::map<std::string, std::string> whole = RunFiles(dir, "p");
  const std::string network = ReadFile(dir / "p.network.tsv");
  std::filesystem::remove(dir / "p.network.tsv");

  // What a kill leaves: finished runs with both files, a run killed between
  // its two files, runs never started, one killed while writing its model
  // list (a temporary file).
  std::filesystem::remove(dir / "p.3.2.var");
  std::filesystem::remove(dir / "p.5.3.reg");
  std::filesystem::remove(dir / "p.5.3.var");
  std::filesystem::remove(dir / "p.9.2.reg");
  std::filesystem::remove(dir / "p.9.2.var");
  WriteFile(dir / "p.9.2.reg.tmp4242.0", "-1.0\t0.5");
  // A finished run is left alone: a marker in its file stays.
  WriteFile(dir / "p.1.2.reg", "finished\n");

  const ProgramRun rest =
      RunProgram("trellin-unbounded", With(list, {"--skip-existing", "--jobs", "2"}), dir);
  ASSERT_EQ(rest.status, 0) << rest.err;
  EXPECT_EQ(WithoutProgress(rest.err),
            "trellin-unbounded: --skip-existing: 21 of 24 runs finished already; 3 to make\n" +
                std::string(kNote));
  std::vector<std::string> made;
  for (size_t at = rest.out.find("Response ["); at != std::string::npos;
       at = rest.out.find("Response [", at + 1))
    made.push_back(rest.out.substr(at, rest.out.find('\n', at) - at));
  EXPECT_EQ(made, (std::vector<std::string>{"Response [3] maxRegressors [2]",
                                            "Response [5] maxRegressors [3]",
                                            "Response [9] maxRegressors [2]"}));
  EXPECT_EQ(ReadFile(dir / "p.1.2.reg"), "finished\n");
  EXPECT_EQ(ReadFile(dir / "p.9.2.reg.tmp4242.0"), "-1.0\t0.5");
  std::map<std::string, std::string> now = RunFiles(dir, "p");
  now.erase("9.2.reg.tmp4242.0");
  now["1.2.reg"] = whole.at("1.2.reg");
  EXPECT_EQ(now, whole);
  EXPECT_EQ(ReadFile(dir / "p.network.tsv"), network);

  // Nothing left to make.
  const ProgramRun none = RunProgram("trellin-unbounded", With(list, {"--skip-existing"}), dir);
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(WithoutProgress(none.err),
            "trellin-unbounded: --skip-existing: 24 of 24 runs finished already; 0 to make\n" +
                std::string(kNote));
}

TEST(Network, MergeRefusesWhatIsNotTheVariableFilesOfARun) {
  ScratchDir dir;
  std::filesystem::create_directory(dir / "a");
  std::filesystem::create_directory(dir / "b");
  WriteFile(dir / "short.2.3.var", "2\t5\n");
  WriteFile(dir / "other.2.3.var", "2\t5\t0.50000\n3\t5\t0.40000\n");
  WriteFile(dir / "a/x.2.3.var", "2\t5\t0.50000\n");
  WriteFile(dir / "b/x.2.3.var", "2\t5\t0.60000\n");
  WriteFile(dir / "good.4.1.var", "4\t2\t0.20000\n4\t7\t1.00000\n4\t1\t0.20000\n");
  WriteFile(dir / "good.4.1.var.tmp7.0", "not a variable file");
  WriteFile(dir / "good.3.1.var", "");
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  } cases[] = {
      {{"good"}, 0, "response\tvariable\tpip\n4\t7\t1.00000\n4\t1\t0.20000\n4\t2\t0.20000\n", ""},
      {{"good", "good"},
       0,
       "response\tvariable\tpip\n4\t7\t1.00000\n4\t1\t0.20000\n4\t2\t0.20000\n",
       ""},
      {{"nothing"}, 1, "", "trellin-merge: no variable files PREFIX.R.M.var found\n"},
      {{"short"},
       1,
       "",
       "trellin-merge: short.2.3.var: line 1 is not a line of this run's variable file "
       "(response, variable, pip)\n"},
      {{"other"},
       1,
       "",
       "trellin-merge: other.2.3.var: line 2 is not a line of this run's variable file "
       "(response, variable, pip)\n"},
      {{"a/x", "b/x"},
       1,
       "",
       "trellin-merge: two variable files of response 2 and maximum size 3: a/x.2.3.var and "
       "b/x.2.3.var\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const ProgramRun run = RunProgram("trellin-merge", c.args, dir);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
  }
  EXPECT_EQ(RunProgram("trellin-merge", {}, dir).status, 2);
  // --output: the file, complete, and nothing on standard output.
  const ProgramRun file = RunProgram("trellin-merge", {"--output", "net.tsv", "good"}, dir);
  EXPECT_EQ(file.status, 0);
  EXPECT_EQ(file.out, "");
  EXPECT_EQ(ReadFile(dir / "net.tsv"), cases[0].out);
}

}  // namespace

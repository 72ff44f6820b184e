// Per-score cost of the reference scorer (CGibbsSampler::scoreSet (LAPACK: cross products,
// eigenvalues, LU inverse) against FastScorer's moves, for sets of k
// regressors at n observations, all in one run; a table of the ratios
// follows the usual output.
//
//   Reference  scoreSet of a k-set
//   Addition   ScoreAddition from a (k-1)-set to a k-set
//   Deletion   ScoreDeletion from a (k+1)-set to a k-set
//   Fresh      ScoreSet of a k-set
//   SetCurrent factoring a k-set as the current set (once per sweep)
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/Data.h"
#include "core/gibbssampler.h"
#include "core/model/fastscore.h"
#include "core/regressorset.h"
#include "core/run/programs.h"
#include "rng/rng.h"

using namespace trellin;

namespace {

const int kVariables = 120;  // response last
const int kCandidates = 64;  // distinct candidate sets cycled through

// One data set of n random observations, its sampler and scorer.
struct Problem {
  CData data;
  CGibbsSampler gs;
  std::unique_ptr<FastScorer> scorer;
  int response = kVariables - 1;

  explicit Problem(int n) {
    std::string path =
        std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/fastscore_bench_XXXXXX";
    const int fd = mkstemp(&path[0]);
    if (fd < 0) abort();
    FILE* f = fdopen(fd, "w");
    Mt19937 gen;
    gen.Seed(static_cast<uint32_t>(n));
    for (int r = 0; r < n; r++)
      for (int j = 0; j < kVariables; j++)
        fprintf(f, "%.17g%c", IrwinHallNormal(gen), j + 1 < kVariables ? ' ' : '\n');
    fclose(f);
    data.ReadData(path, n, kVariables);
    data.Allocate();
    remove(path.c_str());
    scorer.reset(new FastScorer(data, response, gs.Prior(), TermSpace::MainEffects(), 64));
  }
};

Problem& GetProblem(int n) {
  static std::map<int, std::unique_ptr<Problem>> problems;
  std::unique_ptr<Problem>& p = problems[n];
  if (!p) p.reset(new Problem(n));
  return *p;
}

// The base set {0, .., size-1}.
RegressorSet Base(int size) {
  RegressorSet s;
  for (int v = 0; v < size; v++) s.insert(v);
  return s;
}

// Variables outside {0, .., size-1} and below the response, cycled.
int Outside(int size, int i) { return size + i % (kVariables - 1 - size); }

// kCandidates k-sets: {0, .., k-2} and one variable outside it.
std::vector<RegressorSet> KSets(int k) {
  std::vector<RegressorSet> sets;
  for (int i = 0; i < kCandidates; i++) {
    RegressorSet s = Base(k - 1);
    s.insert(Outside(k - 1, i));
    sets.push_back(s);
  }
  return sets;
}

void Reference(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), k = static_cast<int>(state.range(1));
  Problem& p = GetProblem(n);
  std::vector<RegressorSet> sets = KSets(k);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(p.gs.scoreSet(p.response, sets[i], p.data));
    i = (i + 1) % sets.size();
  }
}

void Addition(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), k = static_cast<int>(state.range(1));
  Problem& p = GetProblem(n);
  p.scorer->SetCurrent(Base(k - 1));
  FastScorer::Scratch scratch = p.scorer->MakeScratch();
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(p.scorer->ScoreAddition(Outside(k - 1, i), scratch));
    i = (i + 1) % kCandidates;
  }
}

void Deletion(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), k = static_cast<int>(state.range(1));
  Problem& p = GetProblem(n);
  p.scorer->SetCurrent(Base(k + 1));
  FastScorer::Scratch scratch = p.scorer->MakeScratch();
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(p.scorer->ScoreDeletion(i, scratch));
    i = (i + 1) % (k + 1);
  }
}

void Fresh(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), k = static_cast<int>(state.range(1));
  Problem& p = GetProblem(n);
  std::vector<RegressorSet> sets = KSets(k);
  FastScorer::Scratch scratch = p.scorer->MakeScratch();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(p.scorer->ScoreSet(sets[i], scratch));
    i = (i + 1) % sets.size();
  }
}

void SetCurrent(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), k = static_cast<int>(state.range(1));
  Problem& p = GetProblem(n);
  const RegressorSet set = Base(k);
  for (auto _ : state) {
    p.scorer->SetCurrent(set);
    benchmark::DoNotOptimize(p.scorer->CurrentScore());
  }
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int n : {15, 68})
    for (int k : {1, 5, 14, 40}) b->Args({n, k});
  b->Unit(benchmark::kNanosecond);
}

BENCHMARK(Reference)->Apply(Sizes);
BENCHMARK(Addition)->Apply(Sizes);
BENCHMARK(Deletion)->Apply(Sizes);
BENCHMARK(Fresh)->Apply(Sizes);
BENCHMARK(SetCurrent)->Apply(Sizes);

// The console output, then reference time / fast time per (n, k).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && !r.error_occurred)
        ns_[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    const char* kinds[] = {"Addition", "Deletion", "Fresh", "SetCurrent"};
    printf("\nper-score time, ns, and reference / fast\n");
    printf("%4s %4s %11s", "n", "k", "Reference");
    for (const char* kind : kinds) printf(" %11s %8s", kind, "ratio");
    printf("\n");
    for (int n : {15, 68}) {
      for (int k : {1, 5, 14, 40}) {
        const std::string args = "/" + std::to_string(n) + "/" + std::to_string(k);
        const double ref = Time("Reference" + args);
        printf("%4d %4d %11.1f", n, k, ref);
        for (const char* kind : kinds) {
          const double t = Time(kind + args);
          printf(" %11.1f %8.1f", t, t > 0 ? ref / t : 0.0);
        }
        printf("\n");
      }
    }
    ConsoleReporter::Finalize();
  }

 private:
  double Time(const std::string& name) const {
    std::map<std::string, double>::const_iterator it = ns_.find(name);
    return it == ns_.end() ? 0.0 : it->second;
  }
  std::map<std::string, double> ns_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

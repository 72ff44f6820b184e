// Cost per visited set of the exact enumeration, by the largest model size,
// with the caller's usual work per set (the score, a model prior and the
// coefficient accumulator) and without it. The counter "ns/set" is the time
// of one walk divided by its sets; the limit of 2^30 sets in
// core/model/enumerate.h is that figure times 2^30.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "core/model/coefficients.h"
#include "core/model/enumerate.h"
#include "core/model/modelprior.h"
#include "core/model/transform.h"

namespace {

struct Problem {
  int n, p;
  std::vector<double> x, y;
};

Problem Make(int n, int p) {
  std::mt19937_64 gen(5);
  std::normal_distribution<double> z;
  Problem d{n, p, std::vector<double>(static_cast<size_t>(n) * p), std::vector<double>(n)};
  for (double& v : d.x) v = z(gen);
  for (int r = 0; r < n; r++) d.y[r] = d.x[r] + z(gen);
  return d;
}

// Arguments: candidates p, largest size kmax, and 1 to score each set and
// accumulate its coefficients when it lies in a window of e^-8 (a tenth
// in weight is e^-2.3; the window is wider) of the best so far.
void BM_Enumerate(benchmark::State& state) {
  const int p = static_cast<int>(state.range(0)), kmax = static_cast<int>(state.range(1));
  const bool work = state.range(2) != 0;
  const Problem d = Make(50, p);
  trellin::Enumerator walk(d.x.data(), d.n, d.p, d.y.data(), 1.0);
  trellin::ModelPrior prior;
  prior.kind = trellin::ModelPrior::kBetaBinomial;
  const std::vector<double> logPrior = prior.Table(p, kmax);
  const trellin::ScoreParams params = trellin::ScoreParams::Plain(d.n);
  const trellin::ScoreTable score(params, 1.0, 2.0, kmax);
  std::vector<double> b(kmax + 1), diag(kmax + 1);
  double sink = 0.0;
  uint64_t sets = 0;
  for (auto _ : state) {
    trellin::CoefficientAccumulator acc(p);
    double best = -1e300;
    std::string message;
    walk.Run(
        kmax,
        [&](const trellin::EnumeratedModel& m) {
          sets++;
          if (!work) {
            sink += m.R;
            return;
          }
          const double s = score(m.k, m.logdet, m.R) + logPrior[m.k];
          if (s > best) best = s;
          if (s > best - 8.0) {
            m.Coefficients(b.data(), diag.data());
            acc.Add(s, m.members, m.k, b.data(), diag.data(), m.R, params.Nu(2.0, m.k));
          }
        },
        &message);
    sink += acc.Summary().meanSize;
  }
  benchmark::DoNotOptimize(sink);
  state.counters["sets"] = static_cast<double>(trellin::CountModels(p, kmax));
  // A rate of sets * 1e-9 per second, inverted: nanoseconds per set.
  state.counters["ns/set"] = benchmark::Counter(
      static_cast<double>(sets) * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_Enumerate)
    ->Args({24, 24, 0})
    ->Args({24, 24, 1})
    ->Args({30, 10, 0})
    ->Args({30, 10, 1})
    ->Args({200, 3, 0})
    ->Args({200, 3, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

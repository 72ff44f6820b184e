// Insertions per second into a full bounded retained list, by its length.
//
//   retained_bench [N ...]     (default 1000 10000 100000 1000000)
//
// For each N: a list bounded at N is filled with N models whose scores rise
// within the window (each goes to the front, no walk), then offered models
// whose scores fall at random places among those already there, each with
// a fresh set of five regressors: every offer is inserted and evicts the
// last entry, as in a program whose list has reached its bound (trellin's
// is 1000000), so the length stays N. Prints, per N, the offers timed, the
// nanoseconds an insertion took (the fastest of three batches, each at
// most 0.5 s or 20000 offers) and the insertions per second; then the
// growth exponent of the time per insertion from the first N to the last.
//
// It uses only the list's constructor, AddReg, DeleteAll and nmodels, so the
// same source builds against an older build of the library
// (bench/scale-bench does so to compare two builds side by side).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/regmodels.h"
#include "rng/rng.h"

using namespace trellin;

namespace {
double Seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

RegressorSet RandomSet(Mt19937& g) {
  RegressorSet set;
  while (set.size() < 5) set.insert(static_cast<int>(g.Next() % 100000));
  return set;
}
}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; i++) sizes.push_back(atoi(argv[i]));
  if (sizes.empty()) sizes = {1000, 10000, 100000, 1000000};
  for (int n : sizes) {
    if (n < 1) {
      fprintf(stderr, "usage: retained_bench [N ...]\n");
      return 2;
    }
  }
  // The eviction lines go to standard output: away with them; the report
  // goes to the standard output the bench was given.
  FILE* report = fdopen(dup(1), "w");
  if (report == nullptr || freopen("/dev/null", "w", stdout) == nullptr) return 1;
  fprintf(report, "%10s %10s %12s %14s\n", "models", "offers", "ns/insert", "inserts/s");
  double first = 0.0, last = 0.0;
  for (int n : sizes) {
    Mt19937 g;
    g.Seed(static_cast<uint32_t>(n));
    CRegression* list = new CRegression(ListBound{true, n});
    // Scores rising from -2 to 0: within the window of the last, each new
    // one the best so far.
    for (int i = 0; i < n; i++) list->AddReg(-2.0 + 2.0 * i / n, RandomSet(g));
    double best = 1e300;
    long long offered = 0;
    for (int batch = 0; batch < 3; batch++) {
      const int kMost = 20000;
      std::vector<double> scores(kMost);
      std::vector<RegressorSet> sets(kMost);
      for (int i = 0; i < kMost; i++) {
        scores[i] = -2.0 + 2.0 * (g.Next() / 4294967296.0);
        sets[i] = RandomSet(g);
      }
      const double start = Seconds();
      int i = 0;
      double now = start;
      for (; i < kMost; i++) {
        list->AddReg(scores[i], sets[i]);
        if ((i & 15) == 15 && (now = Seconds()) - start > 0.5) {
          i++;
          break;
        }
      }
      now = Seconds();
      offered += i;
      best = std::min(best, (now - start) / i);
    }
    if (list->nmodels != n) {
      fprintf(stderr, "retained_bench: the list holds %d models, not %d\n", list->nmodels, n);
      return 1;
    }
    list->DeleteAll();
    delete list;
    fprintf(report, "%10d %10lld %12.1f %14.0f\n", n, offered, best * 1e9, 1.0 / best);
    fflush(report);
    if (first == 0.0) first = best;
    last = best;
  }
  if (sizes.size() > 1 && sizes.back() != sizes.front()) {
    fprintf(report, "growth exponent of the time per insertion, %d to %d models: %.2f\n",
            sizes.front(), sizes.back(),
            std::log(last / first) / std::log(static_cast<double>(sizes.back()) / sizes.front()));
  }
  return 0;
}

// Writes one data set for the scale benchmarks (bench/scale-bench):
//
//   make_bench_data PATH ROWS COLUMNS SEED [plain | blocks B]
//
// ROWS observations of COLUMNS predictors and, last, a response built from
// three of them plus noise, 1.5 x_a - 1.0 x_b + 0.5 x_c + 0.4 e.
//   plain     N(0, 1) columns: the same file as tools/make_random_data with
//             the same arguments, written without its search for equal
//             columns (which takes quadratic time), so any width is quick
//   blocks B  columns in blocks of B near-duplicates: within a block every
//             column is one N(0, 1) column plus 0.02 N(0, 1) noise of its
//             own (correlation about 0.9996), so the models that swap a
//             column for one of its block all score alike and the retained
//             list grows long
// The same arguments give the same file on every machine.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "rng/rng.h"

namespace {
using trellin::Mt19937;
double Normal(Mt19937& g) { return trellin::IrwinHallNormal(g); }
}  // namespace

int main(int argc, char** argv) {
  const bool blocks = argc == 7 && strcmp(argv[5], "blocks") == 0;
  const bool plain = argc == 5 || (argc == 6 && strcmp(argv[5], "plain") == 0);
  const int rows = argc >= 5 ? atoi(argv[2]) : 0;
  const int columns = argc >= 5 ? atoi(argv[3]) : 0;
  const int block = blocks ? atoi(argv[6]) : 1;
  if ((!blocks && !plain) || rows < 1 || columns < 1 || block < 1) {
    fprintf(stderr, "usage: make_bench_data PATH ROWS COLUMNS SEED [plain | blocks B]\n");
    return 2;
  }
  Mt19937 g;
  g.Seed(static_cast<uint32_t>(strtoul(argv[4], nullptr, 10)));
  const int a = static_cast<int>(g.Next() % columns);
  const int b = static_cast<int>(g.Next() % columns);
  const int c = static_cast<int>(g.Next() % columns);
  FILE* out = fopen(argv[1], "w");
  if (out == nullptr) {
    fprintf(stderr, "make_bench_data: cannot create %s\n", argv[1]);
    return 1;
  }
  std::vector<double> x(columns);
  for (int r = 0; r < rows; r++) {
    double base = 0.0;
    for (int j = 0; j < columns; j++) {
      if (blocks) {
        if (j % block == 0) base = Normal(g);
        x[j] = base + 0.02 * Normal(g);
      } else {
        x[j] = Normal(g);
      }
    }
    const double y = 1.5 * x[a] - 1.0 * x[b] + 0.5 * x[c] + 0.4 * Normal(g);
    for (int j = 0; j < columns; j++) fprintf(out, "%.6g ", x[j]);
    fprintf(out, "%.6g\n", y);
  }
  if (fclose(out) != 0) {
    fprintf(stderr, "make_bench_data: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}

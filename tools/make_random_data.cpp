// Writes one random data set for the scorer comparison (tools/compare-scorers):
//
//   make_random_data PATH ROWS COLUMNS SEED [KIND]
//
// ROWS observations of COLUMNS predictors and, last, a response built from
// a few of them plus noise. KIND shapes the predictors:
//   plain    N(0, 1) columns (the default)
//   ix       as plain; the response also holds a product of two columns
//   zero     as plain with one column of zeros
//   dup      as plain with one column repeated
//   pm1      every column +-1 (constant squares in trellin-ix)
//   scaled   column j scaled by 10^(j mod 7 - 3) (ill-conditioned M)
// The same arguments give the same file on every machine. When two
// predictors of the file are equal up to sign (always with dup, by chance
// with pm1 and few observations) it prints "equal columns A B" (1-based) on
// standard output: their moves tie exactly in the fast scorer.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "rng/rng.h"

namespace {
using trellin::Mt19937;
double Normal(Mt19937& g) { return trellin::IrwinHallNormal(g); }
}  // namespace

int main(int argc, char** argv) {
  if (argc < 5 || argc > 6) {
    fprintf(stderr,
            "usage: make_random_data PATH ROWS COLUMNS SEED [plain|ix|zero|dup|pm1|scaled]\n");
    return 2;
  }
  const int rows = atoi(argv[2]);
  const int columns = atoi(argv[3]);
  const uint32_t seed = static_cast<uint32_t>(strtoul(argv[4], nullptr, 10));
  const std::string kind = argc == 6 ? argv[5] : "plain";
  if (rows < 1 || columns < 1 ||
      (kind != "plain" && kind != "ix" && kind != "zero" && kind != "dup" && kind != "pm1" &&
       kind != "scaled")) {
    fprintf(stderr, "make_random_data: bad arguments\n");
    return 2;
  }
  Mt19937 g;
  g.Seed(seed);
  // Planted columns: three distinct ones where there are three.
  const int a = static_cast<int>(g.Next() % columns);
  const int b = static_cast<int>(g.Next() % columns);
  const int c = static_cast<int>(g.Next() % columns);
  FILE* out = fopen(argv[1], "w");
  if (out == nullptr) {
    fprintf(stderr, "make_random_data: cannot create %s\n", argv[1]);
    return 1;
  }
  std::vector<double> x(columns);
  std::vector<std::vector<double>> written(columns);  // the values as read back
  char cell[64];
  for (int r = 0; r < rows; r++) {
    for (int j = 0; j < columns; j++) {
      x[j] = kind == "pm1" ? ((g.Next() >> 31) ? 1.0 : -1.0) : Normal(g);
      if (kind == "scaled") x[j] *= std::pow(10.0, j % 7 - 3);
    }
    if (kind == "zero") x[columns - 1] = 0.0;
    if (kind == "dup" && columns > 1) x[columns - 1] = x[a % (columns - 1)];
    double y = 1.5 * x[a] - 1.0 * x[b] + 0.5 * x[c] + 0.4 * Normal(g);
    if (kind == "ix" || kind == "pm1") y += 1.2 * x[a] * x[b];
    for (int j = 0; j < columns; j++) {
      snprintf(cell, sizeof cell, "%.6g", x[j]);
      fprintf(out, "%s ", cell);
      written[j].push_back(strtod(cell, nullptr));
    }
    fprintf(out, "%.6g\n", y);
  }
  if (fclose(out) != 0) {
    fprintf(stderr, "make_random_data: cannot write %s\n", argv[1]);
    return 1;
  }
  for (int i = 0; i < columns; i++) {
    for (int j = i + 1; j < columns; j++) {
      bool same = true, opposite = true;
      for (int r = 0; r < rows; r++) {
        if (written[i][r] != written[j][r]) same = false;
        if (written[i][r] != -written[j][r]) opposite = false;
      }
      if (same || opposite) printf("equal columns %d %d\n", i + 1, j + 1);
    }
  }
  return 0;
}

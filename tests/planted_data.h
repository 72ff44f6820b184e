// Planted-signal data for the end-to-end tests of the starts and the
// credible sets: n observations of p predictors, independent (rho 0) or
// AR(1) with correlation rho between neighbouring columns, and, last, the
// response: effects 1.0, 0.8, 0.6, 0.5, 0.4 at columns p/10, 3p/10, ..,
// 9p/10 (0-based) plus N(0, 1) noise. The normals are the stream's
// Irwin-Hall draws, so the same arguments give the same data everywhere.
#ifndef TRELLIN_TESTS_PLANTED_DATA_H
#define TRELLIN_TESTS_PLANTED_DATA_H

#include <cmath>
#include <cstdint>
#include <vector>

#include "rng/rng.h"

namespace testing_support {

inline std::vector<int> PlantedColumns(int p) {
  std::vector<int> columns;
  for (int t = 0; t < 5; t++) columns.push_back((2 * t + 1) * p / 10);
  return columns;
}

// Rows of p + 1 values, the response last.
inline std::vector<std::vector<double>> PlantedData(int n, int p, double rho, uint32_t seed) {
  static const double kEffects[] = {1.0, 0.8, 0.6, 0.5, 0.4};
  trellin::Mt19937 g;
  g.Seed(seed);
  const double innovation = std::sqrt(1.0 - rho * rho);
  const std::vector<int> truth = PlantedColumns(p);
  std::vector<std::vector<double>> rows(n, std::vector<double>(p + 1));
  for (std::vector<double>& x : rows) {
    for (int j = 0; j < p; j++) {
      const double z = trellin::IrwinHallNormal(g);
      x[j] = j == 0 ? z : rho * x[j - 1] + innovation * z;
    }
    double y = trellin::IrwinHallNormal(g);
    for (int t = 0; t < 5; t++) y += kEffects[t] * x[truth[t]];
    x[p] = y;
  }
  return rows;
}

}  // namespace testing_support

#endif

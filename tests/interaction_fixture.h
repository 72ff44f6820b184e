// Small trellin-ix data sets for the tests: a CData loaded from rows given in
// the test (the last column is the response), and a sampler set up as the
// trellin-ix driver sets up its own.
#ifndef TRELLIN_TESTS_INTERACTION_FIXTURE_H
#define TRELLIN_TESTS_INTERACTION_FIXTURE_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/Data.h"
#include "core/gibbssampler.h"
#include "core/variant.h"

// Loads rows (observations; main effects, then the response) into data and
// allocates work rows of width columns.
inline void LoadRows(CData& data, const std::vector<std::vector<double>>& rows, int width) {
  char path[] = "/tmp/trellin_ix_test_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  FILE* f = fdopen(fd, "w");
  ASSERT_NE(f, nullptr);
  for (const std::vector<double>& row : rows) {
    for (double v : row) fprintf(f, "%.17g ", v);
    fprintf(f, "\n");
  }
  fclose(f);
  data.nSamples = static_cast<int>(rows.size());
  data.nVariables = rows.empty() ? 0 : static_cast<int>(rows[0].size());
  data.sFileName = path;
  data.ReadData();
  data.Allocate(width);
  unlink(path);
}

// The trellin-ix sampler: interaction variant, no progress lines.
inline void SetUpInteractionSampler(CGibbsSampler& gs, int maxRegressors, int iterations,
                                    int replicates) {
  gs.variant = MakeVariant(true, true);
  gs.progress = nullptr;
  gs.maxRegressors = maxRegressors;
  gs.chainIterations = iterations;
  gs.chainReplicates = replicates;
}

// The work-row width the driver gives for maximum model size p.
inline int DriverWidth(int p) { return static_cast<int>(p * 0.5 * (p + 3)) + 1; }

#endif

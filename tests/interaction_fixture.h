// Small trellin-ix data sets for the tests: a CData loaded from rows given in
// the test (the last column is the response), and a sampler set up as the
// trellin-ix driver sets up its own.
#ifndef TRELLIN_TESTS_INTERACTION_FIXTURE_H
#define TRELLIN_TESTS_INTERACTION_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Data.h"
#include "core/gibbssampler.h"
#include "core/model/terms.h"
#include "core/run/programs.h"
#include "tests/test_support.h"

using namespace trellin;

// Loads rows (observations; main effects, then the response) into data and
// allocates work rows of width columns.
inline void LoadRows(CData& data, const std::vector<std::vector<double>>& rows, int width) {
  trellin_test::TempFile file(trellin_test::FormatMatrix(rows));
  data.ReadData(file.path(), static_cast<int>(rows.size()),
                rows.empty() ? 0 : static_cast<int>(rows[0].size()));
  data.Allocate(width);
}

// The trellin-ix sampler: interaction variant, no progress lines.
inline void SetUpInteractionSampler(CGibbsSampler& gs, int iterations, int replicates) {
  SearchOptions options = ProgramOptions(Program(ProgramId::kTrellinIx));
  options.progress = nullptr;
  gs.SetOptions(options);
  gs.SetChains(iterations, replicates);
}

// The work-row width the driver gives for maximum model size p.
inline int DriverWidth(int p) { return InteractionWorkWidth(p); }

#endif

// trellin: Bayesian variable selection over the main effects of a data set.
// For every response of the run loop and every maximum model size, a hybrid
// stochastic search writes the retained regressions (.reg) and the
// variables' inclusion probabilities (.var) next to the data file.
#include <cstdio>
#include <string>

#include "core/Data.h"
#include "core/gibbssampler.h"
#include "core/output.h"
#include "core/variant.h"
#include "rng/rng.h"

// Build-time settings.
std::string sDataFile = TRELLIN_DEFAULT_DATA_FILE;
int NumberOfVariables = TRELLIN_DEFAULT_VARIABLES;
int SampleSize = TRELLIN_DEFAULT_SAMPLES;
int nChainIterations = TRELLIN_DEFAULT_ITERATIONS;
int nChainReplicates = TRELLIN_DEFAULT_REPLICATES;

// Derived settings: the run loop's bounds, 1-based responses.
int ResponseVariableMin;
int ResponseVariableMax;
int nMaxRegressorsMin;
int nMaxRegressorsMax;

static bool DeriveSettings() {
  ResponseVariableMin = NumberOfVariables;
  ResponseVariableMax = NumberOfVariables;
  nMaxRegressorsMin = SampleSize - 1;
  nMaxRegressorsMax = SampleSize - 1;
  return true;
}
static const bool settingsDerived = DeriveSettings();

StreamHandle mystream;
CData Data;
CGibbsSampler GS;
double* probs;

// Returns false when an output file could not be written.
static bool searchRespReg(int response, int maxRegressors) {
  return RunResponseSearch(GS, Data, sDataFile, response, maxRegressors, probs, NumberOfVariables);
}

int main() {
  probs = new double[NumberOfVariables > 0 ? NumberOfVariables : 1];
  vslNewStream(&mystream, kBrngMT19937, 777777);

  Data.nVariables = NumberOfVariables;
  Data.nSamples = SampleSize;
  Data.sFileName = sDataFile;
  Data.ReadData();
  Data.Allocate();

  GS.variant = MakeVariant(false, TRELLIN_BOUNDED != 0);
  GS.priorScale = 1.0;
  GS.priorDegrees = 2.0;
  GS.chainIterations = nChainIterations;
  GS.chainReplicates = nChainReplicates;

  bool allWritten = true;
  for (int r = ResponseVariableMin; r <= ResponseVariableMax; r++) {
    for (int m = nMaxRegressorsMin; m <= nMaxRegressorsMax; m++) {
      printf("Response [%d] maxRegressors [%d]\n", r, m);
      if (!searchRespReg(r, m)) allWritten = false;
    }
  }

  Data.Cleanup();
  vslDeleteStream(&mystream);
  delete[] probs;
  probs = nullptr;
  (void)settingsDerived;
  return allWritten ? 0 : 1;
}

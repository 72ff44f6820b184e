// trellin-ix: Bayesian variable selection over main effects and their
// pairwise interactions, under the hierarchy rule that an interaction enters
// only while both of its main effects are in the model. One run: the last
// data column is the response.
#include <cstdio>
#include <string>

#include "core/Data.h"
#include "core/gibbssampler.h"
#include "core/output.h"
#include "core/variant.h"
#include "rng/rng.h"

// Build-time settings.
std::string sDataFile = TRELLIN_DEFAULT_DATA_FILE;
int NumberOfMainEffects = TRELLIN_DEFAULT_MAIN_EFFECTS;
int SampleSize = TRELLIN_DEFAULT_SAMPLES;
int nChainIterations = TRELLIN_DEFAULT_ITERATIONS;
int nChainReplicates = TRELLIN_DEFAULT_REPLICATES;

// Derived settings.
int ResponseVariable;  // 1-based: the last column
int nMaxRegressors;

static bool DeriveSettings() {
  ResponseVariable = NumberOfMainEffects + 1;
  nMaxRegressors = SampleSize - 1;
  return true;
}
static const bool settingsDerived = DeriveSettings();

StreamHandle mystream;
CData Data;
CGibbsSampler GS;
double* probs;

// Returns false when an output file could not be written.
static bool searchRespReg(int response, int maxRegressors, double* inclusion) {
  return RunResponseSearch(GS, Data, sDataFile, response, maxRegressors, inclusion,
                           Data.nVariables);
}

int main() {
  // Work-matrix width: every main effect and every pair among p of them.
  const int w = static_cast<int>(nMaxRegressors * 0.5 * (nMaxRegressors + 3)) + 1;
  vslNewStream(&mystream, kBrngMT19937, 777777);

  Data.nVariables = NumberOfMainEffects + 1;
  Data.nSamples = SampleSize;
  Data.sFileName = sDataFile;
  Data.ReadData();
  Data.Allocate(w);

  GS.variant = MakeVariant(true, TRELLIN_BOUNDED != 0);
  GS.priorScale = 1.0;
  GS.priorDegrees = 2.0;
  GS.chainIterations = nChainIterations;
  GS.chainReplicates = nChainReplicates;

  probs = new double[Data.nVariables]();
  const bool written = searchRespReg(ResponseVariable, nMaxRegressors, probs);

  delete[] probs;
  probs = nullptr;
  Data.Cleanup();
  vslDeleteStream(&mystream);
  (void)settingsDerived;
  return written ? 0 : 1;
}

// trellin-ix: Bayesian variable selection over main effects and their
// pairwise interactions, under the hierarchy rule that an interaction enters
// only while both of its main effects are in the model. One run: the last
// data column is the response. The command line (core/cli.h) overrides any
// of the build-time settings below.
#include <cstdio>
#include <string>

#include "core/Data.h"
#include "core/cli.h"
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

static RunSettings settings;

// Returns false when an output file could not be written.
static bool searchRespReg(int response, int maxRegressors, double* inclusion) {
  GS.lastSearch = CGibbsSampler::SearchReport{0, true, 0.0, 0};  // no search ran yet
  const bool written = RunResponseSearch(GS, Data, settings.outputPrefix, response, maxRegressors,
                                         inclusion, Data.nVariables);
  if (!GS.lastSearch.converged) {
    fflush(stdout);
    fprintf(stderr, "%s\n", UnsettledWarning(TRELLIN_PROGRAM_NAME, response, maxRegressors,
                                              GS.lastSearch).c_str());
  }
  return written;
}

int main(int argc, char** argv) {
  settings.dataFile = sDataFile;
  settings.variables = NumberOfMainEffects;
  settings.samples = SampleSize;
  settings.maxRegressorsMin = nMaxRegressors;
  settings.maxRegressorsMax = nMaxRegressors;
  settings.iterations = nChainIterations;
  settings.replicates = nChainReplicates;
  const CliResult cli = ParseCommandLine(argc, argv, {TRELLIN_PROGRAM_NAME, true}, settings);
  if (cli.status != kCliRun) return PrintCliResult(cli);
  sDataFile = settings.dataFile;
  NumberOfMainEffects = settings.variables;
  SampleSize = settings.samples;
  ResponseVariable = NumberOfMainEffects + 1;
  nMaxRegressors = settings.maxRegressorsMax;
  nChainIterations = settings.iterations;
  nChainReplicates = settings.replicates;

  // Work-matrix width: every main effect and every pair among p of them.
  const int w = static_cast<int>(nMaxRegressors * 0.5 * (nMaxRegressors + 3)) + 1;
  vslNewStream(&mystream, kBrngMT19937, 777777);

  Data.nVariables = NumberOfMainEffects + 1;
  Data.nSamples = SampleSize;
  Data.sFileName = sDataFile;
  Data.ReadData();
  Data.Allocate(w);

  GS.variant = MakeVariant(true, TRELLIN_BOUNDED != 0);
  GS.priorScale = settings.priorScale;
  GS.priorDegrees = settings.priorDegrees;
  GS.chainIterations = nChainIterations;
  GS.chainReplicates = nChainReplicates;
  GS.maxCycles = settings.maxCycles;
  GS.progress = settings.quiet ? nullptr : stdout;
  ReseedSampler(GS, settings.seed);

  probs = new double[Data.nVariables]();
  const bool written = searchRespReg(ResponseVariable, nMaxRegressors, probs);

  delete[] probs;
  probs = nullptr;
  Data.Cleanup();
  vslDeleteStream(&mystream);
  (void)settingsDerived;
  return written ? 0 : 1;
}

// trellin-ix: Bayesian variable selection over main effects and their
// pairwise interactions, under the hierarchy rule that an interaction enters
// only while both of its main effects are in the model. One run: the last
// data column is the response. The command line (core/cli.h) overrides any
// of the build-time settings below.
#include <chrono>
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
  return RunHybridReported(TRELLIN_PROGRAM_NAME, GS, Data, settings, response, maxRegressors,
                           inclusion, Data.nVariables);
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

  ConfigureSampler(GS, MakeVariant(true, TRELLIN_BOUNDED != 0), settings);

  const std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  probs = new double[Data.nVariables]();
  const bool written = searchRespReg(ResponseVariable, nMaxRegressors, probs);

  if (settings.stats) {
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    fflush(stdout);
    fprintf(stderr, "%s\n", StatsLine(TRELLIN_PROGRAM_NAME, GS, took.count()).c_str());
  }

  delete[] probs;
  probs = nullptr;
  Data.Cleanup();
  vslDeleteStream(&mystream);
  (void)settingsDerived;
  return written ? 0 : 1;
}

// trellin: Bayesian variable selection over the main effects of a data set.
// For every response of the run loop and every maximum model size, a hybrid
// stochastic search writes the retained regressions (.reg) and the
// variables' inclusion probabilities (.var) next to the data file. The
// command line (core/cli.h) overrides any of the build-time settings below.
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

static RunSettings settings;

// Returns false when an output file could not be written.
static bool searchRespReg(int response, int maxRegressors) {
  if (settings.strategy != Strategy::kHybrid) {
    GS.maxRegressors = maxRegressors;
    printf("Best score [%.5lf]\n", RunStrategy(GS, settings.strategy, response - 1, Data));
    return true;
  }
  return RunHybridReported(TRELLIN_PROGRAM_NAME, GS, Data, settings, response, maxRegressors,
                           probs, NumberOfVariables);
}

int main(int argc, char** argv) {
  settings.dataFile = sDataFile;
  settings.variables = NumberOfVariables;
  settings.samples = SampleSize;
  settings.responseMin = ResponseVariableMin;
  settings.responseMax = ResponseVariableMax;
  settings.maxRegressorsMin = nMaxRegressorsMin;
  settings.maxRegressorsMax = nMaxRegressorsMax;
  settings.iterations = nChainIterations;
  settings.replicates = nChainReplicates;
  const CliResult cli = ParseCommandLine(argc, argv, {TRELLIN_PROGRAM_NAME, false}, settings);
  if (cli.status != kCliRun) return PrintCliResult(cli);
  sDataFile = settings.dataFile;
  NumberOfVariables = settings.variables;
  SampleSize = settings.samples;
  ResponseVariableMin = settings.responseMin;
  ResponseVariableMax = settings.responseMax;
  nMaxRegressorsMin = settings.maxRegressorsMin;
  nMaxRegressorsMax = settings.maxRegressorsMax;
  nChainIterations = settings.iterations;
  nChainReplicates = settings.replicates;

  probs = new double[NumberOfVariables > 0 ? NumberOfVariables : 1];
  vslNewStream(&mystream, kBrngMT19937, 777777);

  Data.nVariables = NumberOfVariables;
  Data.nSamples = SampleSize;
  Data.sFileName = sDataFile;
  Data.ReadData();
  Data.Allocate();

  ConfigureSampler(GS, MakeVariant(false, TRELLIN_BOUNDED != 0), settings);

  const std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  bool allWritten = true;
  // Wide counters: a range may end at the largest int.
  for (long long r = ResponseVariableMin; r <= ResponseVariableMax; r++) {
    for (long long m = nMaxRegressorsMin; m <= nMaxRegressorsMax; m++) {
      if (!settings.quiet) printf("Response [%d] maxRegressors [%d]\n", int(r), int(m));
      if (!searchRespReg(int(r), int(m))) allWritten = false;
    }
  }

  if (settings.stats) {
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    fflush(stdout);
    fprintf(stderr, "%s\n", StatsLine(TRELLIN_PROGRAM_NAME, GS, took.count()).c_str());
  }

  Data.Cleanup();
  vslDeleteStream(&mystream);
  delete[] probs;
  probs = nullptr;
  (void)settingsDerived;
  return allWritten ? 0 : 1;
}

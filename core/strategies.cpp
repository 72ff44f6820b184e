// The sampler's alternative strategies: Gibbs sampling, Metropolis, shotgun
// and reduced shotgun searches.
#include "core/gibbssampler.h"

double CGibbsSampler::gibbsSamplingReg(int, CData&) { return -1e+16; }
double CGibbsSampler::metropolisReg(int, CData&) { return -1e+16; }
double CGibbsSampler::shotgunReg(int, CData&) { return -1e+16; }
double CGibbsSampler::reducedShotgunReg(int, CData&) { return -1e+16; }

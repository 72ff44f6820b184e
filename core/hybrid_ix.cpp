// The hybrid search of trellin-ix: full sweeps over main effects and the
// interaction terms the hierarchy allows.
#include <cstdlib>

#include "core/gibbssampler.h"
#include "core/regmodels.h"

long double CGibbsSampler::hybridRegInteractions(int, CData&, double*, FILE*) {
  fprintf(stderr, "the interaction search is not built yet\n");
  exit(1);
}

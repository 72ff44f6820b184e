// --starts N: independent searches of one run (response, size), each with a
// stream of its own (StartStreamKey), on --jobs threads, their windows
// merged into one (MergeStarts) before the weights and inclusion
// probabilities are taken. Each start runs the swap pass and the window
// completion on its own window.
#ifndef TRELLIN_CORE_RUN_STARTS_H
#define TRELLIN_CORE_RUN_STARTS_H

#include <cstdio>
#include <string>
#include <vector>

#include "core/Data.h"
#include "core/gibbssampler.h"
#include "core/run/programs.h"
#include "core/run/runsettings.h"
#include "core/search/hybridrun.h"
#include "core/search/multistart.h"

namespace trellin {

// The settings.starts searches of response (1-based) with maxRegressors on
// data (excluded: the columns that are no candidates), each with its swap
// pass and completion when the settings ask, merged; diagnostic receives
// how far the starts part. The first start draws from run's stream (which
// it advances as the single search would), so that it is the single search
// and the merged best is never below its best.
SearchResult SearchStarts(const ProgramConfig& program, const RunSettings& settings,
                          const std::vector<int>& excluded, CGibbsSampler& run, const CData& data,
                          int response, int maxRegressors, StartsDiagnostic* diagnostic);

// The lines (no line feed) that report the starts of a run: what they
// found, and when they disagree, the verdict (empty when they agree). The
// response is named as ResponseLabel names it, a variable by its name.
std::string StartsLine(const char* program, const std::vector<std::string>& names, int response,
                       int maxRegressors, const StartsDiagnostic& d);
std::string StartsVerdict(const char* program, const std::vector<std::string>& names,
                          int response, int maxRegressors, const StartsDiagnostic& d);

}  // namespace trellin

#endif

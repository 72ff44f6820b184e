// --starts N: independent searches of one run (response, size), each with a
// stream of its own (StartStreamKey), on --jobs threads, their windows
// merged into one (MergeStarts) before the weights and inclusion
// probabilities are taken; the swap pass and the window completion then run
// on the merged window.
#ifndef TRELLIN_CORE_RUN_STARTS_H
#define TRELLIN_CORE_RUN_STARTS_H

#include <cstdio>
#include <string>
#include <vector>

#include "core/Data.h"
#include "core/run/programs.h"
#include "core/run/runsettings.h"
#include "core/search/hybridrun.h"
#include "core/search/multistart.h"

namespace trellin {

// The settings.starts searches of response (1-based) with maxRegressors on
// data (excluded: the columns that are no candidates), merged; diagnostic
// receives how far the starts part.
SearchResult SearchStarts(const ProgramConfig& program, const RunSettings& settings,
                          const std::vector<int>& excluded, const CData& data, int response,
                          int maxRegressors, StartsDiagnostic* diagnostic);

// The lines (no line feed) that report the starts of a run: what they
// found, and when they disagree, the verdict (empty when they agree).
std::string StartsLine(const char* program, int response, int maxRegressors,
                       const StartsDiagnostic& d);
std::string StartsVerdict(const char* program, int response, int maxRegressors,
                          const StartsDiagnostic& d);

}  // namespace trellin

#endif

// The names a run gives its columns in its lines and files.
#ifndef TRELLIN_CORE_RUN_NAMES_H
#define TRELLIN_CORE_RUN_NAMES_H

#include <string>
#include <vector>

#include "core/run/runsettings.h"

namespace trellin {

// The name of every column of the data: the names the table reader found,
// or V1, V2, ... (1-based) when the data name none.
std::vector<std::string> ColumnNames(const RunSettings& settings, int columns);

// The response (1-based) as the run summary and the starts' lines name it:
// "NAME (column R)".
std::string ResponseLabel(const std::vector<std::string>& names, int response);

}  // namespace trellin

#endif

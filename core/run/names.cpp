/*
 * Falls back to generated names unless the table has exactly one name per column.
 */
#include "core/run/names.h"

namespace trellin {

std::vector<std::string> ColumnNames(const RunSettings& settings, int columns) {
  if (settings.table && static_cast<int>(settings.table->colNames.size()) == columns)
    return settings.table->colNames;
  std::vector<std::string> names;
  for (int j = 0; j < columns; j++) names.push_back("V" + std::to_string(j + 1));
  return names;
}

// response must lie in 1..names.size(), since it indexes the vector directly.
std::string ResponseLabel(const std::vector<std::string>& names, int response) {
  return names[response - 1] + " (column " + std::to_string(response) + ")";
}

}  // namespace trellin

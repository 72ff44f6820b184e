// The summary file of a run, PREFIX.R.M.summary.tsv: its writer and its
// reader, in the dialect of core/io/tsv.h.
//
//   key  value
//
// One line per setting or finding of the run, in the order written.
#ifndef TRELLIN_CORE_IO_SUMMARY_FILE_H
#define TRELLIN_CORE_IO_SUMMARY_FILE_H

#include <string>
#include <utility>
#include <vector>

#include "core/io/output.h"

namespace trellin {

typedef std::vector<std::pair<std::string, std::string>> SummaryEntries;

// Writes entries into file, which is opened and closed here (not put in
// place). False on failure, after its message.
bool WriteSummaryFile(OutputFile& file, const SummaryEntries& entries);

// Reads the summary file at path into *entries; false when there is none.
// A first line that is not the header "key value" is read as the first
// entry. An InputError naming the file and line when it is malformed.
bool ReadSummaryFile(const std::string& path, SummaryEntries* entries);

}  // namespace trellin

#endif

// The runs file of a list made with --network-only, PREFIX.runs.tsv: the
// summary of the list, one line per finished run, and the record that
// --skip-existing resumes from (it holds each run's variable lines, from
// which the network file is made):
//
//   response  max_regressors  cycles  settled  models_retained  variables
//
// settled is yes or no; variables is the run's variable file as
// "VARIABLE:PIP" items separated by blanks (the pip with five decimals, in
// the variable file's order), empty when none reaches 0.001. Runs append
// their line as they finish, one write each, so a killed list leaves whole
// lines and at most a cut last line without its line feed, which a reader
// passes over; at the end of the list the file is written once more with
// the lines in list order.
#ifndef TRELLIN_CORE_IO_RUNS_FILE_H
#define TRELLIN_CORE_IO_RUNS_FILE_H

#include <string>
#include <vector>

#include "core/io/output.h"
#include "core/io/variable_file.h"

namespace trellin {

struct RunRecord {
  int response = 0;
  int maxRegressors = 0;
  int cycles = 0;
  bool settled = true;
  int retained = 0;
  std::vector<VariableLine> lines;
};

// "<prefix>.runs.tsv".
std::string RunsName(const std::string& prefix);

// The record's line, with its line feed.
std::string RunRecordLine(const RunRecord& record);

// Appends line to the runs file at path in one write, the header first
// when the file is new or empty. False, with a message, when it cannot.
bool AppendRunRecord(const std::string& path, const std::string& line, std::string* error);

// Writes the header and records into file (opened and closed here, not put
// in place). False on failure, after its message.
bool WriteRunRecords(OutputFile& file, const std::vector<RunRecord>& records);

// The records of the runs file at path (none when there is no file), in
// file order, a cut last line passed over. An InputError naming the file
// and line when a line is not one the writer writes.
std::vector<RunRecord> ReadRunRecords(const std::string& path);

}  // namespace trellin

#endif

/*
 * Turns run records into lines of a tab-separated file and back. While runs finish,
 * AppendRunRecord adds one ready line at a time to the file; WriteRunRecords writes a whole list
 * afresh, and ReadRunRecords parses the file strictly, throwing InputError at the first complete
 * line that does not fit. All three share kHeader, and the parser mirrors the field order of
 * RunRecordLine, so a change of columns must be made in each.
 */
#include "core/io/runs_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/io/input_error.h"

namespace trellin {

namespace {
const char kHeader[] = "response\tmax_regressors\tcycles\tsettled\tmodels_retained\tvariables\n";

// Keeps empty parts, so n separators give n + 1 parts: a line that ends in a tab has an empty last
// field, and an empty text gives one empty part.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (;;) {
    const size_t at = text.find(separator, from);
    parts.push_back(text.substr(from, at == std::string::npos ? at : at - from));
    if (at == std::string::npos) return parts;
    from = at + 1;
  }
}

}  // namespace

std::string RunsName(const std::string& prefix) { return prefix + ".runs.tsv"; }

// The pip is copied from pipText, not formatted from the number. Response 3 with limit 10, 2
// cycles, settled, 5 models and variable 7 at 0.91234 ends in "yes", "5" and "7:0.91234".
std::string RunRecordLine(const RunRecord& r) {
  std::string line = std::to_string(r.response) + "\t" + std::to_string(r.maxRegressors) + "\t" +
                     std::to_string(r.cycles) + "\t" + (r.settled ? "yes" : "no") + "\t" +
                     std::to_string(r.retained) + "\t";
  for (size_t i = 0; i < r.lines.size(); i++)
    line += (i > 0 ? " " : "") + std::to_string(r.lines[i].variable) + ":" + r.lines[i].pipText;
  return line + "\n";
}

bool AppendRunRecord(const std::string& path, const std::string& line, std::string* error) {
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    *error = "Cannot open file [" + path + "]: " + strerror(errno);
    return false;
  }
  struct stat info;
  // Header and first line go into one buffer, so that they leave in the same write.
  const std::string text = (fstat(fd, &info) == 0 && info.st_size == 0 ? kHeader : "") + line;
  size_t done = 0;
  // write may take only part of the text; the loop goes on from done, and a call interrupted by a
  // signal is tried again.
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error = "Cannot write file [" + path + "]: " + strerror(errno);
      // Closed only after the message is built, since close may change errno.
      close(fd);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // Some file systems report a failed write only at close, so its result counts too.
  if (close(fd) != 0) {
    *error = "Cannot write file [" + path + "]: " + strerror(errno);
    return false;
  }
  return true;
}

bool WriteRunRecords(OutputFile& file, const std::vector<RunRecord>& records) {
  if (!file.Open()) return false;
  fputs(kHeader, file.stream());
  for (const RunRecord& r : records) fputs(RunRecordLine(r).c_str(), file.stream());
  return file.Close();
}

std::vector<RunRecord> ReadRunRecords(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::stringstream whole;
  whole << in.rdbuf();
  const std::string text = whole.str();
  std::vector<RunRecord> records;
  size_t from = 0;
  for (int number = 1;; number++) {
    const size_t end = text.find('\n', from);
    if (end == std::string::npos) break;  // a cut last line, or none
    const std::string line = text.substr(from, end - from);
    from = end + 1;
    auto bad = [&](const std::string& what) {
      throw InputError(path + ": line " + std::to_string(number) + ": " + what);
    };
    if (number == 1) {
      // kHeader includes its line feed, which line has lost, so it is added back for the
      // comparison.
      if (line + "\n" != kHeader) bad("not the header of a runs file");
      continue;
    }
    const std::vector<std::string> f = Split(line, '\t');
    RunRecord r;
    // The field count is tested first because the tests after it index f up to 4 and the code
    // below reads f[5].
    if (f.size() != 6 || !PlainDecimal(f[0], r.response) || r.response < 1 ||
        !PlainDecimal(f[1], r.maxRegressors) || !PlainDecimal(f[2], r.cycles) ||
        (f[3] != "yes" && f[3] != "no") || !PlainDecimal(f[4], r.retained))
      bad("not a line of a runs file (response, max_regressors, cycles, settled, "
          "models_retained, variables)");
    r.settled = f[3] == "yes";
    // Split would turn an empty field into one empty item, which the check below refuses; a run
    // without variables is valid.
    if (!f[5].empty()) {
      for (const std::string& item : Split(f[5], ' ')) {
        const size_t colon = item.find(':');
        VariableLine v;
        if (colon == std::string::npos || !PlainDecimal(item.substr(0, colon), v.variable) ||
            v.variable < 1 || v.variable == r.response ||
            !FiveDecimals(item.substr(colon + 1), v.pip))
          bad("\"" + item + "\" is not a variable and its pip (VARIABLE:PIP)");
        // The text is kept beside the number so that RunRecordLine can write the same digits
        // again.
        v.pipText = item.substr(colon + 1);
        r.lines.push_back(std::move(v));
      }
    }
    records.push_back(std::move(r));
  }
  return records;
}

}  // namespace trellin

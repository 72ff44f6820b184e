#include "core/io/datafile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "core/util.h"

namespace trellin {

namespace {
// A token longer than this is no number of any use (and a device of NUL
// bytes would otherwise be one endless token).
const size_t kMaxToken = 4096;

// The tokens of a text stream (runs of bytes that are not white space) and
// the lines they lie on; a line ends with LF, CR LF or a lone CR.
class Tokens {
 public:
  explicit Tokens(FILE* in) : in_(in) {}

  // The next token into token, and false at the end of the stream. A token
  // longer than kMaxToken returns its first kMaxToken bytes with tooLong
  // set, the rest unread.
  bool Next(std::string& token, bool& tooLong) {
    int c;
    while ((c = getc(in_)) != EOF) {
      if (c == '\n') {
        if (!afterCR_) line_++;
        afterCR_ = false;
        continue;
      }
      afterCR_ = c == '\r';
      if (c == '\r') {
        line_++;
        continue;
      }
      if (!std::isspace(c)) break;
    }
    if (c == EOF) return false;
    tokenLine_ = line_;
    token.clear();
    tooLong = false;
    while (c != EOF && !std::isspace(c)) {
      if (token.size() == kMaxToken) {
        ungetc(c, in_);
        tooLong = true;
        return true;
      }
      token.push_back(static_cast<char>(c));
      c = getc(in_);
    }
    if (c != EOF) ungetc(c, in_);  // the separator, with its line break
    return true;
  }
  // The 1-based line of the last token.
  long long line() const { return tokenLine_; }

 private:
  FILE* in_;
  long long line_ = 1;
  long long tokenLine_ = 0;
  bool afterCR_ = false;
};

// The counts of tokens on the non-empty lines, and whether all equal.
struct LineCounts {
  long long line = -1;  // the line being counted
  long long count = 0;  // its tokens so far
  long long first = -1;
  long long lines = 0;  // non-empty lines met
  bool regular = true;
  void Add(long long at) {
    if (at != line) {
      Close();
      line = at;
      count = 0;
      lines++;
    }
    count++;
  }
  void Close() {
    if (line < 0) return;
    if (first < 0) {
      first = count;
    } else if (count != first) {
      regular = false;
    }
    line = -1;
  }
};

// The token for a message: printable, and short.
std::string Shown(const std::string& token, bool tooLong) {
  std::string s;
  for (size_t i = 0; i < token.size() && i < 24; i++) {
    const unsigned char c = static_cast<unsigned char>(token[i]);
    s += std::isprint(c) ? static_cast<char>(c) : '?';
  }
  if (tooLong || token.size() > 24) s += "...";
  return s;
}

std::string Cell(long long index, int ncols) {
  return "observation " + std::to_string(index / ncols + 1) + ", variable " +
         std::to_string(index % ncols + 1);
}
}  // namespace

bool ReadNumbers(const std::string& path, int nrows, int ncols, std::vector<double>& values,
                 std::string& message) {
  values.clear();
  FILE* in = fopen(path.c_str(), "r");
  if (in == nullptr) {
    message = "Cannot open data file " + path + ".";
    return false;
  }
  const long long cells =
      static_cast<long long>(std::max(nrows, 0)) * static_cast<long long>(std::max(ncols, 0));
  // Room for the numbers a regular file can hold (each takes a byte and a
  // separator), at most the cells: a short file never claims the memory
  // its dimensions would.
  struct stat st;
  long long room = std::min(cells, 1LL << 16);
  if (fstat(fileno(in), &st) == 0 && S_ISREG(st.st_mode))
    room = std::min(cells, static_cast<long long>(st.st_size) / 2 + 1);
  try {
    values.reserve(static_cast<size_t>(room));
  } catch (const std::bad_alloc&) {
    fclose(in);
    throw OutOfMemory("the data", static_cast<size_t>(room) * sizeof(double));
  }

  Tokens tokens(in);
  LineCounts lines;
  std::string token;
  bool tooLong = false;
  bool ok = true;
  const std::string where = "Cannot read data file " + path + ": ";
  for (long long read = 0; read < cells; read++) {
    if (!tokens.Next(token, tooLong)) {
      message = ferror(in) ? "Cannot read data file " + path + "."
                           : where + Cell(read, ncols) + " is missing: the file ends after " +
                                 Numbers(read) + ".";
      ok = false;
      break;
    }
    lines.Add(tokens.line());
    char* end = nullptr;
    const double value = strtod(token.c_str(), &end);
    if (tooLong || end != token.c_str() + token.size() || token.empty() || end == token.c_str()) {
      message = where + Cell(read, ncols) + " is not a number: '" + Shown(token, tooLong) + "'.";
      ok = false;
      break;
    }
    if (!std::isfinite(value)) {
      message = where + Cell(read, ncols) + " is not a finite number.";
      ok = false;
      break;
    }
    if (values.size() == values.capacity()) {
      try {
        values.reserve(std::min(static_cast<size_t>(cells), 2 * values.size()));
      } catch (const std::bad_alloc&) {
        fclose(in);
        throw OutOfMemory("the data", 2 * values.size() * sizeof(double));
      }
    }
    values.push_back(value);
  }
  if (ok && lines.lines >= 2) {
    // The rest of the last line read, counted as far as it can tell.
    const long long last = lines.line;
    while (lines.count <= lines.first && tokens.Next(token, tooLong) && !tooLong &&
           tokens.line() == last)
      lines.count++;
    if (tooLong) lines.regular = false;
  }
  lines.Close();
  fclose(in);
  // Lines of one count (more than one number) are observations: a count
  // other than the variables would shift every row.
  if (lines.lines >= 2 && lines.regular && lines.first >= 2 && lines.first != ncols &&
      (ok || message.find(" is missing") != std::string::npos)) {
    message = where + "its lines hold " + Numbers(lines.first) + " each, not the " +
              std::to_string(ncols) + " of an observation.";
    return false;
  }
  return ok;
}

std::string Numbers(long long count) {
  return std::to_string(count) + (count == 1 ? " number" : " numbers");
}

int InferDimensions(const std::string& path, int& rows, int& columns, std::string& message) {
  FILE* in = fopen(path.c_str(), "r");
  if (in == nullptr) {
    message = "Cannot open data file " + path + ".";
    return 1;
  }
  struct stat st;
  if (fstat(fileno(in), &st) != 0 || !S_ISREG(st.st_mode)) {
    fclose(in);
    message = "Cannot read data file " + path +
              ": the dimensions of a pipe or device cannot be taken from its layout (it can be "
              "read only once); give them.";
    return 1;
  }
  long long nonEmpty = 0, first = 0, firstLine = 0, line = 1, count = 0;
  bool inToken = false, failed = false, afterCR = false;
  for (;;) {
    const int c = getc(in);
    if (c == '\n' && afterCR) {  // the end of a CR LF line break
      afterCR = false;
      continue;
    }
    afterCR = c == '\r';
    if (c == '\n' || c == '\r' || c == EOF) {
      if (count > 0) {
        nonEmpty++;
        if (nonEmpty == 1) {
          first = count;
          firstLine = line;
        } else if (count != first) {
          message = "Cannot read data file " + path + ": line " + std::to_string(line) + " holds " +
                    Numbers(count) + ", line " + std::to_string(firstLine) + " holds " +
                    std::to_string(first) + ".";
          failed = true;
          break;
        }
      }
      if (c == EOF) break;
      line++;
      count = 0;
      inToken = false;
      continue;
    }
    const bool space = std::isspace(c) != 0;
    if (!space && !inToken) count++;
    inToken = !space;
  }
  const bool readError = ferror(in) != 0;
  fclose(in);
  if (failed) return 1;
  if (readError) {
    message = "Cannot read data file " + path + ".";
    return 1;
  }
  if (nonEmpty == 0) {
    message = "Cannot read data file " + path + ": it holds no numbers.";
    return 1;
  }
  if (nonEmpty > INT_MAX || first > INT_MAX) {
    message = "Cannot read data file " + path + ": it is too large.";
    return 1;
  }
  rows = static_cast<int>(nonEmpty);
  columns = static_cast<int>(first);
  return 0;
}

}  // namespace trellin

#include "core/io/datafile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "core/io/decimal.h"
#include "core/util.h"

namespace trellin {

namespace {
// A token longer than this is no number of any use (and a device of NUL
// bytes would otherwise be one endless token).
const size_t kMaxToken = 4096;

// White space as the C locale's isspace has it.
inline bool IsSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The bytes of a stream read a block at a time (getc's lock and call a
// byte cost more than the rest of the reading). Like getc, it takes what
// one read(2) gives, so a pipe's bytes are read as they come, and a failed
// read ends the stream as an error. Unget returns the byte the last Get
// gave.
class ByteReader {
 public:
  explicit ByteReader(FILE* in) : in_(fileno(in)), block_(kBlock + 1) {}
  bool error() const { return error_; }
  int Get() {
    if (at_ == end_ && !Fill()) return EOF;
    return static_cast<unsigned char>(*at_++);
  }
  void Unget() { at_--; }
  // The byte the last Get gave and those after it up to the next white
  // space, when the block holds that white space within limit bytes of the
  // byte: [*start, *end) with the white space left unread. False (nothing
  // read) when the block ends first.
  bool RunInBlock(size_t limit, const char** start, const char** end) {
    const char* s = at_ - 1;
    const char* q = at_;
    const char* stop = static_cast<size_t>(end_ - s) > limit ? s + limit : end_;
    while (q < stop && !IsSpace(static_cast<unsigned char>(*q))) q++;
    if (q == end_ || !IsSpace(static_cast<unsigned char>(*q))) return false;
    *start = s;
    *end = at_ = q;
    return true;
  }
  // The short decimal (ShortDecimal) that starts with the byte the last
  // Get gave, when the block holds it and the white space after it: its
  // value, and [*start, *end) with the white space left unread. False
  // (nothing read) otherwise.
  bool NumberInBlock(double* value, const char** start, const char** end) {
    const char* s = at_ - 1;
    const char* q = ShortDecimal(s, value);  // the NUL at end_ stops it
    if (q == nullptr || q == end_ || !IsSpace(static_cast<unsigned char>(*q))) return false;
    *start = s;
    *end = at_ = q;
    return true;
  }
  // The bytes not yet read of the block, or of the next one (consumed
  // whole); false at the end of the stream.
  bool Block(const char** begin, const char** end) {
    if (at_ == end_ && !Fill()) return false;
    *begin = at_;
    *end = at_ = end_;
    return true;
  }

 private:
  static const size_t kBlock = 1 << 16;
  bool Fill() {
    if (done_) return false;
    const ssize_t got = read(in_, block_.data(), kBlock);
    at_ = end_ = block_.data();
    if (got <= 0) {
      done_ = true;
      error_ = got < 0;
      return false;
    }
    end_ += got;
    block_[static_cast<size_t>(got)] = 0;  // ends a number read in place
    return true;
  }
  int in_;
  bool done_ = false, error_ = false;
  std::vector<char> block_;  // kBlock bytes and a NUL after those read
  const char* at_ = nullptr;
  const char* end_ = nullptr;
};

// The tokens of a text stream (runs of bytes that are not white space) and
// the lines they lie on; a line ends with LF, CR LF or a lone CR.
class Tokens {
 public:
  explicit Tokens(FILE* in) : in_(in) {}

  // The next token (text()), and false at the end of the stream. A token
  // longer than kMaxToken returns its first kMaxToken bytes with tooLong
  // set, the rest unread.
  bool Next(bool& tooLong) {
    int c;
    while ((c = in_.Get()) != EOF) {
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
      if (!IsSpace(c)) break;
    }
    if (c == EOF) return false;
    tokenLine_ = line_;
    tooLong = false;
    const char *start, *end;
    number_ = in_.NumberInBlock(&value_, &start, &end);
    if (number_ || in_.RunInBlock(kMaxToken, &start, &end)) {  // in place, white space after it
      text_ = std::string_view(start, static_cast<size_t>(end - start));
      return true;
    }
    token_.clear();
    while (c != EOF && !IsSpace(c)) {
      if (token_.size() == kMaxToken) {
        in_.Unget();
        tooLong = true;
        break;
      }
      token_.push_back(static_cast<char>(c));
      c = in_.Get();
    }
    if (c != EOF && !tooLong) in_.Unget();  // the separator, with its line break
    text_ = token_;  // a NUL after it
    return true;
  }
  // The last token, valid until the next call; the byte after it (white
  // space or a NUL) ends any number.
  std::string_view text() const { return text_; }
  // Whether the last token was read as a short decimal, and its value.
  bool number() const { return number_; }
  double value() const { return value_; }
  // The 1-based line of the last token.
  long long line() const { return tokenLine_; }
  bool error() const { return in_.error(); }

 private:
  ByteReader in_;
  std::string token_;  // a token that did not lie within one block
  std::string_view text_;
  bool number_ = false;
  double value_ = 0.0;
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
  bool tooLong = false;
  bool ok = true;
  const std::string where = "Cannot read data file " + path + ": ";
  for (long long read = 0; read < cells; read++) {
    if (!tokens.Next(tooLong)) {
      message = tokens.error() ? "Cannot read data file " + path + "."
                           : where + Cell(read, ncols) + " is missing: the file ends after " +
                                 Numbers(read) + ".";
      ok = false;
      break;
    }
    lines.Add(tokens.line());
    // The short decimals directly (the same doubles), the rest by strtod.
    const std::string_view text = tokens.text();
    double value = tokens.value();
    if (!tokens.number() &&
        (tooLong || ShortDecimal(text.data(), &value) != text.data() + text.size())) {
      const std::string token(text);
      char* after = nullptr;
      value = strtod(token.c_str(), &after);
      if (tooLong || after != token.c_str() + token.size() || token.empty() ||
          after == token.c_str()) {
        message = where + Cell(read, ncols) + " is not a number: '" + Shown(token, tooLong) + "'.";
        ok = false;
        break;
      }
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
    while (lines.count <= lines.first && tokens.Next(tooLong) && !tooLong &&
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
  ByteReader bytes(in);
  const char *p, *end;
  while (!failed && bytes.Block(&p, &end)) {
    for (; p < end; p++) {
      const int c = static_cast<unsigned char>(*p);
      if (c > ' ') {  // no white space, no line break
        count += !inToken;
        inToken = true;
        afterCR = false;
        continue;
      }
      if (c == '\n' && afterCR) {  // the end of a CR LF line break
        afterCR = false;
        continue;
      }
      afterCR = c == '\r';
      if (c == '\n' || c == '\r') {
        if (count > 0 && ++nonEmpty == 1) {
          first = count;
          firstLine = line;
        } else if (count > 0 && count != first) {
          failed = true;
          break;
        }
        line++;
        count = 0;
        inToken = false;
        continue;
      }
      const bool space = IsSpace(c);
      if (!space && !inToken) count++;
      inToken = !space;
    }
  }
  // The last line, when the file does not end with a line break.
  if (!failed && count > 0 && ++nonEmpty == 1) {
    first = count;
    firstLine = line;
  } else if (!failed && count > 0 && count != first) {
    failed = true;
  }
  if (failed)
    message = "Cannot read data file " + path + ": line " + std::to_string(line) + " holds " +
              Numbers(count) + ", line " + std::to_string(firstLine) + " holds " +
              std::to_string(first) + ".";
  const bool readError = bytes.error();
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

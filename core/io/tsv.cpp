/*
 * Builds tab-separated lines by appending to a caller's string, and turns such text back into a
 * header and rows of strings. ReadTsv goes through ReadTsvIfExists, which loads the whole file
 * with Slurp and hands it to ParseTsv. Cells stay text until Number, Probability or Count converts
 * the one asked for, so a bad cell is reported only when it is read. ParseTsv makes every row as
 * wide as the header, which lets an index found by Column serve in any row.
 */
#include "core/io/tsv.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/io/input_error.h"

namespace trellin {

// Doubles each inner quote and wraps the whole: a"b becomes "a""b". An empty text comes back
// unquoted.
std::string TsvField(const std::string& text) {
  if (text.find_first_of("\t\r\n\"") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// value as "%.17g" writes it (std::to_chars gives the same digits,
// faster), NaN and infinities as R and pandas spell them.
void AppendTsvReal(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "NaN";
  } else if (std::isinf(value)) {
    out += value > 0 ? "Inf" : "-Inf";
  } else {
    // The longest result has 24 characters (sign, 17 digits, point, e-308), so 32 bytes hold any
    // finite double and r.ec needs no test. Seventeen digits bring back the same double: 0.1 is
    // written 0.10000000000000001.
    char text[32];
    const std::to_chars_result r =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 17);
    out.append(text, r.ptr);
  }
}

// Scans first, so that a field without special characters is appended without building a temporary
// string.
void AppendTsvField(std::string& out, const std::string& text) {
  for (char c : text) {
    if (c == '\t' || c == '\r' || c == '\n' || c == '"') {
      out += TsvField(text);
      return;
    }
  }
  out += text;
}

void AppendTsvWhole(std::string& out, long long value) {
  // A long long takes at most 20 characters with its sign. to_chars writes no terminator, hence
  // the append up to r.ptr.
  char text[24];
  const std::to_chars_result r = std::to_chars(text, text + sizeof text, value);
  out.append(text, r.ptr);
}

std::string FullPrecision(double value) {
  std::string text;
  AppendTsvReal(text, value);
  return text;
}

std::string ShownField(std::string_view s) {
  std::string q = "\"";
  for (size_t i = 0; i < s.size() && i < 60; i++) {
    // Unsigned, because where char is signed the bytes of a UTF-8 character would be negative and
    // turn into '?'.
    const unsigned char c = static_cast<unsigned char>(s[i]);
    q += c < 0x20 ? '?' : static_cast<char>(c);
  }
  return q + (s.size() > 60 ? "...\"" : "\"");
}

void TsvFile::Malformed(int line, const std::string& what) const {
  throw InputError(path + ": line " + std::to_string(line) + ": " + what);
}

// With a repeated name the first column wins.
int TsvFile::Column(const std::string& name, bool required) const {
  for (size_t j = 0; j < header.size(); j++) {
    if (header[j] == name) return static_cast<int>(j);
  }
  if (required) Malformed(1, "the header has no column " + ShownField(name));
  return -1;
}

// Neither index is checked: a -1 from Column must not be passed on. The whole cell has to be
// consumed, so "1.5x" is refused, as are a leading space, a plus sign and a value out of range
// such as 1e999.
double TsvFile::Number(size_t row, int col) const {
  const std::string& s = rows[row][col];
  double v = 0.0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) {
    // inf and nan as C's printf writes them are read by from_chars as well.
    Malformed(lines[row],
              "column " + ShownField(header[col]) + ": " + ShownField(s) + " is not a number");
  }
  return v;
}

double TsvFile::Probability(size_t row, int col, bool nanAllowed) const {
  const double v = Number(row, col);
  // Written as a negated range because NaN fails both comparisons and so lands in the refusal
  // unless nanAllowed lets it through.
  if (!(v >= 0.0 && v <= 1.0) && !(nanAllowed && std::isnan(v))) {
    Malformed(lines[row],
              "column " + ShownField(header[col]) + ": " + rows[row][col] + " is not a probability");
  }
  return v;
}

int TsvFile::Count(size_t row, int col) const {
  const std::string& s = rows[row][col];
  int v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // "3.0" stops at the point and 2147483648 overflows int, so both are refused; "-1" parses and is
  // caught by the sign test.
  if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size() || v < 0) {
    Malformed(lines[row],
              "column " + ShownField(header[col]) + ": " + ShownField(s) + " is not a count");
  }
  return v;
}

namespace {
// The file at path, or false when it does not exist. Any other failure to
// read it throws.
bool Slurp(const std::string& path, std::string* text) {
  FILE* in = fopen(path.c_str(), "rb");
  if (in == nullptr) {
    if (errno == ENOENT) return false;
    throw InputError("cannot open \"" + path + "\": " + strerror(errno));
  }
  char buffer[1 << 16];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, in)) > 0) text->append(buffer, got);
  // fread gives 0 at the end of the file and on an error alike; the stream has to be asked before
  // it is closed.
  const bool failed = ferror(in) != 0;
  fclose(in);
  if (failed) throw InputError("cannot read \"" + path + "\"");
  return true;
}
}  // namespace

TsvFile ParseTsv(const std::string& path, const std::string& text) {
  TsvFile file;
  file.path = path;
  size_t i = text.compare(0, 3, "\xef\xbb\xbf") == 0 ? 3 : 0;
  int line = 1;
  while (i < text.size()) {
    const int start = line;
    if (text[i] == '\n' || (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
      i += text[i] == '\r' ? 2 : 1;
      line++;
      continue;
    }
    std::vector<std::string> fields(1);
    for (;;) {
      if (i >= text.size()) break;
      const char c = text[i];
      // A quote opens a quoted field only as the field's first character; in 5"x it is an ordinary
      // character.
      if (c == '"' && fields.back().empty()) {
        size_t j = i + 1;
        std::string value;
        for (;;) {
          if (j >= text.size()) file.Malformed(start, "a quoted field is never closed");
          if (text[j] == '"') {
            if (j + 1 < text.size() && text[j + 1] == '"') {
              value += '"';
              j += 2;
              continue;
            }
            break;
          }
          // Counting LF alone makes a CRLF inside quotes one line. Both characters stay in the
          // value.
          if (text[j] == '\n') line++;
          value += text[j++];
        }
        fields.back() = value;
        i = j + 1;
        // Only a tab, a line end or the end of the text may follow. This also keeps a closed empty
        // field ("") from being opened again on the next pass, where it still looks empty.
        if (i < text.size() && text[i] != '\t' && text[i] != '\n' && text[i] != '\r') {
          file.Malformed(line, "text follows the closing quote of a field");
        }
        continue;
      }
      if (c == '\t') {
        fields.emplace_back();
        i++;
      } else if (c == '\n' || c == '\r') {
        i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
        line++;
        break;
      } else {
        fields.back() += c;
        i++;
      }
    }
    // An empty header means that none has been read yet: fields has at least one element, so the
    // first line that is not blank fills it.
    if (file.header.empty()) {
      file.header = std::move(fields);
    } else {
      file.rows.push_back(std::move(fields));
      file.lines.push_back(start);
    }
  }
  if (file.header.empty()) throw InputError(path + ": is empty (a header line is expected)");
  for (size_t r = 0; r < file.rows.size(); r++) {
    if (file.rows[r].size() != file.header.size()) {
      file.Malformed(file.lines[r], std::to_string(file.rows[r].size()) +
                                        " fields, but the header has " +
                                        std::to_string(file.header.size()));
    }
  }
  return file;
}

// *file is assigned only after the parse succeeds, so it keeps its old contents when the file is
// missing or an error is thrown.
bool ReadTsvIfExists(const std::string& path, TsvFile* file) {
  std::string text;
  if (!Slurp(path, &text)) return false;
  *file = ParseTsv(path, text);
  return true;
}

TsvFile ReadTsv(const std::string& path) {
  TsvFile file;
  if (!ReadTsvIfExists(path, &file))
    throw InputError("cannot open \"" + path + "\": No such file or directory");
  return file;
}

}  // namespace trellin

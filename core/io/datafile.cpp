#include "core/io/datafile.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace trellin {

namespace {
// The whole file, or false when it cannot be read.
bool ReadFile(const std::string& name, std::string* text) {
  FILE* in = fopen(name.c_str(), "rb");
  if (in == nullptr) return false;
  char buffer[1 << 16];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, in)) > 0) text->append(buffer, got);
  const bool ok = !ferror(in);
  fclose(in);
  return ok;
}

// The values of data in row order from text with strtod, which gives the
// doubles fscanf's %lf gives for the same characters. Returns false (and
// leaves data partly filled) at the first place where the two could part:
// a value missing or not a number, or one not followed by white space or
// the end of the text (fscanf may read such characters differently).
bool ParseFast(const std::string& text, int nrows, int ncols, double** data) {
  const char* p = text.c_str();
  const char* end = p + text.size();
  for (int i = 0; i < nrows; i++) {
    for (int j = 0; j < ncols; j++) {
      while (p < end && isspace(static_cast<unsigned char>(*p))) p++;
      if (p == end) return false;
      char* after = nullptr;
      const double value = strtod(p, &after);
      if (after == p || (after != end && !isspace(static_cast<unsigned char>(*after))))
        return false;
      if (!std::isfinite(value)) return false;
      data[i][j] = value;
      p = after;
    }
  }
  return true;
}
}  // namespace

bool ReadNumbers(const std::string& path, int nrows, int ncols, double** rows,
                 std::string& message) {
  {
    std::string text;
    if (ReadFile(path, &text) && ParseFast(text, nrows, ncols, rows)) return true;
  }
  // Whatever the fast reading could not settle is read, and reported, here.
  FILE* in = fopen(path.c_str(), "r");
  if (in == nullptr) {
    message = "Cannot open data file " + path + ".";
    return false;
  }
  for (int i = 0; i < nrows; i++) {
    for (int j = 0; j < ncols; j++) {
      double value = 0.0;
      if (fscanf(in, "%lf", &value) != 1) {
        message = "Cannot read data file " + path + ": observation " + std::to_string(i + 1) +
                  ", variable " + std::to_string(j + 1) + " is missing or not a number.";
        fclose(in);
        return false;
      }
      if (!std::isfinite(value)) {
        message = "Cannot read data file " + path + ": observation " + std::to_string(i + 1) +
                  ", variable " + std::to_string(j + 1) + " is not a finite number.";
        fclose(in);
        return false;
      }
      rows[i][j] = value;
    }
  }
  fclose(in);
  return true;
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
  long long nonEmpty = 0, first = 0, firstLine = 0, line = 1, count = 0;
  bool inToken = false, failed = false;
  for (;;) {
    const int c = getc(in);
    if (c == '\n' || c == EOF) {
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

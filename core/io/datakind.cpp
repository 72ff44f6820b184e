#include "core/io/datakind.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace trellin {

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// Whether line (without its line end) holds only finite numbers between
// blanks and tabs, at least one, and no empty tab-separated field.
bool PlainNumbers(const std::string& line) {
  if (line.find(',') != std::string::npos) return false;
  if (line.find('\t') != std::string::npos) {
    // Only blanks before the first tab, after the last or between two.
    size_t start = 0;
    for (;;) {
      const size_t tab = line.find('\t', start);
      const std::string field = line.substr(start, tab == std::string::npos ? tab : tab - start);
      bool empty = true;
      for (char c : field) empty &= IsBlank(c);
      if (empty) return false;
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
  }
  size_t tokens = 0;
  for (size_t i = 0; i < line.size();) {
    if (IsBlank(line[i])) {
      i++;
      continue;
    }
    size_t j = i;
    while (j < line.size() && !IsBlank(line[j])) j++;
    const std::string token = line.substr(i, j - i);
    char* end = nullptr;
    const double value = strtod(token.c_str(), &end);
    if (end != token.c_str() + token.size() || !std::isfinite(value)) return false;
    tokens++;
    i = j;
  }
  return tokens > 0;
}
}  // namespace

bool IsPlainNumbersFile(const std::string& path) {
  // A pipe can be read once: it is left to the plain reader, as it was.
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return true;
  FILE* in = fopen(path.c_str(), "rb");
  if (in == nullptr) return true;
  std::string line;
  bool first = true, plain = true;
  for (;;) {
    const int c = getc(in);
    if (first && (c == 0x1f || c == 0xef || c == 0xfe || c == 0xff)) {
      plain = false;  // gzip, or a byte order mark
      break;
    }
    first = false;
    if (c == EOF || c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      bool blank = true;
      for (char ch : line) blank &= IsBlank(ch);
      if (!blank) {
        plain = PlainNumbers(line);
        break;
      }
      if (c == EOF) break;
      line.clear();
      continue;
    }
    if (!line.empty() && line.back() == '\r') {
      plain = false;  // a CR that ends no CRLF: CR line ends
      break;
    }
    line.push_back(static_cast<char>(c));
  }
  fclose(in);
  return plain;
}

}  // namespace trellin

// Small helpers shared by the tests: temporary files, data sets built from
// a matrix in code, and a distance in units in the last place.
#ifndef TRELLIN_TESTS_TEST_SUPPORT_H
#define TRELLIN_TESTS_TEST_SUPPORT_H

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/Data.h"
#include "core/run/programs.h"
#include "trellin/error.h"

namespace trellin_test {

using namespace trellin;

typedef std::vector<std::vector<double>> Matrix;

// The Error that f throws; when it throws none, one of status -1 whose
// message says so.
inline Error ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e;
  }
  return Error(ErrorKind::kInternal, "(no error thrown)", -1);
}

// A file in the temporary directory, removed when the object goes away.
class TempFile {
 public:
  explicit TempFile(const std::string& contents = "") {
    const char* dir = getenv("TMPDIR");
    std::string pattern =
        std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/trellin_test_XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    const int fd = mkstemp(buf.data());
    if (fd < 0) {
      perror("mkstemp");
      abort();
    }
    close(fd);
    path_ = buf.data();
    Write(contents);
  }
  ~TempFile() { unlink(path_.c_str()); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  void Write(const std::string& contents) const {
    std::ofstream out(path_.c_str(), std::ios::binary | std::ios::trunc);
    out << contents;
  }
  std::string Read() const {
    std::ifstream in(path_.c_str(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// One observation per line, values exact ("%.17g"), separated by blanks.
inline std::string FormatMatrix(const Matrix& rows) {
  std::string text;
  char cell[40];
  for (const std::vector<double>& row : rows) {
    for (size_t j = 0; j < row.size(); j++) {
      snprintf(cell, sizeof cell, "%s%.17g", j ? " " : "", row[j]);
      text += cell;
    }
    text += "\n";
  }
  return text;
}

// Loads rows (observations) x columns (variables) into data through a
// temporary data file: ReadData, Allocate.
inline void LoadData(CData& data, const Matrix& rows) {
  TempFile file(FormatMatrix(rows));
  data.ReadData(file.path(), static_cast<int>(rows.size()),
                rows.empty() ? 0 : static_cast<int>(rows[0].size()));
  data.Allocate();
}

// The term space with or without interactions.
inline TermSpace TermsOf(bool interactions) {
  return interactions ? TermSpace::WithInteractions() : TermSpace::MainEffects();
}

// The search options of trellin or trellin-ix, bounded or not, with the
// given progress stream.
inline SearchOptions OptionsOf(bool interactions, bool bounded, FILE* progress) {
  const ProgramId id = interactions
                           ? (bounded ? ProgramId::kTrellinIx : ProgramId::kTrellinIxUnbounded)
                           : (bounded ? ProgramId::kTrellin : ProgramId::kTrellinUnbounded);
  SearchOptions options = ProgramOptions(Program(id));
  options.progress = progress;
  return options;
}

// Sends this process's standard output to path from here on; for the
// statement of a death test, whose output the parent then reads back.
inline void RedirectStdout(const std::string& path) {
  fflush(stdout);
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) abort();
  close(fd);
}

// Runs write under a file-size limit of bytes (SIGXFSZ ignored), a stand-in
// for a full disk; returns what it printed on standard output (gtest's
// capture).
inline std::string UnderFileSizeLimit(rlim_t bytes, const std::function<void()>& write) {
  struct rlimit saved;
  if (getrlimit(RLIMIT_FSIZE, &saved) != 0) abort();
  struct rlimit small = saved;
  small.rlim_cur = bytes;
  void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
  if (setrlimit(RLIMIT_FSIZE, &small) != 0) abort();
  testing::internal::CaptureStdout();
  write();
  const std::string console = testing::internal::GetCapturedStdout();
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);
  return console;
}

// Number of representable doubles between a and b (0 when equal).
inline uint64_t UlpDistance(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return UINT64_MAX;
  if (a == b) return 0;
  auto key = [](double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const uint64_t sign = 0x8000000000000000ULL;
    // Negative values count down from the middle of the line, positive up.
    return (bits & sign) ? sign - (bits & ~sign) : sign + bits;
  };
  const uint64_t ka = key(a), kb = key(b);
  return ka > kb ? ka - kb : kb - ka;
}

}  // namespace trellin_test

#endif

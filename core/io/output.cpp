#include "core/io/output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/io/messages.h"

namespace trellin {

OutputFile::OutputFile(const std::string& finalName) : final_(finalName), stream_(nullptr) {}

OutputFile::~OutputFile() { Abandon(); }

bool OutputFile::Open() {
  Abandon();
  struct stat st;
  if (stat(final_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    // A device or pipe (/dev/null, a fifo): written in place, never replaced.
    stream_ = fopen(final_.c_str(), "w");
  } else {
    // The temporary name extends the final one; when that makes the last
    // component too long, a short name in the same directory stands in.
    const std::string directory = final_.substr(0, final_.find_last_of('/') + 1);
    std::string stem = final_;
    for (int attempt = 0; attempt < 100 && stream_ == nullptr; attempt++) {
      temp_ = stem + ".tmp" + std::to_string(getpid()) + "." + std::to_string(attempt);
      const int fd = open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
      if (fd < 0) {
        temp_.clear();
        if (errno == EEXIST) continue;
        if (errno == ENAMETOOLONG && stem == final_) {
          stem = directory + ".trellin";
          attempt--;
          continue;
        }
        break;
      }
      stream_ = fdopen(fd, "w");
      if (stream_ == nullptr) {
        close(fd);
        unlink(temp_.c_str());
        temp_.clear();
        break;
      }
    }
  }
  if (stream_ == nullptr) {
    PrintErrorLine("Cannot open file [" + final_ + "]");
    return false;
  }
  return true;
}

bool OutputFile::Commit() {
  if (stream_ == nullptr) return false;
  bool ok = fflush(stream_) == 0 && ferror(stream_) == 0;
  if (fclose(stream_) != 0) ok = false;
  stream_ = nullptr;
  if (ok && !temp_.empty() && rename(temp_.c_str(), final_.c_str()) != 0) ok = false;
  if (!ok) {
    if (!temp_.empty()) unlink(temp_.c_str());
    PrintErrorLine("Cannot write file [" + final_ + "]");
  }
  temp_.clear();
  return ok;
}

void OutputFile::Abandon() {
  if (stream_ != nullptr) {
    fclose(stream_);
    stream_ = nullptr;
  }
  if (!temp_.empty()) {
    unlink(temp_.c_str());
    temp_.clear();
  }
}

std::string OutputName(const std::string& prefix, int response, int maxRegressors,
                       const char* extension) {
  return prefix + "." + std::to_string(response) + "." + std::to_string(maxRegressors) + "." +
         extension;
}

namespace {
// The probabilities the comparison reads; one per thread, since runs on
// several threads write their variable files at once.
thread_local const double* sortProbs = nullptr;

// Non-increasing probability; NaN last; equal probabilities by column.
int qsortcompare(const void* a, const void* b) {
  const int i = *static_cast<const int*>(a);
  const int j = *static_cast<const int*>(b);
  const double pi = sortProbs[i], pj = sortProbs[j];
  const bool ni = std::isnan(pi), nj = std::isnan(pj);
  if (ni != nj) return ni ? 1 : -1;
  if (!ni && pi > pj) return -1;
  if (!ni && pi < pj) return 1;
  return i < j ? -1 : (i > j ? 1 : 0);
}
}  // namespace

bool WriteVariableFile(const std::string& name, int response, const double* probs, int n) {
  std::vector<int> order(n > 0 ? n : 0);
  for (int i = 0; i < n; i++) order[i] = i;
  sortProbs = probs;
  if (n > 0) qsort(order.data(), n, sizeof(int), qsortcompare);
  sortProbs = nullptr;

  OutputFile file(name);
  if (!file.Open()) return false;
  for (int i = 0; i < n; i++) {
    const int column = order[i];
    if (column == response - 1) continue;
    if (!(probs[column] >= 0.001)) continue;
    fprintf(file.stream(), "%d\t%d\t%.5lf\n", response, column + 1, probs[column]);
  }
  return file.Commit();
}

}  // namespace trellin

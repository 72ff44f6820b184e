#include "core/io/output.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/io/messages.h"
#include "core/io/tempfiles.h"

namespace trellin {

OutputFile::OutputFile(const std::string& finalName)
    : final_(finalName), slot_(-1), stream_(nullptr) {}

OutputFile::~OutputFile() { Abandon(); }

namespace {
// True when name exists and is not a regular file (a device, a pipe, a
// directory): such a name is never replaced by a rename.
bool Special(const std::string& name, struct stat* st) {
  return stat(name.c_str(), st) == 0 && !S_ISREG(st->st_mode);
}

std::string DirectoryOf(const std::string& name) {
  const size_t slash = name.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : name.substr(0, slash);
}
}  // namespace

int OutputFile::CreateTemporary() {
  // The temporary name extends the final one; when that makes the last
  // component too long, a short name in the same directory stands in.
  const std::string directory = final_.substr(0, final_.find_last_of('/') + 1);
  std::string stem = final_;
  for (int attempt = 0; attempt < 100; attempt++) {
    temp_ = stem + ".tmp" + std::to_string(getpid()) + "." + std::to_string(attempt);
    slot_ = RegisterTemporary(temp_);  // before the file exists
    const int fd = open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    const int error = errno;
    ReleaseTemporary(slot_);
    slot_ = -1;
    temp_.clear();
    if (error == EEXIST) continue;
    if (error == ENAMETOOLONG && stem == final_) {
      stem = directory + ".trellin";
      attempt--;
      continue;
    }
    break;
  }
  return -1;
}

void OutputFile::DropTemporary() {
  if (!temp_.empty()) unlink(temp_.c_str());
  ReleaseTemporary(slot_);
  slot_ = -1;
  temp_.clear();
}

bool OutputFile::Check() {
  struct stat st;
  bool ok;
  if (Special(final_, &st)) {
    ok = !S_ISDIR(st.st_mode) && access(final_.c_str(), W_OK) == 0;
  } else {
    // The final name must fit where the temporary's may not, then a
    // temporary is made and removed at once.
    const std::string directory = DirectoryOf(final_);
    long nameMax = pathconf(directory.c_str(), _PC_NAME_MAX);
    if (nameMax <= 0) nameMax = NAME_MAX;
    const size_t base = final_.size() - (final_.find_last_of('/') + 1);
    ok = base <= static_cast<size_t>(nameMax) && final_.size() < PATH_MAX;
    if (ok) {
      const int fd = CreateTemporary();
      ok = fd >= 0;
      if (ok) close(fd);
      DropTemporary();
    }
  }
  if (!ok) PrintErrorLine("Cannot open file [" + final_ + "]");
  return ok;
}

bool OutputFile::Open() {
  Abandon();
  struct stat st;
  if (Special(final_, &st)) {
    // A device or pipe (/dev/null, a fifo): written in place, never replaced.
    if (!S_ISDIR(st.st_mode)) stream_ = fopen(final_.c_str(), "w");
  } else {
    const int fd = CreateTemporary();
    if (fd >= 0) {
      stream_ = fdopen(fd, "w");
      if (stream_ == nullptr) {
        close(fd);
        DropTemporary();
      }
    }
  }
  if (stream_ == nullptr) {
    PrintErrorLine("Cannot open file [" + final_ + "]");
    return false;
  }
  return true;
}

bool OutputFile::Close() {
  if (stream_ == nullptr) return false;
  bool ok = fflush(stream_) == 0 && ferror(stream_) == 0;
  if (fclose(stream_) != 0) ok = false;
  stream_ = nullptr;
  if (!ok) {
    DropTemporary();
    PrintErrorLine("Cannot write file [" + final_ + "]");
  }
  return ok;
}

bool OutputFile::Place() {
  if (temp_.empty()) return true;  // written in place
  const bool ok = rename(temp_.c_str(), final_.c_str()) == 0;
  if (ok) {
    temp_.clear();
    ReleaseTemporary(slot_);
    slot_ = -1;
  } else {
    DropTemporary();
    PrintErrorLine("Cannot write file [" + final_ + "]");
  }
  return ok;
}

bool OutputFile::Commit() { return Close() && Place(); }

void OutputFile::Abandon() {
  if (stream_ != nullptr) {
    fclose(stream_);
    stream_ = nullptr;
  }
  DropTemporary();
}

namespace {
// An exclusive lock on a directory for the life of the object (none when
// the directory cannot be opened for it).
class DirectoryLock {
 public:
  explicit DirectoryLock(const std::string& directory)
      : fd_(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ >= 0) {
      while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~DirectoryLock() {
    if (fd_ >= 0) close(fd_);
  }
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

 private:
  int fd_;
};
}  // namespace

bool PlacePair(OutputFile& models, OutputFile& variables, bool variablesWritten) {
  DeferTermination defer;
  DirectoryLock lock(DirectoryOf(models.name()));
  // An older variable file goes first, so that it never stands beside the
  // new model list; a device in its place stays.
  struct stat st;
  if (lstat(variables.name().c_str(), &st) == 0 && !Special(variables.name(), &st))
    unlink(variables.name().c_str());
  if (!models.Place()) {
    variables.Abandon();
    return false;
  }
  return !variablesWritten || variables.Place();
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
  OutputFile file(name);
  return WriteVariableLines(file, response, probs, n) && file.Place();
}

bool WriteVariableLines(OutputFile& file, int response, const double* probs, int n) {
  std::vector<int> order(n > 0 ? n : 0);
  for (int i = 0; i < n; i++) order[i] = i;
  sortProbs = probs;
  if (n > 0) qsort(order.data(), n, sizeof(int), qsortcompare);
  sortProbs = nullptr;

  if (!file.Open()) return false;
  for (int i = 0; i < n; i++) {
    const int column = order[i];
    if (column == response - 1) continue;
    if (!(probs[column] >= 0.001)) continue;
    fprintf(file.stream(), "%d\t%d\t%.5lf\n", response, column + 1, probs[column]);
  }
  return file.Close();
}

}  // namespace trellin

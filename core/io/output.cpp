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
    : final_(finalName), slot_(-1), stream_(nullptr), closed_(false) {}

OutputFile::~OutputFile() { Abandon(); }

namespace {
// True when name exists and is not a regular file (a device, a pipe, a
// directory): such a name is never replaced by a rename.
bool Special(const std::string& name, struct stat* st) {
  return stat(name.c_str(), st) == 0 && !S_ISREG(st->st_mode);
}

}  // namespace

std::string DirectoryOf(const std::string& name) {
  const size_t slash = name.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : name.substr(0, slash);
}

bool IsSpecialFile(const std::string& name) {
  struct stat st;
  return Special(name, &st);
}

void RemoveOldFile(const std::string& name) {
  struct stat st;
  if (lstat(name.c_str(), &st) == 0 && !Special(name, &st)) unlink(name.c_str());
}

bool WriteWholeFile(const std::string& name, const std::function<void(FILE*)>& writer) {
  OutputFile file(name);
  if (!file.Open()) return false;
  writer(file.stream());
  return file.Commit();
}

int OutputFile::CreateTemporary() {
  // The temporary name extends the final one; when that makes the last
  // component too long, a short name in the same directory stands in.
  const std::string directory = final_.substr(0, final_.find_last_of('/') + 1);
  std::string stem = final_;
  for (int attempt = 0; attempt < 100; attempt++) {
    temp_ = stem + ".tmp" + std::to_string(getpid()) + "." + std::to_string(attempt);
    int fd, error;
    {
      // Registered before the file exists, and both done before a
      // termination removes the temporaries.
      DeferTermination section;
      slot_ = RegisterTemporary(temp_);
      fd = open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      error = errno;
      if (fd < 0) ReleaseTemporary(slot_);
    }
    if (fd >= 0) return fd;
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
  closed_ = false;
  DeferTermination section;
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
  closed_ = ok;
  return ok;
}

bool OutputFile::Place() {
  closed_ = false;
  if (temp_.empty()) return true;  // written in place
  DeferTermination section;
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

DirectoryLock::DirectoryLock(const std::string& directory)
    : fd_(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  if (fd_ >= 0) {
    while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
}

DirectoryLock::~DirectoryLock() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace trellin

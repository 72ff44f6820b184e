// Output files of a run: complete or absent, never truncated, and the
// run's .reg/.var pair never mixed with another run's.
//
// Each file is written to a temporary file beside its final name, opened
// only when the file is written, and renamed into place only after every
// byte was written and the file closed without error. A failure prints
// "Cannot open file [%s]\n" (create) or "Cannot write file [%s]\n" (write
// or close) with the final name on standard output (and standard error,
// see PrintErrorLine) and leaves no partial file behind. Every temporary is in the table of core/io/tempfiles.h
// while it exists, so a termination signal can remove it.
#ifndef TRELLIN_CORE_IO_OUTPUT_H
#define TRELLIN_CORE_IO_OUTPUT_H

#include <cstdio>
#include <functional>
#include <string>

namespace trellin {

class OutputFile {
 public:
  explicit OutputFile(const std::string& finalName);
  ~OutputFile();  // abandons an uncommitted file
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Whether the file can be made, leaving nothing behind: a name too long
  // for its directory, a directory that is missing or cannot be written,
  // or a directory in the way print "Cannot open file [%s]" and give
  // false. For a check before the work whose result the file holds.
  bool Check();
  bool Open();
  FILE* stream() const { return stream_; }
  // Flushes and closes the file; on failure "Cannot write file [%s]", and
  // the temporary is removed.
  bool Close();
  // Renames the closed temporary into place; on failure "Cannot write
  // file [%s]", and the temporary is removed.
  bool Place();
  // Close, then Place.
  bool Commit();
  void Abandon();
  const std::string& name() const { return final_; }
  // Whether the file was written and closed without error and waits to be
  // put in place.
  bool closed() const { return closed_; }
  // Where its bytes are: the temporary, or the final name when it is
  // written in place.
  const std::string& path() const { return temp_.empty() ? final_ : temp_; }

 private:
  // Creates a new temporary beside the final name; its descriptor, or -1.
  int CreateTemporary();
  void DropTemporary();  // unlinks and releases the temporary, if any

  std::string final_;
  std::string temp_;  // empty for a name written in place (a device, a pipe)
  int slot_;          // temp_'s slot in the table of temporaries
  FILE* stream_;
  bool closed_;
};

// An exclusive lock on a directory for the life of the object (none when
// the directory cannot be opened for it): concurrent processes writing the
// same names take their turns.
class DirectoryLock {
 public:
  explicit DirectoryLock(const std::string& directory);
  ~DirectoryLock();
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

 private:
  int fd_;
};

// The directory of a file name ("." for a bare name).
std::string DirectoryOf(const std::string& name);

// Whether name exists and is not a regular file (a device, a pipe, a
// directory): such a name is written in place and never replaced or
// removed.
bool IsSpecialFile(const std::string& name);

// Removes name unless it is missing or a device, a pipe or a directory (a
// symbolic link goes, not what it points to): a file of an earlier run.
void RemoveOldFile(const std::string& name);

// Writes the file name through writer (which writes into the stream it is
// given), complete or absent (OutputFile). False after the message when it
// could not be written.
bool WriteWholeFile(const std::string& name, const std::function<void(FILE*)>& writer);

}  // namespace trellin

#endif

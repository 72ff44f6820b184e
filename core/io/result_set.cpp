/*
 * Names the files of a run, puts them in place as a set and finds finished runs again by their
 * names. Writers fill the OutputFile objects that File hands out and close them; Place then
 * renames the closed ones to their final names. The .var serves as the mark of a finished run, so
 * it is removed first and placed last. FindVarFiles later picks the runs out of a directory by
 * parsing these same names.
 */
#include "core/io/result_set.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "core/io/network_file.h"
#include "core/io/tempfiles.h"
#include "core/io/variable_file.h"

namespace trellin {

const char* ResultSuffix(ResultFile f) {
  switch (f) {
    case ResultFile::kPip: return "pip.tsv";
    case ResultFile::kModels: return "models.tsv";
    case ResultFile::kSummary: return "summary.tsv";
    case ResultFile::kCoefficients: return "coef.tsv";
    case ResultFile::kSizes: return "size.tsv";
    case ResultFile::kCredibleSets: return "cs.tsv";
    case ResultFile::kReport: return "report.html";
    case ResultFile::kModelList: return "reg";
    case ResultFile::kVariables: return "var";
  }
  return "";
}

std::string OutputName(const std::string& prefix, int response, int maxRegressors,
                       const char* extension) {
  return RunStem(prefix, response, maxRegressors) + "." + extension;
}

std::string ResultName(const std::string& prefix, int response, int maxRegressors, ResultFile f) {
  return OutputName(prefix, response, maxRegressors, ResultSuffix(f));
}

// Prefix "out/run", response 2 and size 10 give "out/run.2.10".
std::string RunStem(const std::string& prefix, int response, int maxRegressors) {
  return prefix + "." + std::to_string(response) + "." + std::to_string(maxRegressors);
}

std::string NetworkName(const std::string& prefix) { return prefix + ".network.tsv"; }

// The mask drops bits that belong to no member, keeping the lowest nine.
ResultSet::ResultSet(const std::string& prefix, int response, int maxRegressors, ResultFiles files)
    : stem_(RunStem(prefix, response, maxRegressors)), files_(files & kEveryResultFile) {}

std::string ResultSet::Name(ResultFile f) const { return stem_ + "." + ResultSuffix(f); }

// Makes the object on first use and returns the same one afterwards; nothing is opened on disk
// here. The reference holds for the life of the set.
OutputFile& ResultSet::File(ResultFile f) {
  std::unique_ptr<OutputFile>& file = file_[static_cast<int>(f)];
  if (!file) file.reset(new OutputFile(Name(f)));
  return *file;
}

bool ResultSet::Written(ResultFile f) const {
  const int i = static_cast<int>(f);
  // OutputFile::Place clears closed(), so placed_ is what remembers a member once it has been
  // renamed.
  return placed_[i] || (file_[i] && file_[i]->closed());
}

// Tests one name only. A set without a .reg tests the .var name, even when it does not ask for a
// .var.
bool ResultSet::Check() {
  return File(Has(ResultFile::kModelList) ? ResultFile::kModelList : ResultFile::kVariables)
      .Check();
}

bool ResultSet::Place() {
  const bool whole = (files_ & kPairFiles) == kPairFiles;
  // Leaves before the lock and before any removal, so the files of an earlier run stay as they
  // were.
  if (Has(ResultFile::kModelList) && !Written(ResultFile::kModelList)) {
    for (std::unique_ptr<OutputFile>& file : file_)
      if (file) file->Abandon();
    return false;
  }
  // The lock comes before the deferral, so waiting for another process does not hold off
  // termination. Leaving the function ends the deferral first and then frees the lock.
  DirectoryLock lock(DirectoryOf(stem_));
  DeferTermination section;
  if (whole) {
    // The old .var first: from here to the last rename the set's names
    // hold no finished run. Then whatever of the names this run does not
    // replace.
    RemoveOldFile(Name(ResultFile::kVariables));
    for (int i = 0; i < kResultFileCount; i++) {
      const ResultFile f = static_cast<ResultFile>(i);
      // A member about to be replaced is not removed here, since its rename takes the place of the
      // old file.
      if (f != ResultFile::kVariables && !(Has(f) && Written(f))) RemoveOldFile(Name(f));
    }
  }
  bool ok = true;
  // Follows the order of the enum, which must keep kModelList before kVariables for the .var test
  // below to work.
  for (int i = 0; i < kResultFileCount; i++) {
    const ResultFile f = static_cast<ResultFile>(i);
    if (!Has(f)) continue;
    // A member that was not written makes the result false but does not hold back the others.
    if (!Written(f)) {
      ok = false;
      continue;
    }
    // Without its .reg in place, a .var would mark a run finished that is
    // not.
    if (f == ResultFile::kVariables && Has(ResultFile::kModelList) &&
        !placed_[static_cast<int>(ResultFile::kModelList)]) {
      // The result is already false at this point, because the .reg failed to be placed earlier in
      // the loop.
      file_[i]->Abandon();
      continue;
    }
    placed_[i] = file_[i]->Place();
    if (!placed_[i]) ok = false;
  }
  return ok;
}

// Looks at existence alone, not at content. An empty set of files counts as finished.
bool ResultSetFinished(const std::string& prefix, int response, int maxRegressors,
                       ResultFiles files) {
  struct stat st;
  for (int i = 0; i < kResultFileCount; i++) {
    const ResultFile f = static_cast<ResultFile>(i);
    if ((files & Member(f)) == 0) continue;
    if (stat(ResultName(prefix, response, maxRegressors, f).c_str(), &st) != 0)
      return false;
  }
  return true;
}

namespace {
// The directory part of a prefix (with its slash; "" for none) and the
// rest.
void SplitPrefix(const std::string& prefix, std::string* directory, std::string* base) {
  // "out/run" splits into "out/" and "run", a bare "run" into "" and "run"; joining the two parts
  // gives the prefix back.
  const size_t slash = prefix.find_last_of('/');
  *directory = slash == std::string::npos ? "" : prefix.substr(0, slash + 1);
  *base = prefix.substr(directory->size());
}

// Whether name (in the prefix's directory) is "<base>.R.M.var"; its run in f.
bool VarFileName(const std::string& base, const std::string& name, VarFile* f) {
  const std::string stem = base + ".";
  const std::string suffix = std::string(".") + ResultSuffix(ResultFile::kVariables);
  // Requiring at least one character between stem and suffix keeps the two from overlapping, so
  // the length computed below cannot wrap around.
  if (name.size() <= stem.size() + suffix.size() || name.compare(0, stem.size(), stem) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  const std::string middle =
      name.substr(stem.size(), name.size() - stem.size() - suffix.size());  // "R.M"
  // With base "run", the name "run.2.10.var" leaves "2.10", which splits at its first dot into
  // response 2 and size 10.
  const size_t dot = middle.find('.');
  return dot != std::string::npos && PlainDecimal(middle.substr(0, dot), f->response) &&
         PlainDecimal(middle.substr(dot + 1), f->maxRegressors);
}
}  // namespace

bool IsVarFileOf(const std::string& prefix, const std::string& path) {
  std::string directory, base, pathDirectory, name;
  SplitPrefix(prefix, &directory, &base);
  SplitPrefix(path, &pathDirectory, &name);
  VarFile f;
  // Directories are compared as text, so "./run" and "run" do not match although they mean the
  // same place.
  return directory == pathDirectory && VarFileName(base, name, &f);
}

// On failure files is left unchanged. On success the new entries follow those already in it, and
// only the new ones are sorted.
bool FindVarFiles(const std::string& prefix, std::vector<VarFile>& files, std::string& error) {
  std::string directory, base;
  SplitPrefix(prefix, &directory, &base);
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) {
    error = "Cannot read directory [" + (directory.empty() ? std::string(".") : directory) + "]";
    return false;
  }
  std::vector<VarFile> found;
  for (struct dirent* e = readdir(dir); e != nullptr; e = readdir(dir)) {
    VarFile f;
    if (!VarFileName(base, e->d_name, &f)) continue;
    f.path = directory + e->d_name;
    found.push_back(f);
  }
  closedir(dir);
  // The order of readdir is unspecified, so sorting makes the result repeatable. It compares text,
  // not numbers: "run.10.5.var" comes before "run.2.5.var".
  std::sort(found.begin(), found.end(),
            [](const VarFile& a, const VarFile& b) { return a.path < b.path; });
  files.insert(files.end(), found.begin(), found.end());
  return true;
}

}  // namespace trellin

// A run's result set: every file one run (a response with a maximum model
// size) writes beside the output prefix, named here and put in place here,
// as one set.
//
//   <prefix>.R.M.reg          the model list (core/io/model_list)
//   <prefix>.R.M.var          the variable file (core/io/variable_file)
//   <prefix>.R.M.pip.tsv      the named results (core/io/pip_file,
//   <prefix>.R.M.models.tsv     core/io/models_file,
//   <prefix>.R.M.summary.tsv    core/io/summary_file)
//   <prefix>.R.M.coef.tsv     the coefficient and model-size files
//   <prefix>.R.M.size.tsv       (core/io/coefficients_file)
//   <prefix>.R.M.cs.tsv       the credible sets (core/io/credible_sets)
//   <prefix>.R.M.report.html  the report (core/report)
//
// R is the 1-based response and M the maximum size, in plain decimal. A
// run asks for the members its options give it (ResultFiles); each member
// is written under a temporary name (OutputFile) and the set is put in
// place at once (Place): under a lock on the directory, with termination
// deferred, the old .var goes first, then every file of the set's names
// that this run does not replace (a member of an earlier run with other
// options, a member this run failed to write), then the new members, the
// .reg and last the .var. So a .var stands only beside a whole set of one
// run, and a run is finished when every member of its set is there
// (ResultSetFinished).
#ifndef TRELLIN_CORE_IO_RESULT_SET_H
#define TRELLIN_CORE_IO_RESULT_SET_H

#include <memory>
#include <string>
#include <vector>

#include "core/io/network_file.h"
#include "core/io/output.h"

namespace trellin {

// The members of a set, in the order they are put in place after the old
// ones are removed (the pair last).
enum class ResultFile {
  kPip,
  kModels,
  kSummary,
  kCoefficients,
  kSizes,
  kCredibleSets,
  kReport,
  kModelList,
  kVariables,
};
const int kResultFileCount = 9;

// A set of members, one bit each.
typedef unsigned ResultFiles;
constexpr ResultFiles Member(ResultFile f) { return 1u << static_cast<unsigned>(f); }
constexpr ResultFiles kPairFiles = Member(ResultFile::kModelList) | Member(ResultFile::kVariables);
constexpr ResultFiles kNamedFiles =
    Member(ResultFile::kPip) | Member(ResultFile::kModels) | Member(ResultFile::kSummary);
constexpr ResultFiles kCoefficientFiles =
    Member(ResultFile::kCoefficients) | Member(ResultFile::kSizes);
constexpr ResultFiles kEveryResultFile = (1u << kResultFileCount) - 1;

// "reg", "var", "pip.tsv", "models.tsv", "summary.tsv", "coef.tsv",
// "size.tsv", "cs.tsv", "report.html".
const char* ResultSuffix(ResultFile f);

// "<prefix>.<response>.<maxRegressors>.<extension>", response 1-based.
std::string OutputName(const std::string& prefix, int response, int maxRegressors,
                       const char* extension);
// The name of a member of a run's set: OutputName with its suffix.
std::string ResultName(const std::string& prefix, int response, int maxRegressors, ResultFile f);
// "<prefix>.<response>.<maxRegressors>", the stem of a run's files.
std::string RunStem(const std::string& prefix, int response, int maxRegressors);
// "<prefix>.network.tsv", the network file of a run list.
std::string NetworkName(const std::string& prefix);

class ResultSet {
 public:
  ResultSet(const std::string& prefix, int response, int maxRegressors, ResultFiles files);
  ResultSet(const ResultSet&) = delete;
  ResultSet& operator=(const ResultSet&) = delete;

  ResultFiles files() const { return files_; }
  bool Has(ResultFile f) const { return (files_ & Member(f)) != 0; }
  const std::string& stem() const { return stem_; }
  std::string Name(ResultFile f) const;
  // The member's file, for its format's writer to open and close (never to
  // put in place): the set does that.
  OutputFile& File(ResultFile f);
  // Whether the member was written (closed without error), before or after
  // Place.
  bool Written(ResultFile f) const;

  // Whether the set's first file (its .reg) can be created, leaving
  // nothing behind (OutputFile::Check): for a check before the search.
  bool Check();
  // Puts the written members in place as the header describes (a set
  // without the pair puts its members in place and removes nothing).
  // Without a written .reg in a set that has one, nothing is placed.
  // Returns false when a member the set asks for was not written or a
  // rename failed (after its message).
  bool Place();

 private:
  std::string stem_;
  ResultFiles files_;
  std::unique_ptr<OutputFile> file_[kResultFileCount];
  bool placed_[kResultFileCount] = {};
};

// Whether every member of files of the run exists: files are complete or
// absent and the .var comes last, so the run finished. A temporary file
// left by a killed run has another name and never counts.
bool ResultSetFinished(const std::string& prefix, int response, int maxRegressors,
                       ResultFiles files);

// The variable files "<prefix>.R.M.var" beside prefix (R and M plain
// decimal numbers), appended to files in name order. Other names,
// temporary files included, are passed over. False, with a message, when
// the directory cannot be read.
bool FindVarFiles(const std::string& prefix, std::vector<VarFile>& files, std::string& error);
// Whether path is a name FindVarFiles would take for prefix.
bool IsVarFileOf(const std::string& prefix, const std::string& path);

}  // namespace trellin

#endif

// The credible sets file of a run (--credible-sets), PREFIX.R.M.cs.tsv:
// in the dialect of the other named result files (core/io/tsv.h), one
// line per member of a set, the sets in the order of the best model's
// members and each set's members by non-increasing weight:
//
//   set         the set's number, 1-based
//   signal      the name of the best model's member the set is built on
//   variable    the member, 1-based as in the .reg file
//   name        its name
//   weight      its normalised weight for the signal
//   cumulative  the weights of the set's members up to this one
//   purity      the set's smallest absolute correlation between two members
//   log_bf      the set's log Bayes factor against dropping the signal
//   impure      1 when the purity is below 0.5, else 0
//
// The writer writes into the run's result set (core/io/result_set.h); the
// reader reads what it writes.
#ifndef TRELLIN_CORE_IO_CREDIBLE_SETS_H
#define TRELLIN_CORE_IO_CREDIBLE_SETS_H

#include <string>
#include <vector>

#include "core/io/output.h"

namespace trellin {

struct CredibleSetRow {
  int set = 0;
  std::string signal;
  int variable = 0;
  std::string name;
  double weight = 0.0, cumulative = 0.0, purity = 0.0, logBayesFactor = 0.0;
  bool impure = false;
};

// Opens file, writes the rows and closes it; a failure prints its message
// and returns false.
bool WriteCredibleSetsFile(OutputFile& file, const std::vector<CredibleSetRow>& rows);

// The rows of the file at path; false when there is none. A file that is
// not a credible sets file throws InputError naming its path and line.
bool ReadCredibleSetsFile(const std::string& path, std::vector<CredibleSetRow>* rows);

}  // namespace trellin

#endif

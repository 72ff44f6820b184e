// The credible sets file of a run (--credible-sets), PREFIX.R.M.cs.tsv:
// tab-separated as the other named result files (core/io/results.h), one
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
// The writer makes the file complete or absent (OutputFile); the reader
// reads what the writer writes.
#ifndef TRELLIN_CORE_IO_CREDIBLE_SETS_H
#define TRELLIN_CORE_IO_CREDIBLE_SETS_H

#include <string>
#include <vector>

namespace trellin {

struct CredibleSetRow {
  int set = 0;
  std::string signal;
  int variable = 0;
  std::string name;
  double weight = 0.0, cumulative = 0.0, purity = 0.0, logBayesFactor = 0.0;
  bool impure = false;
};

// Writes the rows; a failure prints its message and returns false.
bool WriteCredibleSetsFile(const std::string& name, const std::vector<CredibleSetRow>& rows);

// Reads a file the writer wrote into *rows; false with *error saying why
// (the file, the line) when it cannot.
bool ReadCredibleSetsFile(const std::string& name, std::vector<CredibleSetRow>* rows,
                          std::string* error);

}  // namespace trellin

#endif

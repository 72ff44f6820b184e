// Test helpers: small data sets written in the test itself, and reading
// back what a stream or a file holds.
#ifndef TRELLIN_TESTS_TINY_DATA_H
#define TRELLIN_TESTS_TINY_DATA_H

#include <cstdio>
#include <string>
#include <vector>

#include "core/Data.h"

typedef std::vector<std::vector<double>> Rows;  // observations of variables

// Everything the stream holds, from its start.
inline std::string StreamText(FILE* f) {
  std::string s;
  rewind(f);
  int c;
  while ((c = fgetc(f)) != EOF) s.push_back(static_cast<char>(c));
  return s;
}

// Writes rows as a data file at path and loads it into data (work arrays
// for trellin). The file stays, as a run's output prefix.
inline void LoadRows(CData& data, const Rows& rows, const std::string& path) {
  FILE* f = fopen(path.c_str(), "w");
  for (const std::vector<double>& row : rows) {
    for (double v : row) fprintf(f, "%.17g ", v);
    fprintf(f, "\n");
  }
  fclose(f);
  data.nSamples = static_cast<int>(rows.size());
  data.nVariables = static_cast<int>(rows[0].size());
  data.sFileName = path;
  data.ReadData();
  data.Allocate();
}

#endif

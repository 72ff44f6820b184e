#include "core/Data.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

CData::CData()
    : y(nullptr),
      X(nullptr),
      data(nullptr),
      nVariables(0),
      nSamples(0),
      sFileName(""),
      nXColumns(0),
      data_block_(nullptr),
      x_block_(nullptr) {}

CData::~CData() { Cleanup(); }

namespace {
// nrows row pointers into one block of nrows * ncols doubles, all 0.0.
double** AllocateRows(int nrows, int ncols, double** block) {
  const size_t cells = static_cast<size_t>(nrows > 0 ? nrows : 0) * (ncols > 0 ? ncols : 0);
  *block = new double[cells > 0 ? cells : 1]();
  double** rows = new double*[nrows > 0 ? nrows : 1];
  for (int i = 0; i < nrows; i++) rows[i] = *block + static_cast<size_t>(i) * (ncols > 0 ? ncols : 0);
  return rows;
}
}  // namespace

namespace {
// The whole file, or false when it cannot be read.
bool ReadFile(const std::string& name, std::string* text) {
  FILE* in = fopen(name.c_str(), "rb");
  if (in == nullptr) return false;
  char buffer[1 << 16];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, in)) > 0) text->append(buffer, got);
  const bool ok = !ferror(in);
  fclose(in);
  return ok;
}

// The values of data in row order from text with strtod, which gives the
// doubles fscanf's %lf gives for the same characters. Returns false (and
// leaves data partly filled) at the first place where the two could part:
// a value missing or not a number, or one not followed by white space or
// the end of the text (fscanf may read such characters differently).
bool ParseFast(const std::string& text, int nrows, int ncols, double** data) {
  const char* p = text.c_str();
  const char* end = p + text.size();
  for (int i = 0; i < nrows; i++) {
    for (int j = 0; j < ncols; j++) {
      while (p < end && isspace(static_cast<unsigned char>(*p))) p++;
      if (p == end) return false;
      char* after = nullptr;
      const double value = strtod(p, &after);
      if (after == p || (after != end && !isspace(static_cast<unsigned char>(*after)))) return false;
      if (!std::isfinite(value)) return false;
      data[i][j] = value;
      p = after;
    }
  }
  return true;
}
}  // namespace

void CData::ReadData() {
  FreeData();
  data = AllocateRows(nSamples, nVariables, &data_block_);
  {
    std::string text;
    if (ReadFile(sFileName, &text) && ParseFast(text, nSamples, nVariables, data)) return;
  }
  // Whatever the fast reading could not settle is read, and reported, here.
  FILE* in = fopen(sFileName.c_str(), "r");
  if (in == nullptr) {
    printf("Cannot open data file %s.\n", sFileName.c_str());
    exit(1);
  }
  for (int i = 0; i < nSamples; i++) {
    for (int j = 0; j < nVariables; j++) {
      double value = 0.0;
      if (fscanf(in, "%lf", &value) != 1) {
        printf("Cannot read data file %s: observation %d, variable %d is missing or not a number.\n",
               sFileName.c_str(), i + 1, j + 1);
        exit(1);
      }
      if (!std::isfinite(value)) {
        printf("Cannot read data file %s: observation %d, variable %d is not a finite number.\n",
               sFileName.c_str(), i + 1, j + 1);
        exit(1);
      }
      data[i][j] = value;
    }
  }
  fclose(in);
}

void CData::Allocate() { Allocate(nVariables - 1); }

void CData::Allocate(int w) {
  delete[] y;
  delete[] X;
  delete[] x_block_;
  nXColumns = w;
  y = new double[nSamples > 0 ? nSamples : 1];
  X = AllocateRows(nSamples, w, &x_block_);
}

void CData::FreeData() {
  delete[] data;
  data = nullptr;
  delete[] data_block_;
  data_block_ = nullptr;
}

void CData::Cleanup() {
  FreeData();
  delete[] X;
  X = nullptr;
  delete[] x_block_;
  x_block_ = nullptr;
  delete[] y;
  y = nullptr;
}

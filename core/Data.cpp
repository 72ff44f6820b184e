#include "core/Data.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "core/io/datafile.h"
#include "core/io/input_error.h"
#include "core/io/messages.h"
#include "core/util.h"

namespace trellin {

CData::CData()
    : variables_(0),
      samples_(0),
      fileName_(""),
      xColumns_(0),
      y_(nullptr),
      x_(nullptr),
      rows_(nullptr),
      x_block_(nullptr) {}

CData::~CData() { Cleanup(); }

namespace {
// nrows row pointers into block, ncols apart.
double** RowsOf(double* block, int nrows, int ncols, const char* what) {
  try {
    double** rows = new double*[nrows > 0 ? nrows : 1];
    for (int i = 0; i < nrows; i++)
      rows[i] = block + static_cast<size_t>(i) * (ncols > 0 ? ncols : 0);
    return rows;
  } catch (const std::bad_alloc&) {
    throw OutOfMemory(what, static_cast<size_t>(nrows > 0 ? nrows : 1) * sizeof(double*));
  }
}

// nrows row pointers into one block of nrows * ncols doubles, all 0.0, from
// calloc: a large block comes from the kernel already zero, and its pages
// take memory only once written, so rows a run never writes (the reference
// scorer's work matrix while the fast scorer runs) cost nothing.
double** AllocateZeroRows(int nrows, int ncols, double** block, const char* what) {
  const size_t width = static_cast<size_t>(ncols > 0 ? ncols : 0);
  const size_t cells = static_cast<size_t>(nrows > 0 ? nrows : 0) * width;
  *block = static_cast<double*>(calloc(cells > 0 ? cells : 1, sizeof(double)));
  if (*block == nullptr) throw OutOfMemory(what, cells * sizeof(double));
  return RowsOf(*block, nrows, ncols, what);
}
}  // namespace

void CData::ReadData(const std::string& fileName, int samples, int variables) {
  FreeData();
  fileName_ = fileName;
  samples_ = samples;
  variables_ = variables;
  std::string message;
  if (!ReadNumbers(fileName_, samples_, variables_, values_, message)) {
    throw InputError(message);
  }
  if (values_.empty()) values_.push_back(0.0);  // rows of nothing point somewhere
  rows_ = RowsOf(values_.data(), samples_, variables_, "the data");
}

void CData::CopyData(const double* values, int samples, int variables,
                     const std::string& fileName) {
  FreeData();
  fileName_ = fileName;
  samples_ = samples;
  variables_ = variables;
  const size_t cells =
      static_cast<size_t>(samples_ > 0 ? samples_ : 0) * (variables_ > 0 ? variables_ : 0);
  try {
    values_.assign(values, values + cells);
  } catch (const std::bad_alloc&) {
    throw OutOfMemory("the data", cells * sizeof(double));
  }
  if (values_.empty()) values_.push_back(0.0);  // rows of nothing point somewhere
  rows_ = RowsOf(values_.data(), samples_, variables_, "the data");
}

void CData::BorrowRows(const CData& shared) {
  FreeData();
  variables_ = shared.variables_;
  samples_ = shared.samples_;
  fileName_ = shared.fileName_;
  rows_ = new double*[shared.samples_ > 0 ? shared.samples_ : 1];
  for (int i = 0; i < shared.samples_; i++) rows_[i] = shared.rows_[i];
}

void CData::Allocate() { Allocate(variables_ - 1); }

void CData::Allocate(int w) {
  delete[] y_;
  delete[] x_;
  free(x_block_);
  y_ = nullptr;
  x_ = nullptr;
  x_block_ = nullptr;
  xColumns_ = w;
  y_ = new double[samples_ > 0 ? samples_ : 1];
  x_ = AllocateZeroRows(samples_, w, &x_block_, "the regressor work matrix");
}

void CData::FreeData() {
  delete[] rows_;
  rows_ = nullptr;
  std::vector<double>().swap(values_);
}

void CData::Cleanup() {
  FreeData();
  delete[] x_;
  x_ = nullptr;
  free(x_block_);
  x_block_ = nullptr;
  delete[] y_;
  y_ = nullptr;
}

}  // namespace trellin

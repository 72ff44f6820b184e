// The data reader on any bytes: the layout inferred (InferDimensions), the
// numbers read with those dimensions and with small dimensions of the
// input's choosing (ReadNumbers). It must never crash, and what it accepts
// must be what it promises: exactly rows x columns finite numbers.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/io/datafile.h"
#include "tests/fuzz/fuzz_input.h"

using trellin_fuzz::Check;

namespace {

void ReadChecked(const std::string& path, int rows, int columns) {
  std::vector<double> values;
  std::string message;
  if (!trellin::ReadNumbers(path, rows, columns, values, message)) {
    Check(!message.empty() && message.find('\n') == std::string::npos,
          "a refusal is one line: " + message);
    return;
  }
  Check(values.size() == static_cast<size_t>(rows) * columns, "every cell read");
  for (double v : values) Check(std::isfinite(v), "every value finite");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static trellin_fuzz::MemoryFile file;
  if (size < 2) return 0;
  // Two bytes choose the dimensions of the layout-free reading; the rest is
  // the file.
  const int rows = data[0] % 9, columns = 1 + data[1] % 9;
  file.Fill(data + 2, size - 2);
  ReadChecked(file.path(), rows, columns);

  int inferredRows = 0, inferredColumns = 0;
  std::string message;
  if (trellin::InferDimensions(file.path(), inferredRows, inferredColumns, message) != 0) {
    Check(!message.empty() && message.find('\n') == std::string::npos,
          "a refusal is one line: " + message);
    return 0;
  }
  Check(inferredRows >= 1 && inferredColumns >= 1, "inferred dimensions are positive");
  // A file whose layout was inferred reads back with it, or is refused for
  // a token that is not a finite number.
  if (static_cast<long long>(inferredRows) * inferredColumns <= 1 << 20)
    ReadChecked(file.path(), inferredRows, inferredColumns);
  return 0;
}

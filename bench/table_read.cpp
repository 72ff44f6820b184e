// Reads a table with ReadTable and prints its shape and the wall time of
// the read in seconds; bench/table_bench.sh runs it beside cat.
#include <chrono>
#include <cstdio>
#include <exception>

#include "core/io/table.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: table_read FILE\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  try {
    const trellin::Table table = trellin::ReadTable(argv[1], trellin::TableOptions());
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printf("%d %d %.6f %.17g\n", table.rows, table.cols, seconds,
           table.values.empty() ? 0.0 : table.values.back());
  } catch (const std::exception& e) {
    fprintf(stderr, "table_read: %s\n", e.what());
    return 1;
  }
  return 0;
}

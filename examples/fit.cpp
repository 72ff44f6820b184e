// Fits the bundled data through the library and prints the inclusion
// probabilities as the program's pip.tsv holds them, best first:
//
//   fit build/data/expression.csv [RESPONSE [TOP]]
//
// RESPONSE defaults to y; TOP limits the variables shown (default: all).
#include <trellin/trellin.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : "expression.csv";
  const std::string response = argc > 2 ? argv[2] : "y";
  const size_t top = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 0;
  try {
    trellin::ReadOptions read;
    read.rowNames = true;  // the first column names the samples
    const trellin::DataSet data = trellin::DataSet::Read(path, read);
    const trellin::Result fit = trellin::Fit(data, response, trellin::Options());
    printf("variable\tname\tpip\n");
    for (size_t i = 0; i < fit.pips.size() && (top == 0 || i < top); i++)
      printf("%d\t%s\t%.17g\n", fit.pips.variable[i], fit.pips.name[i].c_str(), fit.pips.pip[i]);
  } catch (const trellin::Error& e) {
    fprintf(stderr, "%s\n", e.what());
    return e.status();
  }
  return 0;
}

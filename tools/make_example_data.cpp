// Writes the bundled example data sets, deterministically, into the
// directory given as the only argument: one file per program and
// configuration, of exactly the programs' default dimensions, and a named
// CSV table (expression.csv). In each the
// last column is the response, a sparse combination of a few other columns
// (and, for the interaction examples, of one product of two of them) plus
// noise. The planted columns are listed in docs/user-guide.md.
//
// Normal deviates are Irwin-Hall sums of twelve uniforms: plain arithmetic
// on the generator's output, so the files are the same on every machine.
#include <cstdio>
#include <string>
#include <vector>

#include "rng/rng.h"

namespace {

using trellin::Mt19937;
double Normal(Mt19937& g) { return trellin::IrwinHallNormal(g); }

struct Term {
  int a;  // 1-based column
  int b;  // second column of a product, or 0 for a main effect
  double coefficient;
};

// rows observations of `predictors` N(0, scale^2) columns and the response.
bool Write(const std::string& path, uint32_t seed, int predictors, int rows, double scale,
           const std::vector<Term>& terms, double noise) {
  FILE* out = fopen(path.c_str(), "w");
  if (out == nullptr) {
    fprintf(stderr, "make_example_data: cannot create %s\n", path.c_str());
    return false;
  }
  Mt19937 g;
  g.Seed(seed);
  std::vector<double> x(predictors + 1);
  for (int r = 0; r < rows; r++) {
    for (int j = 1; j <= predictors; j++) x[j] = scale * Normal(g);
    double y = noise * Normal(g);
    for (const Term& t : terms) y += t.coefficient * x[t.a] * (t.b > 0 ? x[t.b] : 1.0);
    for (int j = 1; j <= predictors; j++) fprintf(out, "%.6f ", x[j]);
    fprintf(out, "%.6f\n", y);
  }
  if (fclose(out) != 0) {
    fprintf(stderr, "make_example_data: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

// The same as a CSV file such as an expression table comes in: a header
// "sample,GENE001,...,y" and a first column of sample names.
bool WriteCsv(const std::string& path, uint32_t seed, int genes, int samples,
              const std::vector<Term>& terms, double noise) {
  FILE* out = fopen(path.c_str(), "w");
  if (out == nullptr) {
    fprintf(stderr, "make_example_data: cannot create %s\n", path.c_str());
    return false;
  }
  Mt19937 g;
  g.Seed(seed);
  fprintf(out, "sample");
  for (int j = 1; j <= genes; j++) fprintf(out, ",GENE%03d", j);
  fprintf(out, ",y\n");
  std::vector<double> x(genes + 1);
  for (int r = 1; r <= samples; r++) {
    for (int j = 1; j <= genes; j++) x[j] = Normal(g);
    double y = noise * Normal(g);
    for (const Term& t : terms) y += t.coefficient * x[t.a] * (t.b > 0 ? x[t.b] : 1.0);
    fprintf(out, "sample%02d", r);
    for (int j = 1; j <= genes; j++) fprintf(out, ",%.4f", x[j]);
    fprintf(out, ",%.4f\n", y);
  }
  if (fclose(out) != 0) {
    fprintf(stderr, "make_example_data: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: make_example_data DIRECTORY\n");
    return 2;
  }
  const std::string dir = argv[1];
  bool ok = true;
  // With 15 observations of 11172 candidates the signal must be steep for a
  // search to find it: each planted column explains most of what the ones
  // before it leave, and a spread of 5 makes an extra column cost more than
  // the factor of ten the retained list allows.
  ok &= Write(dir + "/trellin.txt", 20261222, 11172, 15, 5.0,
              {{17, 0, 3.0}, {4242, 0, 1.0}, {9001, 0, 0.3}}, 0.05);
  ok &=
      Write(dir + "/trellin-unbounded.txt", 20261223, 9, 50, 1.0, {{2, 0, 1.5}, {5, 0, -1.0}}, 0.5);
  ok &= Write(dir + "/trellin-ix.txt", 20261224, 35, 68, 2.0,
              {{3, 0, 1.5}, {7, 0, 1.0}, {3, 7, 1.2}}, 0.3);
  ok &= Write(dir + "/trellin-ix-unbounded.txt", 20261225, 500, 50, 2.0,
              {{11, 0, 1.5}, {42, 0, -1.2}, {11, 42, 1.0}}, 0.3);
  // Named data for the README's first steps: 40 samples of 200 genes.
  ok &= WriteCsv(dir + "/expression.csv", 20261226, 200, 40,
                 {{17, 0, 2.0}, {42, 0, -1.5}, {123, 0, 1.0}}, 0.2);
  return ok ? 0 : 1;
}

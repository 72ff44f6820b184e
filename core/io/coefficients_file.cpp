/*
 * Turns a CoefficientTable into two tab-separated files, each opened, written and closed within
 * one call. The optional last column appears when its vector is not empty, and the other
 * coefficient vectors need an entry for each of terms.
 */
#include "core/io/coefficients_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>


namespace trellin {

// NaN and the infinities are spelt out here because printf's forms differ. Seventeen significant
// digits bring a finite double back exactly, and the longest such text, 24 characters, fits buf.
std::string FormatReal(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "Inf" : "-Inf";
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", x);
  return buf;
}

bool WriteCoefficientFile(OutputFile& file, const CoefficientTable& t) {
  if (!file.Open()) return false;
  FILE* out = file.stream();
  const bool all = !t.pipAll.empty();
  fprintf(out, "variable\tpip\tpost_mean\tpost_sd\tcond_mean%s\n", all ? "\tpip_all" : "");
  for (size_t i = 0; i < t.terms.size(); i++) {
    fprintf(out, "%d\t%s\t%s\t%s\t%s", t.terms[i] + 1, FormatReal(t.pip[i]).c_str(),
            FormatReal(t.postMean[i]).c_str(), FormatReal(t.postSd[i]).c_str(),
            FormatReal(t.condMean[i]).c_str());
    if (all) fprintf(out, "\t%s", FormatReal(t.pipAll[i]).c_str());
    fputc('\n', out);
  }
  return file.Close();
}

bool WriteSizeFile(OutputFile& file, const CoefficientTable& t) {
  if (!file.Open()) return false;
  FILE* out = file.stream();
  const bool all = !t.sizeProbAll.empty();
  fprintf(out, "size\tprobability%s\n", all ? "\tprobability_all" : "");
  // The shorter column is filled up with 0: with 3 and 5 entries, sizes 3 and 4 get 0 under
  // probability.
  const size_t sizes = std::max(t.sizeProb.size(), t.sizeProbAll.size());
  for (size_t k = 0; k < sizes; k++) {
    fprintf(out, "%zu\t%s", k, FormatReal(k < t.sizeProb.size() ? t.sizeProb[k] : 0.0).c_str());
    if (all)
      fprintf(out, "\t%s", FormatReal(k < t.sizeProbAll.size() ? t.sizeProbAll[k] : 0.0).c_str());
    fputc('\n', out);
  }
  return file.Close();
}

}  // namespace trellin

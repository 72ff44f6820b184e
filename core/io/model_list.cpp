/*
 * Writes regression records and reads them back, turning the 0-based regressors held in memory
 * into 1-based ones in the file and back. Both sides need the same w, since the reader finds the
 * next record by counting fields.
 */
#include "core/io/model_list.h"

namespace trellin {

const char kModelListMalformed[] = "This file does not seem to be a correct regression file.";

void WriteModelListLine(FILE* out, int w, double score, double weight, const RegressorSet& regs) {
  fprintf(out, "%.5lf\t%.5lf", score, weight);
  for (RegressorSet::const_iterator it = regs.begin(); it != regs.end(); ++it)
    fprintf(out, "\t%d", *it + 1);
  for (int i = regs.size(); i < w; i++) fprintf(out, "\t%d", -1);
  fprintf(out, "\n");
}

int ReadModelList(FILE* in, int w,
                  const std::function<void(double score, double weight, RegressorSet& regs)>& add,
                  bool* malformed) {
  *malformed = false;
  double score = 0.0, weight = 0.0;
  int scanned;
  while ((scanned = fscanf(in, "%lf %lf", &score, &weight)) == 2) {
    RegressorSet regs;
    for (int i = 0; i < w; i++) {
      int v = 0;
      if (fscanf(in, "%d", &v) != 1) {
        *malformed = true;
        // The result is still 2 here, from the score and weight, so only the flag tells of this
        // stop. The partial record is not handed to add.
        return scanned;
      }
      if (v >= 1) regs.insert(v - 1);
    }
    add(score, weight, regs);
  }
  return scanned;
}

}  // namespace trellin

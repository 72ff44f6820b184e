/*
 * Writes a run's models as a tab-separated table and reads such a table back. Open must succeed
 * before Add, which writes to the stream it opened and numbers the rows in the order of the calls;
 * Close passes on the file's own result. ReadModelsFile finds the columns by their header names,
 * so their order is free, and hands a row that contradicts itself to Malformed with its line.
 */
#include "core/io/models_file.h"

#include <cmath>
#include <cstdio>

#include "core/io/tsv.h"

namespace trellin {

bool ModelsFile::Open() {
  if (!file_.Open()) return false;
  fputs("rank\tlog_score\tlog_weight\tweight\tsize\tterms\n", file_.stream());
  return true;
}

void ModelsFile::Add(const ModelEntry& m) {
  terms_.clear();
  for (size_t t = 0; t < m.terms.size(); t++) {
    if (t > 0) terms_ += '+';
    terms_ += m.terms[t];
  }
  fprintf(file_.stream(), "%zu\t%s\t%s\t%s\t%zu\t%s\n", ++rank_, FullPrecision(m.logScore).c_str(),
          FullPrecision(m.logWeight).c_str(), FullPrecision(m.weight).c_str(), m.terms.size(),
          TsvField(terms_).c_str());
}

bool ModelsFile::Close() { return file_.Close(); }

std::vector<ModelRow> ReadModelsFile(const std::string& path) {
  const TsvFile file = ReadTsv(path);
  const int rank = file.Column("rank", true), logScore = file.Column("log_score", true),
            logWeight = file.Column("log_weight", true), weight = file.Column("weight", true),
            size = file.Column("size", true), terms = file.Column("terms", true);
  std::vector<ModelRow> models;
  for (size_t r = 0; r < file.rows.size(); r++) {
    ModelRow row;
    row.rank = file.Count(r, rank);
    row.logScore = file.Number(r, logScore);
    row.logWeight = file.Number(r, logWeight);
    row.weight = file.Number(r, weight);
    // Written as a negated range so that a NaN, which fails both comparisons, is refused too.
    if (!(row.weight >= 0.0 && row.weight <= 1.0)) {
      file.Malformed(file.lines[r],
                     "column \"weight\": " + file.rows[r][weight] + " is not a weight");
    }
    row.size = file.Count(r, size);
    const std::string& list = file.rows[r][terms];
    size_t start = 0;
    // An empty field means no terms, where splitting it would give one empty term. For "a+b" the
    // first pass takes "a" and moves start to 2, the second takes "b" and finds no further plus.
    while (!list.empty()) {
      const size_t plus = list.find('+', start);
      row.terms.push_back(list.substr(start, plus == std::string::npos ? plus : plus - start));
      if (plus == std::string::npos) break;
      start = plus + 1;
    }
    // A name may hold a '+', so the pieces may outnumber the terms, never
    // the other way round.
    if (static_cast<size_t>(row.size) > row.terms.size() || (row.size == 0) != list.empty()) {
      file.Malformed(file.lines[r], "column \"size\": " + file.rows[r][size] +
                                        ", but the line names " + std::to_string(row.terms.size()) +
                                        (row.terms.size() == 1 ? " term" : " terms"));
    }
    models.push_back(std::move(row));
  }
  return models;
}

}  // namespace trellin

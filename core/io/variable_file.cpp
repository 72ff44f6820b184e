/*
 * Turns one response's probabilities into lines of response, variable and probability, and reads
 * such lines back under strict checks. Writing runs from WriteVariableFile through
 * WriteVariableLines to VariableLinesOf, which sorts, filters and rounds. The sort hands its
 * probabilities to the comparison through a thread-local pointer, since qsort passes no context.
 * Variables and the response count from 1 in the file, while probs is indexed from 0.
 * ReadVariableFile checks the form and range of each line, but not the order of the lines or the
 * writer's lower cut.
 */
#include "core/io/variable_file.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unordered_map>

#include "core/io/input_error.h"
#include "core/io/tsv.h"

namespace trellin {

namespace {
// The probabilities the comparison reads; one per thread, since runs on
// several threads write their variable files at once.
thread_local const double* sortProbs = nullptr;

// Non-increasing probability; NaN last; equal probabilities by column.
int qsortcompare(const void* a, const void* b) {
  const int i = *static_cast<const int*>(a);
  const int j = *static_cast<const int*>(b);
  const double pi = sortProbs[i], pj = sortProbs[j];
  const bool ni = std::isnan(pi), nj = std::isnan(pj);
  // Past this line both are NaN or neither is, so testing ni alone is enough below.
  if (ni != nj) return ni ? 1 : -1;
  if (!ni && pi > pj) return -1;
  if (!ni && pi < pj) return 1;
  // qsort is not stable; the tie on the column makes the order the same everywhere.
  return i < j ? -1 : (i > j ? 1 : 0);
}
}  // namespace

// "%.5lf" of a probability: digits, a point, five digits, from 0 to 1.
bool FiveDecimals(const std::string& text, double& value) {
  const size_t point = text.find('.');
  // In "0.12345" the point is at 1 and the size is 7. A second point fails the digit loop, and
  // 1.00001 has the right form but fails the range.
  if (point == std::string::npos || point == 0 || text.size() != point + 6) return false;
  for (size_t i = 0; i < text.size(); i++)
    if (i != point && (text[i] < '0' || text[i] > '9')) return false;
  value = std::strtod(text.c_str(), nullptr);
  return value >= 0.0 && value <= 1.0;
}

// Each number has one accepted spelling: "0" passes, "007" and "+7" do not. Ten digits at most fit
// a long long, so v cannot overflow before it is compared with the int limit. value is set only on
// success.
bool PlainDecimal(const std::string& text, int& value) {
  if (text.empty() || text.size() > 10 || (text[0] == '0' && text.size() > 1)) return false;
  long long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v > 2147483647LL) return false;
  value = static_cast<int>(v);
  return true;
}

std::vector<VariableLine> VariableLinesOf(int response, const double* probs, int n) {
  std::vector<int> order(n > 0 ? n : 0);
  for (int i = 0; i < n; i++) order[i] = i;
  sortProbs = probs;
  if (n > 0) qsort(order.data(), n, sizeof(int), qsortcompare);
  sortProbs = nullptr;
  std::vector<VariableLine> lines;
  for (int i = 0; i < n; i++) {
    const int column = order[i];
    // response counts from 1: for response 3, column 2 is skipped.
    if (column == response - 1) continue;
    // The negation drops NaN as well. The cut applies before rounding, so 0.0009999 is left out
    // although it would print as 0.00100.
    if (!(probs[column] >= 0.001)) continue;
    char text[32];
    snprintf(text, sizeof text, "%.5lf", probs[column]);
    VariableLine line;
    line.variable = column + 1;
    line.pip = std::strtod(text, nullptr);  // as a reader of the file reads it
    line.pipText = text;
    lines.push_back(std::move(line));
  }
  return lines;
}

bool WriteVariableLines(OutputFile& file, int response, const double* probs, int n) {
  const std::vector<VariableLine> lines = VariableLinesOf(response, probs, n);
  if (!file.Open()) return false;
  for (const VariableLine& line : lines)
    fprintf(file.stream(), "%d\t%d\t%s\n", response, line.variable, line.pipText.c_str());
  return file.Close();
}

// Place is reached only when opening, writing and closing reported success.
bool WriteVariableFile(const std::string& name, int response, const double* probs, int n) {
  OutputFile file(name);
  return WriteVariableLines(file, response, probs, n) && file.Place();
}

// columns of 0 or less means that the number of variables is unknown, and only the lower bound is
// checked. An empty file gives no lines and no error.
std::vector<VariableLine> ReadVariableFile(const std::string& path, int response, int columns) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw InputError("Cannot read file [" + path + "]");
  std::vector<VariableLine> lines;
  std::unordered_map<int, long long> seen;  // variable -> its line
  std::string line;
  for (long long number = 1; std::getline(in, line); number++) {
    const std::string at = path + ": line " + std::to_string(number);
    const size_t a = line.find('\t');
    // Without the test, a missing first tab would make a + 1 wrap to 0 and search from the start.
    const size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
    int r = 0;
    VariableLine v;
    // Exactly two tabs are required. The test of b comes first, so the substr calls run only with
    // both positions valid.
    if (b == std::string::npos || line.find('\t', b + 1) != std::string::npos ||
        !PlainDecimal(line.substr(0, a), r) || r != response ||
        !PlainDecimal(line.substr(a + 1, b - a - 1), v.variable))
      throw InputError(at + " is not a line of this run's variable file (response, variable, pip)");
    v.pipText = line.substr(b + 1);
    if (!FiveDecimals(v.pipText, v.pip))
      throw InputError(at + ": the pip " + ShownField(v.pipText) +
                       " is not a probability with five decimals");
    if (v.variable < 1 || (columns > 0 && v.variable > columns))
      throw InputError(at + ": variable " + std::to_string(v.variable) + " is out of range" +
                       (columns > 0 ? " (1 to " + std::to_string(columns) + ")" : std::string()));
    if (v.variable == response)
      throw InputError(at + ": variable " + std::to_string(v.variable) + " is the response");
    // emplace keeps an existing entry, so on a repeat first.first still holds the earlier line's
    // number.
    const auto first = seen.emplace(v.variable, number);
    if (!first.second)
      throw InputError(at + ": variable " + std::to_string(v.variable) + " appears twice (line " +
                       std::to_string(first.first->second) + " too)");
    lines.push_back(std::move(v));
  }
  // getline also stops on a read error, which must not pass for the end of the file.
  if (in.bad()) throw InputError("Cannot read file [" + path + "]");
  return lines;
}

}  // namespace trellin

/*
 * Builds one self-contained HTML page, with inline CSS and inline SVG plots, from the
 * tab-separated files of a run, and puts it in place through a temporary file and a rename.
 * WriteReport drives it: the readers fill a ReportInput, RenderReport joins the sections into one
 * string, and the bytes are written last. Each section function takes that ReportInput as const
 * and returns its own finished markup, so sections share no state and can be reordered freely.
 * Text from the files goes through Esc exactly once, either inside the SVG helpers Text and Rect
 * or where a section builds HTML itself.
 */
#include "core/report/report.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string_view>

#include "core/io/models_file.h"
#include "core/io/pip_file.h"
#include "core/io/summary_file.h"
#include "core/io/tsv.h"
#include "core/model/modelprior.h"

namespace trellin {
namespace {

// ---------------------------------------------------------------------------
// Writing the page.
// ---------------------------------------------------------------------------

// Text for an element or an attribute: markup characters escaped, invalid
// UTF-8 and characters XML does not allow replaced by U+FFFD.
std::string Esc(std::string_view s) {
  // Bytes are copied one character at a time. A malformed sequence costs one replacement character
  // for its first byte and the scan resumes at the next byte, so in C3 followed by 'A' the 'A'
  // survives.
  std::string out;
  out.reserve(s.size());
  const char* kReplacement = "\xef\xbf\xbd";
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '&':
          out += "&amp;";
          break;
        case '<':
          out += "&lt;";
          break;
        case '>':
          out += "&gt;";
          break;
        case '"':
          out += "&quot;";
          break;
        case '\'':
          out += "&#39;";
          break;
        default:
          // Tab and newline are the control characters let through; a carriage return is replaced
          // like the others.
          if (c < 0x20 && c != '\t' && c != '\n') {
            out += kReplacement;
          } else if (c == 0x7f) {
            out += kReplacement;
          } else {
            out += static_cast<char>(c);
          }
      }
      i++;
      continue;
    }
    // A multi-byte sequence: its length from the lead byte, then checks of
    // the continuation bytes, overlong forms, surrogates and the range.
    int length = c >= 0xf0 && c <= 0xf4 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 && c <= 0xdf ? 2 : 0;
    // The chain above gives F5 to FF a length of 3, because it tests for E0 and up; this resets
    // them to invalid. Stray continuation bytes and the leads C0 and C1 already come out as 0.
    if (c >= 0xf5) length = 0;
    // The length is checked against the end of the string before any continuation byte is read, so
    // a sequence cut off at the end is replaced rather than read past.
    bool valid = length > 0 && i + length <= s.size();
    // The mask keeps the payload bits of the lead byte: 0x1f for two bytes, 0x0f for three, 0x07
    // for four. For C3 A9 that gives 3, then 3 * 64 + 0x29 = 0xE9.
    uint32_t code = valid ? (c & (0x7f >> length)) : 0;
    for (int k = 1; valid && k < length; k++) {
      const unsigned char d = static_cast<unsigned char>(s[i + k]);
      valid = (d & 0xc0) == 0x80;
      code = (code << 6) | (d & 0x3f);
    }
    if (valid) {
      // Two-byte sequences need no test here, since their overlong forms could only start with C0
      // or C1, which have length 0. Three-byte codes must also avoid the surrogates and the
      // noncharacters FFFE and FFFF, which XML excludes.
      valid = !(length == 3 && (code < 0x800 || (code >= 0xd800 && code <= 0xdfff) ||
                                code == 0xfffe || code == 0xffff)) &&
              !(length == 4 && (code < 0x10000 || code > 0x10ffff));
    }
    if (valid) {
      out.append(s.data() + i, length);
      i += length;
    } else {
      out += kReplacement;
      i++;
    }
  }
  return out;
}

// Formats with a fixed number of decimals. The sign is dropped when just zeros remain after
// rounding: -0.001 at two decimals prints as -0.00 and becomes 0.00, while -0.01 keeps its sign.
std::string Fixed(double v, int decimals) {
  char buffer[64];
  snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
  std::string s = buffer;
  // -0.00 reads as 0.00.
  if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

// Two decimals are enough for screen coordinates and keep the markup short when a plot has
// hundreds of shapes.
std::string Px(double v) { return Fixed(v, 2); }

// A number for reading: three significant digits, in positional form from
// 0.001 up (1234.5 reads 1230), in exponent form below.
std::string Readable(double v) {
  // Non-finite values leave here because the logarithm below needs a finite, nonzero magnitude;
  // zero is handled next for the same reason.
  if (!std::isfinite(v)) return std::isnan(v) ? "NaN" : v > 0 ? "Inf" : "-Inf";
  if (v == 0) return "0";
  const double magnitude = std::fabs(v);
  // Magnitudes from 1e15 up also take the exponent form, which bounds the length of what Fixed has
  // to print.
  if (magnitude < 1e-3 || magnitude >= 1e15) {
    char buffer[64];
    snprintf(buffer, sizeof buffer, "%.2e", v);
    return buffer;
  }
  const int exponent = static_cast<int>(std::floor(std::log10(magnitude)));
  // The unit is the place value of the third significant digit. For 1234.5 the exponent is 3 and
  // the unit 10, so 123.45 rounds to 123 and gives 1230; for 0.01234 the unit is 0.0001 and the
  // result 0.0123.
  const double unit = std::pow(10.0, exponent - 2);
  const double rounded = std::round(v / unit) * unit;
  // Rounding may carry into the next decade (999.5 -> 1000).
  const int digits = static_cast<int>(std::floor(std::log10(std::fabs(rounded))));
  // Decimals follow from the decade of the rounded value, not of the input: 9.996 rounds to 10,
  // whose digits value is 1, so it prints as 10.0 and not 10.00. From 100 up the count would reach
  // zero or go negative, hence the max.
  return Fixed(rounded, std::max(0, 2 - digits));
}

// "1 model", "2 models".
std::string Counted(size_t n, const std::string& singular, const std::string& plural) {
  // The count 0 takes the plural, as in "0 models".
  return std::to_string(n) + " " + (n == 1 ? singular : plural);
}
// Covers nouns whose plural just adds an s; others need the three-argument form.
std::string Counted(size_t n, const std::string& noun) { return Counted(n, noun, noun + "s"); }

// A label cut to a width, the full text kept for the tooltip.
std::string Cut(const std::string& s, size_t chars) {
  // Count characters, not bytes: UTF-8 continuation bytes do not count.
  size_t count = 0, i = 0;
  for (; i < s.size(); i++) {
    if ((static_cast<unsigned char>(s[i]) & 0xc0) != 0x80) {
      // Stopping at the lead byte of the first character too many puts the cut on a character
      // boundary, so no UTF-8 sequence is split. A string of exactly the allowed count never
      // breaks out and is returned whole.
      if (count == chars) break;
      count++;
    }
  }
  if (i >= s.size()) return s;
  // The ellipsis is added on top of the allowed count, so a cut label is one character longer than
  // the limit. LabelWidth reserves room for it.
  return s.substr(0, i) + "\xe2\x80\xa6";
}

// Counts characters by the same rule as Cut, so the two agree on which labels are too long.
size_t Chars(const std::string& s) {
  size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
  return n;
}

// The longest label drawn beside a row; the full name stays readable in the tooltips of the bars
// and cells.
const size_t kLabelChars = 28;
const double kCharWidth = 7.0;  // at the labels' 12px

// Gives the left margin in pixels, estimated from character counts because no font metrics are
// available. The longest label counts at most 29 characters (28 and the ellipsis), so the margin
// runs from 4 * 7 + 12 = 40 to 29 * 7 + 12 = 215.
double LabelWidth(const std::vector<std::string>& labels) {
  size_t longest = 4;
  for (const std::string& l : labels)
    longest = std::max(longest, std::min(Chars(l), kLabelChars + 1));
  return static_cast<double>(longest) * kCharWidth + 12.0;
}

// The returned names are CSS classes defined in kStyle, so a new one needs a rule there. A NaN
// mean fails both comparisons and falls to "zero".
const char* SignClass(bool hasCoefficients, double postMean) {
  if (!hasCoefficients) return "plain";
  if (postMean > 0) return "pos";
  if (postMean < 0) return "neg";
  return "zero";
}

// The viewBox repeats the width and height, so one unit in the drawing code is one CSS pixel.
std::string SvgOpen(double width, double height, const std::string& label) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Px(width) + "\" height=\"" +
         Px(height) + "\" viewBox=\"0 0 " + Px(width) + " " + Px(height) +
         "\" role=\"img\" aria-label=\"" + Esc(label) + "\">\n";
}

// The text is escaped here and callers pass it raw; escaping it earlier would show the entities on
// the page. The class and anchor go in unescaped, so they must stay fixed words from the code.
std::string Text(double x, double y, const std::string& cls, const std::string& anchor,
                 const std::string& text) {
  return "<text class=\"" + cls + "\" x=\"" + Px(x) + "\" y=\"" + Px(y) + "\" text-anchor=\"" +
         anchor + "\">" + Esc(text) + "</text>\n";
}

std::string Line(double x1, double y1, double x2, double y2, const std::string& cls) {
  return "<line class=\"" + cls + "\" x1=\"" + Px(x1) + "\" y1=\"" + Px(y1) + "\" x2=\"" + Px(x2) +
         "\" y2=\"" + Px(y2) + "\"/>\n";
}

// A non-empty title becomes a child element that browsers show as a tooltip. It is escaped here,
// so callers pass plain text.
std::string Rect(const std::string& cls, double x, double y, double w, double h,
                 const std::string& title) {
  std::string r = "<rect class=\"" + cls + "\" x=\"" + Px(x) + "\" y=\"" + Px(y) + "\" width=\"" +
                  Px(w) + "\" height=\"" + Px(h) + "\"";
  if (title.empty()) return r + "/>\n";
  return r + "><title>" + Esc(title) + "</title></rect>\n";
}

// The inclusion probabilities of the top variables, as horizontal bars.
std::string PipPlot(const ReportInput& in) {
  std::vector<const PipRow*> top;
  // Pointers are sorted instead of rows, which avoids copying names; they stay valid because the
  // input is const for the whole call.
  for (const PipRow& r : in.pips) top.push_back(&r);
  // Equal probabilities fall back to the variable number, so which variables make the cut does not
  // depend on their order in the file.
  std::stable_sort(top.begin(), top.end(), [](const PipRow* a, const PipRow* b) {
    if (a->pip != b->pip) return a->pip > b->pip;
    return a->variable < b->variable;
  });
  if (top.size() > static_cast<size_t>(kReportTopVariables)) top.resize(kReportTopVariables);
  std::string out = "<section id=\"pip\">\n<h2>Posterior inclusion probabilities</h2>\n";
  if (top.empty()) return out + "<p class=\"note\">The file lists no variables.</p>\n</section>\n";
  out += (top.size() == 1 ? "<p>The variable" : "<p>The " + Counted(top.size(), "variable")) +
         " of highest posterior inclusion probability (PIP), of " + std::to_string(in.pips.size()) +
         " listed.";
  if (in.hasCoefficients) out += " Bars are coloured by the sign of the posterior mean.";
  if (in.hasRange) out += " Whiskers span the replicate chains' range.";
  out += "</p>\n";
  std::vector<std::string> labels;
  for (const PipRow* r : top) labels.push_back(r->name);
  // The x axis maps a PIP of 0 to 1 onto barW pixels starting at left: a PIP of 0.25 is a bar of
  // 105 pixels. The extra 34 below the rows holds the tick and axis labels, and the extra 70 on
  // the right holds the printed values.
  const double rowH = 20, top0 = 10, barW = 420, left = LabelWidth(labels);
  const double height = top0 + rowH * static_cast<double>(top.size()) + 34;
  const double width = left + barW + 70;
  out += SvgOpen(width, height, "posterior inclusion probabilities");
  const double bottom = top0 + rowH * static_cast<double>(top.size());
  // Grid lines are drawn before the bars because SVG paints in document order, which keeps them
  // behind. The line at t = 2 is PIP 0.5 and gets its own style.
  for (int t = 0; t <= 4; t++) {
    const double x = left + barW * t / 4.0;
    out += Line(x, top0, x, bottom + 4, t == 2 ? "grid half" : "grid");
    out += Text(x, bottom + 17, "tick", "middle", Fixed(t / 4.0, 2));
  }
  out += Text(left + barW / 2, bottom + 31, "axis", "middle", "posterior inclusion probability");
  for (size_t i = 0; i < top.size(); i++) {
    const PipRow& r = *top[i];
    const double y = top0 + rowH * static_cast<double>(i);
    std::string title =
        r.name + " (variable " + std::to_string(r.variable) + "): PIP " + Fixed(r.pip, 3);
    if (in.hasCoefficients) title += ", posterior mean " + Readable(r.postMean);
    out += Text(left - 6, y + 14, "label", "end", Cut(r.name, kLabelChars));
    // The bar is 14 pixels high in a row of 20, with 3 free above and below, so its centre is y +
    // 10, where the whisker runs.
    out += Rect(std::string("pip-bar ") + SignClass(in.hasCoefficients, r.postMean), left, y + 3,
                barW * r.pip, rowH - 6, title);
    // A row with either end of its range missing as NaN gets no whisker; NaN would otherwise end
    // up as a coordinate in the markup.
    if (in.hasRange && !std::isnan(r.pipMin) && !std::isnan(r.pipMax)) {
      out += Line(left + barW * r.pipMin, y + rowH / 2, left + barW * r.pipMax, y + rowH / 2,
                  "pip-range");
    }
    out += Text(left + barW + 6, y + 14, "value", "start", Fixed(r.pip, 3));
  }
  return out + "</svg>\n</section>\n";
}

// The top models: a column per model, as wide as its weight, and a row per
// variable, filled where the model holds the variable.
std::string ModelImage(const ReportInput& in) {
  std::vector<const ModelRow*> models;
  for (const ModelRow& m : in.models) models.push_back(&m);
  // Models are picked by their rank as read, not by weight, so the columns follow the ranking even
  // if the file lists them in another order.
  std::stable_sort(models.begin(), models.end(),
                   [](const ModelRow* a, const ModelRow* b) { return a->rank < b->rank; });
  if (models.size() > static_cast<size_t>(kReportTopModels)) models.resize(kReportTopModels);
  std::string out = "<section id=\"models\">\n<h2>Top models</h2>\n";
  if (models.empty()) return out + "<p class=\"note\">The file lists no models.</p>\n</section>\n";

  std::map<std::string, const PipRow*> byName;
  // emplace keeps the first entry when a name occurs twice, so a later duplicate in the PIP file
  // is ignored in this plot.
  for (const PipRow& r : in.pips) byName.emplace(r.name, &r);
  // The variables of these models, by PIP (and by their weight in the shown
  // models when the PIP file does not list them), then by name.
  std::map<std::string, double> inModels;
  // Sums, for each term, the weights of the shown models that hold it. Models past the limit add
  // nothing.
  for (const ModelRow* m : models)
    for (const std::string& t : m->terms) inModels[t] += m->weight;
  std::vector<std::pair<std::string, double>> rows(inModels.begin(), inModels.end());
  // The first member of the pair separates the two kinds of value: a listed variable with PIP 0.01
  // (1, 0.01) sorts ahead of an unlisted one with summed weight 0.9 (0, 0.9), so a PIP is never
  // compared with a weight sum.
  auto key = [&](const std::pair<std::string, double>& v) {
    const auto it = byName.find(v.first);
    return it != byName.end() ? std::make_pair(1, it->second->pip) : std::make_pair(0, v.second);
  };
  std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
    const auto ka = key(a), kb = key(b);
    if (ka != kb) return ka > kb;
    return a.first < b.first;
  });
  if (rows.size() > static_cast<size_t>(kReportTopVariables)) rows.resize(kReportTopVariables);
  // Maps a variable to its row after the cut; a name missing here has no row and its cells are
  // skipped below.
  std::map<std::string, size_t> rowOf;
  for (size_t i = 0; i < rows.size(); i++) rowOf[rows[i].first] = i;

  double total = 0;
  for (const ModelRow* m : models) total += m->weight;
  // Decides the scale for the whole plot: widths, caption, ticks and axis title. It also guards
  // the divisions by total, and equal widths are used when it is false.
  const bool byWeight = total > 0 && std::isfinite(total);
  // When none of the shown models has a term there are no rows; one blank row keeps the background
  // visible and the axis below it.
  const size_t shownRows = std::max<size_t>(rows.size(), 1);

  out += (models.size() == 1 ? std::string("<p>The model of highest rank")
                             : "<p>The " + Counted(models.size(), "model") + " of highest rank") +
         ", of " + std::to_string(in.models.size()) + " retained, as " +
         (models.size() == 1 ? "a column " : "columns ") +
         (byWeight ? (models.size() == 1 ? "as wide as its weight (" : "as wide as their weights (together ") +
                         Readable(total) + ")"
                   : std::string("of equal width (the weights are all zero)")) +
         (rows.size() == 1 ? std::string(", and the variable in them as a row.")
                           : ", and the " + Counted(rows.size(), "variable") +
                                 " in them of highest PIP as rows.");
  if (in.hasCoefficients) {
    out +=
        " Cells are coloured by the sign of the variable's posterior mean: "
        "<span class=\"key pos\">positive</span> <span class=\"key neg\">negative</span>.";
  }
  out += "</p>\n";
  std::vector<std::string> labels;
  for (const auto& r : rows) labels.push_back(r.first);
  const double rowH = 18, top0 = 22, imageW = 600, left = LabelWidth(labels);
  const double bottom = top0 + rowH * static_cast<double>(shownRows);
  out += SvgOpen(left + imageW + 20, bottom + 36, "top models by variables");
  out += Rect("model-bg", left, top0, imageW, bottom - top0, "");
  for (size_t i = 0; i < rows.size(); i++) {
    out += Text(left - 6, top0 + rowH * static_cast<double>(i) + 13, "label", "end",
                Cut(rows[i].first, kLabelChars));
  }
  double x = left;
  for (const ModelRow* m : models) {
    // Shares are taken of the shown models' weight, so the columns fill the full 600 pixels.
    // Weights 0.3 and 0.1 give a total of 0.4 and widths of 450 and 150.
    const double w =
        imageW * (byWeight ? m->weight / total : 1.0 / static_cast<double>(models.size()));
    // The rank is written only above columns of at least 14 pixels, so that numbers over narrow
    // columns do not run into each other.
    if (w >= 14) out += Text(x + w / 2, top0 - 7, "tick", "middle", std::to_string(m->rank));
    std::string terms;
    for (const std::string& t : m->terms) terms += (terms.empty() ? "" : " + ") + t;
    // The title names the full list of terms, including those whose rows were cut from the plot.
    const std::string title = "model " + std::to_string(m->rank) + " (weight " +
                              Readable(m->weight) + "): " + (terms.empty() ? "no terms" : terms);
    for (const std::string& t : m->terms) {
      const auto r = rowOf.find(t);
      if (r == rowOf.end()) continue;
      const auto p = byName.find(t);
      // A variable the PIP file does not list has no posterior mean, so its cell is grey when
      // coefficients are present and plain when they are not.
      const double mean = p != byName.end() ? p->second->postMean : 0.0;
      const char* sign =
          in.hasCoefficients && p == byName.end() ? "zero" : SignClass(in.hasCoefficients, mean);
      out += Rect(std::string("model-cell ") + sign, x,
                  top0 + rowH * static_cast<double>(r->second) + 1, w, rowH - 2, title);
    }
    // x advances even for a model that drew no cell, so a model without terms shows as a bare
    // strip and later columns stay aligned with the axis.
    x += w;
  }
  // Ticks at round values of the axis: cumulative weight, or models.
  const double span = byWeight ? total : static_cast<double>(models.size());
  // The step grows through the list until at most six intervals fit or the list ends. A span of
  // 0.4 goes from 0.05 (8 intervals) to 0.1 (4); 30 models go from 1 to 2 (15) to 5 (6). Starting
  // at 1 for models skips the fractional steps, so the labels are whole numbers.
  double step = byWeight ? 0.05 : 1;
  for (const double s : {0.1, 0.2, 0.25, 0.5, 1.0, 2.0, 5.0, 10.0, 20.0, 25.0})
    if (s > step && span / step > 6) step = s;
  // The small tolerance keeps the last tick when t * step lands just above the span through
  // rounding. Multiplying instead of adding up steps avoids accumulated error.
  for (int t = 0; t * step <= span * (1 + 1e-9); t++) {
    const double xt = left + imageW * (t * step) / span;
    out += Line(xt, bottom, xt, bottom + 4, "grid");
    out += Text(xt, bottom + 16, "tick", "middle",
                byWeight ? Fixed(t * step, 2) : std::to_string(static_cast<int>(t * step)));
  }
  out += Text(left + imageW / 2, bottom + 31, "axis", "middle",
              byWeight ? "cumulative model weight" : "models");
  return out + "</svg>\n</section>\n";
}

// A summary value by its key, or nullptr.
const std::string* SummaryValue(const ReportInput& in, const std::string& key) {
  for (const auto& kv : in.summary)
    if (kv.first == key) return &kv.second;
  return nullptr;
}

// Accepts plain digits only: a null pointer, an empty string, a sign or a space fails and leaves
// the value untouched. The limit of nine characters means at most 999999999, which fits an int, so
// atoi cannot overflow.
bool WholeNumber(const std::string* text, int* value) {
  if (text == nullptr || text->empty() || text->size() > 9) return false;
  for (char c : *text)
    if (c < '0' || c > '9') return false;
  *value = std::atoi(text->c_str());
  return true;
}

// The prior's distribution of the model size over sizes 0 .. kmax among p
// candidates, truncated at kmax and renormalised: C(p, k) sets of size k,
// each of the prior's weight. Empty when the summary does not give the
// prior, p and kmax, or the run has interaction terms (whose prior is over
// main effects and their products, not over sizes of one pool).
std::vector<double> PriorSizes(const ReportInput& in) {
  const std::string* text = SummaryValue(in, "model prior");
  int p = 0, kmax = 0;
  ModelPrior prior;
  if (text == nullptr || !ParseModelPrior(*text, &prior, nullptr) ||
      !WholeNumber(SummaryValue(in, "variables"), &p) ||
      !WholeNumber(SummaryValue(in, "maxRegressors"), &kmax))
    return {};
  // There are no sets larger than p, and the log-gamma of p - k + 1 would hit its poles beyond
  // that. With p = 5 and a maximum of 20 the sizes run from 0 to 5.
  kmax = std::min(kmax, p);
  std::vector<double> mass(static_cast<size_t>(kmax) + 1);
  double largest = -INFINITY;
  for (int k = 0; k <= kmax; k++) {
    // The log of C(p, k) plus the log prior of one set of that size. Working in logs avoids
    // overflow, since the binomial coefficient exceeds a double for large p.
    mass[k] = std::lgamma(p + 1.0) - std::lgamma(k + 1.0) - std::lgamma(p - k + 1.0) +
              prior.LogPrior(k, p);
    largest = std::max(largest, mass[k]);
  }
  double total = 0;
  // Subtracting the largest log mass first makes the biggest term exp(0) = 1, so the total cannot
  // underflow to zero when the logs are all very negative. The statement stores each term and adds
  // it in one go.
  for (double& m : mass) total += m = std::exp(m - largest);
  for (double& m : mass) m /= total;
  return mass;
}

// The posterior distribution of the model size (from the size file when
// there is one, else the retained models' weights summed by size) beside
// the prior's.
std::string SizePlot(const ReportInput& in) {
  std::string out = "<section id=\"sizes\">\n<h2>Model size</h2>\n";
  std::vector<double> mass;
  bool normal = true;
  std::string source;
  if (!in.sizes.empty()) {
    // The index is the model size; ReadReportInput checks that the rows are numbered 0, 1, 2 and
    // so on.
    mass = in.sizes;
    source = "from the size file";
  } else {
    if (in.models.empty())
      return out + "<p class=\"note\">The file lists no models.</p>\n</section>\n";
    // The first pass finds the largest size, so that the second can use a model's size directly as
    // an index.
    int largest = 0;
    for (const ModelRow& m : in.models) largest = std::max(largest, m.size);
    mass.assign(static_cast<size_t>(largest) + 1, 0.0);
    double total = 0;
    for (const ModelRow& m : in.models) {
      mass[m.size] += m.weight;
      total += m.weight;
    }
    // With no usable total the bars are set to zero instead of dividing, and the caption says so.
    normal = total > 0 && std::isfinite(total);
    for (double& m : mass) m = normal ? m / total : 0.0;
    source = "summed over the " + Counted(in.models.size(), "retained model") +
             (normal ? "" : " (the weights are all zero)");
  }
  const std::vector<double> prior = PriorSizes(in);
  // The sizes shown: those of the posterior, and the prior's up to the
  // last size holding at least 0.001 of it.
  size_t shown = mass.size();
  // The loop keeps the last size that reaches 0.001, even if smaller sizes fall below it. With
  // posterior sizes 0 to 4 and a prior reaching 0.001 up to size 7, shown becomes 8; a prior
  // running to 20 then has sizes 8 to 20 summed into beyond.
  for (size_t k = 0; k < prior.size(); k++)
    if (prior[k] >= 1e-3) shown = std::max(shown, k + 1);
  double beyond = 0;
  for (size_t k = shown; k < prior.size(); k++) beyond += prior[k];
  out += "<p>Posterior probability of each model size, " + source + ".";
  if (!prior.empty()) {
    out += " Beside it, <span class=\"key prior\">the prior</span> of the model prior " +
           Esc(*SummaryValue(in, "model prior")) + " over the sizes up to " +
           std::to_string(prior.size() - 1) + " (renormalised)";
    if (beyond > 0) out += "; the larger sizes, not drawn, hold " + Readable(beyond) + " of it";
    out += ".";
  }
  out += "</p>\n";
  const double n = static_cast<double>(shown);
  // Aims at a plot 600 pixels wide with each size between 8 and 40: 5 sizes get 40 each, 30 get
  // 20, and 100 get 8, which makes the plot 800 wide.
  const double barW = std::max(8.0, std::min(40.0, 600.0 / n)), plotH = 160, left = 44, top0 = 16;
  const double width = left + barW * n + 20, bottom = top0 + plotH;
  out += SvgOpen(width, bottom + 36, "posterior distribution of the model size");
  for (int t = 0; t <= 4; t++) {
    const double y = bottom - plotH * t / 4.0;
    out += Line(left - 4, y, left + barW * n, y, "grid");
    out += Text(left - 7, y + 4, "tick", "end", Fixed(t / 4.0, 2));
  }
  const bool pair = !prior.empty();
  for (size_t s = 0; s < shown; s++) {
    const double p = s < mass.size() ? mass[s] : 0.0;
    const double x = left + barW * static_cast<double>(s);
    if (s < mass.size()) {
      // SVG's y grows downwards, so a bar starts at bottom minus its height. With a prior, the
      // posterior fills 0.1 to 0.5 of the slot and the prior 0.5 to 0.9; alone, the posterior
      // takes 0.1 to 0.9.
      out += Rect("size-bar", x + barW * 0.1, bottom - plotH * p, barW * (pair ? 0.4 : 0.8),
                  plotH * p, "size " + std::to_string(s) + ": posterior " + Readable(p));
    }
    if (pair && s < prior.size()) {
      out += Rect("size-prior", x + barW * 0.5, bottom - plotH * prior[s], barW * 0.4,
                  plotH * prior[s], "size " + std::to_string(s) + ": prior " + Readable(prior[s]));
    }
    // Slots narrower than 14 pixels, which happens from 43 sizes on, label just the multiples of
    // five so the numbers do not overlap.
    if (barW >= 14 || s % 5 == 0) {
      out += Text(x + barW / 2, bottom + 15, "tick", "middle", std::to_string(s));
    }
  }
  out += Text(left + barW * n / 2, bottom + 31, "axis", "middle", "model size (terms)");
  return out + "</svg>\n</section>\n";
}

// Every variable's PIP against its position (its number): a stroke per
// column of the plot, as tall as the largest PIP among the variables the
// column covers, so the page stays small however many variables there are;
// the variables at PIP 0.5 or above, up to the bar plot's count, marked
// and named.
std::string PositionPlot(const ReportInput& in) {
  std::string out = "<section id=\"positions\">\n<h2>Inclusion by position</h2>\n";
  if (in.pips.empty())
    return out + "<p class=\"note\">The file lists no variables.</p>\n</section>\n";
  std::vector<const PipRow*> rows;
  for (const PipRow& r : in.pips) rows.push_back(&r);
  // Strokes follow the sorted position, not the variable number itself, so gaps in the numbering
  // leave no gaps in the plot.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const PipRow* a, const PipRow* b) { return a->variable < b->variable; });
  const size_t kMaxColumns = 900;
  const size_t columns = std::min(rows.size(), kMaxColumns);
  std::vector<double> height(columns, 0.0);
  for (size_t i = 0; i < rows.size(); i++) {
    // Spreads the rows evenly over the columns: with 1800 rows and 900 columns, rows 0 and 1 go to
    // column 0 and row 1799 to column 899. With 900 rows or fewer the column equals the row index.
    const size_t c = i * columns / rows.size();
    height[c] = std::max(height[c], rows[i]->pip);
  }
  const double plotW = 900, plotH = 150, left = 44, top0 = 12, bottom = top0 + plotH;
  const double step = plotW / static_cast<double>(columns);
  out += "<p>The PIP of each of the " + Counted(rows.size(), "variable") +
         ", in the order of their numbers" +
         (columns < rows.size() ? " (each stroke the largest of the " +
                                      Readable(static_cast<double>(rows.size()) / columns) +
                                      " variables it covers on average)"
                                : std::string()) +
         "; variables at PIP 0.5 or above are marked.</p>\n";
  out += SvgOpen(left + plotW + 20, bottom + 36, "inclusion probability by variable position");
  for (int t = 0; t <= 4; t++) {
    const double y = bottom - plotH * t / 4.0;
    out += Line(left - 4, y, left + plotW, y, t == 2 ? "grid half" : "grid");
    out += Text(left - 7, y + 4, "tick", "end", Fixed(t / 4.0, 2));
  }
  std::string path;
  for (size_t c = 0; c < columns; c++) {
    if (height[c] <= 0) continue;
    // Each stroke is a move to the baseline at the column's centre and a relative vertical line
    // upwards. Keeping them in one path element is far shorter than one element per stroke, and
    // empty columns are skipped.
    path += "M" + Px(left + step * (c + 0.5)) + " " + Px(bottom) + "v" +
            Px(-plotH * height[c]);
  }
  if (!path.empty()) {
    // The width is 0.7 of a column, held between 1 and 6 pixels: 900 columns give 1 and ten
    // columns give 6.
    out += "<path class=\"position\" stroke-width=\"" + Px(std::max(1.0, std::min(6.0, step * 0.7))) +
           "\" d=\"" + path + "\"/>\n";
  }
  int marked = 0;
  // The limit applies in order of variable number, so when more variables qualify than may be
  // marked, those with the lowest numbers get the marks, not those with the highest PIP.
  for (size_t i = 0; i < rows.size() && marked < kReportTopVariables; i++) {
    // Written as a negated comparison so that a NaN PIP is skipped too.
    if (!(rows[i]->pip >= 0.5)) continue;
    marked++;
    // Must use the same formula as the strokes above, or a mark would sit over the wrong column.
    // Its height is the variable's own PIP, which can be below the top of a shared stroke.
    const size_t c = i * columns / rows.size();
    out += "<circle class=\"position-mark\" cx=\"" + Px(left + step * (c + 0.5)) + "\" cy=\"" +
           Px(bottom - plotH * rows[i]->pip) + "\" r=\"3\"><title>" +
           Esc(rows[i]->name + " (variable " + std::to_string(rows[i]->variable) + "): PIP " +
               Fixed(rows[i]->pip, 3)) +
           "</title></circle>\n";
  }
  out += Text(left, bottom + 15, "tick", "middle", std::to_string(rows.front()->variable));
  out += Text(left + plotW, bottom + 15, "tick", "middle", std::to_string(rows.back()->variable));
  out += Text(left + plotW / 2, bottom + 31, "axis", "middle", "variable");
  return out + "</svg>\n</section>\n";
}

// A value for reading: a real with a fraction or an exponent to three
// significant digits, the value as written in the tooltip; anything else
// (whole numbers, names, digests, the command line) as written.
std::string SummaryCell(const std::string& key, const std::string& value) {
  // A leading "<= " is taken off so the number behind it can be parsed, and is put back in front
  // of the rounded value.
  std::string prefix, number = value;
  if (number.rfind("<= ", 0) == 0) {
    prefix = "<= ";
    number = number.substr(3);
  }
  char* end = nullptr;
  const double v = number.empty() ? 0.0 : std::strtod(number.c_str(), &end);
  // The whole string must parse as a number. Requiring a point or exponent leaves whole numbers
  // such as 12345 as written, and the tests on x, on the key and on the length keep out
  // hexadecimal forms and digests, since a digest of digits with one "e" would parse as a real.
  const bool real = !number.empty() && end != nullptr && *end == '\0' && std::isfinite(v) &&
                    number.find_first_of(".eE") != std::string::npos &&
                    number.find_first_of("xX") == std::string::npos &&
                    key.find("sha256") == std::string::npos && number.size() < 40;
  // The tooltip is added only when rounding changes the text: 1.5 shows as 1.50 with 1.5 in the
  // tooltip, while 1.50 needs none.
  if (!real || Readable(v) == number) return "<td>" + Esc(value) + "</td>";
  return "<td title=\"" + Esc(value) + "\">" + Esc(prefix + Readable(v)) + "</td>";
}

std::string SummaryTable(const ReportInput& in) {
  std::string out = "<section id=\"summary\">\n<h2>Settings and summary</h2>\n";
  if (!in.hasSummary) return out + "<p class=\"note\">No summary file.</p>\n</section>\n";
  out += "<table class=\"summary\">\n";
  // Entries appear in the order they were read, and repeated keys each get a row.
  for (const auto& kv : in.summary) {
    out += "<tr><th>" + Esc(kv.first) + "</th>" + SummaryCell(kv.first, kv.second) + "</tr>\n";
  }
  return out + "</table>\n</section>\n";
}

// A row per credible set: its signal, its members with their weights, its
// purity and log Bayes factor; an impure set is kept and flagged.
std::string CredibleSetsTable(const ReportInput& in) {
  std::string out = "<section id=\"credible-sets\">\n<h2>Credible sets</h2>\n";
  // An empty list means the file was read but held no sets; RenderReport omits the section
  // altogether when there was no such file.
  if (in.credibleSets.empty())
    return out + "<p class=\"note\">The best model holds no variable: no sets.</p>\n</section>\n";
  out += "<p class=\"note\">For each member of the best model, the smallest set of variables "
         "that can take its place holding the level's share of the weight, given the rest of "
         "the best model.</p>\n<table class=\"summary\">\n<tr><th>set</th><th>signal</th>"
         "<th>members (weight)</th><th>purity</th><th>log BF</th><th></th></tr>\n";
  // Each turn handles one run of adjacent rows with the same set number and then jumps past it.
  // Rows of one set must therefore be adjacent; separated ones would appear as two sets.
  for (size_t i = 0; i < in.credibleSets.size();) {
    const CredibleSetRow& first = in.credibleSets[i];
    std::string members;
    size_t j = i;
    for (; j < in.credibleSets.size() && in.credibleSets[j].set == first.set; j++) {
      // The first ten members are listed and the rest just counted, so 13 members end in "and 3
      // more". Names are escaped here because the string goes into the cell as markup.
      if (j - i < 10)
        members += (j > i ? ", " : "") + Esc(in.credibleSets[j].name) + " (" +
                   Fixed(in.credibleSets[j].weight, 3) + ")";
    }
    if (j - i > 10) members += ", and " + std::to_string(j - i - 10) + " more";
    // Signal, purity, Bayes factor and the impure flag describe the set as a whole and are taken
    // from its first row.
    out += "<tr><td>" + std::to_string(first.set) + "</td><td>" + Esc(first.signal) +
           "</td><td>" + members + "</td><td>" + Fixed(first.purity, 3) + "</td><td>" +
           Readable(first.logBayesFactor) + "</td><td>" +
           (first.impure ? "impure: purity below 0.5" : "") + "</td></tr>\n";
    i = j;
  }
  return out + "</table>\n</section>\n";
}

// The class names must match those written by the plot functions. The sign classes and the prior
// set both fill, for SVG shapes, and background, for the HTML key in the captions. The text goes
// into the style element unescaped, so it must not contain "<" or "&".
const char* kStyle =
    "body{font-family:system-ui,-apple-system,'Segoe UI',Helvetica,Arial,sans-serif;"
    "margin:24px auto;max-width:1100px;padding:0 16px;color:#1f2933;background:#fff}\n"
    "h1{font-size:22px;margin-bottom:4px}h2{font-size:17px;margin-top:28px}\n"
    "p{font-size:14px;line-height:1.45}.note{color:#616e7c}code{font-size:13px}\n"
    "svg{display:block;margin:8px 0;overflow:visible}\n"
    "svg text{font-size:12px;fill:#1f2933}svg .tick{font-size:11px;fill:#52606d}\n"
    "svg .axis{font-size:12px;fill:#52606d}svg .value{font-size:11px}\n"
    ".grid{stroke:#d9dee4;stroke-width:1}.grid.half{stroke:#9aa5b1;stroke-dasharray:4 3}\n"
    ".pip-range{stroke:#1f2933;stroke-width:1.5}\n"
    ".model-bg{fill:#f2f4f7}\n"
    ".pos{fill:#2f6db5;background:#2f6db5}.neg{fill:#c2413a;background:#c2413a}\n"
    ".zero{fill:#9aa5b1}.plain{fill:#3e4c59}.size-bar{fill:#3e4c59}\n"
    ".size-prior,.prior{fill:#b8c2cc;background:#b8c2cc}.prior{color:#1f2933}\n"
    ".position{stroke:#3e4c59;fill:none}.position-mark{fill:#c2413a}\n"
    ".key{color:#fff;padding:0 5px;border-radius:3px;font-size:12px}\n"
    "table.summary{border-collapse:collapse;font-size:13px}\n"
    "table.summary th,table.summary td{border:1px solid #d9dee4;padding:3px 8px;text-align:left;"
    "vertical-align:top}\n"
    "table.summary th{background:#f2f4f7;font-weight:600;white-space:nowrap}\n"
    "table.summary td{font-family:ui-monospace,Menlo,Consolas,monospace;white-space:pre-wrap}\n";

}  // namespace

ReportInput ReadReportFiles(const std::string& prefix, const std::string& pipPath,
                            const std::string& modelsPath, const std::string& summaryPath,
                            const std::string& credibleSetsPath) {
  ReportInput in;
  in.prefix = prefix;
  const PipTable pips = ReadPipFile(pipPath);
  // These columns are optional: a null pointer means the file lacks the column, and the matching
  // row fields then keep their defaults.
  const PipColumn* mean = pips.Find("post_mean");
  const PipColumn* sd = pips.Find("post_sd");
  const PipColumn* cond = pips.Find("cond_mean");
  const PipColumn* low = pips.Find("pip_min");
  const PipColumn* high = pips.Find("pip_max");
  in.hasCoefficients = mean != nullptr;
  // The range counts as present only with both of its columns, so the loop can read both without
  // further checks.
  in.hasRange = low != nullptr && high != nullptr;
  for (size_t r = 0; r < pips.entries.size(); r++) {
    PipRow row;
    row.variable = pips.entries[r].variable;
    row.name = pips.entries[r].name;
    row.pip = pips.entries[r].pip;
    // Column values run parallel to the entries, so the same index r picks the matching value.
    if (mean != nullptr) row.postMean = mean->values[r];
    if (sd != nullptr) row.postSd = sd->values[r];
    if (cond != nullptr) row.condMean = cond->values[r];
    if (in.hasRange) {
      row.pipMin = low->values[r];
      row.pipMax = high->values[r];
    }
    in.pips.push_back(std::move(row));
  }
  in.models = ReadModelsFile(modelsPath);
  in.hasSummary = ReadSummaryFile(summaryPath, &in.summary);
  // An empty path means no credible sets were asked for, and the reader is not called.
  in.hasCredibleSets =
      !credibleSetsPath.empty() && ReadCredibleSetsFile(credibleSetsPath, &in.credibleSets);
  return in;
}

// Adds the model sizes to what ReadReportFiles gathers. A caller using ReadReportFiles directly
// gets no sizes, and SizePlot then falls back to the retained models' weights.
ReportInput ReadReportInput(const std::string& prefix) {
  ReportInput in = ReadReportFiles(prefix, prefix + ".pip.tsv", prefix + ".models.tsv",
                                   prefix + ".summary.tsv", prefix + ".cs.tsv");
  TsvFile sizes;
  if (ReadTsvIfExists(prefix + ".size.tsv", &sizes)) {
    const int size = sizes.Column("size", true), probability = sizes.Column("probability", true);
    for (size_t r = 0; r < sizes.rows.size(); r++) {
      const int k = sizes.Count(r, size);
      // SizePlot uses the position in the vector as the model size, so row r must hold size r. A
      // file going 0, 1, 3 is reported at its third row, where 2 was expected.
      if (k != static_cast<int>(r)) sizes.Malformed(sizes.lines[r], "sizes out of order");
      in.sizes.push_back(sizes.Probability(r, probability));
    }
  }
  return in;
}

// Builds the page from the input alone, without touching any file. The markup closes every
// element, as its XHTML namespace calls for, so text added here must be escaped and tags balanced.
std::string RenderReport(const ReportInput& in) {
  std::string out =
      "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\">\n<head>\n"
      "<meta charset=\"utf-8\"/>\n<title>trellin report: " +
      Esc(in.prefix) + "</title>\n<style>\n" + kStyle + "</style>\n</head>\n<body>\n";
  out += "<h1>trellin report: <code>" + Esc(in.prefix) + "</code></h1>\n";
  out += "<p class=\"note\">" + Counted(in.pips.size(), "variable") + ", " +
         Counted(in.models.size(), "retained model") + ".</p>\n";
  const std::string* preset = SummaryValue(in, "preset");
  if (preset != nullptr) {
    // The options are shown only along with a preset, and an empty value leaves out the
    // parentheses.
    const std::string* options = SummaryValue(in, "preset options");
    out += "<p class=\"note\">Preset " + Esc(*preset) +
           (options != nullptr && !options->empty() ? " (" + Esc(*options) + ")" : "") + ".</p>\n";
  }
  out += PipPlot(in);
  out += PositionPlot(in);
  out += ModelImage(in);
  out += SizePlot(in);
  if (in.hasCredibleSets) out += CredibleSetsTable(in);
  out += SummaryTable(in);
  return out + "</body>\n</html>\n";
}

void WriteReport(const std::string& prefix, const std::string& out) {
  // The page is completed in memory before any file is created, so an input that cannot be read
  // leaves the existing output untouched.
  const std::string page = RenderReport(ReadReportInput(prefix));
  // A new name beside out (so the rename stays on one file system), created
  // with the usual permissions.
  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0; attempt++) {
    temp = out + ".tmp" + std::to_string(getpid()) + "." + std::to_string(attempt);
    // O_EXCL makes the call fail if the name exists, so another file is never overwritten. A taken
    // name moves on to the next attempt number, up to a limit; other errors throw at once.
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && (errno != EEXIST || attempt > 100)) {
      throw std::runtime_error("cannot write \"" + out + "\": " + strerror(errno));
    }
  }
  size_t done = 0;
  while (done < page.size()) {
    const ssize_t wrote = write(fd, page.data() + done, page.size() - done);
    // A signal may interrupt the call before anything is written; that is retried. A short write
    // is normal as well, and done carries on from where it stopped.
    if (wrote < 0 && errno == EINTR) continue;
    // A return of zero counts as failure too, since repeating it could loop forever.
    if (wrote <= 0) {
      // errno is saved before close and unlink, which may overwrite it, so the message gives the
      // cause of the failed write.
      const int error = errno;
      close(fd);
      unlink(temp.c_str());
      throw std::runtime_error("cannot write \"" + out + "\": " + strerror(error));
    }
    done += static_cast<size_t>(wrote);
  }
  // close is checked because some file systems report a write error only then, and in that case
  // the rename is skipped. The rename replaces any old page in one step, so a reader sees either
  // the old page or the whole new one.
  if (close(fd) != 0 || rename(temp.c_str(), out.c_str()) != 0) {
    const int error = errno;
    unlink(temp.c_str());
    throw std::runtime_error("cannot write \"" + out + "\": " + strerror(error));
  }
}

}  // namespace trellin

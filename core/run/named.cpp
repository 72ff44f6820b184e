/*
 * Turns one finished search into named result files, an optional report page and the text shown at
 * the end of the run. NamedResultsObserver wraps FinishRun, which first walks the retained list
 * through SumRetained, builds the PIP table from those sums, widens it with AddPipColumns and then
 * writes the files. The models file walks the list again and relies on the best score and the
 * total of the first walk. The report is rendered from the files just written, so it follows them,
 * and the console text comes last because it names what was written.
 */
#include "core/run/named.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <map>
#include <mutex>

#include <sys/stat.h>

#include "core/Data.h"
#include "core/io/credible_sets.h"
#include "core/io/messages.h"
#include "core/io/output.h"
#include "core/io/result_set.h"
#include "core/io/sha256.h"
#include "core/model/terms.h"
#include "core/report/report.h"
#include "core/search/hybridrun.h"

namespace trellin {

// The head entry is not visited, only what follows it. The terms are passed by reference into the
// list, so a visitor that needs them later has to copy them, as SumRetained does for the best
// model.
void ForEachRetained(
    const CRegression& head,
    const std::function<void(double logpost, double weight, const RegressorSet& terms)>& visit) {
  for (const CRegression* entry = head.next; entry != nullptr; entry = entry->next)
    visit(entry->logpost, entry->weight, entry->regressors);
}

// Adds up each term's weight over the retained models. The first entry is taken as the best, so
// the list must begin with its highest score. Terms below columns are counted in a plain array,
// and interactions in a map that holds only those seen in some model.
RetainedSums SumRetained(const CRegression& head, int columns) {
  RetainedSums sums;
  sums.pip.assign(columns, 0.0);
  ForEachRetained(head, [&](double logpost, double weight, const RegressorSet& terms) {
    if (sums.models == 0) {
      sums.best = logpost;
      sums.bestTerms = terms;
      sums.bestWeight = weight;
      sums.total = 1.0;
    } else {
      // Summed relative to the best score, because exp of a large negative log score would
      // underflow to 0. Scores of -1000 and -1001 give 1 + 0.3679 = 1.3679.
      sums.total += std::exp(logpost - sums.best);
    }
    sums.models++;
    for (int t : terms) {
      if (t < columns) {
        sums.pip[t] += weight;
      } else {
        sums.interaction[t] += weight;
      }
    }
  });
  sums.windowFactor = head.window();
  sums.window = head.VisitedShare();
  return sums;
}

namespace {
// A sum of weights that rounding carries past 1 (1.0000000000000004 for a
// variable in every model) is written as 1.
double Probability(double sum) { return sum > 1.0 ? 1.0 : sum; }
}  // namespace

// Lists the terms other than the response with their inclusion probabilities, positive ones first.
// sums must have been made with as many columns as there are names. everyTerm reports whether zero
// interactions are listed too, which SummaryOf later states in the summary.
PipTable MakePipTable(const RetainedSums& sums, const std::vector<std::string>& names, int response,
                      const TermSpace& terms, bool* everyTerm) {
  const int columns = static_cast<int>(names.size());
  // The main effects that pair (none without interactions).
  const long long m = terms.PairedMainEffects(columns);
  *everyTerm = m == 0 || terms.Terms(columns) <= kEveryTermLimit;
  // Visits every listed term in ascending number with its summed weight.
  auto forEachTerm = [&](const std::function<void(int number, int lo, int hi, double pip)>& f) {
    // Numbers shown to the user are 1-based, hence j + 1. A hi of -1 marks a main effect, which
    // name below turns into a plain column name instead of a pair.
    for (int j = 0; j < columns; j++)
      if (j != response) f(j + 1, j, -1, sums.pip[j]);
    if (m == 0) return;
    if (*everyTerm) {
      // Steps through the summed interactions alongside the pairs, in one pass without a lookup
      // per pair. This needs both sides to ascend: the keys of the map and the numbers EncodeTerm
      // gives as lo and then hi grow. The inner loop starts at lo, so a variable paired with
      // itself is a term as well.
      auto next = sums.interaction.begin();
      for (int lo = 0; lo < m; lo++) {
        for (int hi = lo; hi < m; hi++) {
          const int term = EncodeTerm(static_cast<int>(m), lo, hi);
          while (next != sums.interaction.end() && next->first < term) ++next;
          const bool held = next != sums.interaction.end() && next->first == term;
          f(term + 1, lo, hi, held ? next->second : 0.0);
        }
      }
    } else {
      // Past the limit only interactions held by a retained model are visited. Listing the rest
      // would cost a line for each pair that never occurred.
      for (const auto& [term, pip] : sums.interaction) {
        int lo = 0, hi = 0;
        DecodeTerm(term, static_cast<int>(m), lo, hi);
        f(term + 1, lo, hi, pip);
      }
    }
  };
  auto name = [&](int lo, int hi) { return hi < 0 ? names[lo] : PairName(lo, hi, names); };
  // The positive PIPs by non-increasing PIP, equal ones by number; then
  // the zeros (most of trellin-ix's terms) and any NaN in number order.
  PipTable table;
  std::vector<PipEntry>& e = table.entries;
  size_t listed = 0;
  forEachTerm([&](int number, int lo, int hi, double pip) {
    listed++;
    // A NaN fails this test too, so it never reaches the sort below, whose comparison needs values
    // that can be ordered.
    if (pip > 0.0) e.push_back({number, name(lo, hi), Probability(pip)});
  });
  // Probabilities 0.4 for number 7, 0.9 for number 3 and 0.4 for number 2 come out as 3, 2, 7.
  // Breaking ties by number makes the order independent of how the entries were gathered.
  std::stable_sort(e.begin(), e.end(), [](const PipEntry& a, const PipEntry& b) {
    if (a.pip != b.pip) return a.pip > b.pip;
    return a.variable < b.variable;
  });
  // The first visit counted the terms, so the long tail of zeros can be appended without the
  // vector growing again and again.
  e.reserve(listed);
  // The first pass appends what is neither positive nor NaN, the second the NaN values. Together
  // with the positive entries above, each visited term is listed exactly once.
  for (int pass = 0; pass < 2; pass++) {
    forEachTerm([&](int number, int lo, int hi, double pip) {
      const bool rest = !(pip > 0.0) && !std::isnan(pip);
      if (pass == 0 ? rest : std::isnan(pip)) e.push_back({number, name(lo, hi), pip});
    });
  }
  return table;
}

namespace {

std::string Fixed(double value, int decimals) {
  char text[64];
  snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// Six significant digits without trailing zeros: 0.50 gives 0.5 and 1000000 gives 1e+06. Digits
// beyond the sixth are lost, so figures that must keep them go through FullPrecision instead.
std::string Shortest(double value) {
  char text[64];
  snprintf(text, sizeof text, "%g", value);
  return text;
}

// An empty set gives an empty string. Callers that want to show a model without regressors test
// for it themselves and put words in its place.
std::string JoinTerms(const RegressorSet& terms, const std::vector<std::string>& names,
                      const TermSpace& space, const char* between) {
  std::string joined;
  for (int t : terms) {
    if (!joined.empty()) joined += between;
    joined += space.Name(t, names);
  }
  return joined;
}

std::string InputDescription(const RunSettings& settings) {
  // Without a table there is no format, header or row names to describe.
  if (!settings.table) return "plain numbers";
  const Table& t = *settings.table;
  std::string text = std::string(TableFormatName(t.format)) +
                     (t.hadHeader ? ", a header of names" : ", no header");
  if (!t.rowNames.empty()) text += ", row names";
  return text;
}

// The cycles of each start, in start order.
std::string CycleList(const SearchReport& report, const char* between) {
  std::string list;
  for (size_t i = 0; i < report.startCycles.size(); i++)
    list += (i > 0 ? between : "") + std::to_string(report.startCycles[i]);
  return list;
}

// The size and SHA-256 of a regular data file, each file digested once a
// process (a run list summarises the same file for every run); false for
// standard input, a pipe or a file that cannot be read.
bool DataDigest(const std::string& path, std::string* hex, long long* bytes) {
  struct stat st;
  if (path == "-" || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  static std::mutex mutex;
  static std::map<std::string, std::pair<std::string, long long>> known;
  // The lock is held while the file is digested, so jobs that ask for the same file at once wait
  // and then find the result instead of each reading it.
  std::lock_guard<std::mutex> lock(mutex);
  auto it = known.find(path);
  if (it == known.end()) {
    std::pair<std::string, long long> digest;
    // A failure is not remembered, so a later run tries the file again. A success is kept by path,
    // so later runs report the first digest even if the file has changed since.
    if (!Sha256File(path, &digest.first, &digest.second)) return false;
    it = known.emplace(path, digest).first;
  }
  *hex = it->second.first;
  *bytes = it->second.second;
  return true;
}

std::string YesNo(bool b) { return b ? "yes" : "no"; }

}  // namespace

// Gives a note only when the model prior is uniform and there are more candidates than
// observations; otherwise the string is empty and the summary gets no note entry.
std::string ClassicSettingsNote(const ProgramConfig& program, const RunSettings& settings) {
  if (settings.inference.modelPrior.kind != ModelPrior::kUniform) return "";
  const bool ix = program.terms.interactions();
  const long long mains = ix ? settings.variables : settings.variables - 1LL;
  // With m main effects there are m(m + 1)/2 pairs, squares included: 100 main effects give 100 +
  // 5050 = 5150 candidates. The sum is done in long long because 100000 main effects already give
  // about 5 billion pairs, beyond a 32-bit int.
  const long long candidates = ix ? mains + mains * (mains + 1) / 2 : mains;
  if (candidates <= settings.samples) return "";
  return "the uniform model prior over " + std::to_string(candidates) + " candidates and " +
         std::to_string(settings.samples) +
         " observations lets null variables in by chance; --preset bayes corrects for the "
         "number of candidates (with an intercept and scaled columns)";
}

// Collects the settings and results of a run as key and value pairs, in the order they are added.
// Entries that do not apply are left out, not written empty. The report takes the model prior, the
// candidates and the maximum size from the summary, so changing those keys or their values affects
// the page too.
SummaryEntries SummaryOf(const ProgramConfig& program, const RunSettings& settings,
                         const HybridOutcome& outcome, const RetainedSums& sums,
                         const std::vector<std::string>& names, bool everyTerm) {
  const CData& data = *outcome.data;
  const SearchReport& report = outcome.result->report;
  const TermSpace& terms = program.terms;
  const int response = outcome.response - 1;
  SummaryEntries e;
  e.emplace_back("program", SearchProgramName(program));
  e.emplace_back("version", TRELLIN_VERSION);
  if (!settings.commandLine.empty()) e.emplace_back("command line", settings.commandLine);
  e.emplace_back("preset", settings.preset);
  if (!settings.presetOptions.empty()) e.emplace_back("preset options", settings.presetOptions);
  e.emplace_back("data", settings.dataFile == "-" ? "standard input" : settings.dataFile);
  std::string digest;
  long long bytes = 0;
  // For standard input or an unreadable file there is no digest, and both keys are left out.
  if (DataDigest(settings.dataFile, &digest, &bytes)) {
    e.emplace_back("data bytes", std::to_string(bytes));
    e.emplace_back("data sha256", digest);
  }
  e.emplace_back("input", InputDescription(settings));
  e.emplace_back("observations", std::to_string(data.samples()));
  if (settings.table && settings.table->droppedRows > 0)
    e.emplace_back("observations dropped (missing values)",
                   std::to_string(settings.table->droppedRows));
  e.emplace_back(terms.CountName(), std::to_string(terms.Count(data.variables())));
  e.emplace_back("response", names[response]);
  e.emplace_back("response column", std::to_string(outcome.response));
  e.emplace_back("maxRegressors", std::to_string(outcome.maxRegressors));
  const ModelPrior& prior = settings.inference.modelPrior;
  e.emplace_back("model prior", prior.Text());
  e.emplace_back("score", prior.kind == ModelPrior::kUniform
                              ? std::string("log marginal likelihood")
                              : "log posterior under " + prior.Text());
  e.emplace_back("intercept", YesNo(settings.inference.intercept));
  e.emplace_back("standardize", YesNo(settings.inference.standardize));
  e.emplace_back("starts", std::to_string(settings.starts));
  e.emplace_back("swap pass", YesNo(settings.swapPass));
  e.emplace_back("window completion", YesNo(settings.completeWindow));
  e.emplace_back("stream", settings.stream == StreamKind::kShared ? "shared" : "per-run");
  e.emplace_back("seed", std::to_string(settings.seed));
  e.emplace_back("prior scale a", Shortest(settings.priorScale));
  e.emplace_back("prior degrees delta", Shortest(settings.priorDegrees));
  e.emplace_back("chain iterations", std::to_string(settings.iterations));
  e.emplace_back("replicate chains", std::to_string(settings.replicates));
  // A limit of 0 or below means that no maximum was set.
  e.emplace_back("max cycles", settings.maxCycles > 0 ? std::to_string(settings.maxCycles)
                                                      : std::string("until settled"));
  e.emplace_back("scorer", settings.scorer == ScorerKind::kFast ? "fast" : "reference");
  e.emplace_back("convergence threshold", Shortest(program.convergenceThreshold));
  e.emplace_back("cycles", std::to_string(report.cycles));
  if (!report.startCycles.empty()) e.emplace_back("cycles per start", CycleList(report, ","));
  e.emplace_back("settled", report.converged ? "yes" : "no");
  e.emplace_back("PIP distance of the last cycle", Fixed(report.lastDistance, 5));
  e.emplace_back("models retained", std::to_string(sums.models));
  // Three cases: no retained model at all gives an empty value, a best model without terms gives
  // the words in brackets, and otherwise the names are joined. The count has to be tested because
  // bestTerms is empty in the first two.
  e.emplace_back("best model", sums.models > 0 && sums.bestTerms.empty()
                                   ? std::string("(no regressors)")
                                   : JoinTerms(sums.bestTerms, names, terms, " + "));
  e.emplace_back("window factor", Shortest(sums.windowFactor));
  // The prefix marks a share that is only an upper bound, so whoever parses this value must expect
  // text in front of the number.
  e.emplace_back("window share of the visited posterior mass",
                 std::string(sums.window.bound ? "<= " : "") + FullPrecision(sums.window.share));
  e.emplace_back("visited models beyond the window", std::to_string(sums.window.beyond));
  e.emplace_back("best log score", FullPrecision(sums.best));
  e.emplace_back("best weight", FullPrecision(sums.bestWeight));
  e.emplace_back("pip file lists", terms.Listed(everyTerm));
  const std::string note = ClassicSettingsNote(program, settings);
  if (!note.empty()) e.emplace_back("note", note);
  if (outcome.evidence != nullptr) {
    int impure = 0;
    // impure() counts as 1 or 0, so the sum is the number of flagged sets.
    for (const SignalSet& set : outcome.evidence->sets) impure += set.impure();
    e.emplace_back("credible level", Shortest(settings.credibleLevel));
    e.emplace_back("credible sets", std::to_string(outcome.evidence->sets.size()));
    e.emplace_back("credible sets impure (purity below 0.5)", std::to_string(impure));
  }
  return e;
}

namespace {
// What the window keeps and its share of the visited posterior mass; when
// one search is all the evidence, that the share counts only its visits.
std::string WindowLine(const RetainedSums& sums, bool oneSearch) {
  const WindowShare& share = sums.window;
  std::string line = "the models within a factor " + Shortest(sums.windowFactor) + " of the best; ";
  // With nothing seen beyond the window a percentage would say nothing, so words take its place.
  // Otherwise a share of 0.973 with 12 models beyond reads "about 97.3%" and "12 models", or "at
  // most" when the share is a bound.
  if (share.beyond == 0) {
    line += "the search visited no model beyond it within a factor 1e8 of the best";
  } else {
    line += (share.bound ? "at most " : "about ") + Fixed(100.0 * share.share, 1) +
            "% of the posterior mass the search visited (" + std::to_string(share.beyond) +
            (share.beyond == 1 ? " model" : " models") + " seen beyond the window)";
  }
  if (oneSearch)
    line += "; one search's estimate: it counts only what the search visited, not the mass it "
            "never reached (--starts compares independent searches)";
  return line;
}

// The credible sets, a line each: its first members with their weights,
// its size, purity and log Bayes factor, and the flag of an impure one.
std::string CredibleSetsText(const BestModelEvidence& evidence,
                             const std::vector<std::string>& names) {
  const size_t kShown = 5;
  std::string text;
  for (size_t s = 0; s < evidence.sets.size(); s++) {
    const SignalSet& set = evidence.sets[s];
    std::string members;
    // variables and weights run in parallel, so one index serves both. A set of seven shows its
    // first five members and then "and 2 more".
    for (size_t i = 0; i < set.variables.size() && i < kShown; i++)
      members += (i > 0 ? ", " : "") + Printable(names[set.variables[i]]) + " " +
                 Fixed(set.weights[i], 3);
    if (set.variables.size() > kShown)
      members += ", and " + std::to_string(set.variables.size() - kShown) + " more";
    text += "  credible set " + std::to_string(s + 1) + " (" + Printable(names[set.signal]) + "): " +
            std::to_string(set.variables.size()) +
            (set.variables.size() == 1 ? " variable (" : " variables (") + members +
            "), purity " + Fixed(set.purity, 3) + ", log BF " + Fixed(set.logBayesFactor, 2) +
            (set.impure() ? ", IMPURE: its members are not one signal's proxies" : "") + "\n";
  }
  return text;
}

// The lines shown on standard error at the end of a run; every name in
// them Printable.
std::string SummaryText(const ProgramConfig& program, const RunSettings& settings,
                        const HybridOutcome& outcome,
                        const RetainedSums& sums, const PipTable& pips,
                        const std::vector<std::string>& names, const std::string& stem,
                        const std::vector<std::string>& written) {
  // Builds the text from the same sums and PIP table as the files, but rounded for reading. Lines
  // for the swap pass, window completion, starts and credible sets appear only when the run has
  // that information.
  const SearchReport& report = outcome.result->report;
  const TermSpace& terms = program.terms;
  std::string text = std::string(program.name) + ": response " +
                     Printable(ResponseLabel(names, outcome.response)) + ", maxRegressors " +
                     std::to_string(outcome.maxRegressors) + ": " + std::to_string(sums.models) +
                     (sums.models == 1 ? " model" : " models") + " retained\n";
  // A preset other than the defaults, with the options it set.
  if (settings.preset != "classic")
    text += "  preset: " + settings.preset +
            (settings.presetOptions.empty() ? std::string() : " (" + settings.presetOptions + ")") +
            "\n";
  // A run with several starts shows the cycles of each; without such a list the single count is
  // used.
  const std::string cycles = report.startCycles.empty()
                                ? std::to_string(report.cycles)
                                : CycleList(report, ", ") + " (per start)";
  text += "  cycles: " + cycles +
          (report.converged ? ", settled" : ", not settled") + ": the PIPs moved " +
          Fixed(report.lastDistance, 5) + " in the last cycle (summed over the " +
          terms.CountName() + "), " + (report.converged ? "" : "not ") +
          "under " + Shortest(program.convergenceThreshold) + "\n";
  if (sums.models > 0) {
    text += "  best model: " +
            (sums.bestTerms.empty() ? std::string("no regressors")
                                    : Printable(JoinTerms(sums.bestTerms, names, terms, " + "))) +
            " (log score " + Fixed(sums.best, 5) + ", weight " + Fixed(sums.bestWeight, 5) + ")\n";
  }
  std::string top;
  const size_t kTop = 5;
  // i walks the entries while shown counts those printed, so the comma goes before the second name
  // and later ones.
  for (size_t i = 0, shown = 0; i < pips.entries.size() && shown < kTop; i++) {
    const PipEntry& e = pips.entries[i];
    // Stopping here is enough because MakePipTable puts the positive entries first; no positive
    // value can follow. A NaN fails the test as well.
    if (!(e.pip > 0.0)) break;
    top += (shown++ > 0 ? ", " : "") + Printable(e.name) + " " + Fixed(e.pip, 5);
  }
  text += "  top PIPs: " + (top.empty() ? std::string("none above 0") : top) + "\n";
  if (sums.models > 0)
    text += "  window: " + WindowLine(sums, outcome.starts == nullptr) + "\n";
  if (report.climbed)
    text += "  swap pass: " + std::to_string(report.climbMoves) +
            (report.climbMoves == 1 ? " move" : " moves") + " from the best model (log score " +
            Fixed(report.climbBefore, 5) + " to " + Fixed(report.climbAfter, 5) + ")\n";
  if (report.completed)
    text += "  window completion: " + std::to_string(report.completionAdded) +
            (report.completionAdded == 1 ? " model" : " models") + " added, posterior mass " +
            Fixed(report.completionMass, 5) + ", " + std::to_string(report.completionScores) +
            " scores, " +
            (report.completionCapped ? "capped by --complete-max-scores" : "finished") + "\n";
  if (outcome.starts != nullptr) {
    // bestShare is a fraction: 0.666 is rounded to 67%. A negative variableAtMax means there is no
    // variable to name, and it must not be used as an index.
    const StartsDiagnostic& d = *outcome.starts;
    text += "  starts: " + std::to_string(d.starts) + ", largest PIP difference between them " +
            Fixed(d.maxDifference, 5) +
            (d.variableAtMax >= 0 ? " (" + Printable(names[d.variableAtMax]) + ")" : std::string()) +
            ", mean " + Fixed(d.meanDifference, 5) + ", " +
            std::to_string(static_cast<int>(std::lround(100.0 * d.bestShare))) +
            "% found the best model\n";
  }
  if (outcome.evidence != nullptr) text += CredibleSetsText(*outcome.evidence, names);
  text += "  time: " + Fixed(outcome.seconds, 3) + " s\n";
  std::string files;
  // A single suffix is written straight after the stem. Several are put in braces, so suffixes a
  // and b give stem.{a,b}, a form that many shells expand to the separate paths.
  if (written.empty()) {
    files = "nothing";
  } else if (written.size() == 1) {
    files = Printable(stem) + "." + written[0];
  } else {
    files = Printable(stem) + ".{";
    for (size_t i = 0; i < written.size(); i++) files += (i > 0 ? "," : "") + written[i];
    files += "}";
  }
  text += "  written: " + files + "\n";
  return text;
}

}  // namespace

// Appends the optional columns to a finished PIP table. Each column gets one value per entry, in
// the order of the entries, so this must run after MakePipTable has sorted them. The order of the
// blocks is the order of the columns: coefficients, then the range over starts, then the Bayes
// factors.
void AddPipColumns(const HybridOutcome& outcome, PipTable* pips) {
  const size_t n = pips->entries.size();
  if (outcome.coefficients != nullptr) {
    const CoefficientTable& c = *outcome.coefficients;
    std::map<int, size_t> row;  // 1-based variable -> row of the table
    // The coefficient rows follow the term order while the entries are sorted by PIP, so they are
    // matched by number. Adding 1 turns the 0-based term into the number used in the entries.
    for (size_t i = 0; i < c.terms.size(); i++) row[c.terms[i] + 1] = i;
    PipColumn mean{"post_mean", {}}, sd{"post_sd", {}}, cond{"cond_mean", {}};
    for (const PipEntry& e : pips->entries) {
      const auto at = row.find(e.variable);
      const bool known = at != row.end();
      // A term without a coefficient row gets 0 for its averaged mean and deviation. Its mean
      // given inclusion has no value, so that becomes NaN rather than a 0 that could pass for an
      // estimate.
      mean.values.push_back(known ? c.postMean[at->second] : 0.0);
      sd.values.push_back(known ? c.postSd[at->second] : 0.0);
      cond.values.push_back(known ? c.condMean[at->second] : std::nan(""));
    }
    pips->extra.push_back(mean);
    pips->extra.push_back(sd);
    pips->extra.push_back(cond);
  }
  if (outcome.starts != nullptr) {
    const StartsDiagnostic& d = *outcome.starts;
    PipColumn lo{"pip_min", {}}, hi{"pip_max", {}};
    for (size_t i = 0; i < n; i++) {
      // pipMin and pipMax are indexed from 0. A number past their end, as an interaction's can be,
      // gets NaN, which keeps "not compared between starts" apart from a real probability of 0.
      const int v = pips->entries[i].variable - 1;
      const bool main = v >= 0 && v < static_cast<int>(d.pipMin.size());
      lo.values.push_back(main ? Probability(d.pipMin[v]) : std::nan(""));
      hi.values.push_back(main ? Probability(d.pipMax[v]) : std::nan(""));
    }
    pips->extra.push_back(lo);
    pips->extra.push_back(hi);
  }
  if (outcome.evidence != nullptr) {
    const std::vector<double>& bf = outcome.evidence->logBayesFactor;
    PipColumn column{"log_bf", {}};
    for (size_t i = 0; i < n; i++) {
      const int v = pips->entries[i].variable - 1;
      column.values.push_back(v >= 0 && v < static_cast<int>(bf.size()) ? bf[v] : std::nan(""));
    }
    pips->extra.push_back(column);
  }
}

// Flattens the sets to one row per member and repeats the purity, Bayes factor and flag of the set
// on each. A variable in two sets gets a row in both, told apart by the set number, which starts
// at 1.
std::vector<CredibleSetRow> CredibleSetRows(const BestModelEvidence& evidence,
                                            const std::vector<std::string>& names) {
  std::vector<CredibleSetRow> rows;
  for (size_t s = 0; s < evidence.sets.size(); s++) {
    const SignalSet& set = evidence.sets[s];
    // Starts again for each set: weights 0.6, 0.3 and 0.08 give 0.6, 0.9 and 0.98. The running sum
    // follows the stored order of the members.
    double cumulative = 0.0;
    for (size_t i = 0; i < set.variables.size(); i++) {
      CredibleSetRow r;
      r.set = static_cast<int>(s + 1);
      r.signal = names[set.signal];
      r.variable = set.variables[i] + 1;
      r.name = names[set.variables[i]];
      r.weight = set.weights[i];
      cumulative += set.weights[i];
      r.cumulative = cumulative;
      r.purity = set.purity;
      r.logBayesFactor = set.logBayesFactor;
      r.impure = set.impure();
      rows.push_back(r);
    }
  }
  return rows;
}

namespace {
// Writes the named files of one run and, unless quiet, fills the summary text. A failed file makes
// the result false but does not stop the files after it, except the report, which needs the
// others. The named files are skipped altogether when the model list was not written.
bool FinishRun(const ProgramConfig& program, const RunSettings& settings,
               const HybridOutcome& outcome, std::string* summary) {
  const CData& data = *outcome.data;
  const TermSpace& terms = program.terms;
  const std::vector<std::string> names = ColumnNames(settings, data.variables());
  const RetainedSums sums = SumRetained(*outcome.result->retained, data.variables());
  bool everyTerm = true;
  // Set by MakePipTable and handed on to SummaryOf, so the summary describes the table that was
  // really written.
  PipTable pips = MakePipTable(sums, names, outcome.response - 1, terms, &everyTerm);
  AddPipColumns(outcome, &pips);
  ResultSet& set = *outcome.set;
  const std::string& stem = set.stem();
  std::vector<std::string> written;
  if (outcome.regWritten) written.push_back(ResultSuffix(ResultFile::kModelList));
  if (outcome.varWritten) written.push_back(ResultSuffix(ResultFile::kVariables));
  if (outcome.coefficientsWritten) {
    written.push_back(ResultSuffix(ResultFile::kCoefficients));
    written.push_back(ResultSuffix(ResultFile::kSizes));
  }
  bool ok = true;
  // Notes a member that was written, or the failure.
  auto note = [&](ResultFile f, bool done) {
    if (done) {
      written.push_back(ResultSuffix(f));
    } else {
      ok = false;
    }
  };
  if (outcome.regWritten) {
    note(ResultFile::kPip, WritePipFile(set.File(ResultFile::kPip), pips));
    ModelsFile models(set.File(ResultFile::kModels));
    bool modelsWritten = models.Open();
    if (modelsWritten) {
      // The log of the total relative to the best score, the same for each model, so it is taken
      // once before the walk.
      const double logTotal = std::log(sums.total);
      ModelEntry entry;
      ForEachRetained(*outcome.result->retained,
                      [&](double logpost, double weight, const RegressorSet& set) {
                        entry.logScore = logpost;
                        // With scores -1000 and -1001 logTotal is 0.3133, so the log weights are
                        // -0.3133 and -1.3133, whose exponentials 0.731 and 0.269 add up to 1. The
                        // logarithm stays meaningful even where the weight itself would underflow
                        // to 0.
                        entry.logWeight = (logpost - sums.best) - logTotal;
                        entry.weight = weight;
                        // entry is reused for each model, so without this the names of earlier
                        // models would pile up. Inside this lambda set is the model's terms and
                        // hides the ResultSet of the same name.
                        entry.terms.clear();
                        for (int t : set) entry.terms.push_back(terms.Name(t, names));
                        models.Add(entry);
                      });
      modelsWritten = models.Close();
    }
    note(ResultFile::kModels, modelsWritten);
    if (outcome.evidence != nullptr && set.Has(ResultFile::kCredibleSets))
      note(ResultFile::kCredibleSets, WriteCredibleSetsFile(set.File(ResultFile::kCredibleSets),
                                                            CredibleSetRows(*outcome.evidence, names)));
    note(ResultFile::kSummary,
         WriteSummaryFile(set.File(ResultFile::kSummary),
                          SummaryOf(program, settings, outcome, sums, names, everyTerm)));
    // Needs ok because the page is read from these files: one that failed to be written would be
    // missing or cut short.
    if (settings.report && ok) {
      // From the named files as written, before they are put in place.
      try {
        const std::string page = RenderReport(ReadReportFiles(
            stem, set.File(ResultFile::kPip).path(), set.File(ResultFile::kModels).path(),
            set.File(ResultFile::kSummary).path(),
            set.Has(ResultFile::kCredibleSets) ? set.File(ResultFile::kCredibleSets).path()
                                               : std::string()));
        // Opened only once the page has been rendered, so an exception while reading the inputs
        // leaves no report file begun.
        OutputFile& report = set.File(ResultFile::kReport);
        bool reportWritten = report.Open();
        if (reportWritten) {
          fwrite(page.data(), 1, page.size(), report.stream());
          reportWritten = report.Close();
        }
        note(ResultFile::kReport, reportWritten);
      } catch (const std::exception& e) {
        // The error is turned into one line and a false result, so a failed report does not throw
        // out of the observer. Flushing standard output first keeps earlier output ahead of this
        // line when both go to the same place.
        fflush(stdout);
        fprintf(stderr, "%s: --report: %s\n", program.name, e.what());
        ok = false;
      }
    }
  }
  // The text is made even when a file failed, and then lists just the files that were written. In
  // quiet mode the caller's string is left as it was.
  if (!settings.quiet)
    *summary = SummaryText(program, settings, outcome, sums, pips, names, stem, written);
  return ok;
}

}  // namespace

// The returned function holds its own copy of the settings but only a pointer to the program's
// configuration, so program must outlive it. A temporary must not be passed here.
RunObserver NamedResultsObserver(const ProgramConfig& program, const RunSettings& settings) {
  const ProgramConfig* row = &program;
  return [row, settings](const HybridOutcome& outcome, std::string* summary) {
    return FinishRun(*row, settings, outcome, summary);
  };
}

}  // namespace trellin

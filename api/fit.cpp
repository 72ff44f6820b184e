// Fit and FitRuns: a run of the programs without their files. The data set
// becomes the table the command line would have read, the options the
// RunSettings it would have parsed; the search, the merge of the starts,
// the retained sums, the pip table and the summary are the programs' own.
#include <stdio.h>

#include <climits>
#include <cmath>
#include <memory>
#include <new>

#include "trellin/trellin.h"
// After the public header: the core's Program() would hide its enum.
#include "api/internal.h"
#include "core/Data.h"
#include "core/gibbssampler.h"
#include "core/model/modelprior.h"
#include "core/model/terms.h"
#include "core/io/messages.h"
#include "core/run/inference_run.h"
#include "core/run/jobs.h"
#include "core/run/named.h"
#include "core/run/presets.h"
#include "core/run/resolve.h"
#include "core/run/run.h"
#include "core/run/starts.h"
#include "core/run/streams.h"
#include "core/util.h"

namespace trellin {

// Runs the variable selection search on a data set in memory and returns one Result per run. The
// public calls pass through Guarded to FitAll, which turns the options and the data into
// RunSettings with a table, settles and checks each run's response and size, and loads the data
// once. MakeRuns then supplies a sampler and data for each run; Configure must set up that sampler
// before RunOne searches with it and copies the outcome into the run's slot. The runs share one
// Context of references to FitAll's locals. The struct here reaches the private flag that tells
// given column names from made-up ones.
struct DataSetAccess {
  static bool namesGiven(const DataSet& d) { return d.namesGiven_; }
};

namespace {

std::string Real(double x) {
  char text[64];
  snprintf(text, sizeof text, "%g", x);
  return text;
}

// Both bounds are accepted. The comparison is in long long, so int options and limits up to
// LLONG_MAX go through the same check without narrowing.
void CheckWhole(const ProgramConfig& program, const char* option, long long value, long long lo,
                long long hi) {
  if (value < lo || value > hi) throw Refused(program, option, std::to_string(value), WholeRange(lo, hi));
}

void CheckPositive(const ProgramConfig& program, const char* option, double value) {
  // Written as a negated condition with isfinite so that NaN and the infinities are refused along
  // with 0 and negative numbers.
  if (!(std::isfinite(value) && value > 0.0))
    throw Refused(program, option, Real(value), "accepted values are numbers greater than 0");
}

// The settings the command line would have made of the options.
RunSettings SettingsOf(const ProgramConfig& program, const Options& o, const DataSet& data) {
  const TermSpace& terms = program.terms;
  // The program's defaults come first; the parser below writes straight into them, and the checked
  // options overwrite them further down.
  RunSettings s = DefaultSettings(program);
  if (!ParseModelPrior(o.modelPrior, &s.inference.modelPrior, nullptr))
    throw Refused(program, "--model-prior", o.modelPrior.empty() ? "''" : o.modelPrior,
                 kModelPriorAccepted);
  CheckWhole(program, "--iterations", o.iterations, 1, INT_MAX);
  CheckWhole(program, "--replicates", o.replicates, 1, INT_MAX);
  CheckPositive(program, "--prior-scale", o.priorScale);
  CheckPositive(program, "--prior-degrees", o.priorDegrees);
  CheckWhole(program, "--max-cycles", o.maxCycles, 0, INT_MAX);
  CheckWhole(program, "--threads", o.threads, 0, 1024);
  CheckWhole(program, "--jobs", o.jobs, 1, 1024);
  CheckWhole(program, "--starts", o.starts, 1, 100000);
  CheckWhole(program, "--complete-max-scores", o.completeMaxScores, 0, LLONG_MAX);
  if (!(std::isfinite(o.window) && o.window > 1.0))
    throw Refused(program, "--window", Real(o.window), "accepted values are numbers greater than 1");
  if (o.strategy != SearchStrategy::kHybrid)
    throw Error(ErrorKind::kUsage,
                std::string(program.name) + ": Fit takes the hybrid strategy only", 2);
  // An option the program does not offer is refused rather than ignored. Options::Preset leaves
  // the same options alone for such programs, so a preset by itself does not trip this check.
  if ((!program.offers.windowPasses && (o.swapPass || o.completeWindow)) ||
      (!program.offers.runList && (o.starts > 1 || o.stream != Stream::kShared)))
    throw Error(ErrorKind::kUsage,
                std::string(program.name) +
                    ": the swap pass, the window completion, the starts and the per-run stream "
                    "are not offered with interactions",
                2);
  // Exactly 0 means no credible sets were asked for. NaN differs from 0 and so enters the block,
  // where the negated range check refuses it.
  if (o.credibleSets != 0.0) {
    if (!(o.credibleSets > 0.0 && o.credibleSets < 1.0))
      throw Refused(program, "--credible-sets", Real(o.credibleSets),
                   "accepted values are numbers greater than 0 and less than 1");
    if (!program.offers.credibleSets)
      throw Error(ErrorKind::kUsage,
                  std::string(program.name) + ": the credible sets are not offered with interactions",
                  2);
  }
  if (o.stream == Stream::kShared && o.jobs > 1 && o.starts == 1)
    throw Refused(program, "--jobs", std::to_string(o.jobs),
                 "more than one job needs --stream per-run or --starts");
  s.iterations = o.iterations;
  s.replicates = o.replicates;
  s.seed = o.seed;
  s.priorScale = o.priorScale;
  s.priorDegrees = o.priorDegrees;
  s.maxCycles = o.maxCycles;
  s.strategy = trellin::Strategy::kHybrid;
  s.quiet = true;
  s.scorer = o.scorer == Scorer::kFast ? ScorerKind::kFast : ScorerKind::kReference;
  s.jobs = o.jobs;
  // With 0 the default threads are shared out among the jobs: 8 threads and 3 jobs give 2 each,
  // while 4 threads and 8 jobs give 0, raised to 1. The check above keeps jobs at 1 or more, so
  // the division is defined.
  s.threads = o.threads > 0 ? o.threads : std::max(1, DefaultThreads() / o.jobs);
  s.window = o.window;
  s.completeWindow = o.completeWindow;
  s.completeMaxScores = o.completeMaxScores;
  s.swapPass = o.swapPass;
  s.credibleLevel = o.credibleSets;
  s.inference.intercept = o.intercept;
  s.inference.standardize = o.standardize;
  s.inference.coefficients = o.coefficients;
  s.starts = o.starts;
  s.stream = o.stream == Stream::kShared ? StreamKind::kShared : StreamKind::kPerRun;
  // The preset is only recorded here, by name and as quoted arguments. The values that take effect
  // are the fields of the options, which may have been changed after the preset filled them.
  if (const PresetSettings* preset = FindPreset(o.preset)) {
    s.preset = preset->name;
    s.presetOptions = ShellQuoted(PresetArguments(program, *preset));
  }

  // The data, as the table reader would have left them.
  const std::string source = data.source().empty() ? "values" : data.source();
  const long long mains = terms.Count(data.cols());
  if (data.rows() < 1 || data.cols() < 1)
    throw Error(ErrorKind::kUsage, std::string(program.name) + ": the data set is empty", 2);
  // The limits on the number of main effects are checked before it is narrowed to an int for the
  // settings.
  if (mains < 1)
    throw Error(ErrorKind::kInput,
                std::string(program.name) + ": " + source + ": the data hold 1 variable; " +
                    program.name + " needs the main effects and the response",
                1, ErrorChannel::kStdoutAndStderr);
  if (mains > terms.MaxCount())
    throw Error(ErrorKind::kInput,
                std::string(program.name) + ": " + std::to_string(mains) + " " +
                    terms.CountName() + "; at most " + std::to_string(terms.MaxCount()) +
                    " have interaction terms that 32-bit indices number.",
                1, ErrorChannel::kStdoutAndStderr);
  s.dataFile = source;
  s.variables = static_cast<int>(mains);
  s.samples = data.rows();
  auto table = std::make_shared<Table>();
  table->rows = data.rows();
  table->cols = data.cols();
  const size_t cells = static_cast<size_t>(data.rows()) * data.cols();
  // The resize gets its own handler so that the error can name the data and their size; Guarded
  // turns it into the public Error.
  try {
    table->values.resize(cells);
  } catch (const std::bad_alloc&) {
    throw OutOfMemory("the data", cells * sizeof(double));
  }
  // The table is laid out by rows, unlike the data set's own storage: with 4 columns, row 2 of
  // column 1 (from 0) goes to 2 * 4 + 1 = 9.
  for (int i = 0; i < data.rows(); i++)
    for (int j = 0; j < data.cols(); j++)
      table->values[static_cast<size_t>(i) * data.cols() + j] = data.at(i, j);
  // Made-up names are left out, so the table looks like one read without a header.
  if (DataSetAccess::namesGiven(data)) table->colNames = data.columnNames();
  table->rowNames = data.rowNames();
  table->droppedRows = data.droppedRows();
  s.table = table;
  return s;
}

// A FILE* whose text goes to a sink (null when there is no sink).
struct SinkStream {
  // Keeps a reference to the sink, which must therefore outlive the stream. An empty function
  // opens nothing and file() stays null, which the code that prints progress has to test for.
  explicit SinkStream(const std::function<void(const std::string&)>& sink) : sink_(sink) {
    if (!sink_) return;
    cookie_io_functions_t io = {};
    io.write = [](void* cookie, const char* text, size_t size) -> ssize_t {
      static_cast<SinkStream*>(cookie)->sink_(std::string(text, size));
      // The full size is reported because stdio takes a smaller count as a write error.
      return static_cast<ssize_t>(size);
    };
    // The cookie is this object's address, so the object must stay where it is; that is why
    // copying is deleted.
    file_ = fopencookie(this, "w", io);
    if (file_ == nullptr) throw std::bad_alloc();
    // Line buffering passes text on as lines are completed; an unfinished line waits for a flush
    // or for the close.
    setvbuf(file_, nullptr, _IOLBF, 0);
  }
  ~SinkStream() {
    // Closing flushes what is left, so the sink may be called once more from here.
    if (file_ != nullptr) fclose(file_);
  }
  SinkStream(const SinkStream&) = delete;
  SinkStream& operator=(const SinkStream&) = delete;
  FILE* file() const { return file_; }

 private:
  const std::function<void(const std::string&)>& sink_;
  FILE* file_ = nullptr;
};

// Holds references only, so it must not outlive the FitAll call that made it. The runs read it and
// change nothing through it.
struct Context {
  const ProgramConfig& program;
  const RunSettings& settings;
  const InferenceRun& inference;
  const std::vector<std::string>& names;
  const Callbacks& callbacks;
  const std::string& input;  // how the data were read
};

// The line is stored even when there is no callback, so a caller without one still finds it in the
// result.
void Say(const Callbacks& callbacks, Result& result, const std::string& line) {
  result.messages.push_back(line);
  if (callbacks.message) callbacks.message(line);
}

// Leaves by exception, so the results of runs already finished are lost with the FitAll call. An
// empty callback never interrupts.
void Poll(const ProgramConfig& program, const Callbacks& callbacks) {
  if (callbacks.interrupt && callbacks.interrupt())
    throw Error(ErrorKind::kInterrupted, std::string(program.name) + ": interrupted", 130);
}

std::string JoinNames(const std::vector<std::string>& names) {
  std::string joined;
  for (const std::string& n : names) joined += (joined.empty() ? "" : " + ") + n;
  return joined;
}

// One run on the sampler's stream, as searchRespReg makes it, without files.
Result RunOne(const Context& c, CGibbsSampler& GS, CData& data, int response, int maxRegressors,
              FILE* progress) {
  const ProgramConfig& program = c.program;
  const RunSettings& settings = c.settings;
  Result r;
  r.response = response;
  // The response counts from 1 here, while the names and several core calls below count from 0,
  // hence the repeated response - 1.
  r.responseName = c.names[response - 1];
  r.maxRegressors = maxRegressors;
  if (progress != nullptr && program.offers.runList)
    fprintf(progress, "Response [%d] maxRegressors [%d]\n", response, maxRegressors);
  StartsDiagnostic diagnostic;
  // With several starts SearchStarts makes the search and fills the diagnostic; otherwise the
  // diagnostic stays untouched and is not read later. SearchStarts takes the response counted from
  // 1, hybridSearch counted from 0.
  SearchResult result = SearchWithin(response, maxRegressors, [&]() {
    return settings.starts > 1 ? SearchStarts(program, settings, c.inference.excluded(), GS, data,
                                              response, maxRegressors, &diagnostic)
                               : GS.hybridSearch(response - 1, data, maxRegressors);
  });
  // Pushes out an unfinished progress line before a failure is thrown or the messages of this run
  // follow.
  if (progress != nullptr) fflush(progress);
  // Has to precede the first use of result.retained, which is dereferenced without a test from
  // here on.
  if (result.failed)
    throw Error(ErrorKind::kNoFiniteScore, UnscoredMessage(response), 1,
                ErrorChannel::kStdoutAndStderr);
  CoefficientTable coefficients;
  if (settings.inference.coefficients)
    coefficients = SummariseRetained(*result.retained, data, response - 1, GS.Settings(maxRegressors),
                                     c.inference.scaling());
  // The outcome stores addresses of locals. The diagnostic, the coefficients and the evidence are
  // declared outside their conditions so that they still exist when SummaryOf reads them near the
  // end.
  HybridOutcome outcome;
  outcome.response = response;
  outcome.maxRegressors = maxRegressors;
  outcome.data = &data;
  outcome.result = &result;
  outcome.regWritten = outcome.varWritten = true;
  outcome.coefficients = settings.inference.coefficients ? &coefficients : nullptr;
  outcome.starts = settings.starts > 1 ? &diagnostic : nullptr;
  BestModelEvidence evidence;
  if (settings.credibleLevel > 0.0) {
    evidence = EvidenceOfBest(GS.Settings(maxRegressors), data, response - 1, *result.retained,
                              settings.credibleLevel);
    outcome.evidence = &evidence;
    r.hasCredibleSets = true;
    CredibleSets& k = r.credibleSets;
    // Rows become parallel vectors: entry i of each one belongs to the same row, so every field
    // must be pushed once per row.
    for (const CredibleSetRow& row : CredibleSetRows(evidence, c.names)) {
      k.set.push_back(row.set);
      k.signal.push_back(row.signal);
      k.variable.push_back(row.variable);
      k.name.push_back(row.name);
      k.weight.push_back(row.weight);
      k.cumulative.push_back(row.cumulative);
      k.purity.push_back(row.purity);
      k.logBayesFactor.push_back(row.logBayesFactor);
      k.impure.push_back(row.impure ? 1 : 0);
    }
  }

  const RetainedSums sums = SumRetained(*result.retained, data.variables());
  bool everyTerm = true;
  // Also sets everyTerm, which SummaryOf needs below.
  PipTable pips = MakePipTable(sums, c.names, response - 1, program.terms, &everyTerm);
  // Runs after the outcome is filled in and before the extra columns are copied into the result.
  AddPipColumns(outcome, &pips);
  for (const PipEntry& e : pips.entries) {
    r.pips.variable.push_back(e.variable);
    r.pips.name.push_back(e.name);
    r.pips.pip.push_back(e.pip);
  }
  for (const PipColumn& column : pips.extra)
    r.pips.extra.emplace_back(column.header, column.values);

  const double logTotal = std::log(sums.total);
  ForEachRetained(*result.retained, [&](double logpost, double weight, const RegressorSet& terms) {
    Model m;
    m.logScore = logpost;
    // Taken from the log scores and not as the log of the weight, so it stays finite when the
    // weight itself has underflowed to 0. With a best score of -10 and a total of 1.25, a score of
    // -12 gives -2 - 0.223 = -2.223.
    m.logWeight = (logpost - sums.best) - logTotal;
    m.weight = weight;
    for (int t : terms) {
      // Terms count from 0 in the core and from 1 in the results.
      m.terms.push_back(t + 1);
      m.names.push_back(program.terms.Name(t, c.names));
    }
    r.models.push_back(std::move(m));
  });

  if (settings.inference.coefficients) {
    Coefficients& k = r.coefficients;
    r.hasCoefficients = true;
    for (size_t i = 0; i < coefficients.terms.size(); i++) {
      k.term.push_back(coefficients.terms[i] + 1);
      k.name.push_back(program.terms.Name(coefficients.terms[i], c.names));
    }
    // Copied, not moved: the outcome still points at this table when SummaryOf is called.
    k.pip = coefficients.pip;
    k.postMean = coefficients.postMean;
    k.postSd = coefficients.postSd;
    k.condMean = coefficients.condMean;
    k.sizeProbability = coefficients.sizeProb;
    k.meanSize = coefficients.meanSize;
  }
  if (settings.starts > 1) {
    StartsDiagnostics& d = r.starts;
    r.hasStarts = true;
    d.starts = diagnostic.starts;
    d.maxDifference = diagnostic.maxDifference;
    // A negative index stands for no variable and must not reach the names.
    d.variableAtMax = diagnostic.variableAtMax >= 0 ? c.names[diagnostic.variableAtMax] : "";
    d.meanDifference = diagnostic.meanDifference;
    d.disagreeing = diagnostic.disagreeing;
    d.bestShare = diagnostic.bestShare;
  }
  const SearchReport& report = result.report;
  Summary& s = r.summary;
  s.cycles = report.cycles;
  s.settled = report.converged;
  s.lastDistance = report.lastDistance;
  s.convergenceThreshold = program.convergenceThreshold;
  s.modelsRetained = sums.models;
  std::vector<std::string> bestNames;
  for (int t : sums.bestTerms) {
    s.bestModel.push_back(t + 1);
    bestNames.push_back(program.terms.Name(t, c.names));
  }
  s.bestModelName = bestNames.empty() ? "(no regressors)" : JoinNames(bestNames);
  s.bestLogScore = sums.best;
  s.bestWeight = sums.bestWeight;
  s.windowFactor = sums.windowFactor;
  s.windowShare = sums.window.share;
  s.windowShareBound = sums.window.bound;
  s.beyondWindow = sums.window.beyond;
  s.scores = report.scores;
  s.table = SummaryOf(program, settings, outcome, sums, c.names, everyTerm);
  // The settings carry only a finished table, so the input row is replaced with the data set's own
  // description of how it was read.
  for (auto& row : s.table)
    if (row.first == "input") row.second = c.input;

  // A search that did not settle is a warning, not an error: the result is still returned, with
  // its settled flag false.
  if (!report.converged)
    Say(c.callbacks, r, UnsettledWarning(program.name, response, maxRegressors, report));
  if (settings.starts > 1) {
    const std::string verdict = StartsVerdict(program.name, c.names, response, maxRegressors, diagnostic);
    if (!verdict.empty()) Say(c.callbacks, r, verdict);
  }
  return r;
}

void Configure(const Context& c, CGibbsSampler& GS, FILE* progress) {
  ConfigureSampler(c.program, c.settings, GS, progress, c.inference.excluded());
}

// The runs are taken by value because their unset sizes are filled in here. Options are checked
// before the list is looked at, so bad options throw even when there are no runs.
std::vector<Result> FitAll(const DataSet& dataSet, std::vector<Run> runs, const Options& options,
                           const Callbacks& callbacks) {
  const ProgramConfig& program = ConfigOf(options.program);
  RunSettings settings = SettingsOf(program, options, dataSet);
  const long long sizeMax = program.terms.MaxModelSize();
  if (runs.empty()) return {};
  int lo = INT_MAX, hi = 0;
  for (Run& run : runs) {
    const int last = dataSet.cols();
    if (run.response < 1 || run.response > last)
      throw Refused(program, "--response", std::to_string(run.response),
                   "accepted values are a column's name or 1-based number");
    // A positive value is the one response this program accepts; otherwise any column will do.
    const int fixed = program.terms.FixedResponse(last);
    if (fixed > 0 && run.response != fixed)
      throw Refused(program, "--response", std::to_string(run.response),
                   "the response of " + std::string(program.name) + " is the last column (" +
                       std::to_string(last) + ")");
    // A negative size means unset: the run's own value wins, then the one in the options, then
    // observations - 1, so 20 observations give 19. That last value has its own check, since it
    // could exceed the limit without the caller having typed it.
    if (run.maxRegressors < 0) run.maxRegressors = options.maxRegressors;
    if (run.maxRegressors < 0) {
      const long long size = dataSet.rows() - 1LL;
      if (size > sizeMax)
        throw Refused(program, "--max-regressors", std::to_string(size) + " (observations - 1)",
                     WholeRange(0, sizeMax));
      run.maxRegressors = static_cast<int>(size);
    }
    CheckWhole(program, "--max-regressors", run.maxRegressors, 0, sizeMax);
    // The settings need the range over all runs: sizes 3, 8 and 5 give 3 to 8.
    lo = std::min(lo, run.maxRegressors);
    hi = std::max(hi, run.maxRegressors);
  }
  settings.maxRegressorsMin = lo;
  settings.maxRegressorsMax = hi;
  // The searches poll the interrupt on the calling thread only: not when
  // the runs go to job threads.
  if (settings.stream == StreamKind::kShared || settings.jobs == 1)
    settings.interrupt = callbacks.interrupt;
  settings.responses.clear();
  for (const Run& run : runs) settings.responses.push_back({run.response, run.response});

  std::vector<Result> results;
  {
    CData data;
    LoadData(program, settings, data);
    const InferenceRun inference(program, settings.inference, true, false, runs.front().response,
                                 data);
    std::vector<std::string> notes;
    if (!settings.inference.intercept && !settings.inference.standardize) {
      // The main effects and their response too: the response is the last column.
      const std::string note = DataNoteOf(data, runs.front().response - 1, data.variables());
      if (!note.empty()) notes.push_back(std::string(program.name) + ": " + note);
    }
    const std::vector<std::string> names = ColumnNames(settings, data.variables());
    const Context c{program, settings, inference, names, callbacks, dataSet.input()};
    const SinkStream progress(callbacks.progress);
    // The notes reach the callback before any run starts, but the results only afterwards, because
    // each run assigns its whole slot and would overwrite them.
    for (const std::string& note : notes)
      if (callbacks.message) callbacks.message(note);
    // The runs on the calling thread poll the interrupt and print their
    // progress; runs on job threads do neither (neither is for another
    // thread).
    const bool calling = settings.stream == StreamKind::kShared || settings.jobs == 1 ||
                         runs.size() == 1;
    // Null on job threads, which turns off the progress output in RunOne.
    FILE* lines = calling ? progress.file() : nullptr;
    std::vector<RunId> list;
    for (const Run& run : runs) list.push_back(RunId{run.response, run.maxRegressors});
    RunQueue queue(std::move(list));
    RunListPlan plan;
    plan.stream = settings.stream;
    plan.seed = settings.seed;
    plan.jobs = settings.jobs;
    // Sized before the runs start: each writes only to its own slot, so the vector never grows
    // meanwhile and the results keep the order of the list whichever run ends first.
    results.resize(runs.size());
    MakeRuns(plan, data, queue, [&](const ListRun& run) {
      if (calling) Poll(program, callbacks);
      Configure(c, run.sampler, lines);
      results[run.slot] =
          RunOne(c, run.sampler, run.data, run.id.response, run.id.maxRegressors, lines);
    });
    // Catches an interrupt that arrives after the poll before the last run.
    if (calling) Poll(program, callbacks);
    // Put in front of the warnings the first run has already stored.
    if (!results.empty() && !notes.empty())
      results.front().messages.insert(results.front().messages.begin(), notes.begin(), notes.end());
  }
  return results;
}

// FitAll with running out of memory as an Error: the programs' line.
std::vector<Result> Guarded(const DataSet& data, const std::vector<Run>& runs,
                            const Options& options, const Callbacks& callbacks) {
  try {
    return FitAll(data, runs, options, callbacks);
  } catch (const OutOfMemory& e) {
    throw Error(ErrorKind::kOutOfMemory,
                std::string(ProgramName(options.program)) + ": " + e.what(), 1);
  } catch (const std::bad_alloc&) {
    // A plain bad_alloc does not say what was asked for, so the size of the last failed allocation
    // is added when it is known; 0 means it is not.
    const size_t bytes = LastFailedAllocation();
    throw Error(ErrorKind::kOutOfMemory,
                std::string(ProgramName(options.program)) + ": " +
                    (bytes > 0 ? "out of memory allocating " + Bytes(bytes) : "out of memory"),
                1);
  }
}

}  // namespace

std::vector<Result> FitRuns(const DataSet& data, const std::vector<Run>& runs,
                            const Options& options, const Callbacks& callbacks) {
  return Guarded(data, runs, options, callbacks);
}

// Flattens the results into parallel columns with one entry per response and variable, whatever
// the pip, skipping the response itself. Two results that list variables 1 to 5, for responses 1
// and 2, give 4 + 4 = 8 edges.
Edges EdgesOf(const std::vector<Result>& results) {
  Edges edges;
  for (const Result& r : results)
    for (size_t i = 0; i < r.pips.size(); i++) {
      if (r.pips.variable[i] == r.response) continue;
      edges.response.push_back(r.response);
      edges.variable.push_back(r.pips.variable[i]);
      edges.pip.push_back(r.pips.pip[i]);
      edges.maxRegressors.push_back(r.maxRegressors);
    }
  return edges;
}

Result Fit(const DataSet& data, int response, const Options& options, const Callbacks& callbacks) {
  Run run;
  run.response = response;
  // One run yields exactly one result, or an exception, so front() has an element.
  return Guarded(data, {run}, options, callbacks).front();
}

Result Fit(const DataSet& data, const std::string& response, const Options& options,
           const Callbacks& callbacks) {
  return Fit(data, data.Column(response) + 1, options, callbacks);
}

}  // namespace trellin

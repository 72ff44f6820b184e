// The trellin library: Bayesian variable selection in linear regression
// (p >> n) by the classic hybrid stochastic search, as a C++ API. The
// programs trellin, trellin-unbounded, trellin-ix and trellin-ix-unbounded
// are built on the same core and give the same numbers: a Fit on the data
// and settings of a program run returns the run's pip.tsv and models.tsv
// values bit for bit.
//
//   #include <trellin/trellin.h>
//
//   trellin::ReadOptions read;
//   read.rowNames = true;
//   const trellin::DataSet data = trellin::DataSet::Read("expression.csv", read);
//   const trellin::Result fit = trellin::Fit(data, "y", trellin::Options());
//   for (size_t i = 0; i < 5 && i < fit.pips.size(); i++)
//     printf("%s %.5f\n", fit.pips.name[i].c_str(), fit.pips.pip[i]);
//
// Values in, values out: a DataSet, an Options and a Callbacks go in, a
// Result (or a list of them) comes out. Nothing here prints (the progress
// lines and notes go to the Callbacks' sinks when given), nothing exits,
// nothing writes a file, and no call leaves state behind for the next: two
// Fits in one process (one after the other, or at once on two threads)
// each start from their own seed. Every failure is a trellin::Error
// (trellin/error.h) with the message the programs print, their exit
// status and a kind.
//
// Link: find_package(trellin) and trellin::trellin, or pkg-config trellin.
#ifndef TRELLIN_TRELLIN_H
#define TRELLIN_TRELLIN_H

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "trellin/error.h"

namespace trellin {

// The library's version, "MAJOR.MINOR.PATCH", as the programs' --version.
const char* Version();

// ---------------------------------------------------------------------------
// Data
// ---------------------------------------------------------------------------

// How a data file is read (the programs' --format, --header, --no-header,
// --row-names, --transpose, --drop-missing). The reader takes CSV, TSV and
// white-space-separated text, gzip-compressed or plain; "-" is standard
// input.
struct ReadOptions {
  enum class Format { kAuto, kCsv, kTsv, kWhitespace };
  enum class Header { kAuto, kYes, kNo };
  Format format = Format::kAuto;  // kAuto: from the first line
  Header header = Header::kAuto;  // kAuto: a first line that is not numbers
  bool rowNames = false;          // the first column names the observations
  bool transpose = false;         // variables in rows, observations in columns
  bool dropMissing = false;       // drop the observations with a missing value
};

// A data set: n observations (rows) by p variables (columns), stored
// column-major as R and Fortran store a matrix (the value of row i,
// column j at values()[i + j * n]), with the columns' names (V1, V2, ...
// when none are given) and, optionally, the rows' names. Any column may
// be the response of a fit; the others are the candidates. The
// interaction programs take the last column as the response and the
// others as the main effects.
class DataSet {
 public:
  DataSet() = default;
  // rows x cols values, column-major. columnNames: none, or one per
  // column; rowNames: none, or one per row. Throws Error (kUsage) when a
  // count does not match or a dimension is not positive, (kInput) when a
  // value is not finite.
  DataSet(int rows, int cols, const double* columnMajor, std::vector<std::string> columnNames = {},
          std::vector<std::string> rowNames = {});
  DataSet(int rows, int cols, std::vector<double> columnMajor,
          std::vector<std::string> columnNames = {}, std::vector<std::string> rowNames = {});

  // Reads a data file as the programs do with the table reader. Throws
  // Error (kInput) with the reader's message, prefixed by "trellin: ".
  static DataSet Read(const std::string& path, const ReadOptions& options = ReadOptions());

  int rows() const { return rows_; }
  int cols() const { return cols_; }
  double at(int row, int col) const {
    return values_[static_cast<size_t>(row) + static_cast<size_t>(col) * rows_];
  }
  const std::vector<double>& values() const { return values_; }  // column-major
  const std::vector<std::string>& columnNames() const { return columnNames_; }
  const std::vector<std::string>& rowNames() const { return rowNames_; }
  // The 0-based column that a name or a 1-based number ("7") selects, as
  // the programs' --response resolves it. Throws Error (kUsage) when none
  // does.
  int Column(const std::string& nameOrNumber) const;

  // Read: the file's path, how it was read ("csv, a header of names, row
  // names"), and the observations --drop-missing dropped. Built from
  // values: "" and "values", 0.
  const std::string& source() const { return source_; }
  const std::string& input() const { return input_; }
  int droppedRows() const { return droppedRows_; }

 private:
  int rows_ = 0;
  int cols_ = 0;
  std::vector<double> values_;
  std::vector<std::string> columnNames_;
  std::vector<std::string> rowNames_;
  bool namesGiven_ = false;  // the names came with the data (a header, or given)
  std::string source_;
  std::string input_ = "values";
  int droppedRows_ = 0;
  friend struct DataSetAccess;
};

// ---------------------------------------------------------------------------
// Options
// ---------------------------------------------------------------------------

// The four programs' configurations: the bound of the retained list (a
// million models, a hundred thousand with interactions, or none), the
// convergence threshold (0.01 bounded, 0.05 unbounded), whether sets hold
// pairwise interactions under the hierarchy rule, and the chains'
// build-time defaults.
enum class Program { kTrellin, kTrellinUnbounded, kTrellinIx, kTrellinIxUnbounded };

// The program's name, "trellin", "trellin-unbounded", ...; it begins the
// messages of a fit's errors and notes.
const char* ProgramName(Program program);

enum class SearchStrategy { kHybrid, kGibbs, kMetropolis, kShotgun, kReducedShotgun, kEnumerate };
enum class Scorer { kReference, kFast };
enum class Stream { kShared, kPerRun };

// Every setting of a run, the programs' options by their names; the
// defaults are the classic run's. An Options is a plain value: set a
// field after a named constructor or a preset to override it.
struct Options {
  Program program = Program::kTrellin;
  // The model prior: "uniform", "binomial:P" or "beta-binomial[:A,B]".
  std::string modelPrior = "uniform";
  bool intercept = false;           // a flat prior on an intercept, the columns centred
  bool standardize = false;         // every column scaled to unit variance
  bool coefficients = false;        // Result::coefficients and the size posterior
  // The programs' --credible-sets LEVEL (0 < LEVEL < 1; 0: none):
  // Result::credibleSets at this level, and every variable's log Bayes
  // factor against the best model in the pips' log_bf column (not the
  // interaction programs). The programs' default LEVEL is 0.95.
  double credibleSets = 0.0;
  double window = 10.0;             // keep the models within this factor of the best (> 1)
  int starts = 1;                   // independent searches merged (1 to 100000)
  bool swapPass = false;            // climb from the best model (not the interaction programs)
  bool completeWindow = false;      // complete each window (not the interaction programs)
  long long completeMaxScores = 0;  // 0: as many scores as the search took
  uint32_t seed = 7777777;
  Stream stream = Stream::kShared;  // FitRuns: one stream, or one per run
  int threads = 0;                  // sweep threads of the fast scorer; 0: the processors usable
  int jobs = 1;                     // FitRuns under Stream::kPerRun, and starts: at once
  int maxRegressors = -1;           // the maximum model size; -1: observations - 1
  double priorScale = 1.0;          // a > 0
  double priorDegrees = 2.0;        // delta > 0
  int iterations = 25;              // of each chain
  int replicates = 4;               // chains per cycle
  int maxCycles = 0;                // 0: cycle until the probabilities settle
  SearchStrategy strategy = SearchStrategy::kHybrid;  // Fit takes kHybrid
  Scorer scorer = Scorer::kFast;

  // The configuration of a program, with its build-time chain settings.
  static Options For(Program program);
  static Options Trellin() { return For(Program::kTrellin); }
  static Options TrellinUnbounded() { return For(Program::kTrellinUnbounded); }
  static Options TrellinIx() { return For(Program::kTrellinIx); }
  static Options TrellinIxUnbounded() { return For(Program::kTrellinIxUnbounded); }

  // A preset over a program's configuration: "classic" (the defaults) or
  // "bayes" (intercept, standardize, model prior beta-binomial, and for
  // trellin and trellin-unbounded also a window of 1000, the swap pass and
  // four starts: the settings that calibrated best, docs/calibration.md).
  // Throws Error (kUsage) for another name.
  static Options Preset(const std::string& name, Program program = Program::kTrellin);
  // The preset this value started from ("classic" unless Preset made it),
  // recorded in the summary; the fields, not this name, decide the fit.
  std::string preset = "classic";
  // The presets' names, and what a preset sets as the programs' options
  // ("--intercept --standardize ..."; "" for classic).
  static std::vector<std::string> PresetNames();
  static std::string PresetExpansion(const std::string& name, Program program);
};

// ---------------------------------------------------------------------------
// Results
// ---------------------------------------------------------------------------

// One retained model: its terms as 1-based numbers (as in the .reg file;
// with interactions past the main effects), their names ("A", "A:B",
// "A^2"), the log score (log marginal likelihood + log prior), the log of
// its weight and its weight (the weights sum to one).
struct Model {
  std::vector<int> terms;
  std::vector<std::string> names;
  double logScore = 0.0;
  double logWeight = 0.0;
  double weight = 0.0;
};

// The inclusion probabilities in the order and with the columns of the
// pip.tsv file: every candidate (with interactions every term, or beyond a
// million terms those some model holds) by non-increasing PIP.
struct Pips {
  std::vector<int> variable;  // 1-based
  std::vector<std::string> name;
  std::vector<double> pip;
  // The columns after pip, as in the file: post_mean, post_sd, cond_mean
  // (Options::coefficients), pip_min, pip_max (Options::starts > 1) and
  // log_bf (Options::credibleSets).
  std::vector<std::pair<std::string, std::vector<double>>> extra;
  size_t size() const { return variable.size(); }
  // "variable", "name", "pip", then the extra columns' names.
  std::vector<std::string> columns() const;
};

// Options::coefficients: the model-averaged coefficients of every candidate
// (by term number) in the data's units, and the model-size posterior.
struct Coefficients {
  std::vector<int> term;  // 1-based
  std::vector<std::string> name;
  std::vector<double> pip, postMean, postSd, condMean;
  std::vector<double> sizeProbability;  // P(size = k), k = 0, 1, ...
  double meanSize = 0.0;
};

// Options::starts > 1: how far the starts' own probabilities part.
struct StartsDiagnostics {
  int starts = 0;
  double maxDifference = 0.0;  // the largest PIP difference of a variable
  std::string variableAtMax;   // its name ("" when none)
  double meanDifference = 0.0;
  int disagreeing = 0;     // variables whose PIPs differ by more than 0.2
  double bestShare = 0.0;  // the share of starts that found the best model
};

// Options::credibleSets: for each member of the best model (a signal),
// the smallest set of the variables that can take its place whose weights
// reach the level; a row per member of a set, as in the programs'
// PREFIX.R.M.cs.tsv, the sets in the order of the best model's members and
// each set's members by non-increasing weight.
struct CredibleSets {
  std::vector<int> set;             // the set's number, 1-based
  std::vector<std::string> signal;  // the name of the member it is built on
  std::vector<int> variable;        // 1-based
  std::vector<std::string> name;
  std::vector<double> weight;      // normalised over every candidate for the signal
  std::vector<double> cumulative;  // the set's weights up to this row's
  std::vector<double> purity;      // the set's smallest absolute correlation of two members
  std::vector<double> logBayesFactor;  // the set's, against dropping the signal
  std::vector<int> impure;             // 1 when the purity is below 0.5, else 0
  size_t size() const { return set.size(); }
};

// The run's facts, as the summary file and the run summary state them.
struct Summary {
  int cycles = 0;
  bool settled = false;       // false: maxCycles stopped it first
  double lastDistance = 0.0;  // the PIPs' L1 move in the last cycle
  double convergenceThreshold = 0.0;
  int modelsRetained = 0;
  std::vector<int> bestModel;  // 1-based terms
  std::string bestModelName;   // "A + B", "(no regressors)"
  double bestLogScore = 0.0;
  double bestWeight = 0.0;
  double windowFactor = 10.0;
  double windowShare = 1.0;       // of the posterior mass the search visited
  bool windowShareBound = false;  // the share is an upper bound
  long long beyondWindow = 0;     // models visited beyond the window
  long long scores = 0;           // the scores the search computed
  // The summary file's rows (key, value), as PREFIX.R.M.summary.tsv.
  std::vector<std::pair<std::string, std::string>> table;
};

// The result of one run: a response with a maximum model size.
struct Result {
  int response = 0;  // 1-based column
  std::string responseName;
  int maxRegressors = 0;
  std::vector<Model> models;  // the retained models, best first
  Pips pips;
  bool hasCoefficients = false;
  Coefficients coefficients;
  bool hasStarts = false;
  StartsDiagnostics starts;
  bool hasCredibleSets = false;  // Options::credibleSets
  CredibleSets credibleSets;
  Summary summary;
  // The lines the programs print on standard error about the run (the
  // note on units, an unsettled search, the starts' verdict), in order.
  std::vector<std::string> messages;
};

// ---------------------------------------------------------------------------
// Fitting
// ---------------------------------------------------------------------------

// What a fit reports while it runs. Every member may be empty.
struct Callbacks {
  // The progress lines the programs print on standard output ("Step
  // [...]", the convergence lines), each with its line feed.
  std::function<void(const std::string& text)> progress;
  // The lines the programs print on standard error (notes and warnings),
  // each without its line feed; they are also kept in Result::messages.
  std::function<void(const std::string& line)> message;
  // Polled on the calling thread at the start of every cycle of a search
  // (with starts, of the starts it runs; the others stop with them),
  // before every run and after the last: true stops the fit, which throws Error (kInterrupted,
  // status 130). R's R_CheckUserInterrupt and Python's PyErr_CheckSignals
  // fit here. Not polled when FitRuns hands per-run runs to job threads.
  std::function<bool()> interrupt;
};

// One search of response (1-based column) with a maximum model size
// (-1: Options::maxRegressors).
struct Run {
  int response = 0;
  int maxRegressors = -1;
};

// One run: response by name or 1-based number (DataSet::Column). With the
// interaction programs the response is the last column.
Result Fit(const DataSet& data, const std::string& response, const Options& options,
           const Callbacks& callbacks = Callbacks());
Result Fit(const DataSet& data, int response, const Options& options,
           const Callbacks& callbacks = Callbacks());

// Several runs on one data set, their results in the order of runs. Under
// Stream::kShared the runs continue one stream in the order given (the
// programs' run list: responses ascending, each with its sizes ascending,
// gives their files); under Stream::kPerRun each run has a stream of its
// own from the seed, the response and the size, so that its result does
// not depend on the other runs: any subset, order or split of a list
// gives the same results (this is how the programs' jobs, shards and MPI
// ranks divide a list), and Options::jobs runs go at once, with the same
// results for every number of jobs. A failure stops the list: under
// Stream::kPerRun the runs begun finish, and the Error thrown is that of
// the earliest failed run in the order given, whatever the jobs.
std::vector<Result> FitRuns(const DataSet& data, const std::vector<Run>& runs,
                            const Options& options, const Callbacks& callbacks = Callbacks());

// The edges of a network from FitRuns' results: every run's inclusion
// probabilities but its response's, run by run, each in the pip table's
// order (a network table keeps those of at least its threshold).
struct Edges {
  std::vector<int> response, variable, maxRegressors;  // 1-based columns
  std::vector<double> pip;
  size_t size() const { return response.size(); }
};
Edges EdgesOf(const std::vector<Result>& results);

}  // namespace trellin

#endif

// The R side of the library: a data set from R's vectors, a fit or a run
// list through trellin::Fit / trellin::FitRuns, the result as R lists and
// data frames. Failures come back as a list (ok = FALSE, message, kind,
// status) that R turns into a condition: no C++ exception and no R error
// crosses the other's frames.
#include <Rcpp.h>
#include <R_ext/Utils.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "trellin/trellin.h"

using Rcpp::CharacterVector;
using Rcpp::IntegerVector;
using Rcpp::List;
using Rcpp::LogicalVector;
using Rcpp::NumericVector;

namespace {

// R_CheckUserInterrupt jumps out when the user pressed Ctrl-C; under
// R_ToplevelExec the jump ends there and the call returns FALSE.
void CheckInterrupt(void*) { R_CheckUserInterrupt(); }

// The fit's sinks: R's console (verbose), and R's interrupt check. R may
// be called from its own thread only: a sink called on another prints
// nothing, and a poll there answers what the main thread last saw.
class Console {
 public:
  // Records the constructing thread as R's own, so a console must be built on the thread R called
  // in on, as both entry points do.
  explicit Console(bool verbose) : verbose_(verbose), main_(std::this_thread::get_id()) {}

  // The sinks capture this, so the console must stay alive as long as the library may call them.
  // Without verbose, progress and message are left as Callbacks sets them.
  trellin::Callbacks callbacks() {
    trellin::Callbacks c;
    if (verbose_) {
      c.progress = [this](const std::string& text) {
        // The text is passed as an argument, not as the format, so a percent sign in it prints as
        // it stands.
        if (onMain()) Rprintf("%s", text.c_str());
      };
      c.message = [this](const std::string& line) {
        if (onMain()) REprintf("%s\n", line.c_str());
      };
    }
    c.interrupt = [this]() {
      // The order of the tests matters, as && stops at the first false one: R is not entered from
      // another thread, and not asked again once the flag is set.
      if (onMain() && !interrupted_ && !R_ToplevelExec(CheckInterrupt, nullptr))
        interrupted_ = true;
      return interrupted_.load();
    };
    return c;
  }

 private:
  bool onMain() const { return std::this_thread::get_id() == main_; }
  bool verbose_;
  std::thread::id main_;
  // Written on R's thread and read by polls on others, hence atomic.
  std::atomic<bool> interrupted_{false};
};

// NULL becomes an empty vector, so absent names reach the library as no names at all. A missing
// string (NA) comes through as the text "NA".
std::vector<std::string> Strings(SEXP names) {
  std::vector<std::string> out;
  if (Rf_isNull(names)) return out;
  CharacterVector v(names);
  for (R_xlen_t i = 0; i < v.size(); i++) out.push_back(Rcpp::as<std::string>(v[i]));
  return out;
}

// The data set: columns `order` (1-based) of x, a double matrix or a list
// of double columns, then y when it is not NULL. One copy of the values,
// the one the library keeps.
trellin::DataSet MakeData(SEXP x, SEXP y, IntegerVector order, SEXP names, SEXP rowNames,
                          int rows) {
  // A data frame is a list of columns too, so it takes this path and is read column by column
  // without first being made into a matrix.
  const bool list = TYPEOF(x) == VECSXP;
  const size_t n = static_cast<size_t>(rows);
  // y counts as one more column, placed last: three entries in order and a y make four columns.
  const size_t cols = order.size() + (Rf_isNull(y) ? 0 : 1);
  std::vector<double> values(n * cols);
  for (R_xlen_t k = 0; k < order.size(); k++) {
    const int j = order[k] - 1;
    // REAL needs double storage, so integer columns must be converted before the call, and each
    // column must hold at least rows values. The index is widened before the product: column 50000
    // at 50000 rows starts at 2500000000, beyond an int.
    const double* column = list ? REAL(VECTOR_ELT(x, j)) : REAL(x) + static_cast<size_t>(j) * n;
    std::copy(column, column + n, values.begin() + k * n);
  }
  // Fills the last column, the one the loop leaves untouched, so y needs the same double storage
  // and length as the columns of x.
  if (!Rf_isNull(y)) std::copy(REAL(y), REAL(y) + n, values.begin() + (cols - 1) * n);
  return trellin::DataSet(rows, static_cast<int>(cols), std::move(values), Strings(names),
                          Strings(rowNames));
}

// Two flags give four programs: interactions picks the pair, bounded the member of it. The network
// call passes false for interactions.
trellin::Program ProgramOf(bool interactions, bool bounded) {
  if (interactions)
    return bounded ? trellin::Program::kTrellinIx : trellin::Program::kTrellinIxUnbounded;
  return bounded ? trellin::Program::kTrellin : trellin::Program::kTrellinUnbounded;
}

// Returns the error for OptionsOf to throw. Guarded then passes its message, kind and status 2 on
// to R.
trellin::Error Unknown(const std::string& name) {
  return trellin::Error(trellin::ErrorKind::kUsage,
                        "trellin: " + name + ": unknown option (see ?trellin)", 2);
}

// The preset, then every argument given (R's names) over it.
trellin::Options OptionsOf(const std::string& preset, bool interactions, bool bounded,
                           List given) {
  // The preset fills every field first, and the loop then overwrites only those that were given.
  // Done the other way round, the preset would wipe out the caller's choices.
  trellin::Options o = trellin::Options::Preset(preset, ProgramOf(interactions, bounded));
  // Names and values are matched by position, so each element of given must carry a name.
  CharacterVector names = given.names();
  for (R_xlen_t i = 0; i < given.size(); i++) {
    const std::string name = Rcpp::as<std::string>(names[i]);
    // No protection of its own is needed, since given holds the element for the whole loop.
    SEXP v = given[i];
    // The conversions wait until a branch calls them, so only the one that suits the matched name
    // is tried. A value that does not fit makes Rcpp throw, and Guarded reports it with kind
    // "internal".
    auto flag = [&]() { return Rcpp::as<bool>(v); };
    // R's integers have 32 bits, which is why seed and complete_max_scores are read through real()
    // instead: a seed of 3000000000 exceeds 2147483647, but a double holds it exactly.
    auto whole = [&]() { return Rcpp::as<int>(v); };
    auto real = [&]() { return Rcpp::as<double>(v); };
    if (name == "intercept") o.intercept = flag();
    else if (name == "standardize") o.standardize = flag();
    else if (name == "model_prior") o.modelPrior = Rcpp::as<std::string>(v);
    else if (name == "max_regressors") o.maxRegressors = whole();
    else if (name == "window") o.window = real();
    else if (name == "starts") o.starts = whole();
    else if (name == "seed") o.seed = static_cast<uint32_t>(real());
    else if (name == "threads") o.threads = whole();
    else if (name == "jobs") o.jobs = whole();
    else if (name == "swap_pass") o.swapPass = flag();
    else if (name == "complete_window") o.completeWindow = flag();
    else if (name == "complete_max_scores") o.completeMaxScores = static_cast<long long>(real());
    else if (name == "prior_scale") o.priorScale = real();
    else if (name == "prior_degrees") o.priorDegrees = real();
    else if (name == "iterations") o.iterations = whole();
    else if (name == "replicates") o.replicates = whole();
    else if (name == "max_cycles") o.maxCycles = whole();
    else if (name == "coefficients") o.coefficients = flag();
    else if (name == "credible_sets") o.credibleSets = real();
    else if (name == "stream") {
      // Only the listed words are accepted, matched exactly and with case. Anything else is
      // refused with a message that repeats the value.
      const std::string s = Rcpp::as<std::string>(v);
      if (s == "shared") o.stream = trellin::Stream::kShared;
      else if (s == "per-run") o.stream = trellin::Stream::kPerRun;
      else
        throw trellin::Error(trellin::ErrorKind::kUsage,
                             "trellin: stream " + s + ": accepted values are shared, per-run", 2);
    } else if (name == "scorer") {
      const std::string s = Rcpp::as<std::string>(v);
      if (s == "fast") o.scorer = trellin::Scorer::kFast;
      else if (s == "reference") o.scorer = trellin::Scorer::kReference;
      else
        throw trellin::Error(trellin::ErrorKind::kUsage,
                             "trellin: scorer " + s + ": accepted values are fast, reference", 2);
    } else {
      // Refusing an unknown name keeps a misspelt argument from silently leaving the preset's
      // value in place.
      throw Unknown(name);
    }
  }
  return o;
}

// A data frame of the columns given, by name, without row names.
List Frame(List columns, R_xlen_t rows) {
  // The list is a handle to an R object, so the attributes are set on the caller's list itself,
  // not on a copy. Each column must have as many entries as rows says, which is not checked here.
  columns.attr("class") = "data.frame";
  // R's compact form for automatic row names, a missing value and the negated count: three rows
  // are stored as c(NA, -3), with no vector of names built.
  columns.attr("row.names") = IntegerVector::create(NA_INTEGER, -static_cast<int>(rows));
  return columns;
}

List PipFrame(const trellin::Pips& pips) {
  List columns;
  columns["variable"] = Rcpp::wrap(pips.variable);
  columns["name"] = Rcpp::wrap(pips.name);
  columns["pip"] = Rcpp::wrap(pips.pip);
  // Extra columns follow the fixed ones under their own names, and each needs one entry per
  // variable, like the rest of the frame.
  for (const auto& extra : pips.extra) columns[extra.first] = Rcpp::wrap(extra.second);
  return Frame(columns, pips.size());
}

List ModelFrame(const std::vector<trellin::Model>& models) {
  const size_t m = models.size();
  // Allocated at full size and filled by index, since appending to an Rcpp vector copies it each
  // time.
  IntegerVector rank(m), size(m);
  NumericVector logScore(m), logWeight(m), weight(m);
  CharacterVector terms(m);
  List sets(m);
  for (size_t i = 0; i < m; i++) {
    const trellin::Model& model = models[i];
    rank[i] = static_cast<int>(i + 1);
    logScore[i] = model.logScore;
    logWeight[i] = model.logWeight;
    weight[i] = model.weight;
    size[i] = static_cast<int>(model.terms.size());
    std::string joined;
    // A separator is added only after text is there, so names a and b give "a+b" and a model
    // without names gives an empty string.
    for (const std::string& name : model.names) joined += (joined.empty() ? "" : "+") + name;
    terms[i] = joined;
    sets[i] = Rcpp::wrap(model.terms);
  }
  List columns;
  columns["rank"] = rank;
  columns["log_score"] = logScore;
  columns["log_weight"] = logWeight;
  columns["weight"] = weight;
  columns["size"] = size;
  columns["terms"] = terms;
  List frame = Frame(columns, m);
  // The term indices have a different length for each model, so they travel as an attribute beside
  // the flat columns. Element i belongs to row i as returned; sorting the frame in R does not
  // reorder it.
  frame.attr("sets") = sets;
  return frame;
}

List SummaryList(const trellin::Summary& s) {
  CharacterVector keys, values;
  // Splits the rows of key and value into two text columns of equal length, the shape Frame needs.
  for (const auto& row : s.table) {
    keys.push_back(row.first);
    values.push_back(row.second);
  }
  List table;
  table["key"] = keys;
  table["value"] = values;
  // The counts beyond_window and scores go out as doubles, since R has no 64-bit integer of its
  // own and a large count would not fit its 32-bit one.
  return List::create(
      Rcpp::Named("cycles") = s.cycles, Rcpp::Named("settled") = s.settled,
      Rcpp::Named("last_distance") = s.lastDistance,
      Rcpp::Named("convergence_threshold") = s.convergenceThreshold,
      Rcpp::Named("models_retained") = s.modelsRetained,
      Rcpp::Named("best_model") = Rcpp::wrap(s.bestModel),
      Rcpp::Named("best_model_name") = s.bestModelName,
      Rcpp::Named("best_log_score") = s.bestLogScore, Rcpp::Named("best_weight") = s.bestWeight,
      Rcpp::Named("window_factor") = s.windowFactor, Rcpp::Named("window_share") = s.windowShare,
      Rcpp::Named("window_share_bound") = s.windowShareBound,
      Rcpp::Named("beyond_window") = static_cast<double>(s.beyondWindow),
      Rcpp::Named("scores") = static_cast<double>(s.scores),
      Rcpp::Named("table") = Frame(table, keys.size()));
}

List ResultList(const trellin::Result& r) {
  List out;
  out["response"] = r.response;
  out["response_name"] = r.responseName;
  out["max_regressors"] = r.maxRegressors;
  out["pips"] = PipFrame(r.pips);
  out["models"] = ModelFrame(r.models);
  out["summary"] = SummaryList(r.summary);
  out["messages"] = Rcpp::wrap(r.messages);
  // Each optional element exists in the list only when its flag is set, so R code can test it for
  // NULL. The size_probability and mean_size elements depend on this same flag.
  if (r.hasCoefficients) {
    const trellin::Coefficients& k = r.coefficients;
    List columns;
    columns["term"] = Rcpp::wrap(k.term);
    columns["name"] = Rcpp::wrap(k.name);
    columns["pip"] = Rcpp::wrap(k.pip);
    columns["post_mean"] = Rcpp::wrap(k.postMean);
    columns["post_sd"] = Rcpp::wrap(k.postSd);
    columns["cond_mean"] = Rcpp::wrap(k.condMean);
    out["coefficients"] = Frame(columns, k.term.size());
    // Kept outside the frame, whose columns must have one entry per term.
    out["size_probability"] = Rcpp::wrap(k.sizeProbability);
    out["mean_size"] = k.meanSize;
  }
  if (r.hasCredibleSets) {
    const trellin::CredibleSets& k = r.credibleSets;
    List columns;
    columns["set"] = Rcpp::wrap(k.set);
    columns["signal"] = Rcpp::wrap(k.signal);
    columns["variable"] = Rcpp::wrap(k.variable);
    columns["name"] = Rcpp::wrap(k.name);
    columns["weight"] = Rcpp::wrap(k.weight);
    columns["cumulative"] = Rcpp::wrap(k.cumulative);
    columns["purity"] = Rcpp::wrap(k.purity);
    columns["log_bf"] = Rcpp::wrap(k.logBayesFactor);
    columns["impure"] = Rcpp::wrap(k.impure);
    out["credible_sets"] = Frame(columns, k.size());
  }
  if (r.hasStarts) {
    const trellin::StartsDiagnostics& d = r.starts;
    // A plain list and not a frame, as these values describe the set of starts as a whole.
    out["starts"] = List::create(
        Rcpp::Named("starts") = d.starts, Rcpp::Named("max_difference") = d.maxDifference,
        Rcpp::Named("variable_at_max") = d.variableAtMax,
        Rcpp::Named("mean_difference") = d.meanDifference,
        Rcpp::Named("disagreeing") = d.disagreeing, Rcpp::Named("best_share") = d.bestShare);
  }
  return out;
}

// The data set's column means and population standard deviations, which
// predict needs to undo the centring and scaling.
List Moments(const trellin::DataSet& data) {
  const int n = data.rows();
  NumericVector mean(data.cols()), sd(data.cols());
  for (int j = 0; j < data.cols(); j++) {
    // Columns lie one after another, so column j starts at j * n. The cast keeps that product from
    // being formed in 32 bits.
    const double* x = data.values().data() + static_cast<size_t>(j) * n;
    double sum = 0.0;
    for (int i = 0; i < n; i++) sum += x[i];
    // The mean has to be complete before the second pass sums the squared deviations from it.
    const double m = sum / n;
    double ss = 0.0;
    for (int i = 0; i < n; i++) ss += (x[i] - m) * (x[i] - m);
    mean[j] = m;
    // Divides by n, not n - 1: the values 1, 2, 3 have mean 2 and squares adding to 2, so this
    // gives about 0.816 where R's sd() gives 1. Using R's sd() in predict would not undo the same
    // scaling.
    sd[j] = std::sqrt(ss / n);
  }
  return List::create(Rcpp::Named("mean") = mean, Rcpp::Named("sd") = sd);
}

// The effective settings of a fit, by the R names.
List SettingsList(const trellin::Options& o) {
  // Reads the options after the merge in OptionsOf, so values that came from the preset are
  // included. The seed goes out as a double because a uint32_t can reach 4294967295, past the
  // largest R integer.
  return List::create(
      Rcpp::Named("program") = trellin::ProgramName(o.program),
      Rcpp::Named("intercept") = o.intercept, Rcpp::Named("standardize") = o.standardize,
      Rcpp::Named("model_prior") = o.modelPrior, Rcpp::Named("window") = o.window,
      Rcpp::Named("starts") = o.starts, Rcpp::Named("swap_pass") = o.swapPass,
      Rcpp::Named("complete_window") = o.completeWindow,
      Rcpp::Named("seed") = static_cast<double>(o.seed),
      Rcpp::Named("prior_scale") = o.priorScale, Rcpp::Named("prior_degrees") = o.priorDegrees,
      Rcpp::Named("iterations") = o.iterations, Rcpp::Named("replicates") = o.replicates,
      Rcpp::Named("max_cycles") = o.maxCycles, Rcpp::Named("coefficients") = o.coefficients);
}

// Shares the "ok" element with the lists for success, so R can branch on that before it looks at
// the rest.
List Failure(const std::string& message, const std::string& kind, int status) {
  return List::create(Rcpp::Named("ok") = false, Rcpp::Named("message") = message,
                      Rcpp::Named("kind") = kind, Rcpp::Named("status") = status);
}

// Runs body, turning every failure into a Failure list.
template <typename Body>
List Guarded(Body body) {
  // An interrupted fit gets no special path here: it returns like other library errors, and R can
  // tell it by its kind. The std::exception handler comes last because it would also catch
  // bad_alloc.
  try {
    return body();
  } catch (const trellin::Error& e) {
    return Failure(e.what(), trellin::ErrorKindName(e.kind()), e.status());
  } catch (const std::bad_alloc&) {
    return Failure("trellin: out of memory", "out of memory", 1);
  } catch (const std::exception& e) {
    return Failure(std::string("trellin: ") + e.what(), "internal", 1);
  }
}

}  // namespace

// [[Rcpp::export(rng = false)]]
List trellin_fit_cpp(SEXP x, SEXP y, IntegerVector order, SEXP names, SEXP rowNames, int rows,
                     int response, std::string preset, bool interactions, bool bounded,
                     List given, bool verbose) {
  return Guarded([&]() {
    // Settled before the data are copied, so that a bad option fails early and cheaply. It runs
    // inside Guarded, because both the option errors and Rcpp's conversion errors are thrown.
    const trellin::Options options = OptionsOf(preset, interactions, bounded, given);
    const trellin::DataSet data = MakeData(x, y, order, names, rowNames, rows);
    Console console(verbose);
    // The callbacks are a temporary that lasts until the call returns, and the console they point
    // to lives longer. R's thread stays in this call throughout, so the conversions to R objects
    // below start only when the fit is over.
    const trellin::Result result = trellin::Fit(data, response, options, console.callbacks());
    return List::create(Rcpp::Named("ok") = true, Rcpp::Named("result") = ResultList(result),
                        Rcpp::Named("moments") = Moments(data),
                        Rcpp::Named("settings") = SettingsList(options));
  });
}

// Every column (responses, 1-based) as the response in turn: one result
// per run, in the order given.
// [[Rcpp::export(rng = false)]]
List trellin_network_cpp(SEXP x, IntegerVector order, SEXP names, SEXP rowNames, int rows,
                         IntegerVector responses, std::string preset, bool bounded, List given,
                         bool verbose) {
  return Guarded([&]() {
    const trellin::Options options = OptionsOf(preset, false, bounded, given);
    // With NULL for y the data set holds just the columns in order, from which the responses are
    // taken.
    const trellin::DataSet data = MakeData(x, R_NilValue, order, names, rowNames, rows);
    std::vector<trellin::Run> runs;
    // A response listed twice gives two runs. The remaining fields of each run keep their
    // defaults.
    for (int r : responses) {
      trellin::Run run;
      run.response = r;
      runs.push_back(run);
    }
    Console console(verbose);
    const std::vector<trellin::Result> results =
        trellin::FitRuns(data, runs, options, console.callbacks());
    // Collapses the results into one table of edges. The single results are dropped when the body
    // ends, so R receives only the frame built from this table.
    const trellin::Edges edges = trellin::EdgesOf(results);
    List columns;
    columns["response"] = Rcpp::wrap(edges.response);
    columns["variable"] = Rcpp::wrap(edges.variable);
    columns["pip"] = Rcpp::wrap(edges.pip);
    columns["max_regressors"] = Rcpp::wrap(edges.maxRegressors);
    return List::create(Rcpp::Named("ok") = true,
                        Rcpp::Named("edges") = Frame(columns, edges.size()));
  });
}

// The first value of a double matrix that is not finite, as c(row, col)
// (1-based), or NULL: a scan without a logical copy of the matrix.
// [[Rcpp::export(rng = false)]]
SEXP trellin_first_nonfinite_cpp(Rcpp::NumericMatrix x) {
  // The length is taken as R_xlen_t, because a matrix may hold more than 2147483647 values
  // although each dimension fits an int.
  const R_xlen_t rows = x.nrow(), size = Rf_xlength(x);
  const double* v = REAL(x);
  // Goes down each column in turn, so "first" means the lowest column and then the lowest row in
  // it. NA, NaN and both infinities count as not finite. With 3 rows, i = 7 gives 7 % 3 + 1 = 2
  // and 7 / 3 + 1 = 3, so c(2, 3). An empty matrix skips the loop, and with it the division by
  // rows.
  for (R_xlen_t i = 0; i < size; i++)
    if (!std::isfinite(v[i]))
      return IntegerVector::create(static_cast<int>(i % rows + 1), static_cast<int>(i / rows + 1));
  return R_NilValue;
}

// The library's version and its presets with what each sets.
// [[Rcpp::export(rng = false)]]
List trellin_presets_cpp() {
  List out;
  // Each preset is expanded for kTrellin, whichever program a fit later uses. This runs outside
  // Guarded, so an exception is left to the wrapper Rcpp generates and becomes an R error, not a
  // Failure list.
  for (const std::string& name : trellin::Options::PresetNames())
    out[name] = trellin::Options::PresetExpansion(name, trellin::Program::kTrellin);
  return List::create(Rcpp::Named("version") = trellin::Version(), Rcpp::Named("presets") = out);
}

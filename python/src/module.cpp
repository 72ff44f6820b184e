// The Python side of the library: a data set from a numpy array, a fit or
// a run list through trellin::Fit / trellin::FitRuns with the GIL
// released, the result as dicts of lists and arrays. Failures come back
// as a dict (ok = False, message, kind, status) that trellin/__init__.py
// raises as trellin.Error; Ctrl-C raises KeyboardInterrupt.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <new>
#include <string>
#include <vector>

#include "trellin/trellin.h"

namespace py = pybind11;

namespace {

using Matrix = py::array_t<double, py::array::forcecast>;

// The fit's sinks: sys.stdout and sys.stderr (verbose), and Python's
// signal check, each with the GIL taken back for the moment it needs.
class Console {
 public:
  // The object must outlive the callbacks made from it, since the interrupt sink captures this.
  // FitData and Network therefore declare it before they enter Guarded.
  explicit Console(bool verbose) : verbose_(verbose) {}

  trellin::Callbacks callbacks() {
    trellin::Callbacks c;
    if (verbose_) {
      // Progress text goes out as it comes, while a message is a bare line that gets its newline
      // here. Write is static, so neither sink captures the console.
      c.progress = [](const std::string& text) { Write("stdout", text); };
      c.message = [](const std::string& line) { Write("stderr", line + "\n"); };
    }
    c.interrupt = [this]() {
      // The answer is sticky: once an interrupt was seen, later polls return true at once, without
      // waiting for the GIL or running the signal handlers again.
      if (interrupted_) return true;
      py::gil_scoped_acquire gil;
      // This runs the pending Python signal handlers, and a nonzero result means that one raised.
      // Python handles signals on its main thread only, so a poll from another thread gets 0 here
      // and relies on the flag.
      if (PyErr_CheckSignals() != 0) {
        // The exception must not stay pending while the library unwinds. The flag carries the news
        // instead, and Guarded sets KeyboardInterrupt afresh.
        PyErr_Clear();
        interrupted_ = true;
      }
      return interrupted_.load();
    };
    return c;
  }
  // Guarded reads this after the body has unwound, to tell a Ctrl-C seen here from other errors.
  bool interrupted() const { return interrupted_; }

 private:
  static void Write(const char* stream, const std::string& text) {
    // The library calls the sinks while FitData or Network has the GIL released, so it must be
    // held before Python is touched. The stream is looked up in sys at each call, so a redirected
    // sys.stdout is respected.
    py::gil_scoped_acquire gil;
    py::module_::import("sys").attr(stream).attr("write")(text);
  }
  bool verbose_;
  // Atomic because the interrupt sink reads it before it takes the GIL, perhaps on one thread
  // while another sets it.
  std::atomic<bool> interrupted_{false};
};

// The data set: columns `order` (0-based) of x (2-D, any strides), then y
// when it is given. One copy of the values, the one the library keeps.
trellin::DataSet MakeData(const Matrix& x, const std::vector<int>& order, const py::object& y,
                          std::vector<std::string> names, std::vector<std::string> rowNames) {
  // Tested before unchecked<2>(), which throws its own exception on a wrong dimension count.
  // Guarded would report that one as "internal" instead of as an input error.
  if (x.ndim() != 2) throw trellin::Error(trellin::ErrorKind::kInput, "trellin: X must be 2-D", 1);
  // Element access has no bounds check from here on, so each entry of order must be a valid
  // 0-based column of x. The accessor follows the array's strides, so a transposed or sliced array
  // needs no contiguous copy first.
  const auto r = x.unchecked<2>();
  const py::ssize_t n = r.shape(0);
  const size_t cols = order.size() + (y.is_none() ? 0 : 1);
  // Stored column after column: row i of column k is at k * n + i. With n = 100, three entries in
  // order and a y, there are 400 values and y starts at 300.
  std::vector<double> values(static_cast<size_t>(n) * cols);
  for (size_t k = 0; k < order.size(); k++) {
    double* out = values.data() + k * n;
    for (py::ssize_t i = 0; i < n; i++) out[i] = r(i, order[k]);
  }
  if (!y.is_none()) {
    // The cast converts y to doubles where it has another type, and yv keeps the converted array
    // alive while v reads it. y must be 1-D with one value for each row of x, as the loop takes
    // its count from x.
    const Matrix yv = py::cast<Matrix>(y);
    const auto v = yv.unchecked<1>();
    double* out = values.data() + (cols - 1) * n;
    for (py::ssize_t i = 0; i < n; i++) out[i] = v(i);
  }
  // Moved, not copied, so that a large matrix is not held twice in C++ memory.
  return trellin::DataSet(static_cast<int>(n), static_cast<int>(cols), std::move(values),
                          std::move(names), std::move(rowNames));
}

// The interactions flag picks the pair of programs and bounded picks within the pair. Network
// passes false for interactions, so it reaches the first pair only.
trellin::Program ProgramOf(bool interactions, bool bounded) {
  if (interactions)
    return bounded ? trellin::Program::kTrellinIx : trellin::Program::kTrellinIxUnbounded;
  return bounded ? trellin::Program::kTrellin : trellin::Program::kTrellinUnbounded;
}

// Builds the error without throwing it, so that the throw stays visible in OptionsOf. Status 2
// marks a usage error, where bad input above has 1.
trellin::Error Refused(const std::string& what) {
  return trellin::Error(trellin::ErrorKind::kUsage, "trellin: " + what, 2);
}

// The preset, then every argument given (the Python names) over it.
trellin::Options OptionsOf(const std::string& preset, bool interactions, bool bounded,
                           const py::dict& given) {
  // The preset has to come first, since it fills the whole Options object. The loop then replaces
  // single fields, and as no two names share a field, the order of the dict does not matter.
  trellin::Options o = trellin::Options::Preset(preset, ProgramOf(interactions, bounded));
  for (const auto& item : given) {
    const std::string name = py::cast<std::string>(item.first);
    const py::handle v = item.second;
    // These convert only when called, in the branch whose name matched, so a text value such as
    // that of stream is never tried as a number. A value that will not convert throws, and Guarded
    // turns that into a failure.
    auto flag = [&]() { return py::cast<bool>(v); };
    // Read as long long and narrowed in the branch: a seed of 4294967295 fits uint32_t but would
    // not fit an int.
    auto whole = [&]() { return py::cast<long long>(v); };
    auto real = [&]() { return py::cast<double>(v); };
    if (name == "intercept") o.intercept = flag();
    else if (name == "standardize") o.standardize = flag();
    else if (name == "model_prior") o.modelPrior = py::cast<std::string>(v);
    else if (name == "max_regressors") o.maxRegressors = static_cast<int>(whole());
    else if (name == "window") o.window = real();
    else if (name == "starts") o.starts = static_cast<int>(whole());
    else if (name == "seed") o.seed = static_cast<uint32_t>(whole());
    else if (name == "threads") o.threads = static_cast<int>(whole());
    else if (name == "jobs") o.jobs = static_cast<int>(whole());
    else if (name == "swap_pass") o.swapPass = flag();
    else if (name == "complete_window") o.completeWindow = flag();
    else if (name == "complete_max_scores") o.completeMaxScores = whole();
    else if (name == "prior_scale") o.priorScale = real();
    else if (name == "prior_degrees") o.priorDegrees = real();
    else if (name == "iterations") o.iterations = static_cast<int>(whole());
    else if (name == "replicates") o.replicates = static_cast<int>(whole());
    else if (name == "max_cycles") o.maxCycles = static_cast<int>(whole());
    else if (name == "coefficients") o.coefficients = flag();
    else if (name == "credible_sets") o.credibleSets = real();
    else if (name == "stream") {
      const std::string s = py::cast<std::string>(v);
      if (s == "shared") o.stream = trellin::Stream::kShared;
      else if (s == "per-run") o.stream = trellin::Stream::kPerRun;
      else throw Refused("stream " + s + ": accepted values are shared, per-run");
    } else if (name == "scorer") {
      const std::string s = py::cast<std::string>(v);
      if (s == "fast") o.scorer = trellin::Scorer::kFast;
      else if (s == "reference") o.scorer = trellin::Scorer::kReference;
      else throw Refused("scorer " + s + ": accepted values are fast, reference");
    } else {
      // A misspelt name stops the call instead of being ignored: "windows" gives "trellin:
      // windows: unknown option (see help(trellin.fit))" with status 2.
      throw Refused(name + ": unknown option (see help(trellin.fit))");
    }
  }
  return o;
}

// Parallel columns: entry i of each list describes the same variable.
py::dict PipDict(const trellin::Pips& pips) {
  py::dict d;
  d["variable"] = pips.variable;
  d["name"] = pips.name;
  d["pip"] = pips.pip;
  // Extra columns are stored under their own names after the fixed ones, so an extra called "pip"
  // would replace the column above.
  for (const auto& extra : pips.extra) d[py::str(extra.first)] = extra.second;
  return d;
}

// Turns the vector of models into columns with one entry per model. The rank is just the position
// plus one, so it is only as meaningful as the order in which the library returns the models.
py::dict ModelDict(const std::vector<trellin::Model>& models) {
  std::vector<int> rank, size;
  std::vector<double> logScore, logWeight, weight;
  std::vector<std::string> terms;
  std::vector<std::vector<int>> sets;
  for (size_t i = 0; i < models.size(); i++) {
    const trellin::Model& m = models[i];
    rank.push_back(static_cast<int>(i + 1));
    logScore.push_back(m.logScore);
    logWeight.push_back(m.logWeight);
    weight.push_back(m.weight);
    size.push_back(static_cast<int>(m.terms.size()));
    std::string joined;
    // The plus sign goes in only once there is text before it: names a, b, c give "a+b+c", and a
    // model without names gives an empty string. The indices themselves go into sets, so callers
    // need not split the text.
    for (const std::string& name : m.names) joined += (joined.empty() ? "" : "+") + name;
    terms.push_back(joined);
    sets.push_back(m.terms);
  }
  py::dict d;
  d["rank"] = rank;
  d["log_score"] = logScore;
  d["log_weight"] = logWeight;
  d["weight"] = weight;
  d["size"] = size;
  d["terms"] = terms;
  d["sets"] = sets;
  return d;
}

py::dict SummaryDict(const trellin::Summary& s) {
  py::dict d;
  d["cycles"] = s.cycles;
  d["settled"] = s.settled;
  d["last_distance"] = s.lastDistance;
  d["convergence_threshold"] = s.convergenceThreshold;
  d["models_retained"] = s.modelsRetained;
  d["best_model"] = s.bestModel;
  d["best_model_name"] = s.bestModelName;
  d["best_log_score"] = s.bestLogScore;
  d["best_weight"] = s.bestWeight;
  d["window_factor"] = s.windowFactor;
  d["window_share"] = s.windowShare;
  d["window_share_bound"] = s.windowShareBound;
  d["beyond_window"] = s.beyondWindow;
  d["scores"] = s.scores;
  d["table"] = s.table;
  return d;
}

// Takes the options after preset and arguments were merged, so it shows the values handed to the
// library, not just those the caller gave. Some are left out, such as threads, jobs, stream and
// scorer; max_regressors is reported by ResultDict.
py::dict SettingsDict(const trellin::Options& o) {
  py::dict d;
  d["program"] = trellin::ProgramName(o.program);
  d["intercept"] = o.intercept;
  d["standardize"] = o.standardize;
  d["model_prior"] = o.modelPrior;
  d["window"] = o.window;
  d["starts"] = o.starts;
  d["swap_pass"] = o.swapPass;
  d["complete_window"] = o.completeWindow;
  d["seed"] = o.seed;
  d["prior_scale"] = o.priorScale;
  d["prior_degrees"] = o.priorDegrees;
  d["iterations"] = o.iterations;
  d["replicates"] = o.replicates;
  d["max_cycles"] = o.maxCycles;
  d["coefficients"] = o.coefficients;
  return d;
}

py::dict ResultDict(const trellin::Result& r) {
  py::dict d;
  d["response"] = r.response;
  d["response_name"] = r.responseName;
  d["max_regressors"] = r.maxRegressors;
  d["pips"] = PipDict(r.pips);
  d["models"] = ModelDict(r.models);
  d["summary"] = SummaryDict(r.summary);
  d["messages"] = r.messages;
  // The optional blocks add their keys only when the library filled them, so the Python side must
  // test for the key. The size_probability and mean_size keys come and go with coefficients, but
  // sit beside it, not inside it.
  if (r.hasCoefficients) {
    const trellin::Coefficients& k = r.coefficients;
    py::dict c;
    c["term"] = k.term;
    c["name"] = k.name;
    c["pip"] = k.pip;
    c["post_mean"] = k.postMean;
    c["post_sd"] = k.postSd;
    c["cond_mean"] = k.condMean;
    d["coefficients"] = c;
    d["size_probability"] = k.sizeProbability;
    d["mean_size"] = k.meanSize;
  }
  if (r.hasCredibleSets) {
    const trellin::CredibleSets& k = r.credibleSets;
    py::dict c;
    c["set"] = k.set;
    c["signal"] = k.signal;
    c["variable"] = k.variable;
    c["name"] = k.name;
    c["weight"] = k.weight;
    c["cumulative"] = k.cumulative;
    c["purity"] = k.purity;
    c["log_bf"] = k.logBayesFactor;
    c["impure"] = k.impure;
    d["credible_sets"] = c;
  }
  if (r.hasStarts) {
    const trellin::StartsDiagnostics& s = r.starts;
    py::dict c;
    c["starts"] = s.starts;
    c["max_difference"] = s.maxDifference;
    c["variable_at_max"] = s.variableAtMax;
    c["mean_difference"] = s.meanDifference;
    c["disagreeing"] = s.disagreeing;
    c["best_share"] = s.bestShare;
    d["starts"] = c;
  }
  return d;
}

// Has the same "ok" key as a successful dict, so the Python side can test that one key before it
// reads anything else.
py::dict Failure(const std::string& message, const std::string& kind, int status) {
  py::dict d;
  d["ok"] = false;
  d["message"] = message;
  d["kind"] = kind;
  d["status"] = status;
  return d;
}

// Runs body, turning every failure into a Failure dict, and an interrupt
// the console saw into KeyboardInterrupt.
template <typename Body>
py::dict Guarded(const Console& console, Body body) {
  try {
    return body();
  } catch (const trellin::Error& e) {
    // Both tests are needed: the kind says that the fit stopped on an interrupt, the flag that
    // Python's signal check caused it. Without the flag the error goes back as an ordinary Failure
    // dict.
    if (e.kind() == trellin::ErrorKind::kInterrupted && console.interrupted()) {
      // Setting a Python error needs the GIL. It is held again here because unwinding out of the
      // body destroyed its gil_scoped_release before this handler runs. The exception object then
      // picks up the pending error for pybind11 to hand to Python.
      PyErr_SetNone(PyExc_KeyboardInterrupt);
      throw py::error_already_set();
    }
    return Failure(e.what(), trellin::ErrorKindName(e.kind()), e.status());
  } catch (const std::bad_alloc&) {
    return Failure("trellin: out of memory", "out of memory", 1);
  } catch (const py::error_already_set&) {
    // Must stand before the std::exception handler, which would also match. Rethrowing keeps the
    // type and traceback of an exception raised in Python.
    throw;
  } catch (const std::exception& e) {
    return Failure(std::string("trellin: ") + e.what(), "internal", 1);
  }
}

// The data set's column means (predict undoes the centring with them).
std::vector<double> Means(const trellin::DataSet& data) {
  // Indexed by the data set's columns, not by those of the caller's X: with order = {2, 0} and a
  // y, mean[0] belongs to column 2 of X, mean[1] to column 0 and mean[2] to y.
  std::vector<double> mean(data.cols());
  const size_t n = data.rows();
  for (int j = 0; j < data.cols(); j++) {
    double sum = 0.0;
    for (size_t i = 0; i < n; i++) sum += data.values()[i + j * n];
    mean[j] = sum / n;
  }
  return mean;
}

py::dict FitData(const Matrix& x, const std::vector<int>& order, const py::object& y,
                 std::vector<std::string> names, std::vector<std::string> rowNames, int response,
                 const std::string& preset, bool interactions, bool bounded, const py::dict& given,
                 bool verbose) {
  // Declared outside the body because Guarded asks it about an interrupt after the body's own
  // variables are gone.
  Console console(verbose);
  return Guarded(console, [&]() {
    // Options come before the data, so that a mistyped option is refused before a large matrix is
    // copied.
    const trellin::Options options = OptionsOf(preset, interactions, bounded, given);
    const trellin::DataSet data = MakeData(x, order, y, std::move(names), std::move(rowNames));
    const trellin::Callbacks callbacks = console.callbacks();
    // Declared outside the inner block so that it survives it. ResultDict makes Python objects, so
    // it may run only after the block has ended and the GIL is held again.
    trellin::Result result;
    {
      // The fit may run without the GIL because it works on the copy in data, not on numpy's
      // memory. Nothing in this block may touch a Python object except through the sinks, which
      // take the GIL themselves.
      py::gil_scoped_release release;
      result = trellin::Fit(data, response, options, callbacks);
    }
    py::dict d;
    d["ok"] = true;
    d["result"] = ResultDict(result);
    d["means"] = Means(data);
    d["settings"] = SettingsDict(options);
    return d;
  });
}

py::dict Network(const Matrix& x, const std::vector<int>& order, std::vector<std::string> names,
                 std::vector<std::string> rowNames, const std::vector<int>& responses,
                 const std::string& preset, bool bounded, const py::dict& given, bool verbose) {
  Console console(verbose);
  return Guarded(console, [&]() {
    const trellin::Options options = OptionsOf(preset, false, bounded, given);
    // With None for y the data set has just the columns in order, and the responses are picked
    // from among these.
    const trellin::DataSet data =
        MakeData(x, order, py::none(), std::move(names), std::move(rowNames));
    std::vector<trellin::Run> runs;
    // One run for each entry, in the order given; a response listed twice is run twice. The other
    // fields of the run keep their defaults.
    for (int r : responses) {
      trellin::Run run;
      run.response = r;
      runs.push_back(run);
    }
    const trellin::Callbacks callbacks = console.callbacks();
    std::vector<trellin::Result> results;
    {
      py::gil_scoped_release release;
      results = trellin::FitRuns(data, runs, options, callbacks);
    }
    // Reduces the runs to parallel edge columns. Only these go back to Python, not the single
    // results, the means or the settings.
    const trellin::Edges found = trellin::EdgesOf(results);
    py::dict edges;
    edges["response"] = found.response;
    edges["variable"] = found.variable;
    edges["pip"] = found.pip;
    edges["max_regressors"] = found.maxRegressors;
    py::dict d;
    d["ok"] = true;
    d["edges"] = edges;
    return d;
  });
}

py::dict Presets() {
  py::dict d;
  // The expansions are those for kTrellin, whatever program a later fit picks. There is no Guarded
  // here, so an exception goes through pybind11's own translation and not into a Failure dict.
  for (const std::string& name : trellin::Options::PresetNames())
    d[py::str(name)] = trellin::Options::PresetExpansion(name, trellin::Program::kTrellin);
  return d;
}

}  // namespace

// The name must match that of the extension file, or the import fails. The functions are bound
// without argument names, so Python has to pass the arguments by position; a change to a signature
// above must be matched in the package's calls.
PYBIND11_MODULE(_trellin, m) {
  m.doc() = "The trellin library (use the trellin package, not this module).";
  m.def("fit", &FitData);
  m.def("network", &Network);
  m.def("presets", &Presets);
  m.attr("version") = trellin::Version();
}

/*
 * Makes the searches a command line asks for and writes their results, one run for a response and
 * a largest model size. RunProgram loads the data, clears old network files and gives the runs to
 * MakeRuns: with a stream per run they go through MakeRun and a board, with one shared stream they
 * are made in list order. Both ways meet in searchRespReg, where a hybrid search passes through
 * WriteSearch: search, model list, variable file, then a callback for inference and observer.
 * Files gather in a ResultSet until Place. The network file comes last, because it is built from
 * what the runs left on disk.
 */
#include "core/run/run.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <thread>
#include <vector>

#include "core/Data.h"
#include "core/gibbssampler.h"
#include "core/io/messages.h"
#include "core/io/input_error.h"
#include "core/io/graph_file.h"
#include "core/io/network_file.h"
#include "core/io/runs_file.h"
#include "core/io/output.h"
#include "core/io/variable_file.h"
#include "core/model/terms.h"
#include "core/util.h"
#include "core/run/names.h"
#include "core/run/progress.h"
#include "core/run/starts.h"
#include "rng/rng.h"

namespace trellin {

// Runs search and turns a plain allocation failure into an OutOfMemory that names the response and
// size, so that the message tells which run of a long list was too large. Other exceptions pass
// through unchanged.
SearchResult SearchWithin(int response, int maxRegressors,
                          const std::function<SearchResult()>& search) {
  try {
    return search();
  } catch (const OutOfMemory&) {
    // Passed on as it is: it already says what could not be allocated, and the general text of the
    // next handler would hide that.
    throw;
  } catch (const std::bad_alloc&) {
    throw OutOfMemory("work space for the search of response " + std::to_string(response) +
                          ", maxRegressors " + std::to_string(maxRegressors),
                      LastFailedAllocation());
  }
}

namespace {
// The responses and sizes of the settings' runs: the response the term
// space fixes at the largest size, or the settings' lists.
struct RunSpans {
  // Numbered from 1; the calls into the sampler subtract 1.
  std::vector<ResponseSpan> responses;
  // Both ends belong to the range; equal ends mean a single size.
  int sizeMin, sizeMax;
};
// With a fixed response the lists in the settings are ignored. If the term space fixes response 7
// and the sizes are 2 to 4, the result is the span 7 to 7 and the sizes 4 to 4. Whatever needs the
// runs must go through here or SettingsRunList, not read settings.responses directly, or it would
// disagree with the runs made.
RunSpans SpansOf(const ProgramConfig& program, const RunSettings& settings) {
  const TermSpace& terms = program.terms;
  const int fixed = terms.FixedResponse(static_cast<int>(terms.Columns(settings.variables)));
  if (fixed > 0)
    return RunSpans{{ResponseSpan{fixed, fixed}}, settings.maxRegressorsMax,
                    settings.maxRegressorsMax};
  return RunSpans{settings.responses, settings.maxRegressorsMin, settings.maxRegressorsMax};
}

// The first response of the run list.
int FirstResponse(const ProgramConfig& program, const RunSettings& settings) {
  const RunSpans spans = SpansOf(program, settings);
  return spans.responses.empty() ? settings.variables + 1 : spans.responses.front().first;
}

// Checks that the set's .reg can be created, runs search, and writes the
// list and the variable file from its result into the set (probs receives
// the probabilities), then calls after. The caller puts the set in place.
bool WriteSearch(ResultSet& set, int response, int maxRegressors, double* probs, int n,
                 SearchReport* report, const std::function<SearchResult()>& search,
                 const AfterSearch& after) {
  // Reset first, so that a run that stops early leaves no values of an earlier run in the caller's
  // report.
  if (report != nullptr) *report = SearchReport();
  // A set of no members (--network-only): the run writes no file.
  if (set.files() != 0 && !set.Check()) return false;
  // The search comes after Check, so that a name that cannot be created is found before the long
  // work and not after it.
  SearchResult result = SearchWithin(response, maxRegressors, search);
  // A failed search leaves probs untouched, report in its reset state and after uncalled.
  if (result.failed) {
    PrintErrorLine(UnscoredMessage(response));
    return false;
  }
  if (report != nullptr) *report = result.report;
  // probs must have room for n values, and the result must hold at least as many.
  for (int i = 0; i < n; i++) probs[i] = result.probs[i];
  // Without files the callback still runs, with both flags false; its answer is then the whole
  // result, and a missing callback counts as success.
  if (set.files() == 0) return !after || after(result, false, false);
  OutputFile& models = set.File(ResultFile::kModelList);
  if (!models.Open()) return false;
  result.retained->SaveAll(maxRegressors, models.stream());
  if (!models.Close()) return false;
  const bool varWritten = WriteVariableLines(set.File(ResultFile::kVariables), response, probs, n);
  // The callback runs even when the variable file failed and learns of it from its last argument.
  // Both results are then needed for success, so a good callback does not hide the failed file.
  const bool added = !after || after(result, true, varWritten);
  return varWritten && added;
}

bool SearchIntoSet(CGibbsSampler& sampler, CData& data, ResultSet& set, int response,
                   int maxRegressors, double* probs, int n, SearchReport* report,
                   const AfterSearch& after) {
  // The sampler counts responses from 0 and the file names and messages from 1, hence the
  // subtraction here and not in WriteSearch.
  return WriteSearch(
      set, response, maxRegressors, probs, n, report,
      [&]() { return sampler.hybridSearch(response - 1, data, maxRegressors); }, after);
}

// Whether the runs of the settings end with a network file.
bool NetworkDue(const ProgramConfig& program, const RunSettings& settings) {
  // A shard makes only a part of the list, so it could not supply all the runs a network needs.
  // With one response there is nothing to join, and the other strategies do not count.
  return SettingsRunList(program, settings).responses() > 1 &&
         settings.shard.count <= 1 && settings.strategy == Strategy::kHybrid;
}
}  // namespace

// Decides which files belong to a run. It serves both the writing in searchRespReg and the check
// for finished runs in PerRunTodo, so a file added here is also required before --skip-existing
// passes over a run.
ResultFiles RunResultFiles(const RunSettings& settings, bool named) {
  if (settings.networkOnly) return 0;
  const bool exact = settings.strategy == Strategy::kEnumerate;
  // Strategies other than these two only print a best score, so their runs own no files.
  if (!exact && settings.strategy != Strategy::kHybrid) return 0;
  ResultFiles files = kPairFiles;
  if (exact || settings.inference.coefficients) files |= kCoefficientFiles;
  // Enumeration has no named files even with an observer. A hybrid run with an observer, a report
  // and a credible level above 0 has the pair files, the named files, the report and the credible
  // sets.
  if (named && !exact) {
    files |= kNamedFiles;
    if (settings.report) files |= Member(ResultFile::kReport);
    if (settings.credibleLevel > 0.0) files |= Member(ResultFile::kCredibleSets);
  }
  return files;
}

// Makes one run and returns whether all it had to write was written. Output goes to out and err,
// which are a private console in MakeRun and the real streams in the shared-stream loop. observed,
// when not null, is added to and not set, so one variable can sum over a list. record is filled
// only with --network-only.
bool searchRespReg(const ProgramConfig& program, const RunSettings& settings, CGibbsSampler& GS,
                   CData& Data, int response, int maxRegressors, const InferenceRun& inference,
                   const RunObserver& runObserver, double* observed, FILE* out, FILE* err,
                   std::string* record) {
  // --network-only: no named files, and the run's line for the runs file.
  const RunObserver none;
  // The empty observer replaces the caller's before the set is built, so the file list, the
  // callback and the tests of observer below agree. As it is empty, the lines an observer's
  // summary would replace are printed.
  const RunObserver& observer = settings.networkOnly ? none : runObserver;
  ResultSet set(settings.outputPrefix, response, maxRegressors,
                RunResultFiles(settings, observer != nullptr));
  NoteRunStarted(response, maxRegressors);
  if (settings.strategy == Strategy::kEnumerate) {
    // The files are put in place only if the enumeration succeeded; && skips Place otherwise.
    const bool written = inference.Enumerate(GS, Data, set, response, maxRegressors) && set.Place();
    if (written) NoteRunFinished();
    return written;
  }
  if (settings.strategy != Strategy::kHybrid) {
    const double best = GS.strategyReg(settings.strategy, response - 1, Data, maxRegressors);
    // A best score that is no usable number is reported as a failure and not printed as a result.
    if (!Scored(best)) {
      fprintf(out, "%s\n", UnscoredMessage(response).c_str());
      return false;
    }
    fprintf(out, "Best score [%.5lf]\n", best);
    return true;
  }
  const std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  std::vector<double> probs(Data.variables());
  SearchReport report;
  std::string summary;
  StartsDiagnostic diagnostic;
  CoefficientTable coefficients;
  bool haveCoefficients = false;
  bool coefficientsWritten = false;
  BestModelEvidence evidence;
  // After the run's own files: the inference files, then the observer's.
  const AfterSearch after = [&](const SearchResult& result, bool regWritten, bool varWritten) {
    bool written = true;
    // The record is made from the result in memory, because with --network-only there is no
    // variable file to read the lines from later.
    if (settings.networkOnly && record != nullptr) {
      RunRecord line;
      line.response = response;
      line.maxRegressors = maxRegressors;
      line.cycles = result.report.cycles;
      line.settled = result.report.converged;
      line.retained = result.report.retained;
      line.lines = VariableLinesOf(response, result.probs.data(), Data.variables());
      *record = RunRecordLine(line);
    }
    // The inference files rest on a complete variable file. Without one, coefficients stays empty
    // and the observer gets a null pointer for it below.
    if (varWritten) {
      written = inference.AfterSearch(GS.Settings(maxRegressors), Data, set, response, maxRegressors,
                                      *result.retained, &coefficients);
      haveCoefficients = !coefficients.terms.empty();
      coefficientsWritten = written && inference.WritesFiles();
    }
    if (!observer) return written;
    HybridOutcome outcome;
    outcome.response = response;
    outcome.maxRegressors = maxRegressors;
    outcome.data = &Data;
    outcome.result = &result;
    outcome.regWritten = regWritten;
    outcome.varWritten = varWritten;
    outcome.coefficientsWritten = coefficientsWritten;
    outcome.coefficients = haveCoefficients ? &coefficients : nullptr;
    outcome.starts = settings.starts > 1 ? &diagnostic : nullptr;
    // The evidence is worked out before the clock is read below, so its time counts as the run's
    // own and not the observer's.
    if (settings.credibleLevel > 0.0 && regWritten && !result.failed) {
      evidence = EvidenceOfBest(GS.Settings(maxRegressors), Data, response - 1, *result.retained,
                                settings.credibleLevel);
      outcome.evidence = &evidence;
    }
    outcome.set = &set;
    // One reading ends the run's time and starts the observer's. The seconds in outcome thus cover
    // the search, its files and the inference, and the observer's own time goes to observed.
    const std::chrono::steady_clock::time_point searched = std::chrono::steady_clock::now();
    outcome.seconds = std::chrono::duration<double>(searched - started).count();
    // The summary is only collected here and printed after the set is placed. An observer that
    // fails makes the run fail but takes back none of the files.
    if (!observer(outcome, &summary)) written = false;
    if (observed != nullptr)
      *observed +=
          std::chrono::duration<double>(std::chrono::steady_clock::now() - searched).count();
    return written;
  };
  bool written;
  std::string verdict;  // of disagreeing starts: the run's last line
  if (settings.starts > 1) {
    written = WriteSearch(
        set, response, maxRegressors, probs.data(), Data.variables(), &report,
        [&]() {
          return SearchStarts(program, settings, inference.excluded(), GS, Data, response,
                              maxRegressors, &diagnostic);
        },
        after);
    // The starts searched on samplers of their own: their scores count here.
    GS.CountScores(report.scores);
    // Flushing out before each write to err keeps the lines in order when both streams go to the
    // same place.
    if (report.cycles > 0) {
      fflush(out);
      const std::vector<std::string> names = ColumnNames(settings, Data.variables());
      if (!settings.quiet && !observer)
        fprintf(err, "%s\n",
                StartsLine(program.name, names, response, maxRegressors, diagnostic).c_str());
      // Kept for the end of the run, and made even when quiet, since disagreeing starts put the
      // result in doubt.
      verdict = StartsVerdict(program.name, names, response, maxRegressors, diagnostic);
    }
  } else {
    written = SearchIntoSet(GS, Data, set, response, maxRegressors, probs.data(),
                            Data.variables(), &report, after);
  }
  // Nothing is put in place after a search that wrote no .reg.
  if (!set.Place()) written = false;
  if (written) NoteRunFinished();  // its files are complete
  // Not subject to quiet: the files are written all the same, and this line alone tells that their
  // probabilities had not settled.
  if (!report.converged) {
    fflush(out);
    fprintf(err, "%s\n", UnsettledWarning(program.name, response, maxRegressors, report).c_str());
  }
  // The passes' lines; the observer's summary states them instead.
  if (report.climbed && !settings.quiet && !observer) {
    fflush(out);
    fprintf(err,
            "%s: response %d, maxRegressors %d: the swap pass made %d move%s from the best model "
            "(score %.5f to %.5f)\n",
            program.name, response, maxRegressors, report.climbMoves,
            report.climbMoves == 1 ? "" : "s", report.climbBefore, report.climbAfter);
  }
  if (report.completed && !settings.quiet && !observer) {
    fflush(out);
    fprintf(err, "%s\n", CompletionLine(program.name, response, maxRegressors, report).c_str());
  }
  // The summary is written as it comes, so it must bring its own line ends; the verdict gets one
  // here.
  if (!summary.empty() || !verdict.empty()) {
    fflush(out);
    fputs(summary.c_str(), err);
    if (!verdict.empty()) fprintf(err, "%s\n", verdict.c_str());
    fflush(err);
  }
  return written;
}

// The search without inference settings or console, for a caller that has its own sampler and
// data. The set holds just the pair files, and probs must have room for n values.
bool RunResponseSearch(CGibbsSampler& sampler, CData& data, const std::string& prefix, int response,
                       int maxRegressors, double* probs, int n, SearchReport* report,
                       const AfterSearch& after) {
  ResultSet set(prefix, response, maxRegressors, kPairFiles);
  const bool written =
      SearchIntoSet(sampler, data, set, response, maxRegressors, probs, n, report, after);
  // Place stands first because && would skip it after a failure. It is thus called in either case,
  // while the failure still decides the result.
  return set.Place() && written;
}

RunList SettingsRunList(const ProgramConfig& program, const RunSettings& settings) {
  const RunSpans spans = SpansOf(program, settings);
  return RunList(spans.responses, spans.sizeMin, spans.sizeMax);
}

// Lists the runs still to make, in list order and for this shard only. Reading the disk happens
// once, before the first run starts, so files that appear later are not noticed.
std::vector<RunId> PerRunTodo(const ProgramConfig& program, const RunSettings& settings,
                              bool named) {
  const RunList list = SettingsRunList(program, settings);
  const ResultFiles files = RunResultFiles(settings, named);
  // --network-only: the finished runs are those of the runs file.
  std::set<std::pair<int, int>> recorded;
  // Read only when both options are set, as one set of pairs, so that the loop does not go through
  // the file again for each run.
  if (settings.networkOnly && settings.skipExisting)
    for (const RunRecord& r : ReadRunRecords(RunsName(settings.outputPrefix)))
      recorded.insert({r.response, r.maxRegressors});
  std::vector<RunId> todo;
  long long skipped = 0, part = 0;
  for (long long i : ShardPositions(list.size(), settings.shard)) {
    const RunId run = list.at(i);
    part++;
    // Without --network-only, finished means that the whole file set of the current options is
    // there. A run made earlier without coefficients is therefore made again once they are asked
    // for.
    if (settings.skipExisting &&
        (settings.networkOnly
             ? recorded.count({run.response, run.maxRegressors}) > 0
             : ResultSetFinished(settings.outputPrefix, run.response, run.maxRegressors, files))) {
      skipped++;
      continue;
    }
    todo.push_back(run);
  }
  // The counts are those of this shard. With 12 runs in it and 5 finished, the line says "5 of 12
  // runs finished already; 7 to make".
  if (settings.skipExisting) {
    fflush(stdout);
    fprintf(stderr, "%s: --skip-existing: %lld of %lld %s finished already; %lld to make\n",
            program.name, skipped, part, part == 1 ? "run" : "runs", part - skipped);
  }
  return todo;
}

namespace {
// The meter of a list's only run (none for a longer list or when quiet).
std::unique_ptr<CycleMeter> RunMeter(const ProgramConfig& program, const RunSettings& settings,
                                     size_t runs, bool quiet) {
  // The null pointer is a valid answer: WatchCycles then leaves the sampler's options alone. With
  // several runs the list's own progress takes the meter's place.
  if (quiet || runs != 1) return nullptr;
  return std::unique_ptr<CycleMeter>(new CycleMeter(program.name, program.convergenceThreshold,
                                                    stderr, isatty(fileno(stderr)) != 0, 10.0,
                                                    settings.starts));
}

// Reads the options, changes one field and sets them again, so that what was set before stays. It
// keeps only the pointer, so the watcher must outlive the search.
void WatchCycles(CGibbsSampler& GS, CycleWatcher* cycles) {
  if (cycles == nullptr) return;
  SearchOptions options = GS.options();
  options.cycles = cycles;
  GS.SetOptions(options);
}
}  // namespace

// Makes one run of the per-run streams. Its text goes to a console of its own and is handed over
// in the outcome, so runs made at the same time do not mix their lines. inference and observer are
// shared by the runs, while the sampler and data come with run.
RunOutcome MakeRun(const ProgramConfig& program, const RunSettings& settings,
                   const InferenceRun& inference, const RunObserver& observer, const ListRun& run,
                   CycleWatcher* cycles) {
  RunOutcome outcome;
  RunConsole console;
  // The object has a name so that it lasts until the function returns; an unnamed one would end
  // with this statement, before the search.
  const ErrorLinesInto lines(console.out(), console.err());
  CGibbsSampler& GS = run.sampler;
  ConfigureSampler(program, settings, GS, settings.quiet ? nullptr : console.out(),
                   inference.excluded());
  WatchCycles(GS, cycles);
  const RunId& id = run.id;
  if (!settings.quiet && program.offers.runList)
    fprintf(console.out(), "Response [%d] maxRegressors [%d]\n", id.response, id.maxRegressors);
  outcome.written =
      searchRespReg(program, settings, GS, run.data, id.response, id.maxRegressors, inference,
                    observer, nullptr, console.out(), console.err(), &outcome.record);
  // Read after the search, when the scores of separate starts have been added to the sampler's
  // own.
  outcome.scores = GS.scoreCount();
  console.Collect(outcome);
  return outcome;
}

// Must come before PerRunTodo and before the first record is appended: the one reads the runs file
// this leaves, the other adds to it. When no network is due, such as for a shard, no file is
// touched.
void StartRunNetwork(const ProgramConfig& program, const RunSettings& settings) {
  if (!NetworkDue(program, settings)) return;
  // A network file of other runs does not stay beside these runs' files.
  const std::string prefix = settings.outputPrefix;
  RemoveOldFile(NetworkName(prefix));
  if (settings.graphml) RemoveOldFile(prefix + ".network.graphml");
  if (settings.sif) RemoveOldFile(prefix + ".network.sif");
  // Nor a runs file of other runs, unless they are the ones to skip: then
  // it is written again without the cut line a killed list may have left,
  // so that the runs append whole lines to whole lines.
  if (!settings.networkOnly) return;
  const std::string runs = RunsName(prefix);
  if (!settings.skipExisting) {
    RemoveOldFile(runs);
  } else if (access(runs.c_str(), F_OK) == 0) {
    OutputFile file(runs);
    // The old records are read in full before Place puts the new file over them. A failure throws
    // and so ends the program before any search, since appending to a cut line would spoil the
    // next record.
    if (!WriteRunRecords(file, ReadRunRecords(runs)) || !file.Place())
      throw InputError("cannot write the runs file " + runs + " again");
  }
}

std::string RunRecordPath(const RunSettings& settings) {
  return settings.networkOnly ? RunsName(settings.outputPrefix) : std::string();
}

// Builds the network from the files on disk and not from memory, so runs skipped as finished count
// as well. A list that needs no network returns true, as nothing failed.
bool WriteRunNetwork(const ProgramConfig& program, const RunSettings& settings) {
  if (!NetworkDue(program, settings)) return true;
  const RunList list = SettingsRunList(program, settings);
  // No result set is half placed while the variable files are read (a
  // concurrent run on the same names takes its turn).
  const DirectoryLock lock(DirectoryOf(NetworkName(settings.outputPrefix)));
  const std::string name = NetworkName(settings.outputPrefix);
  std::vector<RunEdges> runs;
  // Counted over the whole list before giving up, so that the message gives the full number. If 3
  // of 40 runs lack their file, it says "3 runs have no variable file" and no network is written.
  long long missing = 0;
  try {
    if (settings.networkOnly) {
      // The runs file: every run of the list, then written again in list
      // order.
      std::map<std::pair<int, int>, RunRecord> recorded;
      // emplace keeps the first record of a pair and drops later ones, should the file hold a run
      // twice.
      for (RunRecord& r : ReadRunRecords(RunsName(settings.outputPrefix)))
        recorded.emplace(std::make_pair(r.response, r.maxRegressors), std::move(r));
      std::vector<RunRecord> ordered;
      for (long long i = 0; i < list.size(); i++) {
        const RunId run = list.at(i);
        const auto found = recorded.find({run.response, run.maxRegressors});
        if (found == recorded.end()) {
          missing++;
          continue;
        }
        ordered.push_back(found->second);
        RunEdges edges;
        edges.response = run.response;
        edges.maxRegressors = run.maxRegressors;
        edges.lines = found->second.lines;
        edges.source = RunsName(settings.outputPrefix);
        runs.push_back(std::move(edges));
      }
      // An incomplete runs file stays as it is, so that a later --skip-existing can build on it. A
      // complete one is put in list order, which also drops records of runs outside this list.
      if (missing == 0) {
        OutputFile file(RunsName(settings.outputPrefix));
        if (!WriteRunRecords(file, ordered) || !file.Place()) return false;
      }
    } else {
      std::vector<VarFile> files;
      for (long long i = 0; i < list.size(); i++) {
        VarFile f;
        const RunId run = list.at(i);
        f.response = run.response;
        f.maxRegressors = run.maxRegressors;
        f.path = ResultName(settings.outputPrefix, run.response, run.maxRegressors,
                            ResultFile::kVariables);
        if (access(f.path.c_str(), F_OK) != 0) {
          missing++;
          continue;
        }
        files.push_back(f);
      }
      // Not tried when a file is missing, as the result would be thrown away.
      if (missing == 0) runs = ReadRunEdges(files);
    }
  } catch (const InputError& e) {
    printf("Cannot write file [%s]: %s\n", name.c_str(), e.what());
    return false;
  }
  if (missing > 0) {
    printf("Cannot write file [%s]: %lld %s no %s\n", name.c_str(), missing,
           missing == 1 ? "run has" : "runs have",
           settings.networkOnly ? "line in the runs file" : "variable file");
    return false;
  }
  NetworkStyle style;
  if (settings.table) style.names = NetworkNames(settings.table->colNames, settings.variables);
  style.minPip = settings.minPip;
  // Set by NetworkEdges and passed on to the edge file and GraphML writers, so both agree on
  // whether sizes are shown.
  bool sizeColumn = false;
  std::vector<NetworkEdgeLine> edges;
  try {
    edges = NetworkEdges(runs, style, &sizeColumn);
  } catch (const InputError& e) {
    printf("Cannot write file [%s]: %s\n", name.c_str(), e.what());
    return false;
  }
  bool written = WriteWholeFile(
      name, [&](FILE* out) { WriteNetworkEdges(edges, sizeColumn, style, out); });
  // &= always evaluates its right side, so a failed network file does not keep the other formats
  // from being written, yet the result stays false.
  if (settings.graphml)
    written &= WriteWholeFile(settings.outputPrefix + ".network.graphml", [&](FILE* out) {
      WriteGraphml(edges, sizeColumn, style, out);
    });
  if (settings.sif)
    written &= WriteWholeFile(settings.outputPrefix + ".network.sif",
                                [&](FILE* out) { WriteSif(edges, style, out); });
  return written;
}

// Returns 0 when everything was written and 1 otherwise. One failed run does not stop the rest of
// the list.
int RunProgram(const ProgramConfig& program, const RunSettings& settings,
               const RunObserver& observer) {
  // The run's one data set.
  CData Data;
  // A stream of its own that the driver creates and deletes; every draw
  // comes from the samplers' streams.
  StreamHandle mystream = nullptr;
  vslNewStream(&mystream, kBrngMT19937, 777777);

  const TermSpace& terms = program.terms;
  // Checked before the data are loaded, so that a data set too wide for the term indices is
  // refused without that work.
  if (settings.variables > terms.MaxCount()) {
    PrintErrorLine(std::string(program.name) + ": " + std::to_string(settings.variables) + " " +
                   terms.CountName() + "; at most " + std::to_string(terms.MaxCount()) +
                   " have interaction terms that 32-bit indices number.");
    vslDeleteStream(&mystream);
    return 1;
  }
  LoadData(program, settings, Data);
  const InferenceRun inference(program, settings.inference, settings.quiet,
                               settings.strategy == Strategy::kEnumerate,
                               FirstResponse(program, settings), Data);

  StartRunNetwork(program, settings);
  const std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  double observed = 0.0;  // seconds in the observer, which --stats leaves out
  bool allWritten = true;
  long long scores = 0;
  // --progress overrides quiet for the meters only: with both set this is false and the meters
  // show, while the other lines still follow settings.quiet.
  const bool quiet = settings.quiet && !settings.progress;  // the meters
  RunListPlan plan;
  plan.stream = settings.stream;
  plan.seed = settings.seed;
  plan.jobs = settings.jobs;
  plan.program = program.name;
  if (settings.stream == StreamKind::kPerRun) {
    // Every run with a stream of its own, on settings.jobs threads.
    const std::vector<RunId> todo = PerRunTodo(program, settings, observer != nullptr);
    NoteRunsBegin(program.name, static_cast<long long>(todo.size()), true, settings.jobs > 1,
                        settings.quiet);
    Progress progress = Progress::ForStderr(program.name, todo.size(), quiet, true);
    const std::unique_ptr<CycleMeter> meter = RunMeter(program, settings, todo.size(), quiet);
    RunBoard board(todo, &progress);
    board.RecordTo(RunRecordPath(settings));
    // The callback may run on several threads, so it changes no variable of this function
    // directly; outcomes go through the board, which is asked for the overall result afterwards.
    scores = MakeRuns(plan, Data, board, [&](const ListRun& run) {
               board.Finish(run.slot,
                            MakeRun(program, settings, inference, observer, run, meter.get()));
             }).scores;
    progress.Finish();
    allWritten = board.allWritten();
  } else {
    // One stream for every run, in list order. The meter repaints only
    // between runs when the runs print to the same terminal.
    RunQueue list(SettingsRunList(program, settings));
    const bool live = !settings.quiet && isatty(fileno(stdout)) != 0;
    const bool header = !settings.quiet && program.offers.runList;
    Progress progress = Progress::ForStderr(program.name, list.size(), quiet, !live);
    NoteRunsBegin(program.name, static_cast<long long>(list.size()), false, false,
                        settings.quiet);
    // A single run: the meter of its search's cycles (or its starts').
    const std::unique_ptr<CycleMeter> meter = RunMeter(program, settings, list.size(), quiet);
    scores = MakeRuns(plan, Data, list, [&](const ListRun& run) {
               CGibbsSampler& GS = run.sampler;
               // Done for each run, because the run brings the sampler to use, and before
               // WatchCycles, which adds to the options already set.
               ConfigureSampler(program, settings, GS, settings.quiet ? nullptr : stdout,
                                inference.excluded());
               WatchCycles(GS, meter.get());
               const RunId id = run.id;
               // The header is printed inside Around so that it does not land in the middle of a
               // meter line.
               progress.Around([header, id]() {
                 if (header)
                   printf("Response [%d] maxRegressors [%d]\n", id.response, id.maxRegressors);
               });
               std::string record, error;
               if (!searchRespReg(program, settings, GS, run.data, id.response, id.maxRegressors,
                                  inference, observer, &observed, stdout, stderr, &record))
                 allWritten = false;
               // A record exists only with --network-only, so the path is not empty here.
               // Appending after each run means that a list broken off keeps its finished runs for
               // --skip-existing.
               if (!record.empty() && !AppendRunRecord(RunRecordPath(settings), record, &error)) {
                 PrintErrorLine(error);
                 allWritten = false;
               }
               fflush(stdout);
               progress.Done();
             }).scores;
    progress.Finish();
  }
  // Called even after failed runs: their missing files are counted and reported there, unless
  // older ones remain.
  if (!WriteRunNetwork(program, settings)) allWritten = false;

  if (settings.stats) {
    // The clock started after loading and clearing, so the time covers the runs and the network
    // file but not the reading of the data.
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    fflush(stdout);
    fprintf(stderr, "%s\n",
            StatsLine(program.name, scores, took.count() - observed, settings.scorer,
                      settings.threads, settings.stream == StreamKind::kPerRun ? settings.jobs : 1)
                .c_str());
  }
  Data.Cleanup();
  vslDeleteStream(&mystream);
  return allWritten ? 0 : 1;
}

// The fast scorer shows its thread count and the reference scorer always 1. For 1000000 scores in
// 2 seconds the line gives 500000 scores/s; a time of 0 gives a rate of 0 instead of a division by
// zero.
std::string StatsLine(const char* program, long long scores, double seconds, ScorerKind scorer,
                      int threads, int jobs) {
  char line[256];
  const double rate = seconds > 0.0 ? scores / seconds : 0.0;
  const bool fast = scorer == ScorerKind::kFast;
  // The temporary string behind c_str() lives until the end of this statement, so its text is
  // still valid while snprintf copies it.
  snprintf(line, sizeof line, "%s: %lld scores in %.6f s, %.0f scores/s (scorer %s, threads %d%s)",
           program, scores, seconds, rate, fast ? "fast" : "reference", fast ? threads : 1,
           jobs > 1 ? (", jobs " + std::to_string(jobs)).c_str() : "");
  return line;
}

std::string CompletionLine(const char* program, int response, int maxRegressors,
                           const SearchReport& report) {
  // snprintf cuts the text to the buffer and ends it with a null, so an overlong program name
  // shortens the line and does not overrun it.
  char line[512];
  snprintf(line, sizeof line,
           "%s: response %d, maxRegressors %d: window completion added %d model%s (posterior "
           "mass %.5f) in %lld scores; %s",
           program, response, maxRegressors, report.completionAdded,
           report.completionAdded == 1 ? "" : "s", report.completionMass, report.completionScores,
           report.completionCapped ? "capped by --complete-max-scores" : "finished");
  return line;
}

std::string UnsettledWarning(const char* program, int response, int maxRegressors,
                             const SearchReport& report) {
  char distance[64];
  // Formatted apart because std::to_string offers no choice of digits; five decimals match the
  // scores and masses in the other lines.
  snprintf(distance, sizeof distance, "%.5lf", report.lastDistance);
  return std::string(program) + ": response " + std::to_string(response) + ", maxRegressors " +
         std::to_string(maxRegressors) + ": stopped after " + std::to_string(report.cycles) +
         (report.cycles == 1 ? " cycle" : " cycles") +
         "; the inclusion probabilities had not settled (last distance " + distance + ")";
}

}  // namespace trellin

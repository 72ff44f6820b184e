#include "core/run/starts.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "core/gibbssampler.h"
#include "core/io/messages.h"
#include "core/run/jobs.h"
#include "core/run/names.h"
#include "core/run/streams.h"
#include "core/search/completion.h"
#include "core/threadpool.h"

namespace trellin {

SearchResult SearchStarts(const ProgramConfig& program, const RunSettings& settings,
                          const std::vector<int>& excluded, CGibbsSampler& run, const CData& data,
                          int response, int maxRegressors, StartsDiagnostic* diagnostic) {
  const int n = settings.starts;
  std::vector<SearchResult> results(n);
  std::vector<std::set<std::vector<int>>> searched(n);
  // Every start is a whole single search, its swap pass and completion
  // included, so that the starts' range of a probability is a range of
  // finished answers; each start's models before its passes are noted, to
  // tell what the passes added.
  RunSettings search = settings;
  search.completeWindow = false;
  search.swapPass = false;
  // An interrupt: polled by the calling thread's searches; the others
  // stop at their next cycle when it said stop. The first failure of a
  // start is thrown again here.
  RunSettings other = search;
  std::atomic<bool> stop(false);
  if (settings.interrupt) {
    search.interrupt = [&stop, &settings]() {
      if (!stop.load() && settings.interrupt()) stop.store(true);
      return stop.load();
    };
    other.interrupt = [&stop]() { return stop.load(); };
  }
  // The run's meter, told of each start's cycles and, once every start
  // has ended (or failed), that the search is done.
  CycleWatcher* const watcher = run.options().cycles;
  struct Ended {
    CycleWatcher* watcher;
    ~Ended() {
      if (watcher != nullptr) watcher->Done();
    }
  };
  std::atomic<int> next(0);
  std::mutex mutex;
  std::exception_ptr failure;
  auto work = [&](const RunSettings& mine) {
    try {
      JobData job(data);
      for (;;) {
        const int s = next.fetch_add(1);
        if (s >= n) return;
        CGibbsSampler GS;
        ConfigureSampler(program, mine, GS, nullptr, excluded);
        if (watcher != nullptr) {  // this start's cycles to the run's meter
          SearchOptions options = GS.options();
          options.cycles = watcher->Start(s);
          GS.SetOptions(options);
        }
        // The first start draws from the run's own stream, as the single
        // search does; the others from streams of their own.
        if (s == 0) {
          GS.SwapStream(run);
        } else {
          uint32_t key[2];
          StartStreamKey(settings.seed, response, maxRegressors, s + 1, key);
          GS.Reseed(key, 2);
        }
        struct GiveBack {  // the run's stream goes back to the run, whatever happens
          CGibbsSampler& a;
          CGibbsSampler& b;
          bool swapped;
          ~GiveBack() {
            if (swapped) a.SwapStream(b);
          }
        } giveBack{GS, run, s == 0};
        results[s] = GS.hybridSearch(response - 1, job.data(), maxRegressors);
        if (results[s].failed) continue;
        for (const CRegression* e = results[s].retained->next; e != nullptr; e = e->next)
          searched[s].insert(e->regressors.members());
        CGibbsSampler passes;
        ConfigureSampler(program, settings, passes, nullptr, excluded);
        RunPasses(passes.Settings(maxRegressors), job.data(), response - 1, results[s]);
      }
    } catch (...) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (!failure) failure = std::current_exception();
      }
      stop.store(true);
    }
  };
  const int threads = std::max(1, std::min(settings.jobs, n));
  {
    const Ended ended{watcher};
    std::vector<std::thread> pool = StartThreads(threads - 1, [&]() { work(other); });
    NoteFewerThreads(program.name, "--jobs", settings.jobs, threads,
                     static_cast<int>(pool.size()) + 1);
    work(search);
    for (std::thread& t : pool) t.join();
  }
  if (failure) std::rethrow_exception(failure);

  CGibbsSampler GS;
  ConfigureSampler(program, settings, GS, nullptr, excluded);
  SearchResult result =
      MergeStarts(results, GS.Settings(maxRegressors).options.retained, data.variables(), diagnostic);
  if (!settings.completeWindow || result.failed) return result;
  // What the completions added: the merged models that no start's search
  // found.
  SearchReport& r = result.report;
  r.completionAdded = 0;
  r.completionMass = 0.0;
  for (const CRegression* e = result.retained->next; e != nullptr; e = e->next) {
    bool found = false;
    for (const std::set<std::vector<int>>& s : searched)
      found = found || s.count(e->regressors.members()) > 0;
    if (found) continue;
    r.completionAdded++;
    r.completionMass += e->weight;
  }
  return result;
}

std::string StartsLine(const char* program, const std::vector<std::string>& names, int response,
                       int maxRegressors, const StartsDiagnostic& d) {
  char line[512];
  snprintf(line, sizeof line,
           "%s: response %s, maxRegressors %d: %d starts: the largest difference of a "
           "variable's inclusion probability between starts %.5f (%s), the mean %.5f; "
           "%.0f%% of the starts found the best model",
           program, Printable(ResponseLabel(names, response)).c_str(), maxRegressors, d.starts,
           d.maxDifference, d.variableAtMax >= 0 ? Printable(names[d.variableAtMax]).c_str() : "none",
           d.meanDifference, 100.0 * d.bestShare);
  return line;
}

std::string StartsVerdict(const char* program, const std::vector<std::string>& names,
                          int response, int maxRegressors, const StartsDiagnostic& d) {
  if (d.disagreeing == 0) return "";
  char line[512];
  snprintf(line, sizeof line,
           "%s: response %s, maxRegressors %d: the starts disagree: %d variable%s inclusion "
           "probabilities differ by more than %.1f between starts (up to %.5f); the search has "
           "not found one answer, so read them as uncertain, or run more starts",
           program, Printable(ResponseLabel(names, response)).c_str(), maxRegressors, d.disagreeing,
           d.disagreeing == 1 ? "'s" : "s'",
           kStartsDisagreement, d.maxDifference);
  return line;
}

}  // namespace trellin

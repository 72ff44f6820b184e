// The run-list engine: one call, MakeRuns, makes the runs of a list for
// the programs (their lists, shards, --skip-existing, --network-only),
// trellin-mpi's processes and the library's FitRuns. The engine owns the
// streams and the threads: on the shared stream one sampler, seeded once,
// makes the runs in list order on the calling thread; on the per-run
// stream every run has a fresh sampler seeded by RunStreamKey, and the
// runs go to --jobs threads that share one read-only copy of the data.
// The caller gives the per-run work (the sampler's settings, the search)
// and what becomes of each outcome (files written, console text on a
// RunBoard, a Result collected).
//
// Each job has its own work arrays (the reference scorer writes the
// response and regressor work arrays of its CData; a job's JobData holds
// its own and borrows the raw rows), and each run builds its own sampler,
// stream, retained list and scorer, so runs share nothing that they write.
// Whatever a program's run prints is captured (RunConsole) and printed by
// the board in list order when every run before it is done: the standard
// output is the same for every number of jobs.
#ifndef TRELLIN_CORE_RUN_JOBS_H
#define TRELLIN_CORE_RUN_JOBS_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/Data.h"
#include "core/run/progress.h"
#include "core/run/runlist.h"
#include "core/run/streams.h"

namespace trellin {

class CGibbsSampler;

// What one run left behind.
struct RunOutcome {
  bool written = true;   // false when one of its files could not be written
  long long scores = 0;  // the scores its search computed
  std::string out;       // its standard output
  std::string err;       // its standard error
  std::string record;    // --network-only: its line of the runs file
};

// Two streams in memory that a run prints into; Collect hands their text
// to the outcome.
class RunConsole {
 public:
  RunConsole();
  ~RunConsole();
  RunConsole(const RunConsole&) = delete;
  RunConsole& operator=(const RunConsole&) = delete;
  FILE* out() const { return out_; }
  FILE* err() const { return err_; }
  // Closes both streams and moves their text into outcome.out and .err.
  void Collect(RunOutcome& outcome);

 private:
  FILE* out_;
  FILE* err_;
  char* outText_;
  char* errText_;
  size_t outSize_, errSize_;
};

// A job's CData: the raw rows of shared (borrowed, read only) and work
// arrays of its own, as wide as shared's.
class JobData {
 public:
  explicit JobData(const CData& shared);
  ~JobData();
  JobData(const JobData&) = delete;
  JobData& operator=(const JobData&) = delete;
  CData& data() { return data_; }

 private:
  CData data_;
};

// Where a list's runs come from, one at a time and in list order; Take is
// called from every job's thread.
class RunSource {
 public:
  virtual ~RunSource() = default;
  // The next run and its place in the list; false when none is left.
  virtual bool Take(size_t& slot, RunId& run) = 0;
  // At most how many runs it hands out (no more jobs than runs start).
  virtual size_t size() const = 0;
};

// The runs of a list, or of a vector, in their order.
class RunQueue : public RunSource {
 public:
  explicit RunQueue(std::vector<RunId> runs);
  explicit RunQueue(RunList list);
  bool Take(size_t& slot, RunId& run) override;
  size_t size() const override { return size_; }

 private:
  std::function<RunId(size_t)> at_;
  size_t size_;
  std::mutex takeMutex_;
  size_t next_;
};

// The runs to make, handed out one at a time, and what became of them.
class RunBoard : public RunQueue {
 public:
  // progress, when given, counts the runs and is cleared around their text.
  RunBoard(std::vector<RunId> runs, Progress* progress);
  // Records a run's outcome, then prints the text of every finished run
  // whose predecessors have all been printed: out on standard output, err
  // on standard error, and appends its record to the runs file at path
  // when one is set (RecordTo).
  void Finish(size_t slot, RunOutcome outcome);
  void RecordTo(const std::string& path) { recordPath_ = path; }
  // After every run finished: whether all wrote their files, the scores.
  bool allWritten() const { return allWritten_; }
  long long scores() const { return scores_; }

 private:
  Progress* progress_;
  std::mutex mutex_;
  size_t printed_;
  std::map<size_t, RunOutcome> waiting_;
  bool allWritten_;
  long long scores_;
  std::string recordPath_;
};

// How a list's runs are made: the stream and, per run, how many at once.
struct RunListPlan {
  StreamKind stream = StreamKind::kShared;
  uint32_t seed = 0;
  // The per-run stream's jobs: the calling thread and jobs - 1 more (no
  // more than the source's runs; fewer when no more can be started).
  int jobs = 1;
  // When given, fewer threads than the jobs are noted (NoteFewerThreads).
  const char* program = nullptr;
};

// A run as the engine hands it to the caller's work: its place in the
// list, its response and size, the sampler seeded for it (the shared
// stream's one sampler, or a fresh one), to which the work gives its
// settings (ConfigureSampler), and the data to search (a job's JobData
// when the runs go to more than one job).
struct ListRun {
  size_t slot;
  RunId id;
  CGibbsSampler& sampler;
  CData& data;
};
typedef std::function<void(const ListRun& run)> RunWork;

// What the runs' samplers did.
struct RunListTotals {
  long long scores = 0;  // the scores they computed
  int threads = 1;       // the threads that made runs
};

// Makes every run of source with work as plan says. On the shared stream
// a failure (an exception of work) ends the list at once; on the per-run
// stream it ends the list after the runs begun, and the failure of the
// earliest run in the list is thrown again once the jobs joined: the same
// for every number of jobs.
RunListTotals MakeRuns(const RunListPlan& plan, CData& data, RunSource& source,
                       const RunWork& work);

// The note, on standard error and once in a process, that only started of
// the wanted threads could be started for option (--jobs) given as value;
// the work goes on with them (and its files do not depend on it). Nothing
// when started is wanted.
void NoteFewerThreads(const char* program, const char* option, int value, int wanted,
                      int started);

}  // namespace trellin

#endif

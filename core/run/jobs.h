// Runs of a per-run list made side by side: --jobs N searches at once on
// threads that share one read-only copy of the data.
//
// Each job has its own work arrays (the reference scorer writes the
// response and regressor work arrays of its CData; a job's JobData holds
// its own and borrows the raw rows), and each run builds its own sampler,
// stream, retained list and scorer, so runs share nothing that they write.
// Whatever a run prints is captured (RunConsole) and printed by the board
// in list order when every run before it is done: the standard output is
// the same for every number of jobs.
#ifndef TRELLIN_CORE_RUN_JOBS_H
#define TRELLIN_CORE_RUN_JOBS_H

#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/Data.h"
#include "core/run/progress.h"
#include "core/run/runlist.h"

namespace trellin {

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

// The runs to make, handed out one at a time, and what became of them.
class RunBoard {
 public:
  // progress, when given, counts the runs and is cleared around their text.
  RunBoard(std::vector<RunId> runs, Progress* progress);
  size_t size() const { return runs_.size(); }
  const RunId& run(size_t slot) const { return runs_[slot]; }
  // The next run not handed out yet; false when none is left.
  bool Take(size_t& slot);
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
  std::vector<RunId> runs_;
  Progress* progress_;
  std::mutex mutex_;
  size_t next_, printed_;
  std::map<size_t, RunOutcome> waiting_;
  bool allWritten_;
  long long scores_;
  std::string recordPath_;
};

// Makes one run with a job's own CData.
typedef std::function<RunOutcome(CData& work, const RunId& run)> RunMaker;

// Makes every run of the board on jobs threads (the calling thread and
// jobs - 1 more, fewer when no more can be started), each with a JobData
// of shared; with program, fewer threads are noted (NoteFewerThreads) once
// they are started. Returns the threads that made runs.
int RunJobs(int jobs, const CData& shared, RunBoard& board, const RunMaker& make,
            const char* program = nullptr);

// The note, on standard error and once in a process, that only started of
// the wanted threads could be started for option (--jobs) given as value;
// the work goes on with them (and its files do not depend on it). Nothing
// when started is wanted.
void NoteFewerThreads(const char* program, const char* option, int value, int wanted,
                      int started);

}  // namespace trellin

#endif

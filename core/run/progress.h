// Progress of a run list on standard error: runs done out of the total,
// the time elapsed and an estimate of the time left.
//
// On a terminal the line is repainted in place (every second, and as runs
// finish); elsewhere (a log file, a pipe) a line is printed every few
// seconds, and a last one at the end when any was printed, so that short
// lists print nothing.
#ifndef TRELLIN_CORE_RUN_PROGRESS_H
#define TRELLIN_CORE_RUN_PROGRESS_H

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/search/settings.h"

namespace trellin {

class Progress {
 public:
  // total runs to make; the lines go to to (null: none at all). inPlace: one
  // line repainted every second and at each Done; otherwise a line every
  // `every` seconds. tick false: no repainting between two Done calls (the
  // runs print to the same terminal as they go).
  Progress(const char* program, long long total, FILE* to, bool inPlace, double every,
           bool tick = true);
  // The meter for standard error: in place when it is a terminal, else a line
  // every 5 seconds; none when quiet or when there is only one run.
  static Progress ForStderr(const char* program, long long total, bool quiet, bool tick);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Counts one run done (and repaints the line on a terminal).
  void Done();
  // Runs print (which writes to the console) with the meter's line cleared.
  void Around(const std::function<void()>& print);
  // Prints the last line: on a terminal the final state, elsewhere only when
  // a line was printed before. Later calls do nothing.
  void Finish();

  // "<program>: D of T runs done, H:MM:SS elapsed, about H:MM:SS left"; the
  // estimate is left out before the first run is done, and at the end the
  // line reads "<program>: T of T runs done in H:MM:SS".
  static std::string Line(const char* program, long long done, long long total, double elapsed);

 private:
  void Paint();  // with mutex_ held
  void Tick();

  std::string program_;
  long long total_, done_;
  FILE* to_;
  bool inPlace_;
  double every_;
  bool painted_, printed_, finished_, tick_;
  std::chrono::steady_clock::time_point started_, last_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_;
  std::thread ticker_;
};

// The meter of a single run's search on standard error: the cycle, the
// inclusion probabilities' movement in it against the threshold they
// settle under, and the time elapsed. On a terminal the line is repainted
// at the end of every cycle and cleared before the next cycle's "Step"
// line and when the search ends; elsewhere a line at the end of a cycle at
// most every `every` seconds (none for a search that ends sooner).
//
// A run of several starts (starts > 1, --starts): the starts report from
// their own threads to the watchers that Start gives, and the one line
// counts the starts done and shows the cycle and movement of those
// searching; on a terminal it is repainted at the end of every start's
// cycle and as a start ends, and cleared when every start has ended.
class CycleMeter : public CycleWatcher {
 public:
  CycleMeter(const char* program, double threshold, FILE* to, bool inPlace, double every,
             int starts = 1);
  ~CycleMeter() override;
  void Begin(int cycle) override;
  void End(int cycle, double distance) override;
  void Done() override;
  CycleWatcher* Start(int start) override;

  // "<program>: cycle C, the PIPs moved D (they settle under T), H:MM:SS
  // elapsed".
  static std::string Line(const char* program, int cycle, double distance, double threshold,
                          double elapsed);
  // The line of several starts; searching: the last cycle and movement of
  // each start searching, in start order. "<program>: D of N starts done;
  // cycle C, the PIPs moved M (they settle under T), H:MM:SS elapsed" with
  // one searching; with several "...; cycles C1, C2, the PIPs moved up to
  // M (...)", M the largest movement; with none "<program>: D of N starts
  // done, H:MM:SS elapsed".
  static std::string StartsLine(const char* program, int done, int starts,
                                const std::vector<std::pair<int, double>>& searching,
                                double threshold, double elapsed);

 private:
  // The watcher of one start, which tells the meter.
  struct OneStart : CycleWatcher {
    CycleMeter* meter = nullptr;
    int cycle = 0;  // the last cycle ended (0: none yet)
    double distance = 0.0;
    bool done = false;
    void Begin(int) override {}
    void End(int c, double d) override { meter->StartEnded(this, c, d); }
    void Done() override { meter->StartDone(this); }
  };
  void StartEnded(OneStart* start, int cycle, double distance);
  void StartDone(OneStart* start);
  void PaintStarts();  // with mutex_ held
  void Clear();
  double Elapsed(std::chrono::steady_clock::time_point now) const;
  std::string program_;
  double threshold_;
  FILE* to_;
  bool inPlace_, painted_;
  double every_;
  std::chrono::steady_clock::time_point started_, last_;
  std::vector<OneStart> starts_;  // empty for a single search
  int done_;
  std::mutex mutex_;
};

// What an interrupt (SIGINT) reports: the run in progress and the runs
// finished, kept in atomics that the signal handler reads.
//
// Before the list starts: the program, the runs of the list, whether they
// can resume (--stream per-run), whether several run at once, and whether
// the line is silenced (--quiet).
void NoteRunsBegin(const char* program, long long total, bool resumable, bool jobs, bool quiet);
void NoteRunStarted(int response, int maxRegressors);
void NoteRunFinished();  // its files are in place
// The line, written into buffer (size bytes) without allocating, as a
// signal handler may: "<program>: interrupted during the run of response
// R, maxRegressors M; F of T runs finished (their files are complete); "
// and how to resume, ending in a line feed. 0 when no line is wanted.
size_t InterruptedLine(char* buffer, size_t size);

}  // namespace trellin

#endif

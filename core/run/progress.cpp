/*
 * Paints the status lines of long work and composes the line for an interrupt. Progress counts the
 * runs of a list, its line painted by a ticker thread and, on a terminal, by the calls that report
 * runs; CycleMeter follows the cycles of one search or of several starts. Each meter guards its
 * state and its output with its own mutex, and the static Line functions only build text. The
 * interrupt's part shares no state with the meters: the Note functions store into atomics, and
 * InterruptedLine reads them without taking a lock.
 */
#include "core/run/progress.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "core/threadpool.h"

namespace trellin {

namespace {
// H:MM:SS, rounded to the nearest second: 3725.6 becomes 3726 and reads "1:02:06". Zero and
// negative times read "0:00:00".
std::string Clock(double seconds) {
  const long long s = seconds > 0.0 ? static_cast<long long>(seconds + 0.5) : 0;
  char text[64];
  snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  return text;
}

// A meter's line: repainted in place (painted then) or printed whole.
void PaintLine(FILE* to, bool inPlace, const std::string& line, bool* painted) {
  if (inPlace) {
    // The carriage return goes back to the line's start and the escape erases what a longer
    // earlier line left behind. No line feed follows, so the next paint lands on the same line.
    fprintf(to, "\r%s\033[K", line.c_str());
    *painted = true;
  } else {
    fprintf(to, "%s\n", line.c_str());
  }
  fflush(to);
}
}  // namespace

std::string Progress::Line(const char* program, long long done, long long total, double elapsed) {
  std::string line = std::string(program) + ": " + std::to_string(done) + " of " +
                     std::to_string(total) + (total == 1 ? " run" : " runs") + " done";
  // Also taken for a total of 0, so the estimate below always has runs left to make.
  if (done >= total) return line + " in " + Clock(elapsed);
  line += ", " + Clock(elapsed) + " elapsed";
  // The mean time of a finished run times the runs left: 3 of 12 done after 60 seconds gives 20 *
  // 9 = 180, "about 0:03:00 left". The test on done keeps the division from zero.
  if (done > 0) line += ", about " + Clock(elapsed / done * (total - done)) + " left";
  return line;
}

Progress::Progress(const char* program, long long total, FILE* to, bool inPlace, double every,
                   bool tick)
    : program_(program),
      total_(total),
      done_(0),
      to_(to),
      inPlace_(inPlace),
      every_(every),
      painted_(false),
      printed_(false),
      finished_(false),
      tick_(tick),
      started_(std::chrono::steady_clock::now()),
      last_(started_),
      stopping_(false) {
  // The thread starts in the body, after every member it reads has been initialized.
  if (to_ == nullptr || !tick) return;
  // Without a thread to tick (none can be started), the meter is painted
  // between runs only.
  std::vector<std::thread> ticker = StartThreads(1, [this]() { Tick(); });
  if (!ticker.empty()) ticker_ = std::move(ticker.front());
}

// Progress can be neither copied nor moved, so the return builds it directly in the caller's
// object.
Progress Progress::ForStderr(const char* program, long long total, bool quiet, bool tick) {
  FILE* to = quiet || total < 2 ? nullptr : stderr;
  const bool terminal = isatty(fileno(stderr)) != 0;
  return Progress(program, total, to, terminal, 5.0, tick);
}

Progress::~Progress() {
  // Finish takes the mutex itself, so it must come before the lock below.
  Finish();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // Joined with the mutex released: the ticker needs it to return from its wait and see stopping_.
  if (ticker_.joinable()) ticker_.join();
}

void Progress::Paint() {
  const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
  const double elapsed = std::chrono::duration<double>(now - started_).count();
  PaintLine(to_, inPlace_, Line(program_.c_str(), done_, total_, elapsed), &painted_);
  printed_ = true;
  last_ = now;
}

// The wait releases the mutex, so runs can report between ticks. It may wake early; off a terminal
// the time since last_ is therefore checked before a line is printed.
void Progress::Tick() {
  std::unique_lock<std::mutex> lock(mutex_);
  const std::chrono::duration<double> step(inPlace_ ? 1.0 : every_);
  while (!stopping_) {
    wake_.wait_for(lock, step);
    if (stopping_ || finished_) break;
    const double since =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - last_).count();
    if (inPlace_ || since >= every_) Paint();
  }
}

void Progress::Around(const std::function<void()>& print) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (to_ != nullptr && painted_) {
    fputs("\r\033[K", to_);
    fflush(to_);
    painted_ = false;
  }
  // Runs with the mutex held, so the ticker cannot paint into the output. print must not call
  // Done, Around or Finish of this meter: the mutex is not recursive and the call would deadlock.
  print();
  if (to_ != nullptr && inPlace_ && tick_ && !finished_ && done_ < total_) Paint();
}

void Progress::Done() {
  std::lock_guard<std::mutex> lock(mutex_);
  done_++;
  // The last run is not painted here; Finish writes the closing line.
  if (to_ != nullptr && inPlace_ && !finished_ && done_ < total_) Paint();
}

void Progress::Finish() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (finished_) return;
  finished_ = true;
  if (to_ == nullptr) return;
  if (inPlace_ || printed_) {
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    const std::string line = Line(program_.c_str(), done_, total_, elapsed);
    // Here a line feed ends the repainted line, so it stays on the screen and later output starts
    // below it.
    if (inPlace_)
      fprintf(to_, "\r%s\033[K\n", line.c_str());
    else
      fprintf(to_, "%s\n", line.c_str());
    fflush(to_);
  }
}

CycleMeter::CycleMeter(const char* program, double threshold, FILE* to, bool inPlace,
                       double every, int starts)
    : program_(program),
      threshold_(threshold),
      to_(to),
      inPlace_(inPlace),
      painted_(false),
      every_(every),
      started_(std::chrono::steady_clock::now()),
      last_(started_),
      starts_(starts > 1 ? starts : 0),
      done_(0) {
  // Start hands out pointers to these elements, so starts_ must keep its size after this.
  for (OneStart& s : starts_) s.meter = this;
}

CycleMeter::~CycleMeter() {
  std::lock_guard<std::mutex> lock(mutex_);
  Clear();
}

// Cycle 3 with distance 0.0421, threshold 0.01 and 65 seconds reads "cycle 3, the PIPs moved
// 0.04210 (they settle under 0.01), 0:01:05 elapsed" after the program's name.
std::string CycleMeter::Line(const char* program, int cycle, double distance, double threshold,
                             double elapsed) {
  char text[128];
  snprintf(text, sizeof text, "cycle %d, the PIPs moved %.5f (they settle under %g), ", cycle,
           distance, threshold);
  return std::string(program) + ": " + text + Clock(elapsed) + " elapsed";
}

std::string CycleMeter::StartsLine(const char* program, int done, int starts,
                                   const std::vector<std::pair<int, double>>& searching,
                                   double threshold, double elapsed) {
  std::string line = std::string(program) + ": " + std::to_string(done) + " of " +
                     std::to_string(starts) + " starts done";
  if (searching.empty()) return line + ", " + Clock(elapsed) + " elapsed";
  const bool several = searching.size() > 1;
  line += several ? "; cycles " : "; cycle ";
  double most = 0.0;
  for (size_t i = 0; i < searching.size(); i++) {
    line += (i > 0 ? ", " : "") + std::to_string(searching[i].first);
    // Starts at (12, 0.03) and (9, 0.2) give "; cycles 12, 9, the PIPs moved up to 0.20000".
    most = std::max(most, searching[i].second);
  }
  char text[128];
  snprintf(text, sizeof text, ", the PIPs moved %s%.5f (they settle under %g), ",
           several ? "up to " : "", most, threshold);
  return line + text + Clock(elapsed) + " elapsed";
}

double CycleMeter::Elapsed(std::chrono::steady_clock::time_point now) const {
  return std::chrono::duration<double>(now - started_).count();
}

// Call with mutex_ held. painted_ is set only by in-place painting, so a log file never receives
// the escape.
void CycleMeter::Clear() {
  if (!painted_) return;
  fputs("\r\033[K", to_);
  fflush(to_);
  painted_ = false;
}

void CycleMeter::Begin(int) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (inPlace_) Clear();
}

void CycleMeter::End(int cycle, double distance) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
  if (!inPlace_ && std::chrono::duration<double>(now - last_).count() < every_) return;
  fflush(stdout);  // the cycle's "Step" line first
  PaintLine(to_, inPlace_, Line(program_.c_str(), cycle, distance, threshold_, Elapsed(now)),
            &painted_);
  last_ = now;
}

void CycleMeter::Done() {
  std::lock_guard<std::mutex> lock(mutex_);
  Clear();
}

CycleWatcher* CycleMeter::Start(int start) {
  // Starts count from 0. A single search has an empty starts_, so every index gives null.
  return start >= 0 && start < static_cast<int>(starts_.size()) ? &starts_[start] : nullptr;
}

void CycleMeter::PaintStarts() {
  std::vector<std::pair<int, double>> searching;
  // A start that has not ended its first cycle has no movement to show and is left out.
  for (const OneStart& s : starts_)
    if (!s.done && s.cycle > 0) searching.emplace_back(s.cycle, s.distance);
  const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
  PaintLine(to_, inPlace_,
            StartsLine(program_.c_str(), done_, static_cast<int>(starts_.size()), searching,
                       threshold_, Elapsed(now)),
            &painted_);
  last_ = now;
}

void CycleMeter::StartEnded(OneStart* start, int cycle, double distance) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The time taken with the lock held: a start that waited for it is not
  // measured against a line painted after it asked.
  const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
  // Stored even when no line is due, so the next line shows each start's latest cycle.
  start->cycle = cycle;
  start->distance = distance;
  if (inPlace_ || std::chrono::duration<double>(now - last_).count() >= every_) PaintStarts();
}

void CycleMeter::StartDone(OneStart* start) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A second call for the same start must not count again, or done_ would reach the number of
  // starts too early.
  if (start->done) return;
  start->done = true;
  done_++;
  if (!inPlace_) return;
  if (done_ < static_cast<int>(starts_.size()))
    PaintStarts();
  else
    Clear();
}

namespace {
std::atomic<const char*> underWayProgram(nullptr);
std::atomic<long long> underWayTotal(0), underWayFinished(0);
std::atomic<int> underWayResponse(0), underWaySize(0);
std::atomic<bool> underWayResumable(false), underWayJobs(false), underWayQuiet(true);

// Appends text to buffer at *at, within size (one byte kept for the end).
void Put(char* buffer, size_t size, size_t* at, const char* text) {
  // Stops at size - 1, so text that does not fit is cut short.
  for (; *text != '\0' && *at + 1 < size; text++) buffer[(*at)++] = *text;
}
// Formats by hand, since snprintf is not among the functions a signal handler may call. The digits
// come out last first, 407 as 7, 0, 4, and are then reversed; the do loop writes "0" for zero, and
// negative numbers become 0.
void PutNumber(char* buffer, size_t size, size_t* at, long long n) {
  char digits[24];
  int k = 0;
  if (n < 0) n = 0;
  do {
    digits[k++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  char text[24];
  for (int i = 0; i < k; i++) text[i] = digits[k - 1 - i];
  text[k] = '\0';
  Put(buffer, size, at, text);
}
}  // namespace

void NoteRunsBegin(const char* program, long long total, bool resumable, bool jobs,
                         bool quiet) {
  underWayTotal = total;
  underWayFinished = 0;
  underWayResponse = 0;
  underWayResumable = resumable;
  underWayJobs = jobs;
  underWayQuiet = quiet;
  // Stored last: InterruptedLine gives no line while the program is null, so during the first call
  // it cannot report a half-filled list.
  underWayProgram = program;
}

void NoteRunStarted(int response, int maxRegressors) {
  // The size goes before the response, so at the first run a response above 0 means that its size
  // is there too.
  underWaySize = maxRegressors;
  underWayResponse = response;
}

// An atomic increment, so runs that finish at once in several jobs are each counted.
void NoteRunFinished() { underWayFinished++; }

size_t InterruptedLine(char* buffer, size_t size) {
  const char* program = underWayProgram.load();
  if (program == nullptr || underWayQuiet.load() || size == 0) return 0;
  size_t at = 0;
  Put(buffer, size, &at, program);
  Put(buffer, size, &at, ": interrupted");
  const int response = underWayResponse.load();
  // 0 until the list's first run starts; the line then names no run.
  if (response > 0) {
    Put(buffer, size, &at, underWayJobs.load() ? " during the runs in progress (the last begun: "
                                               : " during the run of ");
    Put(buffer, size, &at, "response ");
    PutNumber(buffer, size, &at, response);
    Put(buffer, size, &at, ", maxRegressors ");
    PutNumber(buffer, size, &at, underWaySize.load());
    if (underWayJobs.load()) Put(buffer, size, &at, ")");
  }
  const long long finished = underWayFinished.load(), total = underWayTotal.load();
  Put(buffer, size, &at, "; ");
  PutNumber(buffer, size, &at, finished);
  Put(buffer, size, &at, " of ");
  PutNumber(buffer, size, &at, total);
  Put(buffer, size, &at, total == 1 ? " run finished" : " runs finished");
  if (finished > 0) Put(buffer, size, &at, " (their files are complete)");
  // Tested before the case of no finished runs, so an empty list also reads as nothing left to do.
  if (finished >= total) {
    Put(buffer, size, &at, "; nothing is left to do");
  } else if (finished == 0) {
    Put(buffer, size, &at, "; no run's files were written: run the command again to start over");
  } else if (underWayResumable.load()) {
    Put(buffer, size, &at,
        "; to resume, run the same command with --skip-existing: the finished runs are skipped");
  } else {
    Put(buffer, size, &at,
        "; with the shared stream a run depends on the ones before it, so the list cannot "
        "resume: run it again, or with --stream per-run --skip-existing to make runs that can");
  }
  Put(buffer, size, &at, "\n");
  // Put leaves at no higher than size - 1, so the terminator fits; the length returned does not
  // count it.
  buffer[at] = '\0';
  return at;
}

}  // namespace trellin

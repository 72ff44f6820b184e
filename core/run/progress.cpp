#include "core/run/progress.h"

#include <unistd.h>

#include "core/threadpool.h"

namespace trellin {

namespace {
std::string Clock(double seconds) {
  const long long s = seconds > 0.0 ? static_cast<long long>(seconds + 0.5) : 0;
  char text[64];
  snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  return text;
}
}  // namespace

std::string Progress::Line(const char* program, long long done, long long total, double elapsed) {
  std::string line = std::string(program) + ": " + std::to_string(done) + " of " +
                     std::to_string(total) + (total == 1 ? " run" : " runs") + " done";
  if (done >= total) return line + " in " + Clock(elapsed);
  line += ", " + Clock(elapsed) + " elapsed";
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
  if (to_ == nullptr || !tick) return;
  // Without a thread to tick (none can be started), the meter is painted
  // between runs only.
  std::vector<std::thread> ticker = StartThreads(1, [this]() { Tick(); });
  if (!ticker.empty()) ticker_ = std::move(ticker.front());
}

Progress Progress::ForStderr(const char* program, long long total, bool quiet, bool tick) {
  FILE* to = quiet || total < 2 ? nullptr : stderr;
  const bool terminal = isatty(fileno(stderr)) != 0;
  return Progress(program, total, to, terminal, 5.0, tick);
}

Progress::~Progress() {
  Finish();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (ticker_.joinable()) ticker_.join();
}

void Progress::Paint() {
  const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
  const double elapsed = std::chrono::duration<double>(now - started_).count();
  const std::string line = Line(program_.c_str(), done_, total_, elapsed);
  if (inPlace_) {
    fprintf(to_, "\r%s\033[K", line.c_str());
    painted_ = true;
  } else {
    fprintf(to_, "%s\n", line.c_str());
  }
  fflush(to_);
  printed_ = true;
  last_ = now;
}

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
  print();
  if (to_ != nullptr && inPlace_ && tick_ && !finished_ && done_ < total_) Paint();
}

void Progress::Done() {
  std::lock_guard<std::mutex> lock(mutex_);
  done_++;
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
    if (inPlace_)
      fprintf(to_, "\r%s\033[K\n", line.c_str());
    else
      fprintf(to_, "%s\n", line.c_str());
    fflush(to_);
  }
}

}  // namespace trellin

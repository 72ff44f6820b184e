// trellin-mpi: trellin's run list spread over MPI processes.
//
//   mpirun -n R trellin-mpi --stream per-run [trellin's options] [DATA_FILE]
//
// Every rank reads the command line and the data. Rank 0 hands the runs
// out one at a time, each to the next rank that asks (search times differ
// a lot between responses, so a fixed split would leave ranks idle), and
// makes runs itself on a thread of its own in between; each rank writes
// its own runs' files, so the output prefix must lie on a file system that
// every rank sees. The files are those of trellin --stream per-run with the
// same options, whatever R. Each run's console text comes back to rank 0,
// which prints it in list order with the progress meter, and writes the
// network file at the end. Sweep threads default to the processors of a
// machine divided by the ranks on it.
//
// A rank that dies ends the whole job (mpirun says which); the runs that
// finished have both their files, so the same command with
// --skip-existing makes the rest.
#include <mpi.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli.h"
#include "core/Data.h"
#include "core/io/messages.h"
#include "core/run/jobs.h"
#include "core/run/named.h"
#include "core/run/progress.h"
#include "core/run/run.h"
#include "core/threadpool.h"

namespace {

using namespace trellin;

const int kTagWork = 1;    // rank 0 -> worker: a run (response, size), or 0 0: stop
const int kTagResult = 2;  // worker -> rank 0: the outcome of its last run, or none yet

void Put(std::vector<char>& bytes, const void* p, size_t n) {
  if (n == 0) return;
  const size_t at = bytes.size();
  bytes.resize(at + n);
  memcpy(bytes.data() + at, p, n);
}

std::vector<char> Encode(const RunOutcome* outcome) {
  std::vector<char> bytes;
  const char has = outcome != nullptr;
  Put(bytes, &has, 1);
  if (outcome == nullptr) return bytes;
  const char written = outcome->written;
  const int64_t scores = outcome->scores;
  const uint64_t outSize = outcome->out.size(), errSize = outcome->err.size();
  Put(bytes, &written, 1);
  Put(bytes, &scores, sizeof scores);
  Put(bytes, &outSize, sizeof outSize);
  Put(bytes, outcome->out.data(), outSize);
  Put(bytes, &errSize, sizeof errSize);
  Put(bytes, outcome->err.data(), errSize);
  const uint64_t recordSize = outcome->record.size();
  Put(bytes, &recordSize, sizeof recordSize);
  Put(bytes, outcome->record.data(), recordSize);
  return bytes;
}

// False when bytes hold no outcome.
bool Decode(const std::vector<char>& bytes, RunOutcome& outcome) {
  size_t at = 0;
  auto get = [&bytes, &at](void* p, size_t n) {
    if (at + n > bytes.size()) return false;
    if (n > 0) memcpy(p, bytes.data() + at, n);
    at += n;
    return true;
  };
  char has = 0, written = 0;
  int64_t scores = 0;
  uint64_t size = 0;
  if (!get(&has, 1) || !has) return false;
  get(&written, 1);
  get(&scores, sizeof scores);
  outcome.written = written != 0;
  outcome.scores = scores;
  if (get(&size, sizeof size) && at + size <= bytes.size()) {
    outcome.out.assign(bytes.data() + at, size);
    at += size;
  }
  if (get(&size, sizeof size) && at + size <= bytes.size()) {
    outcome.err.assign(bytes.data() + at, size);
    at += size;
  }
  if (get(&size, sizeof size) && at + size <= bytes.size()) {
    outcome.record.assign(bytes.data() + at, size);
    at += size;
  }
  return true;
}

// A process's runs: one at a time, each on its own stream.
RunListPlan PerRunPlan(const RunSettings& settings) {
  RunListPlan plan;
  plan.stream = StreamKind::kPerRun;
  plan.seed = settings.seed;
  return plan;
}

void Send(const std::vector<char>& bytes, int to, int tag) {
  MPI_Send(bytes.data(), static_cast<int>(bytes.size()), MPI_BYTE, to, tag, MPI_COMM_WORLD);
}

// Waits for a message of tag from anyone without spinning a processor.
std::vector<char> Receive(int tag, int& from) {
  MPI_Status status;
  for (int flag = 0;;) {
    MPI_Iprobe(MPI_ANY_SOURCE, tag, MPI_COMM_WORLD, &flag, &status);
    if (flag) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  int count = 0;
  MPI_Get_count(&status, MPI_BYTE, &count);
  std::vector<char> bytes(count > 0 ? count : 0);
  from = status.MPI_SOURCE;
  MPI_Recv(bytes.data(), count, MPI_BYTE, from, tag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
  return bytes;
}

// Rank 0: hands the runs out, and makes some itself on a thread of its own
// when the MPI allows other threads (local). Returns the exit status.
int Coordinate(const ProgramConfig& program, const RunSettings& settings,
               const InferenceRun& inference, const RunObserver& observer, CData& Data, int ranks,
               bool local) {
  const std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  StartRunNetwork(program, settings);
  const std::vector<RunId> todo = PerRunTodo(program, settings, observer != nullptr);
  Progress progress = Progress::ForStderr(program.name, todo.size(), settings.quiet, true);
  RunBoard board(todo, &progress);
  board.RecordTo(RunRecordPath(settings));
  // Rank 0's own runs: from the board, as the other ranks take theirs.
  auto search = [&program, &settings, &inference, &observer, &Data, &board]() {
    MakeRuns(PerRunPlan(settings), Data, board, [&](const ListRun& run) {
      board.Finish(run.slot, MakeRun(program, settings, inference, observer, run));
    });
  };
  // Without a thread for them (none can be started) the other ranks make
  // every run.
  std::vector<std::thread> searching;
  if (local || ranks == 1) {
    if (ranks == 1)
      search();
    else
      searching = StartThreads(1, search);
  }
  std::vector<long long> holds(ranks, -1);  // the slot each rank is making
  for (int active = ranks - 1; active > 0;) {
    int from = 0;
    const std::vector<char> bytes = Receive(kTagResult, from);
    RunOutcome outcome;
    if (Decode(bytes, outcome) && holds[from] >= 0) board.Finish(holds[from], std::move(outcome));
    size_t slot = 0;
    RunId next;
    int run[2] = {0, 0};
    if (board.Take(slot, next)) {
      holds[from] = static_cast<long long>(slot);
      run[0] = next.response;
      run[1] = next.maxRegressors;
    } else {
      holds[from] = -1;
      active--;
    }
    MPI_Send(run, 2, MPI_INT, from, kTagWork, MPI_COMM_WORLD);
  }
  for (std::thread& t : searching) t.join();
  progress.Finish();
  bool allWritten = board.allWritten();
  if (!WriteRunNetwork(program, settings)) allWritten = false;
  if (settings.stats) {
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    fflush(stdout);
    fprintf(stderr, "%s\n",
            StatsLine(program.name, board.scores(), took.count(), settings.scorer, settings.threads)
                .c_str());
  }
  fflush(stdout);
  return allWritten ? 0 : 1;
}

// The runs rank 0 sends this rank, one at a time, until it says stop.
class RunsFromRankZero : public RunSource {
 public:
  bool Take(size_t& slot, RunId& run) override {
    int message[2] = {0, 0};
    MPI_Recv(message, 2, MPI_INT, 0, kTagWork, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    if (message[0] == 0) return false;
    slot = taken_++;
    run = RunId{message[0], message[1]};
    return true;
  }
  size_t size() const override { return SIZE_MAX; }

 private:
  size_t taken_ = 0;
};

// Any other rank: asks for runs and makes them until told to stop, each
// outcome sent back to rank 0 (which asks for the next run).
void Work(const ProgramConfig& program, const RunSettings& settings, const InferenceRun& inference,
          const RunObserver& observer, CData& Data) {
  Send(Encode(nullptr), 0, kTagResult);
  RunsFromRankZero runs;
  MakeRuns(PerRunPlan(settings), Data, runs, [&](const ListRun& run) {
    const RunOutcome outcome = MakeRun(program, settings, inference, observer, run);
    Send(Encode(&outcome), 0, kTagResult);
  });
}

// Waits for every rank without spinning, then hands rank 0's status to all.
int Agree(int status) {
  MPI_Request request;
  MPI_Ibarrier(MPI_COMM_WORLD, &request);
  for (int done = 0; !done;) {
    MPI_Test(&request, &done, MPI_STATUS_IGNORE);
    if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  MPI_Bcast(&status, 1, MPI_INT, 0, MPI_COMM_WORLD);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  int provided = 0;
  MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided);
  int rank = 0, ranks = 1, onNode = 1;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &ranks);
  MPI_Comm node;
  MPI_Comm_split_type(MPI_COMM_WORLD, MPI_COMM_TYPE_SHARED, rank, MPI_INFO_NULL, &node);
  MPI_Comm_size(node, &onNode);
  MPI_Comm_free(&node);

  const ProgramConfig& program = Program(ProgramId::kTrellinMpi);
  RunSettings settings = DefaultSettings(program);
  // The ranks of one machine share its processors.
  settings.threads = DefaultThreads() / onNode > 1 ? DefaultThreads() / onNode : 1;
  const CliResult cli = ReadCommandLine(argc, argv, program, settings);
  if (cli.status != kCliRun) {
    const int status = rank == 0 ? PrintCliResult(cli) : cli.status;
    MPI_Finalize();
    return status;
  }
  // A failure (data that cannot be used, a fault) ends this rank with its
  // message and status, as it ends every program.
  try {
    CData Data;
    LoadData(program, settings, Data);
    // Every rank transforms its own copy the same way; only rank 0 prints the note.
    const InferenceRun inference(
        program, settings.inference, settings.quiet || rank != 0,
        settings.strategy == Strategy::kEnumerate,
        settings.responses.empty() ? settings.variables : settings.responses.front().first, Data);
    const RunObserver observer = NamedResultsObserver(program, settings);
    int status = 0;
    if (rank == 0) {
      status = Coordinate(program, settings, inference, observer, Data, ranks,
                          provided >= MPI_THREAD_FUNNELED);
    } else {
      Work(program, settings, inference, observer, Data);
    }
    status = Agree(status);
    Data.Cleanup();
    MPI_Finalize();
    return status;
  } catch (const Error& e) {
    PrintError(e);
    return e.status();
  }
}

/*
 * Merges the variable files of several runs into one network table, with optional GraphML and SIF
 * copies. MergeMain drives it in a fixed order: parse, gather and deduplicate the files, refuse an
 * output that is also an input, read the edges and names, then write. The edge list, the
 * size-column flag and the style (names and the pip threshold) are settled once and shared by the
 * three writers, so the formats draw on the same edges. Missing names are tolerated, whereas an
 * InputError while reading the runs ends the program before anything is written.
 */
#include "cli/merge.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "cli/tool_app.h"
#include "core/io/input_error.h"
#include "core/io/graph_file.h"
#include "core/io/network_file.h"
#include "core/io/pip_file.h"
#include "core/io/summary_file.h"
#include "core/io/variable_file.h"
#include "core/io/output.h"
#include "core/io/result_set.h"

namespace trellin {

namespace {
const char kName[] = "trellin-merge";

// Returns the status it is given, so a caller can report and leave in one statement; the default 1
// is for failed files, and a refused output passes 2.
int Fail(const std::string& message, int status = 1) {
  fprintf(stderr, "%s: %s\n", kName, message.c_str());
  return status;
}

// Whether output names one of the files: the same file, or a name that
// would be a variable file of one of the prefixes.
bool AmongInputs(const std::string& output, const std::vector<VarFile>& files,
                 const std::vector<std::string>& prefixes) {
  struct stat out, in;
  // An output that does not exist yet has no device and inode to compare; the text comparison and
  // the prefix test below still apply to it.
  const bool exists = stat(output.c_str(), &out) == 0;
  for (const VarFile& f : files) {
    if (f.path == output) return true;
    // Device and inode together identify a file, so a symbolic link, a hard link or another
    // spelling of an input's path is caught too.
    if (exists && stat(f.path.c_str(), &in) == 0 && in.st_dev == out.st_dev &&
        in.st_ino == out.st_ino)
      return true;
  }
  // Catches a name that is not in the list, such as a file not yet created, which a later merge of
  // the same prefix would take for a run.
  for (const std::string& prefix : prefixes)
    if (IsVarFileOf(prefix, output)) return true;
  return false;
}

// The data's names as the runs' named files hold them: the pip file of
// the first run names every variable but its response, its summary file
// the response and the count. None when a file is missing or the names
// are the default ones (NetworkNames).
std::vector<std::string> RunNames(const std::vector<VarFile>& files) {
  // files must not be empty; MergeMain returns before this call when it is.
  const VarFile* first = &files.front();
  // The list is sorted by path as text, where "p.10.1.var" comes before "p.2.1.var", so the lowest
  // response has to be searched for by number.
  for (const VarFile& f : files)
    if (f.response < first->response) first = &f;
  // "out/part1.3.2.var" gives the stem "out/part1.3.2", hence "out/part1.3.2.summary.tsv" and
  // "out/part1.3.2.pip.tsv".
  const std::string stem = first->path.substr(0, first->path.size() - 4);  // less ".var"
  SummaryEntries summary;
  if (!ReadSummaryFile(stem + ".summary.tsv", &summary)) return {};
  std::string response;
  int variables = 0;
  for (const auto& [key, value] : summary) {
    if (key == "response") response = value;
    if (key == "variables" && !PlainDecimal(value, variables)) return {};
  }
  // The count is still 0 when the summary had no "variables" entry; a response above the count
  // would index past the end of names.
  if (variables < 1 || first->response > variables) return {};
  std::vector<std::string> names(variables);
  std::vector<bool> named(variables, false);
  names[first->response - 1] = response;
  named[first->response - 1] = true;
  try {
    for (const PipEntry& e : ReadPipFile(stem + ".pip.tsv").entries) {
      // Variable numbers count from 1 and the vectors from 0, so the range is checked before
      // either is indexed.
      if (e.variable < 1 || e.variable > variables) return {};
      names[e.variable - 1] = e.name;
      named[e.variable - 1] = true;
    }
  } catch (const InputError&) {
    // An unreadable pip file costs only the names; the merge goes on without them.
    return {};
  }
  // One gap drops all the names: with 5 variables and response 2, the pip file must supply 1, 3, 4
  // and 5.
  if (std::find(named.begin(), named.end(), false) != named.end()) return {};
  return NetworkNames(names, variables);
}

}  // namespace

int MergeMain(int argc, const char* const* argv) {
  CLI::App app(
      "The network of a split run: every variable file PREFIX.R.M.var of the prefixes as one "
      "tab-separated table (response, variable, pip, and max_regressors when several sizes ran), "
      "sorted by response, then size, then decreasing pip; when the runs' named files name the "
      "data's variables, led by the names (response_name, variable_name) and sorted by "
      "decreasing pip, as the run of the whole list writes it.",
      kName);
  app.footer(
      "Examples:\n"
      "  trellin-merge out/part1 out/part2 -o network.tsv\n"
      "      the network of two shards' runs (--output-prefix out/part1 and out/part2)\n"
      "  trellin-merge out/genes --min-pip 0.5 --graphml network.graphml -o network.tsv\n"
      "      the edges of pip 0.5 and more, also as GraphML for igraph or Cytoscape\n"
      "\nExit status:\n"
      "  0 when the network is written; 1 when no variable file is found, one is malformed or\n"
      "  an output cannot be written (one line on standard error; nothing half-written); 2\n"
      "  for a bad command line or an output among the inputs.\n"
      "\nSee also:\n"
      "  trellin(1), trellin-report(1); the user guide in share/doc/trellin/docs.");
  app.set_version_flag("--version", std::string(kName) + " " + TRELLIN_VERSION);
  std::vector<std::string> prefixes;
  std::string output;
  app.add_option("PREFIX", prefixes, "the output prefixes of the parts (--output-prefix)")
      ->required();
  app.add_option("--output,-o", output, "the network file (default: standard output)")
      ->type_name("FILE");
  double minPip = 0.0;
  std::string graphml, sif;
  app.add_option("--min-pip", minPip, "leave the edges with a pip under P out")
      ->type_name("P")
      ->check(CLI::Range(0.0, 1.0));
  app.add_option("--graphml", graphml, "also write the network as GraphML to FILE")
      ->type_name("FILE");
  app.add_option("--sif", sif, "also write the network as SIF (Cytoscape) to FILE")
      ->type_name("FILE");
  const int parsed = ParseToolCommandLine(app, kName, argc, argv);
  // A negative result means go on; 0 or 2 is the exit status after help, version or a refusal has
  // already been printed.
  if (parsed >= 0) return parsed;

  std::vector<VarFile> files;
  for (const std::string& prefix : prefixes) {
    std::string error;
    if (!FindVarFiles(prefix, files, error)) return Fail(error);
  }
  // The same prefix given twice names the same files once.
  std::sort(files.begin(), files.end(),
            [](const VarFile& a, const VarFile& b) { return a.path < b.path; });
  // unique drops only neighbours that are equal, so it relies on the sort just above.
  files.erase(std::unique(files.begin(), files.end(),
                          [](const VarFile& a, const VarFile& b) { return a.path == b.path; }),
              files.end());
  if (files.empty()) return Fail("no variable files PREFIX.R.M.var found");

  // Checked before the first write, so a refused output leaves the run's variable files untouched.
  for (const std::string* named : {&output, &graphml, &sif})
    if (!named->empty() && AmongInputs(*named, files, prefixes))
      return Fail("the output " + *named + " is a variable file of the prefixes; name another", 2);
  NetworkStyle style;
  style.minPip = minPip;
  std::vector<RunEdges> runs;
  std::vector<NetworkEdgeLine> edges;
  bool sizeColumn = false;
  try {
    runs = ReadRunEdges(files);
    // The names must be in style before NetworkEdges is called, since it receives them through
    // style.
    style.names = RunNames(files);
    edges = NetworkEdges(runs, style, &sizeColumn);
  } catch (const InputError& e) {
    return Fail(e.what());
  }
  const auto table = [&](FILE* out) { WriteNetworkEdges(edges, sizeColumn, style, out); };
  // The side files come before the table, so a failure in either ends the program with no table
  // written.
  if (!graphml.empty() && !WriteWholeFile(graphml, [&](FILE* out) {
        WriteGraphml(edges, sizeColumn, style, out);
      }))
    return 1;
  if (!sif.empty() && !WriteWholeFile(sif, [&](FILE* out) { WriteSif(edges, style, out); }))
    return 1;
  if (!output.empty()) return WriteWholeFile(output, table) ? 0 : 1;
  // Standard output gets the table only when all of it could be made.
  FILE* text = tmpfile();
  if (text == nullptr) return Fail("cannot make a temporary file");
  table(text);
  rewind(text);
  char buffer[65536];
  // n is the count actually read, so the last, shorter piece is written at its true length: 150000
  // bytes go out as 65536, 65536 and 18928.
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, text)) > 0;) fwrite(buffer, 1, n, stdout);
  // The results of fwrite are not looked at in the loop; the stream's error flag keeps an earlier
  // failure, and the flush brings out one still waiting in the buffer, such as a full disk.
  const bool ok = !ferror(text) && fflush(stdout) == 0 && !ferror(stdout);
  fclose(text);
  return ok ? 0 : Fail("cannot write the standard output");
}

}  // namespace trellin

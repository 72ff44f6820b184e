#include "cli/merge.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/io/output.h"
#include "core/run/network.h"

namespace trellin {

namespace {
const char kName[] = "trellin-merge";

int Fail(const std::string& message) {
  fprintf(stderr, "%s: %s\n", kName, message.c_str());
  return 1;
}
}  // namespace

int MergeMain(int argc, const char* const* argv) {
  CLI::App app(
      "The network of a split run: every variable file PREFIX.R.M.var of the prefixes as one "
      "tab-separated table (response, variable, pip, and max_regressors when several sizes ran), "
      "sorted by response, then size, then decreasing pip.",
      kName);
  app.set_version_flag("--version", std::string(kName) + " " + TRELLIN_VERSION);
  std::vector<std::string> prefixes;
  std::string output;
  app.add_option("PREFIX", prefixes, "the output prefixes of the parts (--output-prefix)")
      ->required();
  app.add_option("--output,-o", output, "the network file (default: standard output)")
      ->type_name("FILE");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    fputs(app.help().c_str(), stdout);
    return 0;
  } catch (const CLI::CallForVersion& e) {
    printf("%s\n", e.what());
    return 0;
  } catch (const CLI::ParseError& e) {
    fprintf(stderr, "%s: %s\n", kName, e.what());
    return 2;
  }

  std::vector<VarFile> files;
  for (const std::string& prefix : prefixes) {
    std::string error;
    if (!FindVarFiles(prefix, files, error)) return Fail(error);
  }
  // The same prefix given twice names the same files once.
  std::sort(files.begin(), files.end(),
            [](const VarFile& a, const VarFile& b) { return a.path < b.path; });
  files.erase(std::unique(files.begin(), files.end(),
                          [](const VarFile& a, const VarFile& b) { return a.path == b.path; }),
              files.end());
  if (files.empty()) return Fail("no variable files PREFIX.R.M.var found");

  std::string error;
  if (!output.empty()) {
    OutputFile file(output);
    if (!file.Open()) return 1;
    if (!WriteNetwork(files, file.stream(), error)) {
      file.Abandon();
      return Fail(error);
    }
    return file.Commit() ? 0 : 1;
  }
  // Standard output gets the table only when all of it could be made.
  FILE* table = tmpfile();
  if (table == nullptr) return Fail("cannot make a temporary file");
  if (!WriteNetwork(files, table, error)) {
    fclose(table);
    return Fail(error);
  }
  rewind(table);
  char buffer[65536];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, table)) > 0;) fwrite(buffer, 1, n, stdout);
  const bool ok = !ferror(table) && fflush(stdout) == 0 && !ferror(stdout);
  fclose(table);
  return ok ? 0 : Fail("cannot write the standard output");
}

}  // namespace trellin

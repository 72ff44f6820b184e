#include "cli/merge.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "core/io/input_error.h"
#include "core/io/network_file.h"
#include "core/io/output.h"
#include "core/io/result_set.h"

namespace trellin {

namespace {
const char kName[] = "trellin-merge";

int Fail(const std::string& message, int status = 1) {
  fprintf(stderr, "%s: %s\n", kName, message.c_str());
  return status;
}

// Whether output names one of the files: the same file, or a name that
// would be a variable file of one of the prefixes.
bool AmongInputs(const std::string& output, const std::vector<VarFile>& files,
                 const std::vector<std::string>& prefixes) {
  struct stat out, in;
  const bool exists = stat(output.c_str(), &out) == 0;
  for (const VarFile& f : files) {
    if (f.path == output) return true;
    if (exists && stat(f.path.c_str(), &in) == 0 && in.st_dev == out.st_dev &&
        in.st_ino == out.st_ino)
      return true;
  }
  for (const std::string& prefix : prefixes)
    if (IsVarFileOf(prefix, output)) return true;
  return false;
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

  if (!output.empty()) {
    if (AmongInputs(output, files, prefixes))
      return Fail("the output " + output + " is a variable file of the prefixes; name another", 2);
    OutputFile file(output);
    if (!file.Open()) return 1;
    try {
      WriteNetwork(files, file.stream());
    } catch (const InputError& e) {
      file.Abandon();
      return Fail(e.what());
    }
    return file.Commit() ? 0 : 1;
  }
  // Standard output gets the table only when all of it could be made.
  FILE* table = tmpfile();
  if (table == nullptr) return Fail("cannot make a temporary file");
  try {
    WriteNetwork(files, table);
  } catch (const InputError& e) {
    fclose(table);
    return Fail(e.what());
  }
  rewind(table);
  char buffer[65536];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, table)) > 0;) fwrite(buffer, 1, n, stdout);
  const bool ok = !ferror(table) && fflush(stdout) == 0 && !ferror(stdout);
  fclose(table);
  return ok ? 0 : Fail("cannot write the standard output");
}

}  // namespace trellin

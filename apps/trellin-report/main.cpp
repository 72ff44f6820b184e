// trellin-report PREFIX.R.M [-o OUT.html]: one self-contained HTML page
// from the named result files of one run.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <string>

#include "core/report/report.h"

namespace {
const char* kName = "trellin-report";
}

int main(int argc, char** argv) {
  CLI::App app(
      "Writes one self-contained HTML report (inline SVG and CSS; it needs no network to view) "
      "from the named result files of one run: PREFIX.pip.tsv and PREFIX.models.tsv, and "
      "PREFIX.summary.tsv when it exists. PREFIX is the run's output prefix followed by the "
      "response R and the maximum model size M, as in the names of the run's .reg and .var "
      "files.\n\nExit status: 0 when the report is written, 1 when an input is missing or "
      "malformed or the report cannot be written (one line on standard error; no report is "
      "left behind), 2 for a bad command line.",
      kName);
  app.set_version_flag("--version", std::string(kName) + " " + TRELLIN_VERSION);
  std::string prefix, out;
  app.add_option("PREFIX", prefix,
                 "the run's output prefix with its response and maximum model size, as in "
                 "out.1.5 for out.1.5.pip.tsv and out.1.5.models.tsv")
      ->required();
  app.add_option("-o,--output", out, "the page to write (default: PREFIX.report.html)");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    fputs(app.help().c_str(), stdout);
    return 0;
  } catch (const CLI::CallForVersion& e) {
    printf("%s\n", e.what());
    return 0;
  } catch (const CLI::ParseError& e) {
    fprintf(stderr, "%s: %s (see --help)\n", kName, e.what());
    return 2;
  }
  if (out.empty()) out = prefix + ".report.html";
  try {
    trellin::WriteReport(prefix, out);
  } catch (const std::exception& e) {
    fprintf(stderr, "%s: %s\n", kName, e.what());
    return 1;
  }
  return 0;
}

// trellin-report PREFIX.R.M [-o OUT.html]: one self-contained HTML page
// from the named result files of one run.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <string>

#include "cli/tool_app.h"
#include "core/report/report.h"

namespace {
// Shared by the parser, the version text and the error line, so all three show the same program
// name.
const char* kName = "trellin-report";
}

int main(int argc, char** argv) {
  CLI::App app(
      "Writes one self-contained HTML report (inline SVG and CSS; it needs no network to view) "
      "from the named result files of one run: PREFIX.pip.tsv and PREFIX.models.tsv, and "
      "PREFIX.summary.tsv, PREFIX.size.tsv and PREFIX.cs.tsv when they exist. PREFIX is the run's output prefix followed by the "
      "response R and the maximum model size M, as in the names of the run's .reg and .var "
      "files. The path of the page written is printed on standard output.",
      kName);
  app.footer(
      "Examples:\n"
      "  trellin-report genes.csv.12.5\n"
      "      writes genes.csv.12.5.report.html from genes.csv.12.5.pip.tsv, .models.tsv and\n"
      "      .summary.tsv (or run trellin with --report)\n"
      "\nExit status:\n"
      "  0 when the report is written; 1 when an input is missing or malformed or the report\n"
      "  cannot be written (one line on standard error; no report is left behind); 2 for a\n"
      "  bad command line.\n"
      "\nSee also:\n"
      "  trellin(1), trellin-merge(1); the user guide in share/doc/trellin/docs.");
  // The std::string makes the + signs join text; two plain character pointers cannot be added.
  app.set_version_flag("--version", std::string(kName) + " " + TRELLIN_VERSION);
  // The options below bind to these strings by reference and parsing fills them, so they must
  // outlive the parse call.
  std::string prefix, out;
  app.add_option("PREFIX", prefix,
                 "the run's output prefix with its response and maximum model size, as in "
                 "out.1.5 for out.1.5.pip.tsv and out.1.5.models.tsv")
      ->required();
  app.add_option("-o,--output", out, "the page to write (default: PREFIX.report.html)");
  const int parsed = trellin::ParseToolCommandLine(app, kName, argc, argv);
  // Zero or more is an exit status to return at once; only a negative value goes on to the report.
  if (parsed >= 0) return parsed;
  // This waits until parsing has filled prefix: out.1.5 without -o gives out.1.5.report.html.
  if (out.empty()) out = prefix + ".report.html";
  try {
    trellin::WriteReport(prefix, out);
    // Reached only when WriteReport has not thrown, so a failed run prints no path on standard
    // output.
    printf("%s\n", out.c_str());
  } catch (const std::exception& e) {
    // The message goes to standard error, keeping standard output for the path alone.
    fprintf(stderr, "%s: %s\n", kName, e.what());
    return 1;
  }
  return 0;
}

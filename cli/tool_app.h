// The command line of the two helper programs (trellin-merge,
// trellin-report): their help, version and refusals in the form the search
// programs use, an unknown option refused as "PROGRAM: --x: unknown option
// (see --help)".
#ifndef TRELLIN_CLI_TOOL_APP_H
#define TRELLIN_CLI_TOOL_APP_H

#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>

namespace trellin {

// Parses the arguments into app. Returns -1 when the program is to run;
// otherwise the exit status after printing the help (0), the version (0)
// or one line refusing the command line (2).
inline int ParseToolCommandLine(CLI::App& app, const char* name, int argc,
                                const char* const* argv) {
  app.allow_extras();
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    fputs(app.help().c_str(), stdout);
    return 0;
  } catch (const CLI::CallForVersion& e) {
    printf("%s\n", e.what());
    return 0;
  } catch (const CLI::ParseError& e) {
    fprintf(stderr, "%s: %s (see --help)\n", name, e.what());
    return 2;
  }
  for (const std::string& extra : app.remaining()) {
    if (extra == "--") continue;
    if (extra.size() > 1 && extra[0] == '-')
      fprintf(stderr, "%s: %s: unknown option (see --help)\n", name, extra.c_str());
    else
      fprintf(stderr, "%s: %s: unexpected argument (see --help)\n", name, extra.c_str());
    return 2;
  }
  return -1;
}

}  // namespace trellin

#endif

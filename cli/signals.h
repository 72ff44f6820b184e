// How a process meets signals. SIGINT and SIGTERM remove the temporary
// files the process holds (core/io/tempfiles.h) and end it with status 130
// and 143 (128 + the signal), at once, from wherever it is: no output file
// is left half-made, and none is put in place after the signal. SIGPIPE
// and SIGXFSZ are ignored, so that a closed pipe or a file-size limit
// makes a write fail, which is reported, instead of killing a batch run.
// A SIGINT or SIGTERM that the process was started with ignored stays
// ignored.
#ifndef TRELLIN_CLI_SIGNALS_H
#define TRELLIN_CLI_SIGNALS_H

namespace trellin {

// Installs the handlers above; once, at the start of a program.
void InstallSignalHandlers();

}  // namespace trellin

#endif

// What the library's sources share: the program table's row of a public
// Program. The core's Program() hides the public enum's name, so the enum
// is also ProgramChoice here.
#ifndef TRELLIN_API_INTERNAL_H
#define TRELLIN_API_INTERNAL_H

#include "core/run/programs.h"

namespace trellin {

enum class Program;  // include/trellin/trellin.h
typedef enum Program ProgramChoice;

// The row of the program table; Error (kUsage) for a value out of range.
const ProgramConfig& ConfigOf(ProgramChoice choice);

}  // namespace trellin

#endif

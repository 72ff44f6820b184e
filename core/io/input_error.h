// The error of every reader of outside input: one plain line that names the
// file and the place, meant to be printed as it stands. An Error of kind
// input (status 1).
#ifndef TRELLIN_CORE_IO_INPUT_ERROR_H
#define TRELLIN_CORE_IO_INPUT_ERROR_H

#include <string>

#include "trellin/error.h"

namespace trellin {

class InputError : public Error {
 public:
  explicit InputError(const std::string& message)
      : Error(ErrorKind::kInput, message, 1, ErrorChannel::kStdoutAndStderr) {}
};

}  // namespace trellin

#endif

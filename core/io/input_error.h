// The error of every reader of outside input: one plain line that names the
// file and the place, meant to be printed as it stands.
#ifndef TRELLIN_CORE_IO_INPUT_ERROR_H
#define TRELLIN_CORE_IO_INPUT_ERROR_H

#include <stdexcept>
#include <string>

namespace trellin {

class InputError : public std::runtime_error {
 public:
  explicit InputError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace trellin

#endif

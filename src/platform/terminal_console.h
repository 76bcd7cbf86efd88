// The terminal front-end (ncursesw): renders the Screen into the real terminal and
// decodes the terminal's key sequences into the original key codes.
#pragma once
#include <memory>

#include "platform/console.h"

namespace velkar::platform {

class TerminalFrontend : public Frontend {
 public:
  /// Takes over the terminal; throws std::runtime_error when stdin/stdout is not a terminal.
  static std::unique_ptr<TerminalFrontend> open();
  /// Restores the terminal as it was (also on destruction; safe to call twice).
  virtual void restore() noexcept = 0;
};

}  // namespace velkar::platform

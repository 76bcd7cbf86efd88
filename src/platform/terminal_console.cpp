// STUB: replaced by the terminal work.
#include "platform/terminal_console.h"

#include <stdexcept>

namespace velkar::platform {
std::unique_ptr<TerminalFrontend> TerminalFrontend::open() { throw std::runtime_error("no terminal front-end yet"); }
}  // namespace velkar::platform

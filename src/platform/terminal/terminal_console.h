// The terminal front-end (ncursesw): renders the Screen into the real terminal and
// decodes the terminal's key sequences into Keys. The 80x25 picture
// sits at the top left; only cells that changed since the last frame are sent.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/terminal/console.h"

namespace velkar::platform {

/// A line-drawing glyph, or none (the cell shows its character).
enum class Glyph : std::uint8_t {
  None,
  Horizontal,
  Vertical,
  DownRight,
  DownLeft,
  UpRight,
  UpLeft,  // corners: the two arms
  TeeDown,
  TeeUp,
  TeeRight,
  TeeLeft,
  Cross,  // tees: the odd arm
};

/// What one terminal cell shows for one Screen cell.
struct TermCell {
  char ch = ' ';
  Glyph glyph = Glyph::None;
  bool reverse = false;
  bool operator==(const TermCell&) const = default;
};

/// The terminal's picture of a cell: its character, in reverse video when at least half
/// its pixels are set; a blank cell crossed by lines shows the line-drawing glyph their
/// arms make. Characters outside printable ASCII show as a blank.
TermCell termCell(const Screen& screen, int row, int column);

class TerminalFrontend : public Frontend {
 public:
  /// Takes over the terminal on stdin/stdout; throws std::runtime_error when they are
  /// not a terminal or the terminal type is unknown.
  static std::unique_ptr<TerminalFrontend> open();
  /// The same on other descriptors (a pseudo-terminal in tests), as terminal `type`
  /// ("" takes $TERM).
  static std::unique_ptr<TerminalFrontend> open(int inFd, int outFd, const char* type);
  /// Restores the terminal as it was (also on destruction; safe to call twice).
  virtual void restore() noexcept = 0;
};

}  // namespace velkar::platform

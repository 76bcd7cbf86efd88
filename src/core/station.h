// The Station bundles what every operation needs: the shared state, the console and the
// hardware. Commands return what the loop that called them does next.
#pragma once
#include "core/program_state.h"
#include "platform/hardware.h"
#include "platform/terminal/console.h"

namespace velkar::core {

struct Station {
  ProgramState state;
  platform::Console& console;
  platform::Hardware& hw;

  platform::Screen& screen() { return console.screen(); }
};

/// What happens when a command returns: stay where we are, draw the main screen, end, or
/// calibrate the delay loop afresh and then draw the main screen.
enum class After { Stay, Redraw, Quit, Recalibrate };

}  // namespace velkar::core

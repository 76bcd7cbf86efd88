// The audio key line on the station: the port bus's received line asks the detector, and
// the status line follows it on the station's clock.
#include "screen/receive_status.h"

#include <chrono>

namespace velkar::screen {

namespace {
constexpr int kStatusRow = 20;
constexpr auto kStatusEvery = std::chrono::milliseconds(250);
}  // namespace

void showReceiveStatus(core::Station& st, const std::string& text) {
  std::string row(platform::kCols, ' ');
  const std::string shown = text.substr(0, platform::kCols);
  row.replace(row.size() - shown.size(), shown.size(), shown);
  if (st.screen().rowText(kStatusRow) != row) st.screen().putText(kStatusRow, 1, row);
}

void clearReceiveStatus(core::Station& st) { showReceiveStatus(st, ""); }

void attachAudioKeyLine(core::Station& st, detector::AudioKeyLine& line) {
  platform::Nanos shownAt{-kStatusEvery};
  st.hw.ports().receiveLine = [&st, &line, shownAt]() mutable {
    const platform::Nanos now = st.hw.clock().now();
    const bool down =
        line.level(now, st.state.receive.ditEstimate * st.hw.pacer().passSeconds(), st.state.settings.sidetoneHz);
    // Only receive reads the line in keyboard mode; elsewhere (setting up a port) nothing is shown.
    if (st.state.screen.keyboardModeActive && now - shownAt >= kStatusEvery) {
      showReceiveStatus(st, line.status());
      shownAt = now;
    }
    return down;
  };
}

}  // namespace velkar::screen

// The rig line reads the Rig's last status, which its thread keeps: drawing it never
// waits for the rig.
#include "screen/rig_line.h"

namespace velkar::screen {

namespace {
std::string cells(const std::string& text) {
  std::string part = text.substr(0, kRigLineWidth);
  part.resize(kRigLineWidth, ' ');
  return part;
}

/// Writes the rig line where row 20's left part is blank or shows the rig line; another
/// notice there (the sidetone's) keeps its place until it is gone.
void putRigLine(core::Station& st, const std::string& text) {
  std::string& shown = st.state.screen.rigLineShown;
  const std::string now = st.screen().rowText(kRigLineRow).substr(0, kRigLineWidth);
  if (now != cells(shown) && now != cells("")) return;
  if (now != cells(text)) st.screen().putText(kRigLineRow, 1, cells(text));
  shown = text;
}
}  // namespace

std::string rigLineText(const platform::RigStatus& status) {
  using State = platform::RigStatus::State;
  switch (status.state) {
    case State::Answering: {
      std::string text = platform::frequencyText(status.hz);
      if (!status.mode.empty()) text += " " + status.mode;
      return text;
    }
    case State::Lost: return "rig not answering (" + status.problem + ")";
    case State::Opening:
    case State::Failed: break;
  }
  return "";
}

void showRigLine(core::Station& st) {
  if (!st.hw.rig() || !st.state.screen.keyboardModeActive) return;
  putRigLine(st, rigLineText(st.hw.rig()->status()));
}

void clearRigLine(core::Station& st) {
  if (st.hw.rig()) putRigLine(st, "");
}

}  // namespace velkar::screen

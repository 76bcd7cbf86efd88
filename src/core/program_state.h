// Every program-wide variable of the station in one plain struct. Every operation reads
// and writes it through the Station. Timing counts are single precision, as the element
// timing rules are defined in it; whole-valued settings are integers.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "core/log_record.h"
#include "platform/screen.h"

namespace velkar::core {

/// One main-menu cell: the reference point of its highlight block, in pixels.
struct MenuCell {
  int x = 0;
  int y = 0;
};

/// workedCall while no station is worked: what an emptied Working field stores.
inline constexpr const char* kNoWorkedCall = "QRZ ";
/// A free slot of CallLookup; a look-up ends at the first one.
inline constexpr const char* kFreeCallSlot = "*";

/// True while no station is worked: the call was never set, or emptied to kNoWorkedCall.
inline bool noWorkedStation(const std::string& workedCall) {
  return workedCall.empty() || workedCall == kNoWorkedCall;
}

struct ProgramState {
  // Settings, from cw.dat.
  int portBase = 888;                  // 956, 888 or 632
  std::string myCall = " ";            // always ends in one blank
  int speedWpm = 14;                   // [WPM]
  bool sidetoneOn = false;
  int sidetoneHz = 800;                // [Hz]
  std::string customCqText;
  std::string memory1Text;
  std::string memory2Text;
  std::string weightText = "1";
  double weightFactor = 1.0;
  double delayCount = 6000;            // delay iterations in one second of sending; 6000 = not calibrated

  // Tables and derived values.
  std::string commandArgument;
  std::array<std::string, 58> MorseTable{};       // entry i-1 for character code i + 32
  std::array<std::string, 50> StateList{};
  std::array<int, 50> StateTally{};
  std::vector<std::string> CallLookup;            // calls of log.dat, then kFreeCallSlot slots
  int logRecordCount = 0;
  int keyDownValue = 1;
  int keyUpValue = 0;
  int controlPort = 890;
  int controlBit0Clear = 0xE0;
  int controlBit0Set = 0xE1;
  std::array<MenuCell, 15> menuCells{};           // cell n at index n-1

  // Element timing, recomputed by computeTiming.
  float unitCount = 0;
  float ditOnCount = 0;
  float elementGapCount = 0;
  float dahOnCount = 0;

  // Screen and dialogue state.
  int selectedCell = 14;
  std::string workedCall;
  bool callCheckPending = false;  // the worked-before check is due
  bool displayOn = true;          // false once the screen blanker ran
  bool keyboardModeActive = false;
  std::string sendBuffer;
  std::string messageText;
  double enteredNumber = 0;
  platform::Block legendImage;
  platform::Block highlightImage;
  std::string shownDate;
  std::string shownTime;

  // Settings editors.
  std::string callToCheck;
  std::string qsoStartTime;   // HH:MM
  std::string qsoStartDate;   // MM-DD-YY
  std::string editText;       // the memory editor's text while it is open

  // Receive, while it runs.
  int ditEstimate = 0;        // [passes]
  int periodCount = 0;        // [passes]
  std::string receivedPattern;

  // Logbook.
  core::LogRecord currentRecord;
  core::SearchCriteria searchCriteria;
};

}  // namespace velkar::core

// Every program-wide variable of the station, in named groups of one plain struct. Every
// operation reads and writes it through the Station; whole-valued settings are integers.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "core/log_record.h"
#include "core/settings.h"
#include "platform/terminal/screen.h"

namespace velkar::core {

/// One main-menu cell: the reference point of its highlight block, in pixels.
struct MenuCell {
  int x = 0;
  int y = 0;
};

/// The Keyboard cell of the main menu: reaching it starts keyboard mode.
inline constexpr int kKeyboardCell = 13;

/// workedCall while no station is worked: what an emptied Working field stores.
inline constexpr const char* kNoWorkedCall = "QRZ ";
/// A free slot of CallLookup; a look-up ends at the first one.
inline constexpr const char* kFreeCallSlot = "*";

/// True while no station is worked: the call was never set, or emptied to kNoWorkedCall.
inline bool noWorkedStation(const std::string& workedCall) { return workedCall.empty() || workedCall == kNoWorkedCall; }

/// The port in use: the key line's two values and the control register of the receive line.
struct PortLines {
  int keyDownValue = 1;
  int keyUpValue = 0;
  int controlPort = 890;
  int controlBit0Clear = 0xE0;  // the control register's reading with the receive bit clear
  int controlBit0Set = 0xE1;
};

/// The tables filled at start-up.
struct Tables {
  std::array<std::string, 58> MorseTable{};  // entry i-1 for character code i + 32
  std::array<std::string, 50> StateList{};
  std::array<int, 50> StateTally{};
  std::vector<std::string> CallLookup;  // calls of log.dat, then kFreeCallSlot slots
  int logRecordCount = 0;
  std::array<MenuCell, 15> menuCells{};  // cell n at index n-1
};

/// What the screens keep between drawings.
struct ScreenState {
  int selectedCell = 14;
  bool displayOn = true;  // false once the screen blanker ran
  bool keyboardModeActive = false;
  std::string messageText;  // the last line printCentered wrote
  platform::Block legendImage;
  platform::Block highlightImage;
  std::string shownDate;  // the clock line as it is shown
  std::string shownTime;
  std::string rigLineShown;         // the rig's frequency or note as row 20 shows it
  bool calibrationUnsaved = false;  // a calibration ran that cw.dat does not hold yet
  double noteUntil = 0;             // [monotonic s] when the main screen's note goes; 0: it stays
};

/// The station being worked.
struct Contact {
  std::string workedCall;  // with its trailing blank; kNoWorkedCall or "" when none
  std::string callToCheck;
  bool callCheckPending = false;  // the worked-before check is due
  std::string qsoStartTime;       // HH:MM
  std::string qsoStartDate;       // MM-DD-YY
};

/// What the logbook carries from one command to the next: the criteria, which a Y/N
/// answer that keeps the old value carries between searches, and the separator line that
/// new records take, that of the last record read from a log.
struct LogbookCarry {
  core::SearchCriteria searchCriteria;
  std::string separatorLine;
};

struct ProgramState {
  Settings settings;
  PortLines port;
  Tables tables;
  ScreenState screen;
  Contact contact;
  LogbookCarry logbook;
  std::string commandArgument;  // the command tail, upper-cased ("AUTO")
  std::string sendBuffer;       // text waiting to be sent
};

}  // namespace velkar::core

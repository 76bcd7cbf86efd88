// The operator's settings as cw.dat holds them: read at start-up, changed by the editors,
// written back by SAVE.
#pragma once
#include <string>

namespace velkar::core {

/// The settings of cw.dat; SAVE writes them back.
struct Settings {
  int portBase = 0x378;      // one of platform::kPortBases
  std::string myCall = " ";  // always ends in one blank
  int speedWpm = 14;         // [WPM]
  bool sidetoneOn = false;
  int sidetoneHz = 800;  // [Hz]
  std::string customCqText;
  std::string memory1Text;
  std::string memory2Text;
  std::string weightText = "1";
  double weightFactor = 1.0;
  double delayCount = 6000;  // delay iterations in one second of sending; 6000 = not calibrated
};

}  // namespace velkar::core

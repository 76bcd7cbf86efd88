// Keys as PC key codes: "" no key, one character, or for an extended key a NUL
// followed by the scan code (59-68 F1-F10, 133-134 F11-F12, 72 Up, 80 Down, 75 Left,
// 77 Right, 71 Home, 79 End, 73 PgUp, 81 PgDn).
#pragma once
#include <string>

namespace velkar::platform {

namespace scan {
constexpr int kF1 = 59, kF2 = 60, kF3 = 61, kF4 = 62, kF5 = 63, kF6 = 64, kF7 = 65, kF8 = 66, kF9 = 67, kF10 = 68,
              kF11 = 133, kF12 = 134;
constexpr int kUp = 72, kDown = 80, kLeft = 75, kRight = 77;
constexpr int kHome = 71, kEnd = 79, kPageUp = 73, kPageDown = 81, kInsert = 82, kDelete = 83;
}  // namespace scan

constexpr char kBackspace = 8;
constexpr char kEnter = 13;
constexpr char kEscape = 27;

/// The two-character form of an extended key.
inline std::string extendedKey(int scanCode) {
  return std::string(1, '\0') + static_cast<char>(static_cast<unsigned char>(scanCode));
}
inline bool isExtended(const std::string& key) { return key.size() == 2 && key[0] == '\0'; }
inline int scanCodeOf(const std::string& key) { return isExtended(key) ? static_cast<unsigned char>(key[1]) : -1; }
/// F1 to F12 as extended keys, n from 1 to 12.
inline std::string functionKey(int n) { return extendedKey(n <= 10 ? scan::kF1 + n - 1 : scan::kF11 + n - 11); }

}  // namespace velkar::platform

// Keys as the PC keyboard reports them: a character, or an extended key with its scan
// code (59-68 F1-F10, 133-134 F11-F12, 72 Up, 80 Down, 75 Left, 77 Right, 71 Home,
// 79 End, 73 PgUp, 81 PgDn). One Key value goes from the decoder through the console's
// queue to every screen that reads keys; each carries its PC key code and the name the
// screens tell it by.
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

/// What the screens tell keys apart by. Character is every key that gives a character
/// but Backspace and ENTER (Escape and Tab among them); Other is an extended key no
/// screen uses (Home, Shift+F1, ...).
enum class KeyName { None, Character, Enter, Back, Up, Down, Left, Right, Function, Other };

class Key {
 public:
  /// No key.
  constexpr Key() = default;
  /// The key that gives character `c`; 8 is Backspace, 13 ENTER, and NUL no key.
  static constexpr Key character(char c) {
    const auto code = static_cast<unsigned char>(c);
    if (code == 0) return Key();
    return Key(code == kBackspace ? KeyName::Back : code == kEnter ? KeyName::Enter : KeyName::Character, false, code);
  }
  /// The extended key of a scan code (0 to 255).
  static constexpr Key extended(int scanCode) { return Key(nameOfScan(scanCode), true, scanCode & 0xFF); }
  /// F1 to F12, n from 1 to 12.
  static constexpr Key function(int n) { return extended(n <= 10 ? scan::kF1 + n - 1 : scan::kF11 + n - 11); }

  constexpr KeyName name() const { return name_; }
  constexpr bool none() const { return name_ == KeyName::None; }
  constexpr bool is(KeyName name) const { return name_ == name; }
  /// True for the key that gives character `c` (compared as given: see upper()).
  constexpr bool is(char c) const { return !none() && !extended_ && code_ == static_cast<unsigned char>(c); }
  constexpr bool isCharacter() const { return name_ == KeyName::Character; }
  constexpr bool isArrow() const {
    return name_ == KeyName::Up || name_ == KeyName::Down || name_ == KeyName::Left || name_ == KeyName::Right;
  }
  constexpr bool isExtended() const { return extended_; }
  /// The character the key gives (Backspace's 8 and ENTER's 13 too); '\0' for an
  /// extended key and for no key.
  constexpr char character() const { return extended_ ? '\0' : static_cast<char>(code_); }
  /// The scan code of an extended key, else -1.
  constexpr int scanCode() const { return extended_ ? code_ : -1; }
  /// 1 to 12 for F1 to F12, else 0.
  constexpr int functionNumber() const {
    if (name_ != KeyName::Function) return 0;
    return code_ <= scan::kF10 ? code_ - scan::kF1 + 1 : code_ - scan::kF11 + 11;
  }
  /// The same key with a lower-case letter upper-cased.
  constexpr Key upper() const {
    if (extended_ || code_ < 'a' || code_ > 'z') return *this;
    return character(static_cast<char>(code_ - 'a' + 'A'));
  }
  /// The key's name for messages and tests: "F1".."F12", "UP", "DOWN", "LEFT",
  /// "RIGHT", "ENTER", "BACK", "ESC", the character itself, "^I"-style for another
  /// control character, "SCAN 71"-style for an extended key without a name, "" for none.
  std::string label() const;

  constexpr bool operator==(const Key&) const = default;

 private:
  constexpr Key(KeyName name, bool extended, int code) : name_(name), extended_(extended), code_(code) {}
  static constexpr KeyName nameOfScan(int code) {
    if ((code >= scan::kF1 && code <= scan::kF10) || code == scan::kF11 || code == scan::kF12) return KeyName::Function;
    switch (code) {
      case scan::kUp: return KeyName::Up;
      case scan::kDown: return KeyName::Down;
      case scan::kLeft: return KeyName::Left;
      case scan::kRight: return KeyName::Right;
      default: return KeyName::Other;
    }
  }

  KeyName name_ = KeyName::None;
  bool extended_ = false;
  int code_ = 0;  // the character's code, or the scan code of an extended key
};

/// The extended key of a scan code.
constexpr Key extendedKey(int scanCode) { return Key::extended(scanCode); }
/// F1 to F12 as extended keys, n from 1 to 12.
constexpr Key functionKey(int n) { return Key::function(n); }

inline std::string Key::label() const {
  if (extended_) {
    if (const int n = functionNumber()) return "F" + std::to_string(n);
    switch (name_) {
      case KeyName::Up: return "UP";
      case KeyName::Down: return "DOWN";
      case KeyName::Left: return "LEFT";
      case KeyName::Right: return "RIGHT";
      default: return "SCAN " + std::to_string(code_);
    }
  }
  switch (name_) {
    case KeyName::None: return "";
    case KeyName::Enter: return "ENTER";
    case KeyName::Back: return "BACK";
    default: break;
  }
  if (code_ == kEscape) return "ESC";
  if (code_ < 32) return std::string{'^', static_cast<char>(code_ + '@')};
  if (code_ == 127) return "DEL";
  return std::string(1, static_cast<char>(code_));
}

}  // namespace velkar::platform

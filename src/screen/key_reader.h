// The key reader of the main screen, keyboard mode and most sub-screens: waits for a
// key, keeps the clock line current and blanks the screen after 350 idle seconds. Keys
// come back as Key values: a character or one of the named keys the screens use.
#pragma once
#include <functional>
#include <string>

#include "core/station.h"

namespace velkar::screen {

/// The keys the screens tell apart.
enum class KeyName { None, Character, Enter, Back, Up, Down, Left, Right, Function };

/// One key as the screens read it: a character (a-z upper-cased), ENTER, BACK, an arrow
/// or a function key F1-F12 ("+" is F12 too, the Log QSO key), with the PC key code it
/// came from kept for what needs it.
class Key {
 public:
  Key() = default;
  /// The key of a PC key code; None for "" and for an extended key no screen uses.
  static Key fromCode(const std::string& code);
  static Key character(char c) { return Key(KeyName::Character, c, 0); }
  static Key function(int n) { return Key(KeyName::Function, 0, n); }
  static Key named(KeyName name) { return Key(name, 0, 0); }

  KeyName name() const { return name_; }
  bool none() const { return name_ == KeyName::None; }
  bool is(KeyName name) const { return name_ == name; }
  /// True for the character `c` (give letters in upper case).
  bool is(char c) const { return name_ == KeyName::Character && char_ == c; }
  bool isCharacter() const { return name_ == KeyName::Character; }
  bool isArrow() const;
  /// The character of a Character key, else '\0'.
  char character() const { return name_ == KeyName::Character ? char_ : '\0'; }
  /// 1 to 12 for F1 to F12, else 0.
  int functionNumber() const { return name_ == KeyName::Function ? function_ : 0; }
  /// The PC key code it came from ("" for a key made in code).
  const std::string& code() const { return code_; }
  /// Keys are the same when they mean the same, whatever code brought them.
  bool operator==(const Key& other) const {
    return name_ == other.name_ && char_ == other.char_ && function_ == other.function_;
  }

 private:
  Key(KeyName name, char c, int function) : name_(name), char_(c), function_(function) {}
  KeyName name_ = KeyName::None;
  char char_ = '\0';
  int function_ = 0;
  std::string code_;
};

/// Waits for a key and returns it. When the blanker ran, the key only woke the screen:
/// displayOn is false and the answer is None. With `watch`, the wait looks at the
/// keyboard and calls `watch` every half millisecond (the paddle); a true answer
/// means the operator was busy, and the idle time starts again.
Key getKey(core::Station& st, const std::function<bool()>& watch = {});

}  // namespace velkar::screen

// Letter case as the station uses it: only the ASCII letters a-z change, whatever the
// locale, so a typed answer compares the same everywhere.
#pragma once
#include <string>
#include <string_view>

namespace velkar::core {

/// The letter upper-cased when it is a-z; any other character unchanged.
constexpr char upperChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

/// The text with its letters a-z upper-cased.
inline std::string upperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = upperChar(c);
  return out;
}

/// The text without the blanks at its ends.
inline std::string trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return "";
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

}  // namespace velkar::core

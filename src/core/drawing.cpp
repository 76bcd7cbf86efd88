// Centred lines and the sub-screen banner.
#include "core/drawing.h"

#include <algorithm>

namespace velkar::core {

namespace {
/// The centred banner line "*  text  *", 30 characters in all.
std::string bannerLine(const std::string& text) {
  const int inner = 28;
  // Halving rounds down, so an odd blank goes to the right: 19 characters get 4 before and 5
  // after. The text must not exceed 28 characters, or the right padding count would wrap below
  // zero.
  const int left = (inner - static_cast<int>(text.size())) / 2;
  std::string line = "*" + std::string(left, ' ') + text;
  line += std::string(inner + 1 - line.size(), ' ');
  return line + "*";
}
}  // namespace

void printCentered(Station& st) {
  const int length = static_cast<int>(st.state.screen.messageText.size());
  // A text of 80 characters or more would give column 0 or less, so it starts at column 1.
  st.screen().tab(std::max(1, 40 - length / 2));
  st.screen().printLine(st.state.screen.messageText);
}

void printCentered(Station& st, const std::string& text) {
  st.state.screen.messageText = text;
  printCentered(st);
}

void showBanner(Station& st) {
  st.screen().clear();
  const std::string stars(30, '*');
  // Afterwards messageText holds the bottom row of stars.
  for (const std::string& line : {stars, bannerLine("VELKAR MORSE PROGRAM"), bannerLine("Ver. 3.A  for Linux"),
                                  bannerLine("by the velkar developers"), stars})
    printCentered(st, line);
  st.screen().newLine();
}

}  // namespace velkar::core

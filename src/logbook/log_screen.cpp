// Keys and answers of the log screens.
#include "logbook/log_screen.h"

#include "platform/keys.h"

namespace velkar::logbook {

std::string upperCase(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::string waitUpperKey(core::Station& st) {
  std::string key = st.console.waitKey();
  return platform::isExtended(key) ? key : upperCase(std::move(key));
}

std::string askUpper(core::Station& st, const std::string& prompt) { return upperCase(st.console.inputLine(prompt)); }

}  // namespace velkar::logbook

// Keys and answers of the log screens.
#include "logbook/log_screen.h"

#include "platform/terminal/keys.h"

namespace velkar::logbook {

std::string waitUpperKey(core::Station& st) {
  std::string key = st.console.waitKey();
  return platform::isExtended(key) ? key : upperCase(key);
}

std::string askUpper(core::Station& st, const std::string& prompt) { return upperCase(st.console.inputLine(prompt)); }

}  // namespace velkar::logbook

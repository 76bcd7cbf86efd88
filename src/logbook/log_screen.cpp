// Keys and answers of the log screens.
#include "logbook/log_screen.h"

namespace velkar::logbook {

platform::Key waitUpperKey(core::Station& st) { return st.console.waitKey().upper(); }

std::string askUpper(core::Station& st, const std::string& prompt) { return upperCase(st.console.inputLine(prompt)); }

}  // namespace velkar::logbook

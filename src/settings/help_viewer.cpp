// The help menu and its topic views, in text mode. A topic is a section of cwhelp.dat
// from an item equal to its title to an item "END"; each item between is one line.
// The file (the station's own, else the installed one) is opened, searched from its start
// and closed for every view.
#include "settings/help_viewer.h"

#include <iterator>
#include <optional>
#include <string>

#include "core/fault.h"
#include "core/item_reader.h"
#include "core/drawing.h"
#include "core/station_dir.h"
#include "screen/key_reader.h"
#include "settings/editors.h"

namespace velkar::settings {

namespace {
using core::After;

using core::kHelpFileName;

struct Topic {
  const char* key;    // as getKey names it
  const char* title;  // the section name in cwhelp.dat and the heading of the view
};

constexpr Topic kTopics[] = {
    {"M", "Mycall"},          {"O", "Options"},        {"Q", "Quit"},
    {"P", "Port"},            {"I", "Sidetone"},       {"F", "Frequency"},
    {"C", "Custom CQ"},       {"1", "Memory 1"},       {"2", "Memory 2"},
    {"E", "Weight"},          {"A", "Save"},           {"H", "Help"},
    {"K", "Keyboard"},        {"W", "Working"},        {"S", "Speed"},
    {"F1", "Abort Sending"},  {"F2", "3 x 3 CQ"},      {"F3", "Send Custom CQ"},
    {"F4", "Call"},           {"F5", "Comeback"},      {"F6", "Over"},
    {"F7", "Send Memory 1"},  {"F8", "Send Memory 2"}, {"F9", "CW Receive"},
    {"F12", "Log QSO"},       {"*", "Special Characters"},
};

// The menu; "" is a blank line, every other line is centred.
constexpr const char* kMenuLines[] = {
    "** HELP FILE OPTIONS **",
    "",
    "Main Menu Functions",
    "   <M>ycall             <O>ptions           <Q>uit        ",
    "",
    "   <P>ort               S<I>detone          <F>requency   ",
    "",
    "   <C>ustom CQ          Memory <1>          Memory <2>    ",
    "",
    "   W<E>ight             S<A>ve              <H>elp        ",
    "",
    "   <K>eyboard           <W>orking           <S>peed       ",
    "",
    "<*> Special Characters",
    "",
    "Keyboard Functions",
    "   <F1> Abort Sending   <F2> 3 x 3 CQ       <F3> Custom CQ",
    "",
    "   <F4> Call            <F5> Comeback       <F6> Over     ",
    "",
    "   <F7> Memory 1        <F8> Memory 2       <F9> CW RCV   ",
    "",
    "   <F10> Exit HELP      <+> Log QSO                       ",
    "",
    "Hit indicated key for function...",
};

const char* titleFor(const std::string& keyName) {
  for (const Topic& t : kTopics)
    if (keyName == t.key) return t.title;
  return nullptr;
}

void showMenu(core::Station& st) {
  st.screen().setMode(platform::ScreenMode::Text);
  st.screen().clear();
  const size_t last = std::size(kMenuLines) - 1;
  for (size_t i = 0; i < last; ++i) {
    if (*kMenuLines[i] == '\0') st.screen().newLine();
    else core::printCentered(st, kMenuLines[i]);
  }
  // The last line is on row 25: ending it would scroll the heading off the screen.
  const std::string hint = kMenuLines[last];
  st.screen().tab(40 - static_cast<int>(hint.size()) / 2);
  st.screen().print(hint);
}

/// Prints the section of `title`, or a line saying why there is none.
void printSection(core::Station& st, const std::string& title) {
  std::optional<core::ItemReader> in;
  try {
    in.emplace(core::helpFilePath());
  } catch (const core::Fault& f) {
    if (f.fault() == core::kFileNotFound) core::printCentered(st, "No help on " + title + ": " + kHelpFileName + " not found");
    else core::printCentered(st, "No help on " + title + ": " + f.what());
    return;
  }
  // A help file that cannot be read to the end (a line of megabytes, a read error) is
  // said on the screen; the station goes on.
  try {
    bool found = false;
    while (!found && !in->atEnd()) found = in->readText() == title;
    if (!found) {
      core::printCentered(st, "No help on " + title + " in " + kHelpFileName);
      return;
    }
    core::printCentered(st, title);
    st.screen().newLine();
    while (!in->atEnd()) {
      const std::string item = in->readText();
      if (item == "END") return;
      st.screen().printLine(item);
    }
  } catch (const core::Fault& f) {
    core::printCentered(st, "No help on " + title + ": " + f.what());
    return;
  }
  core::printCentered(st, std::string("The help on ") + title + " in " + kHelpFileName + " has no END");
}

void showTopic(core::Station& st, const std::string& title) {
  st.screen().clear();
  printSection(st, title);
  st.screen().newLine();
  st.screen().newLine();
  core::printCentered(st, "Hit any key to return to HELP Menu...");
  screen::getKey(st);
  // The menu is drawn afresh next, so a key that woke a blanked screen just leads there.
  st.state.displayState = "ON";
}
}  // namespace

After showHelp(core::Station& st) {
  for (;;) {
    showMenu(st);
    const char* title = nullptr;
    for (;;) {
      getSettingsKey(st);
      if (st.state.keyName == "F10") {
        st.screen().setMode(platform::ScreenMode::Graphics);
        st.screen().clear();
        return After::Redraw;
      }
      title = titleFor(st.state.keyName);
      if (title) break;
    }
    showTopic(st, title);
  }
}

}  // namespace velkar::settings

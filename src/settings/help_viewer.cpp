// The help menu and its topic views, in text mode. A topic is a section of cwhelp.dat
// from an item equal to its title to an item "END"; each item between is one line.
// The file (the station's own, else the installed one) is opened, searched from its start
// and closed for every view.
#include "settings/help_viewer.h"

#include <iterator>
#include <optional>
#include <string>

#include "core/drawing.h"
#include "core/fault.h"
#include "core/item_reader.h"
#include "core/station_dir.h"
#include "platform/terminal/keys.h"
#include "screen/key_reader.h"
#include "settings/editors.h"

namespace velkar::settings {

namespace {
using core::After;

using core::kHelpFileName;

struct Topic {
  char character;     // the key: this character, or when it is 0 the function key below
  int function;       // F1 to F12
  const char* title;  // the section name in cwhelp.dat and the heading of the view
};

constexpr Topic kTopics[] = {
    {'M', 0, "Mycall"},      {'O', 0, "Options"},
    {'Q', 0, "Quit"},        {'P', 0, "Port"},
    {'I', 0, "Sidetone"},    {'F', 0, "Frequency"},
    {'C', 0, "Custom CQ"},   {'1', 0, "Memory 1"},
    {'2', 0, "Memory 2"},    {'E', 0, "Weight"},
    {'A', 0, "Save"},        {'H', 0, "Help"},
    {'K', 0, "Keyboard"},    {'W', 0, "Working"},
    {'S', 0, "Speed"},       {0, 1, "Abort Sending"},
    {0, 2, "3 x 3 CQ"},      {0, 3, "Send Custom CQ"},
    {0, 4, "Call"},          {0, 5, "Comeback"},
    {0, 6, "Over"},          {0, 7, "Send Memory 1"},
    {0, 8, "Send Memory 2"}, {0, 9, "CW Receive"},
    {0, 12, "Log QSO"},      {'*', 0, "Special Characters"},
    {'L', 0, "Logbook"},     {'-', 0, "Command Line"},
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
    "<*> Special Characters   <L>ogbook   <-> Command Line",
    "",
    "Keyboard Functions",
    "   <F1> Abort Sending   <F2> 3 x 3 CQ       <F3> Custom CQ",
    "",
    "   <F4> Call            <F5> Comeback       <F6> Over     ",
    "",
    "   <F7> Memory 1        <F8> Memory 2       <F9> CW RCV   ",
    "",
    "   <F10>, <Alt+0> or <Esc> Exit HELP     <+> Log QSO      ",
    "",
    "Hit indicated key for function...",
};

const char* titleFor(const screen::Key& key) {
  for (const Topic& t : kTopics)
    if (t.character != 0 ? key.is(t.character) : key.functionNumber() == t.function) return t.title;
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
    if (f.fault() == core::kFileNotFound)
      core::printCentered(st, "No help on " + title + ": " + kHelpFileName + " not found");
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
  st.state.screen.displayOn = true;
}
}  // namespace

After showHelp(core::Station& st) {
  for (;;) {
    showMenu(st);
    const char* title = nullptr;
    for (;;) {
      const screen::Key key = getSettingsKey(st);
      // F10 (Alt+0 where the terminal keeps F10) or Escape: the way out of every screen.
      if (key.functionNumber() == 10 || key.is(platform::kEscape)) {
        st.screen().setMode(platform::ScreenMode::Graphics);
        st.screen().clear();
        return After::Redraw;
      }
      title = titleFor(key);
      if (title) break;
    }
    showTopic(st, title);
  }
}

}  // namespace velkar::settings

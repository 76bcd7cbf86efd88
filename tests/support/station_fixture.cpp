// The test station, its script helpers and the trace decoder.
#include "support/station_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "core/station_dir.h"
#include "morse/code_table.h"
#include "morse/timing.h"
#include "platform/terminal/keys.h"
#include "station/startup.h"

namespace velkar::testing {

using platform::Nanos;

TempStationDir::TempStationDir() {
  // mkdtemp writes the chosen name over the X's, so this must be a writable array.
  char tmpl[] = "/tmp/velkar-test-XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
  previous_ = std::filesystem::current_path().string();
  std::filesystem::current_path(path_);
  if (const char* d = std::getenv(core::kDataDirVariable)) previousDataDir_ = d;
  // The relative name lands in the new directory. Pointing the variable at this empty place keeps
  // the data directory it named before out of the tests.
  std::filesystem::create_directory("no-templates");
  ::setenv(core::kDataDirVariable, (path_ + "/no-templates").c_str(), 1);
}

TempStationDir::~TempStationDir() {
  if (previousDataDir_) ::setenv(core::kDataDirVariable, previousDataDir_->c_str(), 1);
  else ::unsetenv(core::kDataDirVariable);
  // Failures go into ec instead of being thrown from a destructor. The process leaves the
  // directory before it is removed.
  std::error_code ec;
  std::filesystem::current_path(previous_, ec);
  std::filesystem::remove_all(path_, ec);
}

void writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

CommandRun runCommand(const std::string& command) {
  CommandRun r;
  // The braces make both redirections cover a whole chain of commands; without them they would
  // apply to the last one only. Input from /dev/null keeps a command that reads it from waiting.
  std::FILE* p = ::popen(("{ " + command + "; } 2>&1 </dev/null").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
  const int status = ::pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

TestStation::TestStation()
    : pacer(
          clock, [this] { console.serviceEvents(); }, [this] { console.render(); }),
      hw(clock, ports, sidetone, pacer, "", &trace),
      st{core::ProgramState{}, console, hw} {
  station::fillTables(st.state);
  st.state.tables.CallLookup.assign(101, "*");
  // Key times are absolute, so the script starts from the clock's present reading; keys dated
  // before it would all be due at the first check.
  cursor = clock.now();
}

TestStation::~TestStation() = default;

// Tries the fixed names, then F and a number, then a single character, so "F" alone is the letter
// and "F10" the function key. Names are case-sensitive, and an unknown one throws, so a misspelt
// key cannot go unnoticed.
platform::Key namedKey(const std::string& name) {
  using namespace platform;
  static const std::map<std::string, Key> names = {
      {"UP", extendedKey(scan::kUp)},       {"DOWN", extendedKey(scan::kDown)},     {"LEFT", extendedKey(scan::kLeft)},
      {"RIGHT", extendedKey(scan::kRight)}, {"HOME", extendedKey(scan::kHome)},     {"END", extendedKey(scan::kEnd)},
      {"PGUP", extendedKey(scan::kPageUp)}, {"PGDN", extendedKey(scan::kPageDown)}, {"ENTER", Key::character(kEnter)},
      {"BACK", Key::character(kBackspace)}, {"ESC", Key::character(kEscape)},
  };
  if (auto it = names.find(name); it != names.end()) return it->second;
  if (name.size() >= 2 && name[0] == 'F' && std::isdigit(static_cast<unsigned char>(name[1])))
    return functionKey(std::stoi(name.substr(1)));
  if (name.size() == 1) return Key::character(name[0]);
  throw std::invalid_argument("unknown key name " + name);
}

void TestStation::type(const std::string& text) {
  for (char c : text) {
    cursor += std::chrono::milliseconds(10);
    frontend.at(cursor, platform::Key::character(c));
  }
}

void TestStation::press(const std::string& name) {
  cursor += std::chrono::milliseconds(10);
  frontend.at(cursor, namedKey(name));
}

// Moves only the time of the next scripted key; the clock itself advances when the program waits.
void TestStation::pause(Nanos d) { cursor += d; }

// True when body returned by itself, false when the script ran out first. The message must match
// the one ScriptedFrontend throws; a Shutdown for another reason goes on to the test.
bool TestStation::run(const std::function<void(core::Station&)>& body) {
  try {
    body(st);
    return true;
  } catch (const platform::Shutdown& e) {
    if (std::string(e.what()) != "script ended") throw;
    return false;
  }
}

std::string TestStation::trimmedRow(int r) const {
  std::string s = row(r);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::vector<std::string> TestStation::traceTexts() const {
  std::vector<std::string> out;
  for (const auto& e : trace.events) out.push_back(e.text);
  return out;
}

std::vector<platform::TraceEvent> portWrites(const platform::MemoryTrace& trace, int address) {
  char prefix[16];
  // The blank after the address keeps 378 from matching a longer address that starts with the same
  // digits.
  std::snprintf(prefix, sizeof prefix, "out %X ", address);
  std::vector<platform::TraceEvent> out;
  for (const auto& e : trace.events)
    if (e.text.rfind(prefix, 0) == 0) out.push_back(e);
  return out;
}

std::vector<platform::TraceEvent> TestStation::keyEdges(int base) const { return portWrites(trace, base); }

namespace {
// Key-down and key-up spans from data-register writes: (level, start, end).
struct Span {
  bool down;
  double start;
  double end;
};
// Bit 0 of the last two hex digits is the key: "out 378 01" is down. Writes before the first
// key-down are skipped and repeats of a level merged, so spans alternate, starting with down. A
// key still down at the end gets a span of zero length; the silence after a last key-up gets none.
std::vector<Span> spans(const std::vector<platform::TraceEvent>& edges) {
  std::vector<Span> out;
  bool level = false;
  double since = 0;
  bool started = false;
  for (const auto& e : edges) {
    const bool down = (std::stoi(e.text.substr(e.text.size() - 2), nullptr, 16) & 1) != 0;
    const double t = std::chrono::duration<double>(e.time).count();
    if (!started) {
      if (!down) continue;
      started = true;
      level = true;
      since = t;
      continue;
    }
    if (down == level) continue;
    out.push_back({level, since, t});
    level = down;
    since = t;
  }
  if (started && level) out.push_back({true, since, since});
  return out;
}
}  // namespace

// Turns seconds back into pacer iterations: 0.24 s at a rate of 1000 is 240. Rounding absorbs the
// floating-point error.
std::vector<long> edgeIterations(const std::vector<platform::TraceEvent>& edges, double rate) {
  std::vector<long> out;
  for (const auto& s : spans(edges)) out.push_back(std::lround((s.end - s.start) * rate));
  return out;
}

std::string decodeTrace(const std::vector<platform::TraceEvent>& edges, double unitSeconds) {
  static const std::map<std::string, std::string> prosigns = {
      {".-.-.", "\\AR"}, {"-.--.", "\\KN"}, {"...-.-", "\\SK"}, {".-...", "\\AS"}, {".-.-", "\\AA"}};
  std::map<std::string, std::string> chars;
  // Counting down lets the lowest code win when two characters share a pattern, as later entries
  // overwrite earlier ones.
  for (int code = 90; code >= 33; --code) {
    const auto p = morse::kMorsePatterns[code - 33];
    if (!p.empty()) chars[std::string(p)] = std::string(1, static_cast<char>(code));
  }
  auto charFor = [&](const std::string& p) -> std::string {
    if (auto it = prosigns.find(p); it != prosigns.end()) return it->second;
    if (auto it = chars.find(p); it != chars.end()) return it->second;
    return "{" + p + "}";
  };
  std::string text, pattern;
  for (const auto& s : spans(edges)) {
    // The limits lie between the nominal lengths: a mark of 1 unit is a dot and of 3 a dash; a gap
    // of 1 stays inside the character, 3 ends it, and 7 also adds a blank.
    const double units = (s.end - s.start) / unitSeconds;
    if (s.down) {
      pattern += units < 2 ? "." : "-";
    } else if (units >= 2.5) {
      text += charFor(pattern);
      pattern.clear();
      if (units >= 6) text += " ";
    }
  }
  // No gap follows the last character, so it is still pending here and gets no blank after it.
  if (!pattern.empty()) text += charFor(pattern);
  return text;
}

}  // namespace velkar::testing

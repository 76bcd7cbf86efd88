// The paddle option, the contacts in a status reading, and the paddle waveform replay.
#include "platform/ports/paddle_input.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace velkar::platform {

namespace {

// Turns the paddle option into two status bits, each with the value it has while closed, and
// applies that setup in both directions: contactsIn reads contacts out of a status byte,
// statusWith puts them into one. The option text is lowered, split at commas and matched against
// the pin table or the serial line table. Separately, loadPaddleWaveform reads the steps that
// PaddleReplay plays by the clock, giving contacts in the form statusWith takes.
std::string lowerCase(std::string s) {
  // std::tolower is undefined for negative values other than EOF, which a plain char can hold,
  // hence the cast.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// An empty field between commas is kept, but a trailing comma adds none: "a,,b" gives three
// fields, "a," gives one and an empty text gives none.
std::vector<std::string> splitFields(const std::string& text) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(text);
  while (std::getline(in, field, ',')) fields.push_back(field);
  return fields;
}

// Status inputs of the parallel port: a contact closes the pin to ground. Pin 11 (busy)
// is inverted by the port, so its bit is set while the pin is low.
bool pinContact(const std::string& text, PaddleContact& c) {
  struct Pin {
    const char* number;
    std::uint8_t mask;
    bool closedHigh;
  };
  static constexpr Pin kPins[] = {
      {"15", 0x08, false}, {"13", 0x10, false}, {"12", 0x20, false}, {"10", 0x40, false}, {"11", 0x80, true},
  };
  for (const Pin& p : kPins) {
    // The text is compared as it stands, so "13" matches and "013" does not. Without a match c is
    // left untouched.
    if (text != p.number) continue;
    c = {p.mask, p.closedHigh, std::string("pin ") + p.number};
    return true;
  }
  return false;
}

// Modem inputs as the serial backend shows them: an asserted line pulls its bit low.
bool lineContact(const std::string& text, PaddleContact& c) {
  struct Line {
    const char* name;
    std::uint8_t mask;
  };
  static constexpr Line kLines[] = {{"dcd", 0x08}, {"cts", 0x10}, {"dsr", 0x20}, {"ri", 0x40}};
  for (const Line& l : kLines) {
    if (text != l.name) continue;
    std::string upper = l.name;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    c = {l.mask, false, upper};
    return true;
  }
  return false;
}

}  // namespace

std::string PaddleSetup::describe() const {
  const char* modeName = mode == PaddleMode::IambicA   ? "iambic A"
                         : mode == PaddleMode::IambicB ? "iambic B"
                                                       : "straight";
  return "dit " + dit.name + ", dah " + dah.name + ", " + modeName;
}

std::string parsePaddleOption(const std::string& text, PaddleSetup& setup) {
  const std::string option = lowerCase(text);
  // "pp:dit=10" gives kind "pp" and rest "dit=10"; "serial,swap" gives "serial" and "swap". With
  // no separator the whole text is the kind.
  const size_t cut = option.find_first_of(":,");
  std::string kind = option.substr(0, cut);
  std::string rest = cut == std::string::npos ? "" : option.substr(cut + 1);
  // "dit=10,dah=11" is cut to "dit=10", which is no kind, so rest goes back to the whole text. An
  // empty option comes this way too and keeps the defaults.
  if (kind != "pp" && kind != "serial") {
    kind = "pp";  // only fields: the parallel port's pins
    rest = option;
  }
  const bool serial = kind == "serial";
  auto contact = [&](const std::string& name, PaddleContact& c) {
    return serial ? lineContact(name, c) : pinContact(name, c);
  };
  // Filled locally, so a refused option leaves the caller's setup as it was.
  PaddleSetup s;
  // These results can be ignored because the default names are in the tables.
  contact(serial ? "dsr" : "13", s.dit);
  contact(serial ? "cts" : "12", s.dah);
  bool swap = false;
  int bareLines = 0;
  for (const std::string& f : splitFields(rest)) {
    // Without '=' the key is the whole field, so the branches below test eq as well; a bare "mode"
    // is not a mode with an empty value.
    const size_t eq = f.find('=');
    const std::string key = f.substr(0, eq);
    const std::string value = eq == std::string::npos ? "" : f.substr(eq + 1);
    if (f == "swap") {
      swap = true;
    } else if (key == "mode" && eq != std::string::npos) {
      if (value == "a") s.mode = PaddleMode::IambicA;
      else if (value == "b") s.mode = PaddleMode::IambicB;
      else if (value == "straight") s.mode = PaddleMode::Straight;
      else return "--paddle: mode is a, b or straight, not " + value;
    } else if ((key == "dit" || key == "dah") && eq != std::string::npos) {
      if (!contact(value, key == "dit" ? s.dit : s.dah))
        return serial ? "--paddle: a serial line is dsr, cts, dcd or ri, not " + value
                      : "--paddle: a paddle pin is 10, 11, 12, 13 or 15, not " + value;
    } else if (serial && eq == std::string::npos && bareLines < 2) {
      // Bare names fill dit, then dah: "serial:ri,dcd" puts dit on RI and dah on DCD. A third one
      // falls through to the refusal.
      if (!contact(f, bareLines == 0 ? s.dit : s.dah))
        return "--paddle: a serial line is dsr, cts, dcd or ri, not " + f;
      ++bareLines;
    } else {
      return "--paddle: unexpected '" + f + "' (pp:dit=PIN,dah=PIN or serial:LINE,LINE, swap, mode=a|b|straight)";
    }
  }
  // Checked after all fields, because a given input can meet a default: "dit=12" alone collides
  // with the default dah on pin 12.
  if (s.dit.mask == s.dah.mask) return "--paddle: dit and dah need two inputs, not both " + s.dit.name;
  // Applied last, so the place of "swap" among the fields does not matter, and repeating it still
  // swaps once.
  if (swap) std::swap(s.dit, s.dah);
  setup = s;
  return "";
}

PaddleContacts contactsIn(std::uint8_t status, const PaddleSetup& setup) {
  // Pin 11 has mask 0x80 and closedHigh set, so 0xF8 reads as closed and 0x78 as open.
  auto closed = [status](const PaddleContact& c) { return ((status & c.mask) != 0) == c.closedHigh; };
  return {closed(setup.dit), closed(setup.dah)};
}

std::uint8_t statusWith(std::uint8_t idle, const PaddleSetup& setup, PaddleContacts contacts) {
  std::uint8_t status = idle;
  auto apply = [&status](const PaddleContact& c, bool closed) {
    // An open contact is written too, whatever idle held. Idle 0x78 with dit closed on pin 13 and
    // dah open on pin 12 gives 0x68.
    const bool high = closed ? c.closedHigh : !c.closedHigh;
    status = static_cast<std::uint8_t>(high ? (status | c.mask) : (status & ~c.mask));
  };
  apply(setup.dit, contacts.dit);
  apply(setup.dah, contacts.dah);
  return status;
}

std::vector<PaddleStep> loadPaddleWaveform(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open paddle waveform file " + path);
  std::vector<PaddleStep> steps;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Skipped lines count too, so an error names the line as an editor shows it.
    ++number;
    // The blank test below looks for spaces and tabs only, so a blank line ending in CR LF would
    // otherwise reach the field check.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    std::istringstream fields(line);
    int dit = -1, dah = -1;
    double ms = -1;
    std::string extra;
    if (!(fields >> dit >> dah >> ms) || (fields >> extra) || (dit != 0 && dit != 1) || (dah != 0 && dah != 1) ||
        ms < 0)
      throw std::runtime_error(path + ":" + std::to_string(number) +
                               ": expected \"<dit 0|1> <dah 0|1> <milliseconds>\"");
    steps.push_back({{dit == 1, dah == 1}, ms});
  }
  return steps;
}

PaddleReplay::PaddleReplay(const Clock& clock, std::vector<PaddleStep> steps)
    : clock_(clock), steps_(std::move(steps)) {
  double total = 0;
  for (const auto& s : steps_) {
    total += s.milliseconds;
    ends_.push_back(Nanos(static_cast<long long>(total * 1e6)));
  }
}

PaddleContacts PaddleReplay::contacts() {
  const Nanos now = clock_.now();
  // lastRead_ starts at -1, which makes the first reading start the replay. Readings less than 100
  // ms apart keep one run going, past its end too.
  if (lastRead_.count() < 0 || now - lastRead_ >= std::chrono::milliseconds(100)) {
    start_ = now;
    index_ = 0;
  }
  lastRead_ = now;
  // A step holds its start but not its end: with ends at 60 and 100 ms, t = 60 ms already selects
  // the second step, and a step of 0 ms is passed over.
  const Nanos t = now - start_;
  while (index_ < ends_.size() && t >= ends_[index_]) ++index_;
  return index_ < steps_.size() ? steps_[index_].contacts : PaddleContacts{};
}

}  // namespace velkar::platform

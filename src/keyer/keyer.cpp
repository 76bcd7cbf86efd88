// The keying daemon's request handling and its keying loop.
#include "keyer/keyer.h"

#include <algorithm>
#include <iterator>

#include "morse/code_table.h"
#include "platform/console.h"
#include "platform/signals.h"

namespace velkar::keyer {

namespace {

/// The prosigns of the special characters, as their two letters run together.
std::string_view prosignOf(char c) {
  switch (c) {
    case '*': return "AR";
    case '=': return "BT";
    case '<': return "SK";
    case '(': return "KN";
    case '!': return "SN";
    case '&': return "AS";
    case '>': return "BK";
    default: return {};
  }
}

std::string patternOf(char c) {
  const std::string_view prosign = prosignOf(c);
  if (prosign.empty()) return std::string(morse::builtInPattern(static_cast<unsigned char>(c)));
  return std::string(morse::builtInPattern(prosign[0])) + std::string(morse::builtInPattern(prosign[1]));
}

constexpr const char* kLevelNames[] = {"", "error: ", "warning: ", "", ""};

/// Names of the requests, in the order of RequestKind, for the messages.
constexpr const char* kRequestNames[] = {"text",         "reset",     "speed",         "tone",      "abort",
                                         "exit",         "word mode", "weighting",     "device",    "obsolete",
                                         "PTT",          "SSB way",   "tune",          "PTT delay", "band",
                                         "sound system", "volume",    "reply request", "invalid"};
static_assert(std::size(kRequestNames) == static_cast<size_t>(RequestKind::Invalid) + 1);

}  // namespace

void Messages::say(Verbosity level, const std::string& text) {
  if (!out_ || level > threshold_ || threshold_ == Verbosity::None) return;
  std::fprintf(out_, "velkar-keyer: %s%s\n", kLevelNames[static_cast<int>(level)], text.c_str());
  std::fflush(out_);
}

Keyer::Keyer(platform::Hardware& hw, Link& link, Messages& messages, DeviceOpener openDevice, SoundSelector selectSound,
             const KeyerSettings& startup, const CwDevice& device)
    : hw_(hw),
      link_(link),
      messages_(messages),
      openDevice_(std::move(openDevice)),
      selectSound_(std::move(selectSound)),
      startup_(startup),
      settings_(startup),
      device_(device) {
  refreshSetup();
}

bool Keyer::stopRequested() const { return exit_ || platform::gStopSignal.load(std::memory_order_relaxed) != 0; }

void Keyer::suspendIfAsked() {
  // Ctrl+Z on a daemon in the foreground: nothing is left keyed while it is stopped, and
  // the text in progress is dropped.
  if (!platform::gStopRequested.exchange(false)) return;
  abort();
  manualPtt_ = false;
  applyLines();
  hw_.releaseAll();
  platform::stopProcess();
  applyLines();
}

void Keyer::run() {
  applyLines();
  while (!stopRequested()) {
    suspendIfAsked();
    std::string bytes;
    Peer from;
    if (link_.receive(bytes, from)) {
      handle(parseDatagram(bytes), from);
      continue;
    }
    if (queue_.empty()) {
      link_.waitForDatagram();
      continue;
    }
    try {
      keyQueue();
    } catch (const Aborted&) {
      // The key line is up already; the timeline starts afresh with the next text.
    }
  }
  queue_.clear();
  engine_.keyUp();
  lines_ = Lines{};
  manualPtt_ = autoPtt_ = false;
  hw_.tone(setup_.sidetoneHz, 0);
  applyLines();
}

void Keyer::serviceLink() {
  if (stopRequested()) {
    abort();
    throw Aborted{};
  }
  if (keying_ && platform::gStopRequested.load()) {
    suspendIfAsked();
    throw Aborted{};
  }
  std::string bytes;
  Peer from;
  while (link_.receive(bytes, from)) {
    handle(parseDatagram(bytes), from);
    if (exit_) {
      abort();
      throw Aborted{};
    }
  }
}

void Keyer::handle(const Request& r, const Peer& from) {
  if (r.kind != RequestKind::Text && r.kind != RequestKind::Invalid)
    messages_.say(Verbosity::Details, std::string(kRequestNames[static_cast<int>(r.kind)]) + " " +
                                          (r.text.empty() ? std::to_string(r.value) : r.text));
  switch (r.kind) {
    case RequestKind::Text: queueText(r, from); break;
    case RequestKind::Reset: {
      // Loggers reset first thing; the sound device is reopened only if it changes.
      const char sound = settings_.soundSystem;
      settings_ = startup_;
      wordMode_ = false;
      if (settings_.soundSystem != sound) selectSound_(settings_.soundSystem);
      messages_.say(Verbosity::Information, "reset to the start-up settings");
      break;
    }
    case RequestKind::Speed: settings_.wpm = r.value; break;
    case RequestKind::Tone: settings_.toneHz = r.value; break;
    case RequestKind::Abort:
      if (wordMode_ && keying_) {
        // Word mode: the text being keyed is finished, the rest goes, and what was owed
        // for it is answered as cut short.
        std::erase_if(queue_, [&](const Item& i) {
          if (i.datagram == current_) return false;
          if (i.kind == Item::Kind::Answer) answer(i.peer, "break");
          return true;
        });
        break;
      }
      abort();
      if (keying_) throw Aborted{};
      break;
    case RequestKind::Exit: exit_ = true; break;
    case RequestKind::WordMode: wordMode_ = true; break;
    case RequestKind::Weighting: settings_.weighting = r.value; break;
    case RequestKind::Device: changeDevice(r.text); break;
    case RequestKind::Obsolete: messages_.say(Verbosity::Information, "ESC 9 has no effect"); break;
    case RequestKind::Ptt:
      manualPtt_ = r.value == 1;
      applyLines();
      break;
    case RequestKind::SsbWay:
      lines_.ssb = r.value == 1;
      applyLines();
      break;
    case RequestKind::Tune:
      if (r.value > 0) queue_.push_back({Item::Kind::Tune, 0, r.value, "", from, ++datagrams_});
      break;
    case RequestKind::PttDelay: settings_.pttDelayMs = r.value; break;
    case RequestKind::Band:
      lines_.band = r.value;
      applyLines();
      break;
    case RequestKind::SoundSystem:
      settings_.soundSystem = r.text[0];
      selectSound_(settings_.soundSystem);
      break;
    case RequestKind::Volume: settings_.volume = r.value; break;
    case RequestKind::Reply: pendingAnswer_ = Item{Item::Kind::Answer, 0, 0, "h" + r.text, from, 0}; break;
    case RequestKind::Invalid: messages_.say(Verbosity::Warnings, "ignored: " + r.problem); break;
  }
  refreshSetup();
}

void Keyer::queueText(const Request& r, const Peer& from) {
  const unsigned datagram = ++datagrams_;
  for (char c : r.text) queue_.push_back({Item::Kind::Character, c, 0, "", from, datagram});
  if (pendingAnswer_) {
    pendingAnswer_->datagram = datagram;
    queue_.push_back(std::move(*pendingAnswer_));
    pendingAnswer_.reset();
  }
  if (r.echo) queue_.push_back({Item::Kind::Answer, 0, 0, r.text, from, datagram});
  messages_.say(Verbosity::Details, "text \"" + r.text + "\"");
}

void Keyer::abort() {
  engine_.keyUp();
  hw_.tone(setup_.sidetoneHz, 0);
  // Every answer still owed says the text was cut short.
  for (const Item& i : queue_)
    if (i.kind == Item::Kind::Answer) answer(i.peer, "break");
  if (pendingAnswer_) answer(pendingAnswer_->peer, "break");
  pendingAnswer_.reset();
  queue_.clear();
  if (autoPtt_) {
    autoPtt_ = false;
    applyLines();
  }
  messages_.say(Verbosity::Information, "aborted");
}

void Keyer::keyQueue() {
  struct KeyingFlag {
    bool& flag;
    explicit KeyingFlag(bool& f) : flag(f) { flag = true; }
    ~KeyingFlag() { flag = false; }
  } keying(keying_);
  morse::RealtimeHold realtime(hw_);
  hw_.pacer().restart();  // the text starts its own timeline, whatever went before
  while (!queue_.empty()) {
    Item item = std::move(queue_.front());
    queue_.pop_front();
    current_ = item.datagram;
    switch (item.kind) {
      case Item::Kind::Character: keyCharacter(item.character); break;
      case Item::Kind::Answer: answer(item.peer, item.answer); break;
      case Item::Kind::Tune: tune(item.seconds); break;
    }
    serviceLink();  // datagrams that came in during the last wait
  }
  if (autoPtt_) {
    autoPtt_ = false;
    applyLines();
  }
}

void Keyer::keyCharacter(char c) {
  switch (c) {
    case '+':
      settings_.wpm = std::min(99, settings_.wpm + 2);
      refreshSetup();
      return;
    case '-':
      settings_.wpm = std::max(4, settings_.wpm - 2);
      refreshSetup();
      return;
    case '~': engine_.wait(1.5 * setup_.timing.unitCount); return;
    case ' ': engine_.wordGap(); return;  // 3 + 4: the 7-unit word gap
    default: break;
  }
  const std::string pattern = patternOf(c);
  if (pattern.empty()) return;  // no code: nothing keyed, no gap
  pttBeforeKeying();
  // Standard spacing: the element gap and two units more make the 3-unit character gap.
  engine_.keyElements(pattern);
  engine_.wait(2 * setup_.timing.unitCount);
}

void Keyer::tune(int seconds) {
  pttBeforeKeying();
  if (setup_.sidetone) hw_.tone(setup_.sidetoneHz, seconds * 19);  // ticks of 1/18.2 s
  engine_.keyDown();
  engine_.wait(seconds * hw_.pacer().rate());
  engine_.keyUp();
  if (setup_.sidetone) hw_.tone(setup_.sidetoneHz, 0);
}

void Keyer::pttBeforeKeying() {
  if (settings_.pttDelayMs <= 0 || autoPtt_ || manualPtt_) return;
  autoPtt_ = true;
  applyLines();
  engine_.wait(settings_.pttDelayMs * hw_.pacer().rate() / 1000.0);
}

void Keyer::applyLines() {
  // Called between elements and from inside them (a request during keying): the key
  // stays where the engine put it.
  lines_.ptt = manualPtt_ || autoPtt_;
  lines_.key = engine_.keyIsDown();
  for (const auto& [address, value] : registerWrites(device_.kind, lines_)) hw_.portWrite(address, value);
  refreshSetup();
}

void Keyer::refreshSetup() {
  setup_.timing = morse::elementTiming(settings_.wpm, 1.0 + settings_.weighting / 100.0, hw_.pacer().rate());
  setup_.line = keyLineFor(device_.kind, lines_);
  setup_.sidetone = settings_.toneHz > 0 && settings_.volume > 0 && settings_.soundSystem != 'n';
  setup_.sidetoneHz = settings_.toneHz;
}

void Keyer::changeDevice(const std::string& name) {
  std::string problem;
  const auto device = resolveDevice(name, problem);
  if (!device) {
    messages_.say(Verbosity::Warnings, "ignored: " + problem);
    return;
  }
  try {
    auto backend = openDevice_(*device);
    engine_.keyUp();
    hw_.ports().bind(kKeyerBase, std::move(backend));
    device_ = *device;
    applyLines();
    messages_.say(Verbosity::Information, "keying on " + (device_.path.empty() ? "null" : device_.path));
  } catch (const std::exception& e) {
    messages_.say(Verbosity::Errors, std::string(e.what()) + "; keying stays on the device it had");
  }
}

void Keyer::answer(const Peer& to, const std::string& text) { link_.reply(to, text + "\r\n"); }

}  // namespace velkar::keyer

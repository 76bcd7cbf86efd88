// The keying daemon's request handling and its keying loop.
#include "keyer/keyer.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "keyer/device_check.h"
#include "morse/code_table.h"
#include "platform/terminal/console.h"
#include "platform/terminal/signals.h"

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
  out_->put("velkar-keyer: " + std::string(kLevelNames[static_cast<int>(level)]) + text + "\n");
}

Keyer::Keyer(platform::Hardware& hw, Link& link, Messages& messages, DeviceOpener openDevice, SoundSelector selectSound,
             const KeyerSettings& startup, const CwDevice& device)
    : hw_(hw),
      link_(link),
      messages_(messages),
      openDevice_(std::move(openDevice)),
      checkDevice_(checkKeyingDevice),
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
  if (beforeStop_) beforeStop_();
  platform::stopProcess();
  applyLines();
}

void Keyer::run() {
  applyLines();
  while (!stopRequested()) {
    suspendIfAsked();
    // Idle: a few datagrams, then keying, so a stream of requests cannot keep a text
    // waiting; the rest are taken in during the keying's waits.
    const int came = serve(kDatagramsPerWake, platform::Nanos::max());
    if (stopRequested()) break;
    if (queue_.empty()) {
      if (came == 0) link_.waitForDatagram(idleLook_ && idleLook_() ? kIdleLook : platform::Nanos(-1));
      else if (came == kDatagramsPerWake) pauseAfterFlood(platform::Nanos::max());
      continue;
    }
    try {
      keyQueue();
    } catch (const Aborted&) {
      // The key line is up already; the timeline starts afresh with the next text.
    }
  }
  queue_.clear();
  owed_.clear();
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
  // Only as far as the next edge allows: a flood of datagrams waits in the socket (and
  // is dropped by it when that is full), never in front of a key-up.
  const platform::Nanos deadline = hw_.pacer().deadline() - kServeMargin;
  if (serve(kDatagramsPerWake, deadline) == kDatagramsPerWake) pauseAfterFlood(deadline);
  if (stopRequested()) {
    abort();
    throw Aborted{};
  }
}

int Keyer::serve(int limit, platform::Nanos deadline) {
  std::string bytes;
  Peer from;
  int came = 0;
  while (came < limit && !stopRequested()) {
    if (hw_.clock().now() >= deadline || !link_.receive(bytes, from)) break;
    ++came;
    handle(parseDatagram(bytes), from);
  }
  return came;
}

void Keyer::pauseAfterFlood(platform::Nanos deadline) {
  const platform::Nanos now = hw_.clock().now();
  if (now < deadline) hw_.clock().sleepUntil(std::min(deadline, now + kFloodPause));
}

void Keyer::handle(const Request& r, const Peer& from) {
  if (r.kind != RequestKind::Text && r.kind != RequestKind::Invalid)
    messages_.say(Verbosity::Details, std::string(kRequestNames[static_cast<int>(r.kind)]) + " " +
                                          (r.text.empty() ? std::to_string(r.value) : shortQuote(r.text)));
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
        dropItems([&](const Item& i) { return i.datagram != current_; });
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
      if (r.value <= 0) break;
      if (queue_.size() >= kMaxQueued) {
        messages_.say(Verbosity::Warnings, "the queue is full: tune dropped");
        break;
      }
      queue_.push_back({Item::Kind::Tune, 0, static_cast<std::uint8_t>(r.value), ++datagrams_});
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
    case RequestKind::Reply: pendingAnswer_ = Owed{"h" + r.text, from}; break;
    case RequestKind::Invalid: messages_.say(Verbosity::Warnings, "ignored: " + r.problem); break;
  }
  refreshSetup();
}

void Keyer::queueText(const Request& r, const Peer& from) {
  messages_.say(Verbosity::Details, "text " + shortQuote(r.text));
  const std::size_t answers = (pendingAnswer_ ? 1 : 0) + (r.echo ? 1 : 0);
  if (owed_.size() + answers > kMaxAnswers) {
    messages_.say(Verbosity::Warnings, std::to_string(owed_.size()) + " answers are owed already: text dropped");
    return;
  }
  // What fits is keyed, the rest dropped; the answers are kept room for.
  const std::size_t room = kMaxQueued - std::min(kMaxQueued, queue_.size() + answers);
  const std::size_t keep = std::min(room, r.text.size());
  if (keep < r.text.size())
    messages_.say(Verbosity::Warnings, "the queue is full: " + std::to_string(r.text.size() - keep) + " of " +
                                           std::to_string(r.text.size()) + " characters dropped");
  const std::uint32_t datagram = ++datagrams_;
  for (std::size_t i = 0; i < keep; ++i) queue_.push_back({Item::Kind::Character, r.text[i], 0, datagram});
  if (pendingAnswer_) {
    queue_.push_back({Item::Kind::Answer, 0, 0, datagram});
    owed_.push_back(std::move(*pendingAnswer_));
    pendingAnswer_.reset();
  }
  if (r.echo) {
    queue_.push_back({Item::Kind::Answer, 0, 0, datagram});
    owed_.push_back({r.text.substr(0, keep), from});
  }
}

template <typename Pick>
void Keyer::dropItems(Pick drop) {
  // The owed answers are in the order of the Answer items, so they are walked together.
  std::deque<Owed> kept;
  std::size_t answerAt = 0;
  std::erase_if(queue_, [&](const Item& i) {
    const bool gone = drop(i);
    if (i.kind == Item::Kind::Answer) {
      Owed& o = owed_[answerAt++];
      if (gone) answer(o.peer, "break");
      else kept.push_back(std::move(o));
    }
    return gone;
  });
  owed_ = std::move(kept);
}

void Keyer::abort() {
  engine_.keyUp();
  hw_.tone(setup_.sidetoneHz, 0);
  // Every answer still owed says the text was cut short.
  for (const Owed& o : owed_) answer(o.peer, "break");
  if (pendingAnswer_) answer(pendingAnswer_->peer, "break");
  pendingAnswer_.reset();
  queue_.clear();
  owed_.clear();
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
      case Item::Kind::Answer: {
        const Owed o = std::move(owed_.front());
        owed_.pop_front();
        answer(o.peer, o.text);
        break;
      }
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
  // Tunes do not add up: one that follows the last carrier closely continues it, tunes
  // waiting behind this one lengthen it without a gap, and the carrier ends
  // kMaxCarrierSeconds after it began whatever more is asked.
  const platform::Nanos now = hw_.clock().now();
  if (carrierEnd_ == platform::Nanos(0) || now - carrierEnd_ >= kCarrierRest) carrierStart_ = now;
  const double rate = hw_.pacer().rate();
  double left = kMaxCarrierSeconds - std::chrono::duration<double>(now - carrierStart_).count();
  if (left <= 0) {
    messages_.say(Verbosity::Warnings, "tune ignored: the carrier has been on for 10 s");
    return;
  }
  struct CarrierEnd {
    Keyer& k;
    ~CarrierEnd() { k.carrierEnd_ = k.hw_.clock().now(); }
  } carrierEnd{*this};
  double length = std::min<double>(seconds, left);
  if (setup_.sidetone) hw_.tone(setup_.sidetoneHz, static_cast<int>(std::ceil(length * 18.2)));  // ticks
  engine_.keyDown();
  for (;;) {
    engine_.wait(length * rate);
    left -= length;
    if (queue_.empty() || queue_.front().kind != Item::Kind::Tune) break;
    const int more = queue_.front().seconds;
    queue_.pop_front();
    length = std::min<double>(more, left);
    if (length < 1.0 / rate) {
      messages_.say(Verbosity::Warnings, "tune cut: the carrier has been on for 10 s");
      break;
    }
    if (setup_.sidetone) hw_.tone(setup_.sidetoneHz, static_cast<int>(std::ceil(length * 18.2)));
  }
  engine_.keyUp();
  if (setup_.sidetone) hw_.tone(setup_.sidetoneHz, 0);
}

void Keyer::pttBeforeKeying() {
  // PTT by CAT is raised for every text, the delay then counting from the rig's answer.
  if ((settings_.pttDelayMs <= 0 && !hw_.pttByCat()) || autoPtt_ || manualPtt_) return;
  autoPtt_ = true;
  applyLines();
  if (settings_.pttDelayMs > 0) engine_.wait(settings_.pttDelayMs * hw_.pacer().rate() / 1000.0);
}

void Keyer::applyLines() {
  // Called between elements and from inside them (a request during keying): the key
  // stays where the engine put it.
  lines_.ptt = manualPtt_ || autoPtt_;
  if (lines_.ptt != catPtt_ && hw_.pttByCat()) {
    catPtt_ = lines_.ptt;
    if (catPtt_) hw_.raisePtt();
    else hw_.dropPttAfter(0);
  }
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
  auto device = resolveDevice(name, problem);
  if (!device || (checkDevice_ && !checkDevice_(*device, problem))) {
    messages_.say(Verbosity::Warnings, "ignored: " + problem);
    return;
  }
  // The old device's key goes up before anything is opened: an open may take a while.
  engine_.keyUp();
  try {
    auto backend = openDevice_(*device);
    hw_.ports().bind(kKeyerBase, std::move(backend));
    device_ = *device;
    applyLines();
    messages_.say(Verbosity::Information,
                  "keying on " + (device_.path.empty() ? "null" : shortQuote(device_.path, 64)));
  } catch (const std::exception& e) {
    messages_.say(Verbosity::Errors, std::string(e.what()) + "; keying stays on the device it had");
  }
}

void Keyer::answer(const Peer& to, const std::string& text) { link_.reply(to, text + "\r\n"); }

}  // namespace velkar::keyer

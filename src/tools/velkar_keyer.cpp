// velkar-keyer: the command line, the device, the socket, detaching, and the keying
// daemon's run. Every way out releases the key line and drops PTT: the end of run(),
// the backends' destructors, and HUPCL on a serial device if the process dies. Messages
// and the trace are written by threads of their own, so an output nobody reads never
// holds the key.
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdio>
#include <iostream>
#include <memory>

#include "keyer/keyer.h"
#include "keyer/link.h"
#include "keyer/options.h"
#include "keyer/output_queue.h"
#include "keyer/sound.h"
#include "keyer/wiring.h"
#include "platform/hardware.h"
#include "platform/ports/port_bus.h"
#include "platform/ports/rig.h"
#include "platform/system/pacer.h"
#include "platform/terminal/console.h"
#include "platform/terminal/signals.h"

namespace {

using namespace velkar;

std::unique_ptr<platform::PortBackend> openDevice(const keyer::CwDevice& d) {
  switch (d.kind) {
    case keyer::DeviceKind::Serial: return platform::openSerialPort("serial:" + d.path + ":dtr");
    case keyer::DeviceKind::Parallel: return platform::openPpdevPort(d.path, keyer::kParallelIdleControl);
    case keyer::DeviceKind::Null: break;
  }
  return std::make_unique<platform::SimulatedPort>();
}

/// `stream` is set when the sidetone is a sound-card stream, which can be lost and come back.
std::unique_ptr<platform::Sidetone> openSound(char system, const keyer::KeyerOptions& o, keyer::Messages& messages,
                                              bool& stream) {
  std::string error;
  stream = false;
  if (system == 'n') return std::make_unique<platform::SilentSidetone>();
  if (system == 'c') {
    if (auto s = platform::makePcSpeakerSidetone(error)) return s;
    messages.say(keyer::Verbosity::Warnings, platform::noSidetoneText(error));
  } else {
    if (auto s = platform::makeAudioSidetone(o.soundDevice, o.realtime, error)) {
      stream = true;
      // Not there yet: the sidetone sounds once it is.
      if (!s->trouble().empty())
        messages.say(keyer::Verbosity::Warnings, "no sidetone yet: " + error + "; it sounds once the device is there");
      return s;
    }
    messages.say(keyer::Verbosity::Warnings, platform::noSidetoneText(error));
  }
  return std::make_unique<platform::SilentSidetone>();
}

/// The descriptor messages go to: -1 for none, -2 when the file cannot be opened.
int openMessages(const keyer::KeyerOptions& o) {
  if (o.debugFile == "stdout" || (o.debugFile.empty() && o.foreground)) return 1;
  if (o.debugFile == "stderr") return 2;
  if (o.debugFile.empty()) return -1;
  const int fd = ::open(o.debugFile.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  return fd >= 0 ? fd : -2;
}

constexpr std::size_t kMessageBuffer = 64 * 1024;

}  // namespace

int main(int argc, char** argv) {
  const keyer::ParsedOptions parsed = keyer::parseKeyerOptions(argc, argv);
  if (parsed.exitStatus >= 0) {
    (parsed.exitStatus == 0 ? std::cout : std::cerr) << parsed.output;
    return parsed.exitStatus;
  }
  const keyer::KeyerOptions& o = parsed.options;
  std::string problem;
  const auto device = keyer::resolveDevice(o.device, problem);
  if (!device) {
    std::cerr << "velkar-keyer: " << problem << "\n";
    return 1;
  }
  const int messageFd = openMessages(o);
  if (messageFd == -2) {
    std::cerr << "velkar-keyer: cannot open " << o.debugFile << " for messages\n";
    return 1;
  }
  keyer::OutputQueue messageQueue(kMessageBuffer, [](std::size_t n) {
    return "velkar-keyer: warning: " + std::to_string(n) + " messages dropped: their output was not read\n";
  });
  keyer::Messages messages(messageFd >= 0 ? &messageQueue : nullptr, o.verbosity);

  // Everything that can fail at start fails here, on the terminal, before detaching.
  platform::RealClock clock;
  platform::PortBus ports;
  std::unique_ptr<keyer::QueuedTrace> trace;
  std::unique_ptr<keyer::UdpLink> link;
  try {
    ports.bind(keyer::kKeyerBase, openDevice(*device));
    link = std::make_unique<keyer::UdpLink>(o.listen, o.port);
    if (!o.trace.empty()) trace = std::make_unique<keyer::QueuedTrace>(o.trace);
  } catch (const std::exception& e) {
    ports.releaseAll();
    std::cerr << "velkar-keyer: " << e.what() << "\n";
    return 1;
  }
  // The rig is tried here, on the terminal; its polling thread starts after detaching,
  // as a thread does not survive the fork.
  bool rigAnswered = false;
  if (o.rig) {
    std::string error;
    auto probe = platform::makeHamlibRig(*o.rig, o.rigPtt, error);
    if (probe) error = probe->open();
    rigAnswered = probe && error.empty();
    if (!rigAnswered) std::cerr << "velkar-keyer: no rig at " << o.rigText << " (" << error << "); keying without it\n";
  }
  if (o.priority != 0 && setpriority(PRIO_PROCESS, 0, o.priority) != 0)
    messages.say(keyer::Verbosity::Warnings, "cannot set priority " + std::to_string(o.priority));
  if (!o.foreground && daemon(0, 0) != 0) {
    std::perror("velkar-keyer: cannot detach");
    return 1;
  }

  const int wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  link->setWakeFd(wakeFd);
  platform::setSignalWakeFd(wakeFd);
  platform::installSignalHandlers(ports, trace ? trace->fd() : -1);
  // Stopped from outside, the key goes up first, as with Ctrl+Z. (The message writer has
  // every signal blocked, so its writes to a terminal never raise SIGTTOU.)
  for (int sig : {SIGTTIN, SIGTTOU}) platform::treatAsStopRequest(sig);
  // Wake-ups at the deadline asked for, not up to 50 us later (the default slack).
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  // Memory is locked on the first entry to real-time scheduling, which takes a
  // millisecond or more: done now, so the first text is not late for it.
  // Refused, it is said once here and not asked for again.
  bool realtime = o.realtime;
  if (realtime && platform::enterRealtime()) {
    platform::leaveRealtime();
  } else if (realtime) {
    realtime = false;
    messages.say(keyer::Verbosity::Warnings,
                 "real-time scheduling refused (it needs root, CAP_SYS_NICE or an rtprio limit): keying "
                 "timing is coarser; --no-realtime silences this");
  }
  // The writers start after memory was locked, which would lock their whole stacks too.
  messageQueue.startWriter(messageFd);
  if (trace) trace->startWriter();

  // Sound opens after detaching: an audio stream's threads do not survive a fork.
  bool soundStream = false;
  keyer::SwitchableSidetone sidetone(
      [&messages, &o, &soundStream](char system) { return openSound(system, o, messages, soundStream); });
  sidetone.select(o.settings.soundSystem);
  // A stream's trouble is what opening it said already; a change later is said once.
  std::string soundTrouble = sidetone.trouble();
  const auto selectSound = [&sidetone, &soundTrouble](char s) {
    sidetone.select(s);
    soundTrouble = sidetone.trouble();
  };
  keyer::Keyer* served = nullptr;
  platform::Pacer pacer(
      clock, [&served] { served->serviceLink(); }, nullptr);
  pacer.setInputWait([&link](platform::Nanos until) { link->waitUntil(until); });
  std::unique_ptr<platform::Rig> rig;
  if (rigAnswered) {
    std::string error;
    if (auto backend = platform::makeHamlibRig(*o.rig, o.rigPtt, error)) {
      rig = std::make_unique<platform::Rig>(std::move(backend));
      error = rig->waitOpen(std::chrono::seconds(5));
    }
    if (!error.empty()) {
      messages.say(keyer::Verbosity::Warnings, "no rig at " + o.rigText + " (" + error + "); keying without it");
      rig.reset();
    }
  }
  if (o.rigPtt) platform::Rig::armCrashDrop(rig.get());
  platform::Hardware hw(clock, ports, sidetone, pacer, "", trace.get());
  hw.setRealtimeAllowed(realtime);
  hw.attachRig(rig.get(), o.rigPtt);
  keyer::Keyer keyer(hw, *link, messages, openDevice, selectSound, o.settings, *device);
  served = &keyer;
  // While idle nothing else looks at the sound: a server that went away, and its return,
  // are said here, within half a second.
  keyer.setIdleLook([&] {
    if (!soundStream) return false;
    const std::string trouble = sidetone.trouble();
    if (trouble != soundTrouble)
      messages.say(keyer::Verbosity::Warnings, "sidetone: " + (trouble.empty() ? "sound device back" : trouble));
    soundTrouble = trouble;
    return true;
  });
  keyer.setBeforeStop([&messageQueue, &trace] {
    messageQueue.drain(0.2);
    if (trace) trace->drain(0.2);
  });
  messages.say(keyer::Verbosity::Information, "listening on " + o.listen + " port " + std::to_string(o.port) +
                                                  ", keying on " + (device->path.empty() ? "null" : device->path));
  int status = 0;
  try {
    keyer.run();
  } catch (const std::exception& e) {
    messages.say(keyer::Verbosity::Errors, e.what());  // a device that stopped answering names itself
    status = 1;
  }
  hw.releaseAll();
  if (const int sig = platform::gStopSignal.load())
    messages.say(keyer::Verbosity::Information, std::string("stopped by signal ") + std::to_string(sig));
  return status;
}

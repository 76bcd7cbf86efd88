// Hardware services over the port bus and the sidetone backend, with tracing.
#include "platform/hardware.h"

#include <algorithm>
#include <cmath>

namespace velkar::platform {

Hardware::Hardware(Clock& clock, PortBus& ports, Sidetone& sidetone, Pacer& pacer, std::string commandTail,
                   Trace* trace)
    : clock_(clock),
      ports_(ports),
      sidetone_(sidetone),
      pacer_(pacer),
      commandTail_(std::move(commandTail)),
      trace_(trace) {}

Hardware::~Hardware() { releaseAll(); }

void Hardware::traceEvent(const std::string& text) {
  if (trace_) trace_->event(clock_.now(), text);
}

void Hardware::portWrite(int address, int value) {
  // The port is written before any tracing, so formatting the text does not delay the keying.
  ports_.write(address, static_cast<std::uint8_t>(value & 0xFF));
  if (trace_) traceEvent(portWriteText(address, value));  // no formatting on the keying path otherwise
}

int Hardware::portRead(int address) { return ports_.read(address); }

void Hardware::tone(int hz, int ticks) {
  sidetone_.tone(hz, ticks);
  if (trace_) traceEvent("tone " + std::to_string(hz) + " " + std::to_string(ticks));
}

void Hardware::beep() {
  sidetone_.beep();
  traceEvent("beep");
}

// Also runs from the destructor, so the ports, sidetone, clock, trace and an attached rig must
// still exist then. Exceptions from tracing are swallowed on their own, so the release steps after
// them still run.
void Hardware::releaseAll() noexcept {
  try {
    for (int base : kPortBases)
      if (ports_.wasWritten(base)) traceEvent(portWriteText(base, 0));
  } catch (...) {}
  ports_.releaseAll();
  sidetone_.stop();
  // attachRig sets pttByCat_ only together with a rig, so rig_ is not null here.
  if (pttByCat_) {
    rig_->dropPtt(std::chrono::seconds(1));
    try {
      traceEvent("ptt 0");
    } catch (...) {}
  }
}

void Hardware::raisePtt() {
  if (!pttByCat_) return;
  const bool up = rig_->raisePtt(std::chrono::seconds(1));
  if (trace_) traceEvent(up ? "ptt 1" : "ptt 1 unanswered");
}

void Hardware::dropPttAfter(double hangSeconds) {
  if (!pttByCat_) return;
  // A negative hang counts as 0. The deadline is on steady_clock, not clock_, so it follows real
  // time whatever clock this object was given.
  const auto hang = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(std::max(0.0, hangSeconds)));
  rig_->dropPttAt(std::chrono::steady_clock::now() + hang);
}

}  // namespace velkar::platform

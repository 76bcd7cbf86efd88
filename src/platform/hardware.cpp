// Hardware services over the port bus and the sidetone backend, with tracing.
#include "platform/hardware.h"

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

void Hardware::releaseAll() noexcept {
  try {
    for (int base : kPortBases)
      if (ports_.wasWritten(base)) traceEvent(portWriteText(base, 0));
  } catch (...) {}
  ports_.releaseAll();
  sidetone_.stop();
}

}  // namespace velkar::platform

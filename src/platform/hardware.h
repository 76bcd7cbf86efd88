// Hardware services for the station: ports, sidetone, clock texts, the Pacer and the
// command tail, with the optional trace of every port write, tone and beep.
#pragma once
#include <optional>
#include <string>

#include "platform/audio/audio_input.h"
#include "platform/audio/sidetone.h"
#include "platform/ports/paddle_input.h"
#include "platform/ports/port_bus.h"
#include "platform/ports/rig.h"
#include "platform/system/clock.h"
#include "platform/system/pacer.h"
#include "platform/system/trace.h"

namespace velkar::platform {

/// What CW Receive decodes, as the command line chose: the port's key line when neither is
/// set, a replayed key line on the simulated ports, or audio from the receiver.
struct ReceiveInput {
  WaveformReplay* replay = nullptr;
  AudioInput* audio = nullptr;
  double pitchHz = 0;      // [Hz] the tone to decode from audio; 0 = the Frequency setting at each start
  bool autoPitch = false;  // audio: the strongest steady tone instead
};

class Hardware {
 public:
  Hardware(Clock& clock, PortBus& ports, Sidetone& sidetone, Pacer& pacer, std::string commandTail = "",
           Trace* trace = nullptr);
  ~Hardware();
  Hardware(const Hardware&) = delete;
  Hardware& operator=(const Hardware&) = delete;

  /// Writes one byte to an I/O port at once.
  void portWrite(int address, int value);
  /// Reads one byte (not traced).
  int portRead(int address);
  /// Starts a tone (ticks > 0) or silences it (ticks 0).
  void tone(int hz, int ticks);
  void beep();
  /// Seconds since UTC midnight.
  double clockSeconds() const { return platform::clockSeconds(clock_); }
  /// Seconds on the monotonic clock, from an arbitrary origin: for every elapsed time (a
  /// wall clock that is set back or forward must not shorten or stretch one).
  double monotonicSeconds() const { return std::chrono::duration<double>(clock_.now()).count(); }
  std::string dateText() const { return platform::dateText(clock_); }
  std::string timeText() const { return platform::timeText(clock_); }
  /// The command tail: arguments joined, leading blanks removed, upper-cased.
  const std::string& commandTail() const { return commandTail_; }

  /// Releases every key line that was written, drops PTT by CAT and silences the
  /// sidetone; traced.
  void releaseAll() noexcept;

  /// The rig polled beside the station (nullptr: none); with `pttByCat` its PTT follows
  /// the sending. The rig outlives the Hardware.
  void attachRig(Rig* rig, bool pttByCat) {
    rig_ = rig;
    pttByCat_ = rig && pttByCat;
  }
  Rig* rig() const { return rig_; }
  bool pttByCat() const { return pttByCat_; }
  /// Raises PTT by CAT before a message (a no-op without it); waits a second at most.
  void raisePtt();
  /// PTT by CAT drops `hangSeconds` from now unless a message raises it again.
  void dropPttAfter(double hangSeconds);

  Clock& clock() { return clock_; }
  PortBus& ports() { return ports_; }
  Sidetone& sidetone() { return sidetone_; }
  Pacer& pacer() { return pacer_; }
  /// Whether sending may ask for real-time scheduling (set by main on the real clock only).
  void setRealtimeAllowed(bool allowed) { realtimeAllowed_ = allowed; }
  bool realtimeAllowed() const { return realtimeAllowed_; }
  /// The paddle chosen on the command line (none by default); its contacts are read at
  /// the status register of the station's port.
  void setPaddle(std::optional<PaddleSetup> paddle) { paddle_ = std::move(paddle); }
  const std::optional<PaddleSetup>& paddle() const { return paddle_; }
  /// The receive source (the port's key line by default); what it points to outlives the Hardware.
  void setReceiveInput(const ReceiveInput& input) { receiveInput_ = input; }
  const ReceiveInput& receiveInput() const { return receiveInput_; }

 private:
  void traceEvent(const std::string& text);
  Clock& clock_;
  PortBus& ports_;
  Sidetone& sidetone_;
  Pacer& pacer_;
  std::string commandTail_;
  Trace* trace_;
  bool realtimeAllowed_ = false;
  std::optional<PaddleSetup> paddle_;
  ReceiveInput receiveInput_;
  Rig* rig_ = nullptr;
  bool pttByCat_ = false;
};

/// PTT by CAT around one run of keying (a text, a paddle session, tuning): raised when
/// made, dropped `hangSeconds` after it ends, however it ends. Nothing without PTT by CAT.
class PttByCatHold {
 public:
  PttByCatHold(Hardware& hw, double hangSeconds) : hw_(hw), hangSeconds_(hangSeconds) { hw_.raisePtt(); }
  ~PttByCatHold() { hw_.dropPttAfter(hangSeconds_); }
  PttByCatHold(const PttByCatHold&) = delete;
  PttByCatHold& operator=(const PttByCatHold&) = delete;

 private:
  Hardware& hw_;
  double hangSeconds_;
};

}  // namespace velkar::platform

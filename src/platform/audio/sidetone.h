// The sidetone: tone(hz, ticks) starts a tone that sounds until tone(hz, 0) or until
// `ticks` clock ticks (1/18.2 s) have passed; beep is a short warning sound of its own.
// One backend per file: none, WAV recorder, sound card, PC speaker.
#pragma once
#include <memory>
#include <string>

#include "platform/system/clock.h"

namespace velkar::platform {

class Sidetone {
 public:
  virtual ~Sidetone() = default;
  /// Starts a tone of `hz` lasting at most `ticks`; ticks 0 silences it at once. Returns at once.
  virtual void tone(int hz, int ticks) = 0;
  /// A short warning sound.
  virtual void beep() = 0;
  /// Silences everything; called on every way out.
  virtual void stop() noexcept {}
  /// What the operator should know when the sidetone cannot sound as asked, in a few
  /// words of our own ("sound device lost"); "" while it plays. The station's thread asks.
  virtual std::string trouble() { return ""; }
  /// The operator asks for the sound again: a backend that lost its device tries anew now.
  virtual void retry() {}
};

/// What the station and the keyer say when the sidetone asked for cannot sound, in one
/// wording for every kind: "no sidetone: <reason>; going on without one".
inline std::string noSidetoneText(const std::string& reason) {
  return "no sidetone: " + reason + "; going on without one";
}

/// No sound at all.
class SilentSidetone final : public Sidetone {
 public:
  void tone(int, int) override {}
  void beep() override {}
};

/// Records the sidetone as 16-bit mono PCM at 8000 samples/s, written as time passes:
/// a sine at the pitch while a tone sounds, silence otherwise; the header is completed on close.
std::unique_ptr<Sidetone> makeWavSidetone(const Clock& clock, const std::string& path);

/// The sound card through PortAudio (device "" = default), its audio thread real-time when
/// `realtime`. A device lost while it plays is opened again when it is back. nullptr with
/// `error` set when a device named is not there; the default device, when it is not there
/// yet, is waited for (trouble() says so meanwhile, and `error` says why).
std::unique_ptr<Sidetone> makeAudioSidetone(const std::string& device, bool realtime, std::string& error);
/// Lists the sound devices, one per line.
std::string listAudioDevices();
/// The sound library the sound-card sidetone is built on, with its version; "" when the
/// program was built without one.
std::string audioLibrary();
/// The PC speaker through the evdev SND_TONE interface; nullptr with `error` set when absent.
std::unique_ptr<Sidetone> makePcSpeakerSidetone(std::string& error);

}  // namespace velkar::platform

// What the PortAudio backends share (the sidetone plays, the receive capture records):
// the library's session, its probing kept off stderr, and the choice of a device by
// number or by name. Only the *_portaudio.cpp files include this.
#pragma once
#include <portaudio.h>

#include <memory>
#include <optional>
#include <string>

namespace velkar::platform {

/// The sound libraries print their probing to stderr; the operator should see one clear
/// line from us instead, so stderr goes to /dev/null while this lives.
class QuietStderr {
 public:
  QuietStderr();
  ~QuietStderr();
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

/// Pa_Initialize and Pa_Terminate in pairs.
class PaSession {
 public:
  PaSession() : error_(Pa_Initialize()) {}
  ~PaSession() {
    if (error_ == paNoError) Pa_Terminate();
  }
  PaSession(const PaSession&) = delete;
  PaSession& operator=(const PaSession&) = delete;
  PaError error() const { return error_; }

 private:
  PaError error_;
};

enum class Direction { Input, Output };

/// "" is the default device of that direction; a number is a device index; otherwise the
/// exact name, or else the one such device whose name contains the text (any case).
std::optional<PaDeviceIndex> chooseDevice(const std::string& wanted, Direction direction, std::string& error);

/// Starts the library and chooses the device; nullptr with `error` set when either fails.
std::unique_ptr<PaSession> openSession(const std::string& wanted, Direction direction, PaDeviceIndex& chosen,
                                       std::string& error);

}  // namespace velkar::platform

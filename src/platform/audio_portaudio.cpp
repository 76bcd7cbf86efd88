// The PortAudio session, device choice and the device list.
#include "platform/audio_portaudio.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>

#include "platform/sidetone.h"

namespace velkar::platform {

namespace {

std::string lower(std::string s) {
  // The cast matters: tolower is undefined for negative char values, which the bytes of a
  // non-ASCII name can be.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool has(PaDeviceIndex i, Direction d) {
  const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
  return info && (d == Direction::Output ? info->maxOutputChannels : info->maxInputChannels) > 0;
}

}  // namespace

// Works on descriptor 2 itself, so it also catches code that writes there without using stderr. It
// holds for the whole process, other threads included. The flush first lets text already buffered
// reach the real stderr.
QuietStderr::QuietStderr() {
  std::fflush(stderr);
  saved_ = dup(2);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  // Redirected only when both calls worked: without the saved copy stderr could not be put back.
  if (saved_ >= 0 && null >= 0) dup2(null, 2);
  if (null >= 0) close(null);
}

QuietStderr::~QuietStderr() {
  // Flushed while still redirected, so text buffered in the meantime does not appear after the
  // restore.
  std::fflush(stderr);
  if (saved_ >= 0) {
    dup2(saved_, 2);
    close(saved_);
  }
}

std::optional<PaDeviceIndex> chooseDevice(const std::string& wanted, Direction direction, std::string& error) {
  const std::string kind = direction == Direction::Output ? "output" : "input";
  if (wanted.empty()) {
    const PaDeviceIndex d = direction == Direction::Output ? Pa_GetDefaultOutputDevice() : Pa_GetDefaultInputDevice();
    if (d == paNoDevice) {
      error = "no sound " + kind + " device";
      return std::nullopt;
    }
    return d;
  }
  const int count = Pa_GetDeviceCount();
  // At most five digits, so stoi cannot overflow. A number that is no device of this direction
  // goes on to the name search, where "808" may still match part of a name.
  if (wanted.find_first_not_of("0123456789") == std::string::npos && wanted.size() < 6) {
    const int i = std::stoi(wanted);
    if (i < count && has(i, direction)) return i;
  }
  std::optional<PaDeviceIndex> partial;
  int partials = 0;
  for (PaDeviceIndex i = 0; i < count; ++i) {
    if (!has(i, direction)) continue;
    const std::string name = Pa_GetDeviceInfo(i)->name;
    // An exact name wins over partial matches counted so far: "USB" picks the device "USB" even
    // when "USB Audio" came first.
    if (name == wanted) return i;
    if (lower(name).find(lower(wanted)) != std::string::npos) {
      partial = i;
      ++partials;
    }
  }
  if (partials == 1) return partial;
  error = partials > 1 ? "more than one sound " + kind + " device matches \"" + wanted + "\" (see --list-audio)"
                       : "no sound " + kind + " device matches \"" + wanted + "\" (see --list-audio)";
  return std::nullopt;
}

std::unique_ptr<PaSession> openSession(const std::string& wanted, Direction direction, PaDeviceIndex& chosen,
                                       std::string& error) {
  // The library must be started before chooseDevice can ask it anything. On a failed choice the
  // session is destroyed here; on success the caller must keep it for as long as it uses `chosen`.
  auto session = std::make_unique<PaSession>();
  if (session->error() != paNoError) {
    error = std::string("the sound system did not start: ") + Pa_GetErrorText(session->error());
    return nullptr;
  }
  const std::optional<PaDeviceIndex> device = chooseDevice(wanted, direction, error);
  if (!device) return nullptr;
  chosen = *device;
  return session;
}

std::string listAudioDevices() {
  // Declared before the session and so destroyed after it, which keeps stderr quiet through
  // Pa_Terminate too.
  QuietStderr quiet;
  PaSession session;
  if (session.error() != paNoError)
    return std::string("the sound system did not start: ") + Pa_GetErrorText(session.error()) + "\n";
  std::string out;
  const PaDeviceIndex standardOut = Pa_GetDefaultOutputDevice(), standardIn = Pa_GetDefaultInputDevice();
  for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) {
    const bool output = has(i, Direction::Output), input = has(i, Direction::Input);
    if (!output && !input) continue;
    const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
    const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
    std::string defaults;
    if (i == standardOut) defaults += "default output";
    if (i == standardIn) defaults += std::string(defaults.empty() ? "" : ", ") + "default input";
    out += std::to_string(i) + ": " + info->name + " (" + (api ? api->name : "?") + ") " +
           (output && input ? "input and output"
            : output        ? "output"
                            : "input") +
           (defaults.empty() ? "" : " [" + defaults + "]") + "\n";
  }
  if (out.empty()) out = "no sound devices\n";
  return out;
}

}  // namespace velkar::platform

// The PortAudio session, device choice and the device list.
#include "platform/audio/audio_portaudio.h"

#include <dirent.h>
#include <fcntl.h>
#include <pa_linux_alsa.h>
#include <sched.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "platform/audio/sidetone.h"
#include "platform/system/stderr_capture.h"

namespace velkar::platform {

namespace {

// Turns the operator's text for a device into a running PortAudio stream. openSession starts the
// library and has chooseDevice find an index; the caller fills in the stream parameters, lets
// chooseFormat settle channels and rate, and passes them to startStream. The library's own devices
// are tried first, then the sound server's sinks and sources, reached through the "pulse" device
// and an environment variable. Session, environment and stderr belong to the whole process, hence
// the locks.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// An index the library does not know gives a null info and counts as unusable, so callers may read
// the info of an index that passed.
bool has(PaDeviceIndex i, Direction d) {
  const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
  return info && (d == Direction::Output ? info->maxOutputChannels : info->maxInputChannels) > 0;
}

// A sound server's sink or source named by `wanted` (exactly, or as the one name that
// contains it); "" when there is none or no server answers.
std::string serverDevice(const std::string& wanted, Direction d, int& matches) {
  matches = 0;
  std::string partial;
  for (const std::string& name : serverDevices(d)) {
    // An exact name beats partial matches already counted: asked for "usb" with "usb.2" listed
    // first, matches goes to 1 for the partial and is set to 1 again here for the exact one.
    if (name == wanted) {
      matches = 1;
      return name;
    }
    if (lower(name).find(lower(wanted)) != std::string::npos) {
      partial = name;
      ++matches;
    }
  }
  // With two or more partial matches the name is empty but matches keeps the count, which lets
  // chooseDevice report an ambiguity instead of a missing device.
  return matches == 1 ? partial : "";
}

// The library's device that plays or records through the sound server.
std::optional<PaDeviceIndex> serverRoute(Direction d) {
  for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i)
    if (has(i, d) && std::string(Pa_GetDeviceInfo(i)->name) == "pulse") return i;
  return std::nullopt;
}

}  // namespace

std::mutex& libraryLock() {
  // Built on first use, and C++ makes that initialisation thread-safe, so whichever thread comes
  // first may create it.
  static std::mutex lock;
  return lock;
}

std::vector<std::string> serverDevices(Direction d) {
  std::vector<std::string> names;
  const char* command =
      d == Direction::Output ? "pactl list short sinks 2>/dev/null" : "pactl list short sources 2>/dev/null";
  std::FILE* p = ::popen(command, "r");
  if (!p) return names;
  char line[1024];
  // "index<TAB>name<TAB>driver<TAB>format<TAB>state"
  while (std::fgets(line, sizeof line, p)) {
    const std::string text = line;
    const auto tab = text.find('\t');
    if (tab == std::string::npos) continue;
    const auto end = text.find('\t', tab + 1);
    // For "3<TAB>usb_mic<TAB>..." the tabs are at 1 and 9, so 7 characters from position 2 are
    // taken. Without a second tab the rest of the line is taken, line end included, which is why
    // it is trimmed next.
    std::string name = text.substr(tab + 1, end == std::string::npos ? std::string::npos : end - tab - 1);
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    if (!name.empty()) names.push_back(name);
  }
  ::pclose(p);
  return names;
}

void askRealtime(PaStream* stream, PaDeviceIndex device) {
  const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
  const PaHostApiInfo* api = info ? Pa_GetHostApiInfo(info->hostApi) : nullptr;
  // The call is specific to ALSA streams, so the host API is checked first; its result is ignored
  // because real-time scheduling is optional.
  if (api && api->type == paALSA) PaAlsa_EnableRealtimeScheduling(stream, 1);
}

std::optional<double> chooseFormat(Direction direction, PaStreamParameters& params,
                                   std::initializer_list<double> rates) {
  const bool input = direction == Direction::Input;
  // Every rate is tried in mono before two channels are considered: with 48000 and 44100, a device
  // taking mono only at 44100 gets that rather than stereo at 48000.
  for (int channels : {1, 2}) {
    params.channelCount = channels;
    for (double r : rates)
      if (Pa_IsFormatSupported(input ? &params : nullptr, input ? nullptr : &params, r) == paFormatIsSupported)
        return r;
  }
  return std::nullopt;
}

PaError startStream(PaStream*& stream, Direction direction, const PaStreamParameters& params, double rate,
                    unsigned long framesPerBuffer, PaStreamCallback* callback, void* user, bool realtime) {
  const bool input = direction == Direction::Input;
  PaError e = Pa_OpenStream(&stream, input ? &params : nullptr, input ? nullptr : &params, rate, framesPerBuffer,
                            paClipOff, callback, user);
  // Each step runs only if the one before succeeded. Scheduling is requested before the start, and
  // the client threads are raised after it, so that those the stream brought up are found.
  if (e == paNoError && realtime) askRealtime(stream, params.device);
  if (e == paNoError) e = Pa_StartStream(stream);
  if (e == paNoError && realtime) raiseSoundClientThreads();
  if (e != paNoError) {
    if (stream) Pa_CloseStream(stream);
    // The null pointer is how AudioCapture and its watcher tell that no stream is open.
    stream = nullptr;
  }
  return e;
}

void raiseSoundClientThreads() {
  DIR* tasks = ::opendir("/proc/self/task");
  if (!tasks) return;
  while (const dirent* e = ::readdir(tasks)) {
    if (e->d_name[0] == '.') continue;
    const std::string base = std::string("/proc/self/task/") + e->d_name;
    char name[32] = {};
    const int fd = ::open((base + "/comm").c_str(), O_RDONLY | O_CLOEXEC);
    // A thread may end between the directory listing and this open; it is simply skipped.
    if (fd < 0) continue;
    const ssize_t n = ::read(fd, name, sizeof name - 1);
    ::close(fd);
    // The kernel ends the name in comm with a newline, so the comparison includes it.
    if (n <= 0 || std::string(name, static_cast<std::size_t>(n)) != "threaded-ml\n") continue;
    const pid_t tid = static_cast<pid_t>(std::atoi(e->d_name));
    // A thread already raised no longer has the ordinary policy, so repeated calls leave it alone.
    if (::sched_getscheduler(tid) != SCHED_OTHER) continue;
    sched_param param{};
    param.sched_priority = 1;  // as the audio thread: above every ordinary process, below the keying
    ::sched_setscheduler(tid, SCHED_FIFO, &param);
  }
  ::closedir(tasks);
}

// The lock is held for the object's whole life because descriptor 2 is shared by all threads; a
// second QuietStderr on the same thread would block on it. Flushing first sends text already
// buffered to the real stderr.
QuietStderr::QuietStderr() : switching_(stderrSwitchLock()) {
  std::fflush(stderr);
  saved_ = dup(2);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved_ >= 0 && null >= 0) dup2(null, 2);
  if (null >= 0) close(null);
}

QuietStderr::~QuietStderr() {
  // Flushed while descriptor 2 still points at /dev/null, so what the libraries left in the buffer
  // is dropped too.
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
  // At most five digits keeps stoi within range. A number that is no usable index in this
  // direction falls through and is matched as part of a name.
  if (wanted.find_first_not_of("0123456789") == std::string::npos && wanted.size() < 6) {
    const int i = std::stoi(wanted);
    if (i < count && has(i, direction)) return i;
  }
  std::optional<PaDeviceIndex> partial;
  int partials = 0;
  for (PaDeviceIndex i = 0; i < count; ++i) {
    if (!has(i, direction)) continue;
    const std::string name = Pa_GetDeviceInfo(i)->name;
    if (name == wanted) return i;
    if (lower(name).find(lower(wanted)) != std::string::npos) {
      partial = i;
      ++partials;
    }
  }
  if (partials == 1) return partial;
  // The server is asked only when no library device matched; several partial matches go straight
  // to the error.
  if (partials == 0) {
    int matches = 0;
    const std::string name = serverDevice(wanted, direction, matches);
    const std::optional<PaDeviceIndex> route = name.empty() ? std::nullopt : serverRoute(direction);
    if (route) {
      // The server's device plays to or records from the server's default unless told
      // otherwise; set once, and again only when the name changes.
      const char* variable = direction == Direction::Output ? "PULSE_SINK" : "PULSE_SOURCE";
      const char* now = std::getenv(variable);
      if (!now || name != now) ::setenv(variable, name.c_str(), 1);
      return route;
    }
    // Two server matches give "more than one"; a single match without a "pulse" device to reach it
    // gives "no ... matches".
    partials = matches;
  }
  error = partials > 1 ? "more than one sound " + kind + " device matches \"" + wanted + "\" (see --list-audio)"
                       : "no sound " + kind + " device matches \"" + wanted + "\" (see --list-audio)";
  return std::nullopt;
}

std::unique_ptr<PaSession> openSession(const std::string& wanted, Direction direction, PaDeviceIndex& chosen,
                                       std::string& error) {
  auto session = std::make_unique<PaSession>();
  if (session->error() != paNoError) {
    error = std::string("the sound system did not start: ") + Pa_GetErrorText(session->error());
    return nullptr;
  }
  const std::optional<PaDeviceIndex> device = chooseDevice(wanted, direction, error);
  // Returning here destroys the session, which ends the library again while the caller still holds
  // libraryLock.
  if (!device) return nullptr;
  chosen = *device;
  return session;
}

std::string listAudioDevices() {
  // stderr is taken before libraryLock, the order the capture and StreamKeeper also follow;
  // reversing it here could deadlock two threads.
  QuietStderr quiet;
  std::lock_guard lock(libraryLock());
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
    // A typical line reads "0: Mic (ALSA) input [default input]"; the leading number is the index
    // chooseDevice accepts.
    out += std::to_string(i) + ": " + info->name + " (" + (api ? api->name : "?") + ") " +
           (output && input ? "input and output"
            : output        ? "output"
                            : "input") +
           (defaults.empty() ? "" : " [" + defaults + "]") + "\n";
  }
  // What the sound server offers, by the names its own tools show; any of them can be
  // given where a device is named.
  for (Direction d : {Direction::Output, Direction::Input})
    for (const std::string& name : serverDevices(d))
      out += "pulse: " + name + " (sound server) " + (d == Direction::Output ? "output" : "input") + "\n";
  if (out.empty()) out = "no sound devices\n";
  return out;
}

}  // namespace velkar::platform

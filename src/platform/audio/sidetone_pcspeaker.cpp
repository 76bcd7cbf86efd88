// The PC speaker sidetone. The speaker plays one frequency at a time: the beep takes it
// over for 100 ms and then gives it back to the sidetone if that still sounds. A small
// timer thread ends the beep and a tone that outlives its tick limit.
#include "platform/audio/sidetone_pcspeaker.h"

#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/audio/tone_generator.h"

namespace velkar::platform {

namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

class PcSpeakerSidetone final : public Sidetone {
 public:
  PcSpeakerSidetone(SysIo& io, int fd) : io_(io), fd_(fd), timer_([this] { run(); }) {}

  ~PcSpeakerSidetone() override {
    {
      std::lock_guard lock(mutex_);
      quitting_ = true;
    }
    wake_.notify_all();
    timer_.join();
    sound(0);
    io_.close(fd_);
  }

  void tone(int hz, int ticks) override {
    std::lock_guard lock(mutex_);
    if (hz > 0 && ticks > 0) {
      toneHz_ = hz;
      toneEnd_ =
          std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                 std::chrono::duration<double>(ticks / ToneGenerator::kTicksPerSecond));
    } else {
      toneHz_ = 0;
    }
    update();
  }

  void beep() override {
    std::lock_guard lock(mutex_);
    const SteadyTime now = std::chrono::steady_clock::now();
    // A beep asked for while one sounds (or waits) follows the last of them after a
    // silence, so two are heard as two.
    const SteadyTime after = beepEnd_ + seconds(ToneGenerator::kBeepGapSeconds);
    beepStart_ = now < after ? after : now;
    beepEnd_ = beepStart_ + seconds(ToneGenerator::kBeepSeconds);
    update();
  }

  void stop() noexcept override {
    std::lock_guard lock(mutex_);
    toneHz_ = 0;
    beepStart_ = beepEnd_ = {};
    update();
  }

 private:
  // With the mutex held: tells the speaker what should sound at `now`.
  void apply(SteadyTime now) {
    if (toneHz_ > 0 && now >= toneEnd_) toneHz_ = 0;
    const int wanted = now >= beepStart_ && now < beepEnd_ ? ToneGenerator::kBeepHz : toneHz_;
    if (wanted != sounding_) sound(wanted);
  }

  // With the mutex held: applies a change and lets the timer see the new deadlines.
  void update() {
    apply(std::chrono::steady_clock::now());
    wake_.notify_all();
  }

  static std::chrono::steady_clock::duration seconds(double s) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
  }

  void sound(int hz) {
    input_event ev{};
    ev.type = EV_SND;
    ev.code = SND_TONE;
    ev.value = hz;
    // A speaker that stops answering only means silence; keying goes on regardless.
    io_.write(fd_, &ev, sizeof ev);
    sounding_ = hz;
  }

  void run() {
    std::unique_lock lock(mutex_);
    while (!quitting_) {
      const SteadyTime now = std::chrono::steady_clock::now();
      SteadyTime next = SteadyTime::max();
      if (now < beepStart_) next = beepStart_;
      else if (now < beepEnd_) next = beepEnd_;
      if (toneHz_ > 0 && toneEnd_ < next) next = toneEnd_;
      if (next == SteadyTime::max()) wake_.wait(lock);
      else wake_.wait_until(lock, next);
      if (!quitting_) apply(std::chrono::steady_clock::now());
    }
  }

  SysIo& io_;
  int fd_;
  std::mutex mutex_;
  std::condition_variable wake_;
  int toneHz_ = 0;  // the sidetone's pitch while it sounds, else 0
  SteadyTime toneEnd_{};
  SteadyTime beepStart_{};  // the last beep asked for sounds from here
  SteadyTime beepEnd_{};    // to here
  int sounding_ = 0;        // what the speaker was last told
  bool quitting_ = false;
  std::thread timer_;  // last: it starts once everything above is ready
};

bool isPcSpeaker(SysIo& io, const std::string& path) {
  const int fd = io.open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  char name[64] = {};
  const bool match = io.ioctl(fd, EVIOCGNAME(sizeof name - 1), name) >= 0 && std::strcmp(name, "PC Speaker") == 0;
  io.close(fd);
  return match;
}

}  // namespace

std::string findPcSpeaker(SysIo& io) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (fs::directory_iterator it("/dev/input/by-path", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.ends_with("-event-spkr")) return it->path().string();
  }
  ec.clear();
  for (fs::directory_iterator it("/dev/input", ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().starts_with("event") && isPcSpeaker(io, it->path().string()))
      return it->path().string();
  }
  return "";
}

std::unique_ptr<Sidetone> makePcSpeakerSidetone(SysIo& io, const std::string& device, std::string& error) {
  const int fd = io.open(device.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    error = deviceError(device, errno, "no PC speaker device", "input");
    return nullptr;
  }
  return std::make_unique<PcSpeakerSidetone>(io, fd);
}

std::unique_ptr<Sidetone> makePcSpeakerSidetone(std::string& error) {
  const std::string device = findPcSpeaker(systemIo());
  if (device.empty()) {
    error = "no PC speaker found (is the pcspkr module loaded?)";
    return nullptr;
  }
  return makePcSpeakerSidetone(systemIo(), device, error);
}

}  // namespace velkar::platform

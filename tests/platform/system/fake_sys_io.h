// A SysIo that records every call as a line of text ("open /dev/parport0 RDWR|CLOEXEC",
// "PPWDATA 01", "TIOCMBIC DTR|RTS") and plays the device: a ppdev port's registers, a
// serial port's modem lines (raised on open, as Linux does) or an event device.
#pragma once
#include <fcntl.h>
#include <linux/input.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/system/sys_io.h"

namespace velkar::testing {

// Stands in for the operating system by logging calls and keeping just enough device state to
// answer them. An override takes the mutex, passes its text to failed(), and on success updates
// the state and calls note(). Both paths add one entry to calls and one to linesAfter, which keeps
// the two lists parallel; a new override must do the same. Failures set with failOn() stay in
// force for the life of the object, and clearLog() leaves them and the device state alone.
class FakeSysIo final : public platform::SysIo {
 public:
  // The descriptor that open() hands out. The other calls ignore the descriptor they are given, so
  // one fake plays one device.
  static constexpr int kFd = 7;

  /// Makes every call named `name` ("open", "PPCLAIM", "TIOCMBIC", ...) fail with `err`.
  void failOn(const std::string& name, int err) {
    // The key is the bare call name, so "TIOCMBIC" fails whatever lines are passed. A second call
    // with the same name replaces the error.
    std::lock_guard lock(mutex);
    failures[name] = err;
  }
  /// The calls so far.
  std::vector<std::string> log() const {
    std::lock_guard lock(mutex);
    return calls;
  }
  /// The modem lines after each call, parallel to log().
  std::vector<int> linesLog() const {
    std::lock_guard lock(mutex);
    return linesAfter;
  }
  void clearLog() {
    // Both lists are emptied under one lock, so that index i still means the same call in each.
    std::lock_guard lock(mutex);
    calls.clear();
    linesAfter.clear();
  }

  // The device.
  int modemLines = 0;           // DTR and RTS as driven
  // Tests set this directly, without the mutex, so it should change only while no other thread is
  // making calls.
  int modemInputs = 0;          // CTS, DSR, DCD as seen
  unsigned char status = 0x78;  // ppdev status register
  tcflag_t cflag = CS8 | CREAD | B9600;

  int open(const char* path, int flags) override {
    // The access mode is a value under O_ACCMODE rather than a set of flags: O_RDONLY is 0 and
    // cannot be tested as a bit.
    std::string f = (flags & O_ACCMODE) == O_RDWR ? "RDWR" : (flags & O_ACCMODE) == O_WRONLY ? "WRONLY" : "RDONLY";
    if (flags & O_NOCTTY) f += "|NOCTTY";
    if (flags & O_NONBLOCK) f += "|NONBLOCK";
    if (flags & O_CLOEXEC) f += "|CLOEXEC";
    std::lock_guard lock(mutex);
    if (failed("open", std::string("open ") + path + " " + f)) return -1;
    // Raised before note(), so the entry for the open already shows both lines up.
    modemLines = TIOCM_DTR | TIOCM_RTS;
    note();
    return kFd;
  }

  int close(int) override {
    std::lock_guard lock(mutex);
    modemLines = 0;  // as with HUPCL
    // The comma expression records the lines and then yields 0 as the result. The lines are
    // dropped even when the close is made to fail.
    return failed("close", "close") ? -1 : (note(), 0);
  }

  int ioctl(int, unsigned long request, void* arg) override {
    std::lock_guard lock(mutex);
    // Lambdas, so that arg is read only in the cases that pass a value; PPCLAIM and PPRELEASE
    // carry none.
    auto byte = [&] { return *static_cast<unsigned char*>(arg); };
    auto lines = [&] { return *static_cast<int*>(arg); };
    switch (request) {
      case PPCLAIM: return simple("PPCLAIM");
      case PPRELEASE: return simple("PPRELEASE");
      case PPWDATA: return simple("PPWDATA " + hex(byte()));
      case PPWCONTROL: return simple("PPWCONTROL " + hex(byte()));
      case PPRDATA: return simple("PPRDATA");
      case PPRSTATUS:
        if (failed("PPRSTATUS", "PPRSTATUS")) return -1;
        *static_cast<unsigned char*>(arg) = status;
        return note(), 0;
      case TIOCMBIS:
        // A failed call leaves the lines as they were, and its linesLog() entry shows that
        // unchanged state.
        if (failed("TIOCMBIS", "TIOCMBIS " + lineNames(lines()))) return -1;
        modemLines |= lines();
        return note(), 0;
      case TIOCMBIC:
        if (failed("TIOCMBIC", "TIOCMBIC " + lineNames(lines()))) return -1;
        modemLines &= ~lines();
        return note(), 0;
      case TIOCMGET:
        if (failed("TIOCMGET", "TIOCMGET")) return -1;
        *static_cast<int*>(arg) = modemLines | modemInputs;
        return note(), 0;
      case TIOCEXCL: return simple("TIOCEXCL");
      default:
        // The request number encodes the caller's buffer size, so it cannot be a fixed case label;
        // type and number are matched instead. The same encoded size bounds the copy of the name.
        if (_IOC_TYPE(request) == 'E' && _IOC_NR(request) == 0x06) {  // EVIOCGNAME
          if (failed("EVIOCGNAME", "EVIOCGNAME")) return -1;
          std::snprintf(static_cast<char*>(arg), _IOC_SIZE(request), "%s", "PC Speaker");
          return note(), 0;
        }
        // An unknown request succeeds. failOn() reaches it under the name "ioctl", the part before
        // the space.
        return simple("ioctl " + std::to_string(request));
    }
  }

  ssize_t read(int, void*, std::size_t) override {
    std::lock_guard lock(mutex);
    // A successful read reports 0 bytes, as at end of file, and leaves the buffer untouched.
    return failed("read", "read") ? -1 : (note(), 0);
  }

  ssize_t write(int, const void* buf, std::size_t count) override {
    std::lock_guard lock(mutex);
    std::string text = "write " + std::to_string(count);
    if (count == sizeof(input_event)) {
      input_event ev;
      // Copied out because buf need not be aligned for an input_event. A tone event of value 700
      // is logged as "SND_TONE 700", yet failOn() still knows it as "write".
      std::memcpy(&ev, buf, sizeof ev);
      if (ev.type == EV_SND && ev.code == SND_TONE) text = "SND_TONE " + std::to_string(ev.value);
    }
    return failed("write", text) ? -1 : (note(), static_cast<ssize_t>(count));
  }

  int tcgetattr(int, termios* t) override {
    std::lock_guard lock(mutex);
    if (failed("tcgetattr", "tcgetattr")) return -1;
    *t = termios{};
    t->c_cflag = cflag;
    return note(), 0;
  }

  int tcsetattr(int, int, const termios* t) override {
    std::string set;
    if (t->c_cflag & HUPCL) set += "|HUPCL";
    if (t->c_cflag & CLOCAL) set += "|CLOCAL";
    std::lock_guard lock(mutex);
    if (failed("tcsetattr", "tcsetattr " + (set.empty() ? "-" : set.substr(1)))) return -1;
    // Kept for the next tcgetattr(), so a caller reads back the flags it set.
    cflag = t->c_cflag;
    return note(), 0;
  }

  // Names DTR before RTS whatever the caller's order, and ignores other bits. substr(1) strips the
  // leading bar: both lines give "|DTR|RTS", then "DTR|RTS".
  static std::string lineNames(int lines) {
    std::string s;
    if (lines & TIOCM_DTR) s += "|DTR";
    if (lines & TIOCM_RTS) s += "|RTS";
    return s.empty() ? "-" : s.substr(1);
  }

 private:
  static std::string hex(unsigned char b) {
    // Room for two digits and the terminating NUL: 1 becomes "01".
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02X", b);
    return buf;
  }
  // Records the call; true (with errno set) when it is to fail.
  bool failed(const std::string& name, const std::string& text) {
    // Logged before the lookup, so failing calls show up too. The caller must already hold the
    // mutex, which is not recursive.
    calls.push_back(text);
    const auto it = failures.find(name);
    if (it == failures.end()) return false;
    linesAfter.push_back(modemLines);
    errno = it->second;
    return true;
  }
  // Call it once per successful call and after changing modemLines, since it stores the state as
  // it is now.
  void note() { linesAfter.push_back(modemLines); }
  int simple(const std::string& text) {
    // "PPWDATA 01" is looked up as "PPWDATA"; without a space, find() gives npos and the whole
    // text is the name.
    const std::string name = text.substr(0, text.find(' '));
    return failed(name, text) ? -1 : (note(), 0);
  }

  mutable std::mutex mutex;
  std::map<std::string, int> failures;
  std::vector<std::string> calls;
  std::vector<int> linesAfter;
};

}  // namespace velkar::testing

// What an ESC 8 may open: device nodes judged by type and number, paths walked without
// following a link out of /dev, and the real /dev of this machine (rows whose node is
// not here are skipped).
#include "keyer/device_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>

namespace velkar::keyer {
namespace {

namespace fs = std::filesystem;

TEST(KeyerDeviceCheck, NodeKinds) {
  struct Case {
    const char* name;
    mode_t mode;
    unsigned major, minor;
    std::optional<DeviceKind> kind;
  };
  const Case cases[] = {
      {"8250 serial port ttyS0", S_IFCHR, 4, 64, DeviceKind::Serial},
      {"USB serial converter", S_IFCHR, 188, 0, DeviceKind::Serial},
      {"CDC ACM modem", S_IFCHR, 166, 3, DeviceKind::Serial},
      {"ppdev parallel port", S_IFCHR, 99, 0, DeviceKind::Parallel},
      {"virtual terminal tty1", S_IFCHR, 4, 1, std::nullopt},
      {"the controlling terminal /dev/tty", S_IFCHR, 5, 0, std::nullopt},
      {"/dev/ptmx", S_IFCHR, 5, 2, std::nullopt},
      {"a pseudo-terminal", S_IFCHR, 136, 4, std::nullopt},
      {"/dev/zero", S_IFCHR, 1, 5, std::nullopt},
      {"a block device with a serial number", S_IFBLK, 188, 0, std::nullopt},
      {"a FIFO", S_IFIFO, 0, 0, std::nullopt},
      {"a plain file", S_IFREG, 0, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.kind, keyingNodeKind(c.mode | 0600, makedev(c.major, c.minor), ""));
  }
}

TEST(KeyerDeviceCheck, LinksAreFollowedOnlyInsideTheRoot) {
  const fs::path top = fs::temp_directory_path() / ("velkar-devcheck-" + std::to_string(getpid()));
  fs::remove_all(top);
  const fs::path root = top / "dev";
  fs::create_directories(root / "serial" / "by-id");
  fs::create_directories(top / "outside");
  {
    std::FILE* f = std::fopen((root / "port").c_str(), "w");
    std::fclose(f);
  }
  fs::create_symlink("../../port", root / "serial" / "by-id" / "adapter");
  fs::create_symlink(top / "outside", root / "away");
  fs::create_symlink("../outside", root / "up");
  fs::create_symlink("loop2", root / "loop1");
  fs::create_symlink("loop1", root / "loop2");
  struct Case {
    const char* name;
    std::string path;
    std::string resolved;  // empty: refused
  };
  const std::string r = root.string();
  const Case cases[] = {
      {"a node", r + "/port", r + "/port"},
      {"a relative link inside", r + "/serial/by-id/adapter", r + "/port"},
      {"dot-dot that stays inside", r + "/serial/../port", r + "/port"},
      {"an absolute link out", r + "/away/x", ""},
      {"a relative link out", r + "/up", ""},
      {"dot-dot out", r + "/../outside", ""},
      {"a loop of links", r + "/loop1", ""},
      {"nothing there", r + "/none", ""},
      {"the root itself", r, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string problem;
    const auto got = resolveUnder(c.path, r, problem);
    EXPECT_EQ(c.resolved, got.value_or(""));
    EXPECT_EQ(c.resolved.empty(), !problem.empty()) << problem;
  }
  fs::remove_all(top);
}

TEST(KeyerDeviceCheck, OnlySerialAndParallelPortsUnderDev) {
  // What ESC 8 was seen to open as root: a link in /dev/shm to a file outside /dev, a
  // FIFO, a plain file, /dev/zero, /dev/fd/N, /dev/stdout. Each is refused without
  // being opened (a FIFO without a writer would not even let an open return).
  const std::string shm = "/dev/shm/velkar-devcheck-" + std::to_string(getpid());
  const bool haveShm = fs::is_directory("/dev/shm") && ::access("/dev/shm", W_OK) == 0;
  if (haveShm) {
    fs::create_directories(shm);
    fs::create_symlink("/etc/passwd", shm + "/passwd");
    ::mkfifo((shm + "/fifo").c_str(), 0600);
    std::FILE* f = std::fopen((shm + "/plain").c_str(), "w");
    std::fclose(f);
    fs::create_symlink("../../ttyS0", shm + "/serial");
  }
  struct stat st {};
  const bool haveSerial = ::stat("/dev/ttyS0", &st) == 0 && keyingNodeKind(st.st_mode, st.st_rdev).has_value();
  struct Case {
    std::string path;
    bool accepted;
    bool needsShm = false, needsSerial = false;
  };
  const Case cases[] = {
      {"/dev/zero", false},
      {"/dev/null", false},
      {"/dev/tty", false},
      {"/dev/stdout", false},
      {"/dev/fd/0", false},
      {"/dev/ttyUSB97", false},
      {shm + "/passwd", false, true},
      {shm + "/fifo", false, true},
      {shm + "/plain", false, true},
      {"/dev/ttyS0", true, false, true},
      {shm + "/serial", true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    if ((c.needsShm && !haveShm) || (c.needsSerial && !haveSerial)) continue;
    CwDevice device{DeviceKind::Serial, c.path};
    std::string problem;
    EXPECT_EQ(c.accepted, checkKeyingDevice(device, problem)) << problem;
    if (c.accepted) {
      EXPECT_EQ("/dev/ttyS0", device.path);  // the node itself, no link left
    }
  }
  if (haveShm) fs::remove_all(shm);
}

}  // namespace
}  // namespace velkar::keyer

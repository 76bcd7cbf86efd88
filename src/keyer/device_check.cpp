// Device checks for ESC 8: the path walked one component at a time with lstat, links
// expanded by hand, then the node's type and number looked at. Nothing is opened.
#include "keyer/device_check.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "keyer/protocol.h"

namespace velkar::keyer {

namespace {

constexpr int kMaxLinks = 16;

std::vector<std::string> componentsOf(const std::string& path) {
  std::vector<std::string> out;
  std::size_t from = 0;
  while (from <= path.size()) {
    const std::size_t to = std::min(path.find('/', from), path.size());
    if (to > from) out.push_back(path.substr(from, to - from));
    from = to + 1;
  }
  return out;
}

/// Whether `path` is `root` or inside it, or on the way to it ("/" for "/dev").
bool underOrAbove(const std::string& path, const std::string& root) {
  if (path.empty()) return true;  // "/"
  if (path == root || path.rfind(root + "/", 0) == 0) return true;
  return root.rfind(path + "/", 0) == 0;
}

/// A serial driver's major number, for a system without sysfs: 8250 ports (minors from
/// 64; below are virtual terminals), CDC ACM modems, USB serial converters, low-density
/// serial ports (ttyAMA and the like).
bool serialMajor(unsigned major, unsigned minor) {
  return (major == 4 && minor >= 64) || major == 166 || major == 188 || major == 204;
}

constexpr unsigned kPpdevMajor = 99;

}  // namespace

std::optional<DeviceKind> keyingNodeKind(mode_t mode, dev_t rdev, const std::string& sysfs) {
  if (!S_ISCHR(mode)) return std::nullopt;
  const unsigned maj = major(rdev), min = minor(rdev);
  if (maj == kPpdevMajor) return DeviceKind::Parallel;
  if (!sysfs.empty()) {
    const std::string dir = sysfs + "/" + std::to_string(maj) + ":" + std::to_string(min);
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0) {
      // A tty with a device behind it: a UART, a USB adapter; consoles, virtual
      // terminals and pseudo-terminals have none.
      char link[256];
      const ssize_t n = ::readlink((dir + "/subsystem").c_str(), link, sizeof link - 1);
      const std::string subsystem = n > 0 ? std::string(link, static_cast<std::size_t>(n)) : "";
      const bool tty = subsystem.size() >= 4 && subsystem.compare(subsystem.size() - 4, 4, "/tty") == 0;
      if (tty && ::stat((dir + "/device").c_str(), &st) == 0) return DeviceKind::Serial;
      return std::nullopt;
    }
  }
  if (serialMajor(maj, min)) return DeviceKind::Serial;
  return std::nullopt;
}

std::optional<std::string> resolveUnder(const std::string& path, const std::string& root, std::string& problem) {
  std::vector<std::string> todo = componentsOf(path);
  std::reverse(todo.begin(), todo.end());  // a stack: the next component at the back
  std::string current;                     // resolved so far, no links in it; "" is "/"
  int links = 0;
  while (!todo.empty()) {
    const std::string c = std::move(todo.back());
    todo.pop_back();
    if (c == ".") continue;
    if (c == "..") {
      current.erase(std::min(current.rfind('/'), current.size()));
    } else {
      const std::string next = current + "/" + c;
      struct stat st {};
      if (::lstat(next.c_str(), &st) != 0) {
        problem = shortQuote(path, 64) + " does not exist";
        return std::nullopt;
      }
      if (S_ISLNK(st.st_mode)) {
        if (++links > kMaxLinks) {
          problem = shortQuote(path, 64) + " has too many links";
          return std::nullopt;
        }
        char target[4096];
        const ssize_t n = ::readlink(next.c_str(), target, sizeof target - 1);
        if (n <= 0) {
          problem = shortQuote(path, 64) + " has a link that cannot be read";
          return std::nullopt;
        }
        const std::string to(target, static_cast<std::size_t>(n));
        if (to.front() == '/') current.clear();
        std::vector<std::string> more = componentsOf(to);
        todo.insert(todo.end(), more.rbegin(), more.rend());
      } else {
        current = next;
      }
    }
    // Nothing outside the root is looked at, let alone followed.
    if (!underOrAbove(current, root)) {
      problem = shortQuote(path, 64) + " leads out of " + root;
      return std::nullopt;
    }
  }
  if (current == root || current.rfind(root + "/", 0) != 0) {
    problem = shortQuote(path, 64) + " is not a file under " + root;
    return std::nullopt;
  }
  return current;
}

bool checkKeyingDevice(CwDevice& device, std::string& problem) {
  if (device.kind == DeviceKind::Null) return true;
  const auto resolved = resolveUnder(device.path, "/dev", problem);
  if (!resolved) return false;
  struct stat st {};
  if (::lstat(resolved->c_str(), &st) != 0) {
    problem = shortQuote(device.path, 64) + " does not exist";
    return false;
  }
  const auto kind = keyingNodeKind(st.st_mode, st.st_rdev);
  if (!kind) {
    problem = shortQuote(device.path, 64) + " is no serial or parallel port";
    return false;
  }
  device.path = *resolved;
  device.kind = *kind;
  return true;
}

}  // namespace velkar::keyer

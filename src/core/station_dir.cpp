#include "core/station_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace velkar::core {

namespace {

std::string joined(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;  // a dangling link is in the way too
}

// Writes `content` to a file that must not exist yet; "" on success, else the reason.
std::string createWith(const std::string& path, const std::string& content) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return std::strerror(errno);
  size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  int writeErrno = done == content.size() ? 0 : (errno != 0 ? errno : EIO);
  if (writeErrno == 0 && ::fsync(fd) != 0) writeErrno = errno;
  const bool closed = ::close(fd) == 0;
  if (writeErrno != 0 || !closed) {
    ::unlink(path.c_str());
    return std::strerror(writeErrno != 0 ? writeErrno : errno);
  }
  return "";
}

}  // namespace

std::string dataDir() {
  const char* env = std::getenv(kDataDirVariable);
  if (env && *env) return env;
  return VELKAR_DATADIR;
}

std::string helpFilePath() { return exists(kHelpFileName) ? kHelpFileName : joined(dataDir(), kHelpFileName); }

InitResult initStation(const std::string& dir, const std::string& templates) {
  InitResult r;
  std::vector<std::string> contents;
  for (const char* name : kStationTemplates) {
    const std::string from = joined(templates, name);
    std::ifstream in(from, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in) {
      r.message = "cannot read the template " + from + " (" + kDataDirVariable + " names another template directory)";
      return r;
    }
    contents.push_back(text.str());
  }
  std::string inTheWay;
  for (const char* name : kStationTemplates)
    if (exists(joined(dir, name))) inTheWay += std::string(inTheWay.empty() ? "" : " and ") + name;
  if (!inTheWay.empty()) {
    r.message = dir + " already holds " + inTheWay + "; nothing was changed";
    return r;
  }
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    r.message = "cannot make the directory " + dir + ": " + ec.message();
    return r;
  }
  for (size_t i = 0; i < contents.size(); ++i) {
    const std::string path = joined(dir, kStationTemplates[i]);
    const std::string error = createWith(path, contents[i]);
    if (!error.empty()) {
      for (const std::string& made : r.files) ::unlink(made.c_str());
      r.files.clear();
      r.message = "cannot write " + path + ": " + error + "; no station file was made";
      return r;
    }
    r.files.push_back(path);
  }
  r.made = true;
  r.message = "made a new station:";
  for (const std::string& f : r.files) r.message += " " + f;
  r.message += dir == "." ? "; start it with: velkar" : "; start it with: velkar --dir " + dir;
  return r;
}

}  // namespace velkar::core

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

#include "core/file_io.h"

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

// Writes `content` to `path` (replacing a scratch file left by an earlier run) and syncs
// it; "" on success, else the reason.
std::string writeSynced(const std::string& path, const std::string& content) {
  FileIo& io = fileIo();
  io.unlink(path.c_str());
  const int fd = io.open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return std::strerror(errno);
  size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = io.write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  int writeErrno = done == content.size() ? 0 : (errno != 0 ? errno : EIO);
  if (writeErrno == 0 && io.fsync(fd) != 0) writeErrno = errno;
  const bool closed = io.close(fd) == 0;
  if (writeErrno != 0 || !closed) {
    io.unlink(path.c_str());
    return std::strerror(writeErrno != 0 ? writeErrno : errno);
  }
  return "";
}

void syncDirectory(const std::string& dir) {
  FileIo& io = fileIo();
  const int fd = io.open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return;
  io.fsync(fd);
  io.close(fd);
}

// True when `path` holds exactly `content`: a station file an interrupted --init put in
// place, which a new --init may take as its own.
bool holds(const std::string& path, const std::string& content) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return in.good() || in.eof() ? text.str() == content : false;
}

std::string parentOf(const std::string& dir) {
  std::string d = dir;
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  const auto slash = d.rfind('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : d.substr(0, slash));
}

std::string baseOf(const std::string& dir) {
  std::string d = dir;
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  const auto slash = d.rfind('/');
  return slash == std::string::npos ? d : d.substr(slash + 1);
}

}  // namespace

namespace {
/// The source tree's data/ named beside the running program, or "".
std::string sourceDataDir() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "";
  std::ifstream in(self.parent_path() / kSourceDataMarker);
  std::string line;
  std::getline(in, line);
  return line;
}

bool holdsTemplates(const std::string& dir) {
  for (const char* name : kStationTemplates)
    if (::access(joined(dir, name).c_str(), R_OK) != 0) return false;
  return true;
}
}  // namespace

std::vector<std::string> templateDirs() {
  const char* env = std::getenv(kDataDirVariable);
  if (env && *env) return {env};
  std::vector<std::string> dirs{VELKAR_DATADIR};
  const std::string source = sourceDataDir();
  if (!source.empty() && source != dirs.front()) dirs.push_back(source);
  return dirs;
}

std::string dataDir() {
  const std::vector<std::string> dirs = templateDirs();
  for (const std::string& d : dirs)
    if (holdsTemplates(d)) return d;
  return dirs.front();
}

std::string helpFilePath() { return exists(kHelpFileName) ? kHelpFileName : joined(dataDir(), kHelpFileName); }

InitResult initStation(const std::string& dir, const std::vector<std::string>& templateDirs,
                       const std::string& startCommand) {
  InitResult r;
  std::vector<std::string> contents;
  std::string unread;  // the first template that could not be read, from the last directory tried
  for (const std::string& templates : templateDirs) {
    contents.clear();
    for (const char* name : kStationTemplates) {
      const std::string from = joined(templates, name);
      std::ifstream in(from, std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      if (!in) {
        unread = from;
        break;
      }
      contents.push_back(text.str());
    }
    if (contents.size() == std::size(kStationTemplates)) break;
  }
  if (contents.size() != std::size(kStationTemplates)) {
    const std::string hint = std::string(" (") + kDataDirVariable + " names another template directory)";
    if (templateDirs.size() == 1) {
      r.message = "cannot read the template " + unread + hint;
    } else {
      r.message = "found no templates: looked for cw.dat and log.dat in";
      for (std::size_t i = 0; i < templateDirs.size(); ++i)
        r.message += (i == 0 ? " " : i + 1 == templateDirs.size() ? " and in " : ", in ") + templateDirs[i];
      r.message += hint;
    }
    return r;
  }
  // A file in the way stops it, unless it is a template's copy that an interrupted
  // --init already put in place (and the station is not whole yet).
  std::string inTheWay;
  bool allThere = true;
  for (size_t i = 0; i < contents.size(); ++i) {
    const std::string path = joined(dir, kStationTemplates[i]);
    if (!exists(path)) {
      allThere = false;
      continue;
    }
    if (!holds(path, contents[i])) inTheWay += std::string(inTheWay.empty() ? "" : " and ") + kStationTemplates[i];
  }
  if (inTheWay.empty() && allThere) {
    for (const char* name : kStationTemplates) inTheWay += std::string(inTheWay.empty() ? "" : " and ") + name;
  }
  if (!inTheWay.empty()) {
    r.message = dir + " already holds " + inTheWay + "; nothing was changed";
    return r;
  }
  const auto failed = [&](const std::string& what, const std::string& error) {
    r.files.clear();
    r.message = "cannot write " + what + ": " + error + "; no station file was made";
    return r;
  };
  std::error_code ec;
  if (!exists(dir)) {
    // A new directory is made whole beside its place and renamed into it: a kill at any
    // moment leaves the whole station or none.
    const std::string parent = parentOf(dir);
    std::filesystem::create_directories(parent, ec);
    if (ec) {
      r.message = "cannot make the directory " + parent + ": " + ec.message();
      return r;
    }
    const std::string building = joined(parent, "." + baseOf(dir) + ".velkar-init");
    std::filesystem::remove_all(building, ec);  // what an interrupted --init left
    if (!std::filesystem::create_directory(building, ec) || ec) {
      r.message = "cannot make the directory " + building + ": " + ec.message();
      return r;
    }
    for (size_t i = 0; i < contents.size(); ++i) {
      const std::string error = writeSynced(joined(building, kStationTemplates[i]), contents[i]);
      if (!error.empty()) {
        std::filesystem::remove_all(building, ec);
        return failed(joined(dir, kStationTemplates[i]), error);
      }
    }
    syncDirectory(building);
    if (fileIo().rename(building.c_str(), dir.c_str()) != 0) {
      const std::string error = std::strerror(errno);
      std::filesystem::remove_all(building, ec);
      return failed(dir, error);
    }
    syncDirectory(parent);
    for (const char* name : kStationTemplates) r.files.push_back(joined(dir, name));
  } else {
    // An existing directory gets each file whole under a scratch name, linked into place
    // (never over a file) with cw.dat last: until cw.dat is there, there is no station,
    // and a new --init finishes what an interrupted one began.
    std::vector<std::string> made;
    for (size_t i = contents.size(); i-- > 0;) {  // cw.dat, the first template, last
      const std::string path = joined(dir, kStationTemplates[i]);
      if (exists(path)) continue;
      const std::string scratch = joined(dir, std::string(".") + kStationTemplates[i] + ".velkar-init");
      std::string error = writeSynced(scratch, contents[i]);
      if (error.empty() && fileIo().link(scratch.c_str(), path.c_str()) != 0) error = std::strerror(errno);
      fileIo().unlink(scratch.c_str());
      if (!error.empty()) {
        for (const std::string& m : made) fileIo().unlink(m.c_str());
        return failed(path, error);
      }
      made.push_back(path);
      syncDirectory(dir);
    }
    for (const char* name : kStationTemplates) r.files.push_back(joined(dir, name));
  }
  r.made = true;
  r.message = "made a new station:";
  for (const std::string& f : r.files) r.message += " " + f;
  r.message += "; start it with: " + startCommand + (dir == "." ? "" : " --dir " + dir);
  return r;
}

}  // namespace velkar::core

// Item reading rules: blanks skipped before an item; quoted items keep commas and
// line ends; an unquoted item ends at a comma or line end, loses leading tabs and
// line feeds and trailing blanks; an empty line is one empty item.
#include "core/item_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/fault.h"
#include "platform/system/regular_file.h"
#include "platform/terminal/console.h"

namespace velkar::core {

ItemReader::ItemReader(const std::string& path) : name_(path) {
  // A device or a FIFO in place of a station file would read for ever or wait for ever.
  const platform::OpenedFile f = platform::openRegularFile(path, O_RDONLY);
  if (f.notRegular) throw Fault(kCannotRead, path, platform::kNotRegularFile);
  fd_ = f.fd;
  if (fd_ < 0) throw readFault(path, f.err);
  struct stat st {};
  if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    throw readFault(path, EISDIR);
  }
}

ItemReader::ItemReader(std::string content, std::string name) : name_(std::move(name)), memory_(std::move(content)) {
  data_ = memory_.data();
  len_ = memory_.size();
}

ItemReader::~ItemReader() {
  if (fd_ >= 0) ::close(fd_);
}

int ItemReader::refill() {
  if (fd_ < 0) return EOF;
  // A long read (a huge or endless file) ends as soon as the program is asked to stop.
  if (platform::gStopSignal.load() != 0) throw platform::Shutdown("stop signal");
  base_ += static_cast<long long>(len_);
  pos_ = 0;
  len_ = 0;
  for (;;) {
    const ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
    if (n < 0 && errno == EINTR) {
      if (platform::gStopSignal.load() != 0) throw platform::Shutdown("stop signal");
      continue;
    }
    if (n < 0) throw readFault(name_, errno);
    len_ = static_cast<size_t>(n);
    break;
  }
  return len_ == 0 ? EOF : static_cast<unsigned char>(buffer_[0]);
}

bool ItemReader::atEnd() { return peek() == EOF; }

void ItemReader::failPastEnd() {
  if (openQuoteLine_ > 0)
    throw Fault(kInputPastEnd, name_, lineReason(openQuoteLine_) + ": a double quote opened there is not closed");
  throw Fault(kInputPastEnd, name_, lineReason(line_));
}

void ItemReader::checkLength(const std::string& item, long startLine) const {
  if (item.size() > kMaxItemBytes) throw Fault(kLineTooLong, name_, lineReason(startLine));
}

void ItemReader::skipBlanks() {
  while (peek() == ' ') get();
}

bool ItemReader::takeLineEnd() {
  const int c = peek();
  if (c == '\r') {
    get();
    if (peek() == '\n') get();
    ++line_;
    return true;
  }
  if (c == '\n') {
    get();
    ++line_;
    return true;
  }
  return false;
}

void ItemReader::finishItem() {
  skipBlanks();
  if (peek() == ',') {
    get();
    return;
  }
  takeLineEnd();
}

std::string ItemReader::readText() {
  if (atEnd()) failPastEnd();
  skipBlanks();
  const long start = line_;
  std::string item;
  if (peek() == '"') {
    get();
    int c = get();
    for (; c != EOF && c != '"'; c = get()) {
      if (c == '\n') ++line_;
      item.push_back(static_cast<char>(c));
      if (item.size() > kMaxItemBytes) {
        openQuoteLine_ = start;
        throw Fault(kLineTooLong, name_, lineReason(start) + ": a double quote opened there is not closed");
      }
    }
    if (c == EOF) openQuoteLine_ = start;
    finishItem();
    return item;
  }
  for (;;) {
    const int c = peek();
    if (c == EOF) break;
    if (c == ',') {
      get();
      break;
    }
    if (takeLineEnd()) break;
    get();
    if (item.empty() && c == '\t') continue;
    item.push_back(static_cast<char>(c));
    checkLength(item, start);
  }
  while (!item.empty() && item.back() == ' ') item.pop_back();
  return item;
}

double ItemReader::readNumber() {
  if (atEnd()) failPastEnd();
  skipBlanks();
  const long start = line_;
  std::string item;
  for (int c = peek(); c != EOF && c != ' ' && c != ',' && c != '\r' && c != '\n'; c = peek()) {
    item.push_back(static_cast<char>(get()));
    checkLength(item, start);
  }
  finishItem();
  if (item.empty()) return 0;
  double value = 0;
  if (!platform::parseNumber(item, value)) throw Fault(kNotANumber, name_, lineReason(start));
  return value;
}

}  // namespace velkar::core

// Reading ADIF: a scan for '<', a strict look at what follows (a name, a byte count,
// an optional type, '>'), and the value taken by its count. Anything that is not a
// well-formed tag is text and skipped, one byte at least per step, so no input hangs.
#include "adif/adif_reader.h"

#include <cerrno>

#include <algorithm>
#include <cstring>

#include "core/fault.h"
#include "core/text.h"

namespace velkar::adif {

namespace {

constexpr size_t kMaxNameBytes = 200;
constexpr size_t kMaxTypeBytes = 8;
// A claimed length beyond any real file; larger counts are held at this.
constexpr unsigned long long kLengthCeiling = 1ULL << 50;
constexpr size_t kChunk = 1 << 16;

bool isNameChar(int c) {
  return c >= 0x20 && c <= 0x7E && c != ',' && c != ':' && c != '<' && c != '>' && c != '{' && c != '}';
}

bool isDigit(int c) { return c >= '0' && c <= '9'; }
bool isLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char upper(int c) { return core::upperChar(static_cast<char>(c)); }

bool named(const std::string& name, const char* what) {
  if (name.size() != std::strlen(what)) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (upper(static_cast<unsigned char>(name[i])) != what[i]) return false;
  return true;
}

}  // namespace

const Field* Record::find(std::string_view name) const {
  for (const Field& f : fields)
    if (f.name == name) return &f;
  return nullptr;
}

void Record::clear() {
  fields.clear();
  line = 0;
  ended = true;
}

AdifReader::AdifReader(const std::string& path) : file_(std::fopen(path.c_str(), "rb")), name_(path) {
  if (!file_) throw core::readFault(path, errno);
  buffer_.resize(kChunk);
}

AdifReader::AdifReader(std::string content, std::string name)
    : name_(std::move(name)), memory_(std::move(content)), fromMemory_(true) {
  bufLen_ = memory_.size();
}

AdifReader::~AdifReader() {
  if (file_) std::fclose(file_);
}

bool AdifReader::refill() {
  if (fromMemory_) return false;
  bufLen_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
  bufPos_ = 0;
  if (bufLen_ == 0 && std::ferror(file_)) throw core::readFault(name_, errno);
  return bufLen_ > 0;
}

int AdifReader::peek() {
  if (bufPos_ == bufLen_ && !refill()) return EOF;
  const char* data = fromMemory_ ? memory_.data() : buffer_.data();
  return static_cast<unsigned char>(data[bufPos_]);
}

void AdifReader::countLine(char c) {
  // CR LF, a bare CR and a bare LF each end one line.
  if (c == '\n') {
    if (!lastWasCr_) ++line_;
    lastWasCr_ = false;
  } else {
    if (c == '\r') ++line_;
    lastWasCr_ = c == '\r';
  }
}

int AdifReader::get() {
  const int c = peek();
  if (c == EOF) return EOF;
  ++bufPos_;
  countLine(static_cast<char>(c));
  return c;
}

bool AdifReader::readValue(unsigned long long length, size_t keep, std::string& value) {
  value.clear();
  unsigned long long left = length;
  while (left > 0) {
    if (bufPos_ == bufLen_ && !refill()) break;  // clamped at the end of the input
    const char* data = (fromMemory_ ? memory_.data() : buffer_.data()) + bufPos_;
    const size_t n = static_cast<size_t>(std::min<unsigned long long>(left, bufLen_ - bufPos_));
    const size_t room = keep - std::min(keep, value.size());
    value.append(data, std::min(n, room));
    for (size_t i = 0; i < n; ++i) countLine(data[i]);
    bufPos_ += n;
    left -= n;
  }
  return length - left > value.size();  // bytes were there but not kept
}

bool AdifReader::readTag(Tag& tag) {
  get();  // the '<'
  tag = Tag{};
  int c;
  for (c = peek(); c != EOF && c != ':' && c != '>'; c = peek()) {
    if (!isNameChar(c) || tag.name.size() >= kMaxNameBytes) return false;
    tag.name.push_back(upper(get()));
  }
  if (c == EOF || tag.name.empty() || tag.name.front() == ' ' || tag.name.back() == ' ') return false;
  if (get() == '>') {
    tag.kind = TagKind::Bare;
    return true;
  }
  int digits = 0;
  for (c = peek(); isDigit(c); c = peek()) {
    get();
    ++digits;
    tag.length = std::min(kLengthCeiling, tag.length * 10 + static_cast<unsigned>(c - '0'));
  }
  if (digits == 0) return false;
  if (c == ':') {
    get();
    for (c = peek(); isLetter(c); c = peek()) {
      if (tag.type.size() >= kMaxTypeBytes) return false;
      tag.type.push_back(upper(get()));
    }
  }
  if (c != '>') return false;
  get();
  tag.kind = TagKind::Field;
  return true;
}

bool AdifReader::nextTag(Tag& tag) {
  for (;;) {
    const int c = peek();
    if (c == EOF) return false;
    if (c != '<') {
      get();
      continue;
    }
    const long line = line_;
    if (readTag(tag)) {
      tag.line = line;
      return true;
    }
  }
}

bool AdifReader::next(Record& record) {
  record.clear();
  size_t bytes = 0;
  Tag tag;
  std::string sink;
  for (;;) {
    if (!nextTag(tag)) break;
    sawTag_ = true;
    if (tag.kind == TagKind::Bare) {
      if (named(tag.name, "EOR")) {
        if (record.fields.empty()) continue;  // an empty record is no record
        recordsSeen_ = true;
        return true;
      }
      if (named(tag.name, "EOH") && !recordsSeen_) {
        // What came before the first <EOH> is the header, not a record.
        for (Field& f : record.fields) {
          if (header_.fields.size() >= kMaxFields || headerBytes_ + f.value.size() > kMaxRecordBytes) break;
          headerBytes_ += f.value.size();
          header_.fields.push_back(std::move(f));
        }
        record.clear();
        bytes = 0;
      }
      continue;  // unknown bare tags and a stray <EOH> are ignored
    }
    if (record.fields.size() >= kMaxFields || bytes >= kMaxRecordBytes) {
      readValue(tag.length, 0, sink);
      ++skipped_;
      continue;
    }
    Field f{std::move(tag.name), std::move(tag.type), {}};
    if (readValue(tag.length, std::min(kMaxValueBytes, kMaxRecordBytes - bytes), f.value)) ++clipped_;
    bytes += f.value.size();
    if (record.fields.empty()) record.line = tag.line;
    record.fields.push_back(std::move(f));
  }
  if (record.fields.empty()) return false;
  record.ended = false;
  recordsSeen_ = true;
  return true;
}

}  // namespace velkar::adif

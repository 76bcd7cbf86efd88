// Item reading rules: blanks skipped before an item; quoted items keep commas and
// line ends; an unquoted item ends at a comma or line end, loses leading tabs and
// line feeds and trailing blanks; an empty line is one empty item.
#include "core/item_reader.h"

#include "core/fault.h"
#include "platform/console.h"

namespace velkar::core {

ItemReader::ItemReader(const std::string& path) : file_(std::fopen(path.c_str(), "rb")), name_(path) {
  if (!file_) throw Fault(kFileNotFound, path);
}

ItemReader::ItemReader(std::string content, std::string name) : name_(std::move(name)), memory_(std::move(content)) {
  data_ = memory_.data();
  len_ = memory_.size();
}

ItemReader::~ItemReader() {
  if (file_) std::fclose(file_);
}

int ItemReader::refill() {
  if (!file_) return EOF;
  len_ = std::fread(buffer_, 1, sizeof buffer_, file_);
  pos_ = 0;
  return len_ == 0 ? EOF : static_cast<unsigned char>(buffer_[0]);
}

bool ItemReader::atEnd() { return peek() == EOF; }

void ItemReader::failPastEnd() { throw Fault(kInputPastEnd, name_); }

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
  std::string item;
  if (peek() == '"') {
    get();
    for (int c = get(); c != EOF && c != '"'; c = get()) {
      if (c == '\n') ++line_;
      item.push_back(static_cast<char>(c));
    }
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
  }
  while (!item.empty() && item.back() == ' ') item.pop_back();
  return item;
}

double ItemReader::readNumber() {
  if (atEnd()) failPastEnd();
  skipBlanks();
  std::string item;
  for (int c = peek(); c != EOF && c != ' ' && c != ',' && c != '\r' && c != '\n'; c = peek()) item.push_back(static_cast<char>(get()));
  finishItem();
  if (item.empty()) return 0;
  double value = 0;
  if (!platform::parseNumber(item, value)) throw Fault(kNotANumber, name_);
  return value;
}

}  // namespace velkar::core

// The item reader used for every file the station reads (cw.dat, the log files, the
// help file). Items are separated by commas and line ends; a line end is CR, CR LF or
// a bare LF. A text item in double quotes runs to the next double quote. The file is
// read through a small buffer, so a large file is streamed, never held, and no item
// grows past kMaxItemBytes. A stop signal ends a long read at the next buffer.
#pragma once
#include <cstdio>
#include <string>

namespace velkar::core {

class ItemReader {
 public:
  /// The longest item a file may hold; a longer one is the fault "Line too long".
  static constexpr size_t kMaxItemBytes = 64 * 1024;

  /// Opens a file for reading; throws Fault "File not found" when it does not exist and
  /// "Cannot read file" with the system's reason when it cannot be read (a directory,
  /// no permission).
  explicit ItemReader(const std::string& path);
  /// Reads from text held in memory (tests, fuzzing); `name` is used in fault reports.
  ItemReader(std::string content, std::string name);
  ~ItemReader();
  ItemReader(const ItemReader&) = delete;
  ItemReader& operator=(const ItemReader&) = delete;

  /// True when no character is left.
  bool atEnd();
  /// The next text item; throws Fault "Input past end of file" when none is left.
  std::string readText();
  /// The next number item (0 for an empty one); throws Fault "Not a number" for text.
  double readNumber();
  /// Line ends consumed so far plus one: the line the next item starts on.
  long line() const { return line_; }
  /// The line of the last double quote that opened an item and was never closed (the
  /// item ran to the end of the file), or 0.
  long openQuoteLine() const { return openQuoteLine_; }
  /// Bytes consumed so far: where the next item starts.
  long long offset() const { return base_ + static_cast<long long>(pos_); }
  const std::string& name() const { return name_; }

 private:
  // The next character without taking it (EOF at the end); refills out of line.
  int peek() { return pos_ < len_ ? static_cast<unsigned char>(data_[pos_]) : refill(); }
  int get() {
    const int c = peek();
    if (c != EOF) ++pos_;
    return c;
  }
  int refill();
  void skipBlanks();
  /// Consumes a line end at the current position if there is one.
  bool takeLineEnd();
  void finishItem();
  [[noreturn]] void failPastEnd();
  void checkLength(const std::string& item, long startLine) const;

  int fd_ = -1;
  std::string name_;
  std::string memory_;
  char buffer_[65536];
  const char* data_ = buffer_;  // the buffer, or the text held in memory
  size_t len_ = 0;
  size_t pos_ = 0;
  long long base_ = 0;  // bytes of the file before the buffer
  long line_ = 1;
  long openQuoteLine_ = 0;
};

}  // namespace velkar::core

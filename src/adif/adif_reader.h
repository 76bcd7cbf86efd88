// A tolerant reader of ADIF .adi files: <NAME:LENGTH[:TYPE]>value fields, records ended
// by <EOR>, an optional header ended by <EOH>. Names and types in any case (kept upper-
// cased), text between fields ignored, lengths in bytes. The input is streamed and every
// stored value is capped, so memory stays bounded whatever lengths the file claims.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace velkar::adif {

struct Field {
  std::string name;  // upper-cased: "CALL", "APP_VELKAR_TWOWAYQRP"
  std::string type;  // upper-cased data type indicator, "" when none was given
  std::string value;
};

struct Record {
  std::vector<Field> fields;
  long line = 0;      // line of the file where the record's first field starts
  bool ended = true;  // false: the file ended before the record's <EOR>

  /// The first field of that (upper-case) name, or nullptr.
  const Field* find(std::string_view name) const;
  void clear();
};

class AdifReader {
 public:
  /// Largest value kept for one field [bytes]; the rest of a longer value is skipped.
  static constexpr size_t kMaxValueBytes = 1 << 20;
  /// Most bytes kept for all values of one record [bytes].
  static constexpr size_t kMaxRecordBytes = 4 << 20;
  /// Most fields kept for one record; further fields are skipped.
  static constexpr size_t kMaxFields = 1000;

  /// Opens a file; throws Fault "File not found" when it cannot be opened.
  explicit AdifReader(const std::string& path);
  /// Reads from text held in memory (tests, fuzzing); `name` is used in reports.
  AdifReader(std::string content, std::string name);
  ~AdifReader();
  AdifReader(const AdifReader&) = delete;
  AdifReader& operator=(const AdifReader&) = delete;

  /// The next record; false when no field is left. A record cut off by the end of the
  /// file is still returned, with `ended` false.
  bool next(Record& record);
  /// The header fields seen before <EOH>; complete once the first record was read.
  const Record& header() const { return header_; }
  /// Whether any tag at all was found so far (a file with none is no ADIF file).
  bool sawTag() const { return sawTag_; }
  /// Fields whose value was longer than could be kept, and fields not kept at all
  /// because their record was full.
  long clippedFields() const { return clipped_; }
  long skippedFields() const { return skipped_; }
  const std::string& name() const { return name_; }

 private:
  enum class TagKind { None, Field, Bare };
  struct Tag {
    TagKind kind = TagKind::None;
    std::string name;
    std::string type;
    unsigned long long length = 0;
    long line = 0;
  };

  int peek();
  int get();
  bool refill();
  /// Skips text up to the next well-formed tag and reads it; false at the end.
  bool nextTag(Tag& tag);
  /// Tries to read a tag at '<'; leaves anything that is not part of one unread.
  bool readTag(Tag& tag);
  /// Reads `length` bytes (fewer at the end of the input), keeping at most `keep`;
  /// true when bytes were read but not kept.
  bool readValue(unsigned long long length, size_t keep, std::string& value);

  std::FILE* file_ = nullptr;
  std::string name_;
  std::string memory_;
  bool fromMemory_ = false;
  std::vector<char> buffer_;
  size_t bufLen_ = 0;
  size_t bufPos_ = 0;
  long line_ = 1;
  bool lastWasCr_ = false;
  /// Keeps the line number for one character that was taken.
  void countLine(char c);
  bool started_ = false;
  bool recordsSeen_ = false;
  bool sawTag_ = false;
  Record header_;
  size_t headerBytes_ = 0;
  long clipped_ = 0;
  long skipped_ = 0;
};

}  // namespace velkar::adif

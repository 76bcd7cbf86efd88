// A fault that ends the program: what went wrong, the file it concerns and, when known,
// why or where (the system's reason, or the line in the file). Thrown anywhere, caught
// only in main, reported as "<what>: <file>: <reason>".
#pragma once
#include <stdexcept>
#include <string>

namespace velkar::core {

class Fault : public std::runtime_error {
 public:
  Fault(std::string what, std::string file, std::string reason = "")
      : std::runtime_error(joined(what, file, reason)),
        what_(std::move(what)),
        file_(std::move(file)),
        reason_(std::move(reason)) {}
  const std::string& fault() const { return what_; }
  const std::string& file() const { return file_; }
  const std::string& reason() const { return reason_; }

 private:
  static std::string joined(const std::string& what, const std::string& file, const std::string& reason) {
    std::string text = what;
    if (!file.empty()) text += ": " + file;
    if (!reason.empty()) text += ": " + reason;
    return text;
  }
  std::string what_;
  std::string file_;
  std::string reason_;
};

inline constexpr const char* kFileNotFound = "File not found";
inline constexpr const char* kInputPastEnd = "Input past end of file";
inline constexpr const char* kNotANumber = "Not a number";
inline constexpr const char* kCannotWrite = "Cannot write file";
inline constexpr const char* kCannotRead = "Cannot read file";
inline constexpr const char* kLineTooLong = "Line too long";

/// The system's text for an errno value ("No space left on device").
std::string systemReason(int err);
/// "line N", the place of a fault inside a file.
std::string lineReason(long line);
/// The fault for a file that could not be opened or read: "File not found" when it is
/// not there, otherwise "Cannot read file" with the system's reason.
Fault readFault(const std::string& file, int err);

}  // namespace velkar::core

// A fault that ends the program: what went wrong and the file it concerns. Thrown
// anywhere, caught only in main, reported as "<what>: <file>".
#pragma once
#include <stdexcept>
#include <string>

namespace velkar::core {

class Fault : public std::runtime_error {
 public:
  Fault(std::string what, std::string file)
      : std::runtime_error(file.empty() ? what : what + ": " + file), what_(std::move(what)), file_(std::move(file)) {}
  const std::string& fault() const { return what_; }
  const std::string& file() const { return file_; }

 private:
  std::string what_;
  std::string file_;
};

inline constexpr const char* kFileNotFound = "File not found";
inline constexpr const char* kInputPastEnd = "Input past end of file";
inline constexpr const char* kNotANumber = "Not a number";
inline constexpr const char* kCannotWrite = "Cannot write file";

}  // namespace velkar::core

// Writing the station's text files through the FileIo seam. Lines end in CR LF.
// An append lands whole or not at all: what was written since the last commit is on
// disk (written and synced) when commit() returns, and on any failure the file is cut
// back to its length before, so it always ends where a commit ended. A whole-file
// replacement (NewFile, replaceFile) writes beside the old file's target and renames
// the synced new file over it, so the old file stays whole until the new one is, and a
// symlink to the file stays a link.
#pragma once
#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

namespace velkar::core {

class TextFileWriter {
 public:
  enum class Mode { Write, Append };
  /// Opens for writing (created or emptied) or appending (created or extended); throws
  /// Fault "Cannot write file" with the system's reason. Faults name `name` (default:
  /// the path). An append to a file whose last line has no line end starts with one.
  TextFileWriter(const std::string& path, Mode mode, std::string name = "");
  /// Closes the file; what was not committed is dropped.
  ~TextFileWriter();
  TextFileWriter(const TextFileWriter&) = delete;
  TextFileWriter& operator=(const TextFileWriter&) = delete;

  /// Queues `text`. An append keeps it until commit(); a new file is written out as the
  /// queue fills.
  void write(std::string_view text);
  /// One line with its CR LF.
  void writeLine(std::string_view text);
  /// Writes what is queued and syncs it. On failure the file is cut back to its length
  /// at the last commit (a file the writer created is removed) and Fault is thrown.
  void commit();
  /// Commits and closes; throws Fault on failure.
  void close();
  /// The file's length at the last commit.
  off_t committedLength() const { return committed_; }
  /// The next commit starts with a line end, the file's last line having none.
  bool lineEndDue() const { return lineEndDue_; }
  /// The writer made the file (it was not there before).
  bool created() const { return created_; }
  /// Gives the file the permission bits and, where the system permits, the group of the
  /// file `from` (links followed); nothing when `from` is not there. So a new file in
  /// place of a group-shared or a private one is shared or private alike.
  void takeModeOf(const std::string& from);
  /// Cuts the file back to `length` (an earlier committed length) and syncs it: undoes
  /// the commits after it. Throws Fault on failure.
  void cutBackTo(off_t length);
  const std::string& path() const { return path_; }

 private:
  void writeOut();
  [[noreturn]] void fail(int err);

  int fd_ = -1;
  Mode mode_;
  std::string path_;
  std::string name_;
  std::string pending_;
  off_t committed_ = 0;      // the file's length at the last commit
  off_t written_ = 0;        // bytes on their way since then
  bool created_ = false;     // the file did not exist before this writer
  bool lineEndDue_ = false;  // the last line has no line end: the next write starts with one
};

/// The file that a path names: the final target of a symlink, or the path itself.
std::string linkTarget(const std::string& path);

/// Renames `from` over `to` and syncs the directory, so the change survives a crash;
/// throws Fault "Cannot write file" naming `name` (default: `to`).
void renameInto(const std::string& from, const std::string& to, const std::string& name = "");

/// Where a NewFile for `path` is written: "<target>.new" beside the target of `path`.
std::string scratchPathOf(const std::string& path);

/// A new file in place of `path`, written as "<target>.new" beside the target of `path`
/// (see linkTarget) and put in place by install(). Until then `path` is untouched; a
/// NewFile that is not installed removes what it wrote. Faults name `path`. The new file
/// takes the mode and group of the file it replaces, or of `modeFrom` when given (a copy
/// or a part of another file).
class NewFile {
 public:
  explicit NewFile(const std::string& path, const std::string& modeFrom = "");
  ~NewFile();
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  TextFileWriter& out() { return out_; }
  /// The file that install() replaces.
  const std::string& target() const { return target_; }
  /// Where the new content is being written.
  const std::string& scratch() const { return scratch_; }
  /// Commits and closes the new file, then renames it over the target.
  void install();
  /// Commits and closes the new file, then hands it to `put`, which moves it over the
  /// target in its own steps.
  void installWith(const std::function<void(const std::string& scratch)>& put);

 private:
  std::string path_;
  std::string target_;
  std::string scratch_;
  TextFileWriter out_;
  bool installed_ = false;
};

/// Replaces `path` whole: `fill` writes the new content into a NewFile, which is then
/// installed.
void replaceFile(const std::string& path, const std::function<void(TextFileWriter&)>& fill,
                 const std::string& modeFrom = "");
/// Writes the bytes of the file `from` (from `begin` up to `end`, -1 its end) to `out`;
/// with `closeLastLine`, a line end follows when the copy ends inside a line. Throws
/// Fault when `from` cannot be read.
void copyFileInto(const std::string& from, TextFileWriter& out, bool closeLastLine = false, long long begin = 0,
                  long long end = -1);
/// Appends `text` to `path` as one commit (see TextFileWriter::commit); a file it makes
/// takes the mode of `modeFrom` when given.
void appendFile(const std::string& path, std::string_view text, const std::string& modeFrom = "");
bool fileExists(const std::string& path);
/// The bytes of a file from `offset` to its end (for small files); throws Fault when it
/// cannot be read.
std::string readFileFrom(const std::string& path, long long offset);
/// Deletes a file; a missing file is not an error.
void deleteFile(const std::string& path);

}  // namespace velkar::core

// The item reader's rules on small in-memory files.
#include "core/item_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include "core/fault.h"
#include "platform/terminal/console.h"
#include "support/station_fixture.h"

namespace velkar::core {
namespace {

// Checks how ItemReader splits text into items, reads numbers and words its faults. Given two
// arguments it reads the text itself and uses the second as the file name in messages; given one,
// it opens that path. allItems and readFault both call readText until atEnd, the first to collect
// the items, the second to return the text of a fault. The later tests use real files, since the
// refusals and the size limit depend on what the path leads to.
std::vector<std::string> allItems(const std::string& text) {
  ItemReader in(text, "t.dat");
  std::vector<std::string> out;
  while (!in.atEnd()) out.push_back(in.readText());
  return out;
}

TEST(ItemReader, TextItems) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<std::string> items;
  };
  // Blanks are trimmed around bare items but kept inside quotes, and a quoted item may run over a
  // line end. After a closing quote no comma is needed: the next item starts at once. An empty
  // line counts as an item, which lets an empty field keep its place.
  const Case cases[] = {
      {"quoted text keeps commas and blanks", "\"A, B \"\r\nC\r\n", {"A, B ", "C"}},
      {"several items on a line", "A,B , C\r\n", {"A", "B", "C"}},
      {"empty lines are empty items", "\r\n\r\nX\r\n", {"", "", "X"}},
      {"bare line feeds end lines too", "A\nB\n", {"A", "B"}},
      {"last line without a line end", "A\r\nB", {"A", "B"}},
      {"leading blanks and tabs dropped, trailing blanks dropped", "  \tA B  \r\n", {"A B"}},
      {"text after a closing quote is the next item", "\"A\"B\r\n", {"A", "B"}},
      {"a quoted item holds line ends", "\"A\r\nB\"\r\n", {"A\r\nB"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.items, allItems(c.text));
  }
}

TEST(ItemReader, NumbersAndFaults) {
  ItemReader in("888\r\n 14 ,\r\n\r\nabc\r\n", "cw.dat");
  EXPECT_EQ(888, in.readNumber());
  EXPECT_EQ(14, in.readNumber());
  EXPECT_EQ("", in.readText());   // the comma ended the number item; the line end is next
  EXPECT_EQ(0, in.readNumber());  // an empty line reads as 0
  try {
    in.readNumber();
    FAIL() << "a letter read as a number";
  } catch (const Fault& f) {
    EXPECT_STREQ("Not a number: cw.dat: line 4", f.what());
  }
  // The item that was no number has been used up all the same, so the reader is at its end and a
  // further read is a fault.
  EXPECT_TRUE(in.atEnd());
  EXPECT_THROW(in.readText(), Fault);
}

TEST(ItemReader, MissingFile) {
  try {
    ItemReader in(std::string("/nonexistent/log.dat"));
    FAIL();
  } catch (const Fault& f) {
    // fault() gives the kind alone, without the file name that what() adds.
    EXPECT_EQ(std::string(kFileNotFound), f.fault());
  }
}

}  // namespace
}  // namespace velkar::core

namespace velkar::core {
namespace {

// Construction is inside the try as well, so a path that cannot be opened and a read that fails
// later both come back as text.
std::string readFault(const std::string& path) {
  try {
    ItemReader in(path);
    while (!in.atEnd()) in.readText();
  } catch (const Fault& f) {
    return f.what();
  }
  return "no fault";
}

TEST(ItemReader, FilesThatCannotBeReadAreNamedForWhatTheyAre) {
  testing::TempStationDir dir;
  ASSERT_EQ(0, ::mkdir("log.dat", 0755));
  testing::writeFile("locked.dat", "A\r\n");
  ::chmod("locked.dat", 0);
  // The quote is closed, but only after 100 KiB. The reader gives up at its item limit before that
  // and names the line where the quote was opened.
  testing::writeFile("cw.dat", "888\r\n\"" + std::string(100 * 1024, 'W') + "\"\r\n");
  // A source that never ends, so it has to be refused for its kind and not read until a limit.
  ASSERT_EQ(0, ::symlink("/dev/zero", "zero.dat"));
  const int sparse = ::open("sparse.dat", O_CREAT | O_WRONLY, 0644);
  // Holes read as zero bytes, so the file is one endless first line and takes up next to no disk
  // space.
  ASSERT_EQ(0, ::ftruncate(sparse, 1LL << 30));  // 1 GiB of holes
  ::close(sparse);
  struct Case {
    const char* file;
    const char* fault;
  };
  const Case cases[] = {
      {"missing.dat", "File not found: missing.dat"},
      {"log.dat", "Cannot read file: log.dat: Is a directory"},
      {"locked.dat", "Cannot read file: locked.dat: Permission denied"},
      {"cw.dat", "Line too long: cw.dat: line 2: a double quote opened there is not closed"},
      {"zero.dat", "Cannot read file: zero.dat: not a regular file (a device, FIFO or socket)"},
      {"sparse.dat", "Line too long: sparse.dat: line 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Permissions do not hold for root.
    if (std::string(c.file) == "locked.dat" && ::geteuid() == 0) continue;
    EXPECT_EQ(c.fault, readFault(c.file));
  }
}

TEST(ItemReader, LongestItemIsReadAndOneMoreByteIsAFault) {
  const std::string longest(ItemReader::kMaxItemBytes, 'x');
  // The second item is one byte over the limit, which shows that the limit itself is still
  // allowed.
  ItemReader ok(longest + "\r\n" + longest + "x\r\n", "help.dat");
  EXPECT_EQ(longest, ok.readText());
  try {
    ok.readText();
    ADD_FAILURE() << "no fault";
  } catch (const Fault& f) {
    EXPECT_STREQ("Line too long: help.dat: line 2", f.what());
  }
}

TEST(ItemReader, AStopSignalEndsALongRead) {
  testing::TempStationDir dir;
  const int sparse = ::open("log.dat", O_CREAT | O_WRONLY, 0644);
  ASSERT_EQ(0, ::ftruncate(sparse, 1LL << 30));  // 1 GiB of holes
  ::close(sparse);
  // Opened before the signal is set, so the exception must come from readText.
  ItemReader in(std::string("log.dat"));
  // Sets the flag directly; no real signal is sent. Without it this file ends in the fault for a
  // line too long, so a Shutdown shows that the flag was noticed before the limit was reached.
  platform::gStopSignal.store(SIGTERM);
  EXPECT_THROW(in.readText(), platform::Shutdown);
  // The flag is global, and left set it would stop the reads of later tests in the same process.
  platform::gStopSignal.store(0);
}

}  // namespace
}  // namespace velkar::core

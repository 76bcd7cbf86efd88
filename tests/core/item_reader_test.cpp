// The item reader's rules on small in-memory files.
#include "core/item_reader.h"

#include <gtest/gtest.h>

#include "core/fault.h"

namespace velkar::core {
namespace {

std::vector<std::string> allItems(const std::string& text) {
  ItemReader in(text, "t.dat");
  std::vector<std::string> out;
  while (!in.atEnd()) out.push_back(in.readText());
  return out;
}

TEST(ItemReader, TextItems) {
  struct Case { const char* name; const char* text; std::vector<std::string> items; };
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
  EXPECT_EQ("", in.readText());  // the comma ended the number item; the line end is next
  EXPECT_EQ(0, in.readNumber());  // an empty line reads as 0
  try {
    in.readNumber();
    FAIL() << "a letter read as a number";
  } catch (const Fault& f) {
    EXPECT_STREQ("Not a number: cw.dat: line 4", f.what());
  }
  EXPECT_TRUE(in.atEnd());
  EXPECT_THROW(in.readText(), Fault);
}

TEST(ItemReader, MissingFile) {
  try {
    ItemReader in(std::string("/nonexistent/log.dat"));
    FAIL();
  } catch (const Fault& f) {
    EXPECT_EQ(std::string(kFileNotFound), f.fault());
  }
}

}  // namespace
}  // namespace velkar::core

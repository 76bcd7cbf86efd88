// The ADIF reader on small in-memory files: headers or none, tags in any case, byte
// counts honoured and clamped, malformed tags read as text, memory capped.
#include "adif/adif_reader.h"

#include <gtest/gtest.h>

#include "core/fault.h"

namespace velkar::adif {
namespace {

// Records as "NAME=value;NAME=value", the header as the first entry when there is one.
std::vector<std::string> readAll(const std::string& text, std::string* header = nullptr) {
  // The two-argument constructor reads the text itself; the second argument is just a name for it.
  // The one-argument form takes a path.
  AdifReader in(text, "t.adi");
  std::vector<std::string> out;
  Record r;
  // The same Record is passed each time, so next has to clear it: a field left over from the first
  // record would show up in the second entry.
  while (in.next(r)) {
    std::string s;
    for (const Field& f : r.fields) s += (s.empty() ? "" : ";") + f.name + "=" + f.value;
    // ended is false when the text ran out before an EOR; the marker makes such a record differ
    // from a complete one in the expected lists.
    if (!r.ended) s += ";(no EOR)";
    out.push_back(s);
  }
  if (header) {
    header->clear();
    for (const Field& f : in.header().fields) *header += (header->empty() ? "" : ";") + f.name + "=" + f.value;
  }
  return out;
}

TEST(AdifReader, RecordsAndHeaders) {
  struct Case {
    const char* name;
    std::string text;
    std::string header;
    std::vector<std::string> records;
  };
  // The COMMENT case counts to 13 like this: <EOR> is 5 bytes, CR LF 2, <x> 3, the accented letter
  // 2 in UTF-8 and the space 1. Counting characters would take one byte too many and run into the
  // real <EOR>.
  const Case cases[] = {
      {"header of text and fields",
       "Made by hand\r\n<ADIF_VER:5>3.1.4 <EOH>\r\n<CALL:4>W1AW<EOR>\r\n",
       "ADIF_VER=3.1.4",
       {"CALL=W1AW"}},
      {"no header: the first character is '<'",
       "<CALL:4>W1AW <BAND:3>20m <EOR>\n<CALL:2>K1<EOR>\n",
       "",
       {"CALL=W1AW;BAND=20m", "CALL=K1"}},
      {"names, EOH and EOR in any case",
       "x <adif_ver:1>3 <eoh> <call:4>W1AW <Band:3>20m <eOr>",
       "ADIF_VER=3",
       {"CALL=W1AW;BAND=20m"}},
      {"text between fields is ignored",
       "<CALL:4>W1AWjunk here\r\n <MODE:2>CW trailing <EOR> tail",
       "",
       {"CALL=W1AW;MODE=CW"}},
      {"the count is in bytes and the value may hold anything",
       "<COMMENT:13><EOR>\r\n<x>\xC3\xA9 <EOR>",
       "",
       {"COMMENT=<EOR>\r\n<x>\xC3\xA9 "}},
      {"a length past the end is clamped", "<CALL:4>W1AW <NAME:100>JOE", "", {"CALL=W1AW;NAME=JOE;(no EOR)"}},
      {"an absurd length reads to the end", "<CALL:99999999999999999999999>W1AW", "", {"CALL=W1AW;(no EOR)"}},
      {"malformed tags are text",
       "<not a tag> <:3>abc <X:>y <Y:2:toolongtype>zz <CALL:4>W1AW < MODE:2>CW <EOR>",
       "",
       {"CALL=W1AW"}},
      {"a '<' inside a broken tag starts the next one", "<BROKEN<CALL:4>W1AW<EOR>", "", {"CALL=W1AW"}},
      {"empty records are no records", "<EOR><EOR><CALL:0><EOR><eor>", "", {"CALL="}},
      {"a stray EOH after the first record is ignored", "<CALL:1>A<EOR><EOH><CALL:1>B<EOR>", "", {"CALL=A", "CALL=B"}},
      {"unknown bare tags are ignored", "<CALL:1>A<APP_X><EOR>", "", {"CALL=A"}},
      {"nothing but text", "no tags here at all", "", {}},
      {"a '<' at the very end", "<CALL:1>A<EOR><", "", {"CALL=A"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string header;
    EXPECT_EQ(c.records, readAll(c.text, &header));
    EXPECT_EQ(c.header, header);
  }
}

// Record::line counts from 1 and is the line of the record's first tag. Header, <EOH> and an empty
// line are 1 to 3, so the first record starts on 4; its second field is on 5, and the next record
// starts on 6.
TEST(AdifReader, TypesAndLines) {
  AdifReader in(
      "header\r\n<EOH>\r\n\r\n<call:4:s>W1AW\r\n<qso_date:8:d>20240315 <EOR>\n<NOTES:3:M>a\nb\r\n<CALL:2>K1<EOR>",
      "t.adi");
  Record r;
  ASSERT_TRUE(in.next(r));
  EXPECT_EQ(4, r.line);
  ASSERT_EQ(2u, r.fields.size());
  // The type letters are lower case in the text and come back in upper case, like the names.
  EXPECT_EQ("S", r.fields[0].type);
  EXPECT_EQ("D", r.find("QSO_DATE")->type);
  EXPECT_EQ(nullptr, r.find("call"));  // names are kept upper-cased
  ASSERT_TRUE(in.next(r));
  EXPECT_EQ(6, r.line);
  // The 3 bytes of NOTES are a, LF and b; a line end inside a value is kept as it is.
  EXPECT_EQ("a\nb", r.find("NOTES")->value);
  EXPECT_FALSE(in.next(r));
  EXPECT_TRUE(in.sawTag());
}

TEST(AdifReader, MemoryStaysBounded) {
  // A record of far too many fields, and one value longer than is kept.
  std::string text;
  // 3000 has to stay above kMaxFields, or nothing is skipped and the counts below lose their
  // meaning.
  for (int i = 0; i < 3000; ++i) text += "<F" + std::to_string(i) + ":1>x";
  // The declared length is true and 10 bytes over the cap, so the reader must step over those 10
  // to find the CALL tag.
  text += "<EOR><COMMENT:" + std::to_string(AdifReader::kMaxValueBytes + 10) + ">" +
          std::string(AdifReader::kMaxValueBytes + 10, 'a') + "<CALL:1>B<EOR>";
  AdifReader in(text, "big.adi");
  Record r;
  ASSERT_TRUE(in.next(r));
  EXPECT_EQ(AdifReader::kMaxFields, r.fields.size());
  // Fields past the cap are dropped but counted, so a caller can report the loss.
  EXPECT_EQ(3000 - static_cast<long>(AdifReader::kMaxFields), in.skippedFields());
  ASSERT_TRUE(in.next(r));
  EXPECT_EQ(AdifReader::kMaxValueBytes, r.find("COMMENT")->value.size());
  EXPECT_EQ("B", r.find("CALL")->value);  // the skipped bytes did not shift the next field
  EXPECT_EQ(1, in.clippedFields());
}

// The constructor itself must throw, before any call of next.
TEST(AdifReader, MissingFile) { EXPECT_THROW(AdifReader(std::string("/nonexistent/x.adi")), core::Fault); }

}  // namespace
}  // namespace velkar::adif

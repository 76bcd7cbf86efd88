// Datagram parsing: every request with good, padded, malformed and out-of-range values,
// text cleaning, and bytes that must never be taken for anything but what they are.
#include "keyer/protocol.h"

#include <gtest/gtest.h>

#include <random>

namespace velkar::keyer {
namespace {

using K = RequestKind;

// One datagram and the request expected from it. The defaults let a row stop early, but they are
// still compared: the "reset" row also states that value is 0, text is empty and no echo is asked
// for.
struct Case {
  const char* name;
  // A std::string rather than a char pointer, because some rows hold NUL bytes and need their full
  // length.
  std::string bytes;
  K kind;
  int value = 0;
  std::string text = "";
  bool echo = false;
};

// Kept apart from the digits that follow, since a hex escape takes in every hex digit after it:
// "\x1b230" would be read as one oversized character. It must also stand before kCases, which uses
// it while being initialized.
const std::string E = "\x1b";

/// An 80-byte datagram as xlog sends it: `request` and `stale` in hex, zeros after.
std::string xlog(const std::string& request, const std::string& stale) {
  std::string bytes;
  const std::string hex = request + stale;
  // Two hex digits make one byte: "1b32323400" becomes ESC, '2', '2', '4', NUL, which is a speed
  // request for 24 once the NUL has ended it.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  // Brings the datagram to exactly 80 bytes, padding with NULs or cutting what is longer.
  bytes.resize(80, '\0');
  return bytes;
}

// The character after ESC picks the request and the rest is its value, so ESC "299" is request 2
// with speed 99, not 299. Values out of range are mostly refused, but a long tune or PTT delay is
// lowered to its limit: "c60" gives 10 and "d200" gives 50, while "d-1" is invalid. The row with a
// leading NUL passes an explicit length because a plain literal would end at that NUL and only
// repeat the empty case.
const Case kCases[] = {
    {"text is upper-cased", "cq de n0call", K::Text, 0, "CQ DE N0CALL"},
    {"a trailing LF keys nothing", "TEST\n", K::Text, 0, "TEST"},
    {"a trailing CR LF keys nothing", "TEST\r\n", K::Text, 0, "TEST"},
    {"control characters and high bytes are left out",
     "A\x01"
     "B\tC\xff\x80"
     "D",
     K::Text, 0, "ABCD"},
    {"inline speed and space marks stay in the text", "a++b--c~d", K::Text, 0, "A++B--C~D"},
    {"prosign characters stay in the text", "*=<(!&>", K::Text, 0, "*=<(!&>"},
    {"a trailing caret asks for an echo", "TU 5NN^", K::Text, 0, "TU 5NN", true},
    {"a caret before the line end too", "TU^\r\n", K::Text, 0, "TU", true},
    {"a caret inside is kept as text", "A^B", K::Text, 0, "A^B"},
    {"a lone line end is empty text", "\n", K::Text, 0, ""},
    {"reset", E + "0", K::Reset},
    {"speed", E + "230", K::Speed, 30},
    {"speed padded with blanks, as loggers send it", E + "2 6", K::Speed, 6},
    {"speed padded on both sides", E + "2  40 \r\n", K::Speed, 40},
    {"speed at the bounds", E + "24", K::Speed, 4},
    {"speed 99", E + "299", K::Speed, 99},
    {"tone", E + "3600", K::Tone, 600},
    {"tone 0 silences", E + "30", K::Tone, 0},
    {"abort", E + "4", K::Abort},
    {"exit", E + "5", K::Exit},
    {"word mode", E + "6", K::WordMode},
    {"weighting negative", E + "7-50", K::Weighting, -50},
    {"weighting positive with a sign", E + "7+25", K::Weighting, 25},
    {"device", E + "8ttyUSB1", K::Device, 0, "ttyUSB1"},
    {"obsolete port base", E + "90x378", K::Obsolete},
    {"PTT on", E + "a1", K::Ptt, 1},
    {"PTT off", E + "a0", K::Ptt, 0},
    {"SSB way", E + "b1", K::SsbWay, 1},
    {"tune", E + "c5", K::Tune, 5},
    {"tune longer than 10 s is 10 s", E + "c60", K::Tune, 10},
    {"PTT delay", E + "d20", K::PttDelay, 20},
    {"PTT delay above 50 is 50", E + "d200", K::PttDelay, 50},
    {"band index", E + "e15", K::Band, 15},
    {"sound system", E + "fs", K::SoundSystem, 0, "s"},
    {"volume", E + "g70", K::Volume, 70},
    {"reply request keeps its text as sent", E + "hAbc 1", K::Reply, 0, "Abc 1"},
    {"reply request without text", E + "h", K::Reply, 0, ""},
    {"speed below range", E + "23", K::Invalid},
    {"speed above range", E + "2100", K::Invalid},
    {"speed not a number", E + "2fast", K::Invalid},
    {"speed with a trailing letter", E + "220x", K::Invalid},
    {"speed missing", E + "2", K::Invalid},
    {"speed larger than an int", E + "299999999999999999999", K::Invalid},
    {"tone out of range", E + "35000", K::Invalid},
    {"weighting out of range", E + "7-51", K::Invalid},
    {"PTT neither 0 nor 1", E + "a2", K::Invalid},
    {"PTT delay negative", E + "d-1", K::Invalid},
    {"band out of range", E + "e16", K::Invalid},
    {"unknown sound system", E + "fx", K::Invalid},
    {"volume out of range", E + "g101", K::Invalid},
    {"device without a name", E + "8 ", K::Invalid},
    {"unknown escape", E + "z1", K::Invalid},
    {"escape with a high byte", E + "\xff", K::Invalid},
    {"escape alone", E, K::Invalid},
    {"empty datagram", "", K::Invalid},
    // xlog's keyer window sends 80 bytes: the request, a NUL, then stale memory.
    {"a NUL ends the text",
     xlog("4351204445204e3043414c4c204e3043414c4c2054455354", "00d1bc014d98db594a9068199dc8650fa4c3fb077e6f"), K::Text,
     0, "CQ DE N0CALL N0CALL TEST"},
    {"a NUL ends a value", xlog("1b32323400", "935154eef27f0000400525ff84550000"), K::Speed, 24},
    {"an abort with stale bytes", xlog("1b3400", "0134f5a92dadf386d4a3"), K::Abort},
    {"a NUL first is an empty datagram",
     std::string("\0\x1b"
                 "230",
                 4),
     K::Invalid},
};

TEST(Protocol, Requests) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const Request r = parseDatagram(c.bytes);
    EXPECT_EQ(c.kind, r.kind) << r.problem;
    // An invalid request needs only a reason; its other fields are not compared.
    if (c.kind == K::Invalid) {
      EXPECT_FALSE(r.problem.empty());
      continue;
    }
    EXPECT_EQ(c.value, r.value);
    EXPECT_EQ(c.text, r.text);
    EXPECT_EQ(c.echo, r.echo);
  }
}

TEST(Protocol, AnyBytesGiveAnAnswerAndTextOnlyPrintableCharacters) {
  // Random datagrams up to 64 KB, text and escapes alike: never a crash, never a
  // control or high byte in text to key.
  std::mt19937 rng(14);
  // Half of the lengths, roughly, are below 64 and the rest reach up to 65535, so short requests
  // are not crowded out by huge ones. The fixed seed makes a failure repeat.
  for (int i = 0; i < 300; ++i) {
    std::string bytes(rng() % 2 ? rng() % 64 : rng() % 65536, '\0');
    for (char& b : bytes) b = static_cast<char>(rng());
    // A random first byte is ESC only once in 256, so every third datagram gets one to reach the
    // escape parsing. An empty string has no first byte to set.
    if (i % 3 == 0 && !bytes.empty()) bytes[0] = '\x1b';
    const Request r = parseDatagram(bytes);
    // For the other kinds it is enough that the parser returned.
    if (r.kind != K::Text) continue;
    for (char ch : r.text) {
      // Plain char may be signed, which would make 0xFF compare and print as -1 instead of 255.
      const auto b = static_cast<unsigned char>(ch);
      // Lower case counts as a failure too, since text is upper-cased: 'a' (97) fails where '~'
      // (126) passes.
      ASSERT_TRUE(b >= 32 && b <= 126 && !(b >= 'a' && b <= 'z')) << int(b);
    }
  }
}

// Quoting bounds the length of messages built from untrusted bytes. An escaped byte takes four
// characters, so 32 of them need 128, which still fits the limit of 200 checked at the end.
TEST(Protocol, ABadValueIsQuotedShortAndEscaped) {
  struct Case {
    const char* name;
    std::string value;
    std::string quoted;
  };
  // The expected strings include the surrounding quotes. The last row keeps 32 of 40 characters
  // and puts the dots and the full length outside the closing quote.
  const Case cases[] = {
      {"printable as it is", "fast", "\"fast\""},
      {"quotes and backslashes escaped", "a\"b\\", "\"a\\\"b\\\\\""},
      {"control and high bytes in hex", "\x01\xff", "\"\\x01\\xFF\""},
      {"cut, with the length", std::string(40, 'x'), "\"" + std::string(32, 'x') + "\"... (40 bytes)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.quoted, shortQuote(c.value));
  }
  // A 64 KiB value makes a short problem, not a 64 KiB one.
  EXPECT_LT(parseDatagram(E + "2" + std::string(65536, '\x07')).problem.size(), 200u);
}

}  // namespace
}  // namespace velkar::keyer

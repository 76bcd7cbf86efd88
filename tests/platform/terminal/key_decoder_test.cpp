// Key decoding per terminal type, partial sequences, and the escape timeout.
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/terminal/keys.h"

namespace velkar::platform {
namespace {

using std::chrono::milliseconds;

// Checks how terminal bytes become keys, from the Key value itself through KeyDecoder to KeyInput.
// The decoder is handed bytes and answers with a match, a key and the number of bytes used; it
// keeps no input between calls here. KeyInput adds the time: it holds an unfinished sequence until
// more bytes or its deadline arrive. Times are passed in as plain milliseconds, so no test sleeps.
// Decoded keys are mostly compared by the label that show() returns, which makes failures
// readable.
Key ext(int code) { return extendedKey(code); }
Key ch(char c) { return Key::character(c); }

/// A readable form of a key for failure messages.
std::string show(const Key& key) { return key.label(); }

TEST(Key, NamesAndCodesOfThePcKeys) {
  struct Case {
    Key key;
    KeyName name;
    char character;
    // -1 marks a key that has no scan code, just as character is 0 for an extended key; in this
    // table no key has both.
    int scanCode;
    int function;
    const char* label;
  };
  // NUL counts as no key at all. Escape has its own label but keeps the name Character, unlike
  // Enter and Backspace. Tab is labelled in caret form: 9 + 64 is 73, the letter I.
  const Case cases[] = {
      {Key(), KeyName::None, 0, -1, 0, ""},
      {Key::character('\0'), KeyName::None, 0, -1, 0, ""},
      {ch('a'), KeyName::Character, 'a', -1, 0, "a"},
      {ch('+'), KeyName::Character, '+', -1, 0, "+"},
      {ch(kBackspace), KeyName::Back, 8, -1, 0, "BACK"},
      {ch(kEnter), KeyName::Enter, 13, -1, 0, "ENTER"},
      {ch(kEscape), KeyName::Character, 27, -1, 0, "ESC"},
      {ch('\t'), KeyName::Character, '\t', -1, 0, "^I"},
      {functionKey(1), KeyName::Function, 0, scan::kF1, 1, "F1"},
      {functionKey(10), KeyName::Function, 0, scan::kF10, 10, "F10"},
      {functionKey(11), KeyName::Function, 0, scan::kF11, 11, "F11"},
      {functionKey(12), KeyName::Function, 0, scan::kF12, 12, "F12"},
      {ext(scan::kUp), KeyName::Up, 0, 72, 0, "UP"},
      {ext(scan::kRight), KeyName::Right, 0, 77, 0, "RIGHT"},
      {ext(scan::kHome), KeyName::Other, 0, 71, 0, "SCAN 71"},
      {ext(84), KeyName::Other, 0, 84, 0, "SCAN 84"},  // Shift+F1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.name, c.key.name());
    EXPECT_EQ(c.character, c.key.character());
    EXPECT_EQ(c.scanCode, c.key.scanCode());
    EXPECT_EQ(c.function, c.key.functionNumber());
    EXPECT_EQ(c.label, c.key.label());
  }
  // An extended key is never the character of the same code: Up (72) is not "H", F1
  // (59) not ";".
  EXPECT_FALSE(ext(scan::kUp).is('H'));
  EXPECT_FALSE(functionKey(1) == ch(';'));
  EXPECT_TRUE(ch('H').is('H'));
  // Only letters change case, and only a-z.
  EXPECT_TRUE(ch('q').upper() == ch('Q'));
  EXPECT_TRUE(ch('1').upper() == ch('1'));
  // '{' is 123, one past 'z' at 122, so a range check that is off by one would turn it into '['.
  EXPECT_TRUE(ch('{').upper() == ch('{'));
  // Here 97 is a scan code that happens to equal 'a', and must not be shifted to 65.
  EXPECT_TRUE(ext('a').upper() == ext('a'));
}

// One row of the decoding table. The terminal goes into the test name and the failure text but is
// never given to the decoder, so the forms of all terminals have to work side by side in one
// decoder.
struct KeyCase {
  const char* terminal;
  const char* name;
  const char* bytes;
  Key key;
};

// Lets GoogleTest print a failing parameter as "xterm F1" rather than as a dump of the struct's
// bytes.
std::ostream& operator<<(std::ostream& os, const KeyCase& c) { return os << c.terminal << " " << c.name; }

// In xterm's forms the number after the semicolon is 1 plus a bit mask of Shift 1, Alt 2 and Ctrl
// 4, so "1;5A" is Ctrl with Up. The PC numbers Shift+F1 as 84 and Ctrl+F1 to Ctrl+F10 from 94,
// which makes Ctrl+F5 94 + 4 = 98. Shift with a cursor key decodes as the plain key. An octal
// escape ends after three digits, so "\0331" is Escape followed by the character 1. Terminal and
// name together must be unique, because they form the test's name.
const KeyCase kKeyCases[] = {
    // xterm and its descendants, in both cursor-key modes.
    {"xterm", "F1", "\033OP", functionKey(1)},
    {"xterm", "F4", "\033OS", functionKey(4)},
    {"xterm", "F5", "\033[15~", functionKey(5)},
    {"xterm", "F6", "\033[17~", functionKey(6)},
    {"xterm", "F10", "\033[21~", functionKey(10)},
    {"xterm", "F11", "\033[23~", ext(scan::kF11)},
    {"xterm", "F12", "\033[24~", ext(scan::kF12)},
    {"xterm", "Up", "\033[A", ext(scan::kUp)},
    {"xterm", "UpApplication", "\033OA", ext(scan::kUp)},
    {"xterm", "Down", "\033[B", ext(scan::kDown)},
    {"xterm", "Right", "\033[C", ext(scan::kRight)},
    {"xterm", "LeftApplication", "\033OD", ext(scan::kLeft)},
    {"xterm", "Home", "\033[H", ext(scan::kHome)},
    {"xterm", "EndApplication", "\033OF", ext(scan::kEnd)},
    {"xterm", "PgUp", "\033[5~", ext(scan::kPageUp)},
    {"xterm", "PgDn", "\033[6~", ext(scan::kPageDown)},
    {"xterm", "Insert", "\033[2~", ext(scan::kInsert)},
    {"xterm", "Delete", "\033[3~", ext(scan::kDelete)},
    {"xterm", "KeypadEnter", "\033OM", ch(kEnter)},
    // Modified keys get the PC's codes, which the key reader does not take for plain ones.
    {"xterm", "ShiftF1", "\033[1;2P", ext(84)},
    {"xterm", "CtrlF5", "\033[15;5~", ext(98)},
    {"xterm", "AltF12", "\033[24;3~", ext(140)},
    {"xterm", "CtrlUp", "\033[1;5A", ext(141)},
    {"xterm", "AltLeft", "\033[1;3D", ext(155)},
    {"xterm", "ShiftUpIsUp", "\033[1;2A", ext(scan::kUp)},
    {"xterm", "ShiftTab", "\033[Z", ext(15)},
    // The Linux console.
    {"linux", "F1", "\033[[A", functionKey(1)},
    {"linux", "F5", "\033[[E", functionKey(5)},
    {"linux", "F6", "\033[17~", functionKey(6)},
    {"linux", "F12", "\033[24~", ext(scan::kF12)},
    {"linux", "Home", "\033[1~", ext(scan::kHome)},
    {"linux", "End", "\033[4~", ext(scan::kEnd)},
    {"linux", "Up", "\033[A", ext(scan::kUp)},
    // tmux and screen.
    {"tmux", "F1", "\033OP", functionKey(1)},
    {"tmux", "F1Tilde", "\033[11~", functionKey(1)},
    {"tmux", "F9", "\033[20~", functionKey(9)},
    {"tmux", "Home", "\033[1~", ext(scan::kHome)},
    {"tmux", "End", "\033[4~", ext(scan::kEnd)},
    {"screen", "F2", "\033OQ", functionKey(2)},
    {"screen", "Left", "\033OD", ext(scan::kLeft)},
    // rxvt.
    {"rxvt", "F1", "\033[11~", functionKey(1)},
    {"rxvt", "F3", "\033[13~", functionKey(3)},
    {"rxvt", "F4", "\033[14~", functionKey(4)},
    {"rxvt", "F12", "\033[24~", ext(scan::kF12)},
    {"rxvt", "Home", "\033[7~", ext(scan::kHome)},
    {"rxvt", "End", "\033[8~", ext(scan::kEnd)},
    {"rxvt", "CtrlF1", "\033[11^", ext(94)},
    {"rxvt", "ShiftInsert", "\033[2$", ext(scan::kInsert)},
    {"rxvt", "CtrlUp", "\033Oa", ext(141)},
    {"rxvt", "ShiftDown", "\033[b", ext(scan::kDown)},
    // Desktop terminals keep F1, F10 and F11: Alt with the top row stands in for F1-F12.
    {"desktop", "Alt1", "\0331", functionKey(1)},
    {"desktop", "Alt9", "\0339", functionKey(9)},
    {"desktop", "Alt0", "\0330", functionKey(10)},
    {"desktop", "AltMinus", "\033-", functionKey(11)},
    {"desktop", "AltEquals", "\033=", functionKey(12)},
    // Single bytes.
    {"any", "BackspaceDel", "\x7f", ch(kBackspace)},
    {"any", "BackspaceCtrlH", "\b", ch(kBackspace)},
    {"any", "EnterCR", "\r", ch(kEnter)},
    {"any", "EnterLF", "\n", ch(kEnter)},
    {"any", "Tab", "\t", ch('\t')},
    {"any", "Letter", "q", ch('q')},
    {"any", "Plus", "+", ch('+')},
};

// Adds nothing to the base; it exists to carry the parameter and to give the suite its name.
class KeyDecoding : public ::testing::TestWithParam<KeyCase> {};

// Runs once per table row, on a decoder with no terminal description added. For a row of a single
// byte there is no shorter prefix, so the loop at the end does not run.
TEST_P(KeyDecoding, WholeSequenceAndEveryPrefix) {
  const KeyCase& c = GetParam();
  const KeyDecoder decoder;
  const std::string bytes = c.bytes;
  // Followed by another key, the sequence takes exactly its own bytes.
  const Decoded d = decoder.decode(bytes + "x");
  // Asserted first, because the key and the count are checked as those of a complete match.
  ASSERT_EQ(Match::Complete, d.match);
  EXPECT_EQ(show(c.key), show(d.key));
  // The added "x" must not be counted: "\033OP" uses 3 of the 4 bytes given.
  EXPECT_EQ(bytes.size(), d.used);
  // A sequence cut short by the read is waited for, never taken for something else.
  for (size_t n = 1; n < bytes.size(); ++n)
    EXPECT_EQ(Match::Partial, decoder.decode(bytes.substr(0, n)).match) << "first " << n << " bytes";
}

// GoogleTest accepts only letters, digits and underscores in these names, which is why the rows
// say "UpApplication" or "Alt1" without blanks or signs.
INSTANTIATE_TEST_SUITE_P(Terminals, KeyDecoding, ::testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return std::string(info.param.terminal) + "_" + info.param.name; });

TEST(KeyDecoder, WhatIsNotAKey) {
  struct Case {
    const char* name;
    // A std::string rather than a char pointer, since the NUL case would otherwise end before its
    // only byte.
    std::string bytes;
    Match match;
    size_t used;  // for Complete, whose key is ""
  };
  // Complete with an empty key means the bytes are recognised and dropped without a trace, while
  // None means the Escape does not begin a sequence. The mouse report is used up whole, all 10
  // bytes, so that its digits do not appear as typed characters. The run of 40 digits must be
  // refused, or it would be waited on without end. "\xc3" and "A" are separate literals because a
  // hex escape would take the A as a further digit.
  const Case cases[] = {
      {"escape alone may start a sequence", "\033", Match::Partial, 0},
      {"escape and another escape", "\033\033[A", Match::None, 0},
      {"escape and a control key", "\033\r", Match::None, 0},
      {"a control byte inside a sequence", "\033[1\x01", Match::None, 0},
      {"an endless parameter run", "\033[" + std::string(40, '1'), Match::None, 0},
      {"a key this station has no use for (F13)", "\033[25~", Match::Complete, 5},
      {"the start of a paste", "\033[200~", Match::Complete, 6},
      {"a focus report", "\033[I", Match::Complete, 3},
      {"a mouse report", "\033[<0;10;5M", Match::Complete, 10},
      {"Alt with a letter", "\033x", Match::Complete, 2},
      {"NUL", std::string(1, '\0'), Match::Complete, 1},
      {"a two-byte character", "\xc3\xa9", Match::Complete, 2},
      {"a three-byte character", "\xe2\x82\xac!", Match::Complete, 3},
      {"half of a character", "\xe2\x82", Match::Partial, 0},
      {"a broken character gives back the byte after it",
       "\xc3"
       "A",
       Match::Complete, 1},
      {"a byte that starts no character", "\xff", Match::Complete, 1},
      {"a lone continuation byte", "\x80", Match::Complete, 1},
  };
  // One decoder serves every case, so a result must not depend on the bytes decoded before it.
  const KeyDecoder decoder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded d = decoder.decode(c.bytes);
    EXPECT_EQ(c.match, d.match);
    // The key and the count are left unchecked for Partial and None.
    if (c.match == Match::Complete) {
      EXPECT_EQ("", show(d.key));
      EXPECT_EQ(c.used, d.used);
    }
  }
}

TEST(KeyDecoder, TerminalDescriptionComesFirst) {
  // A terminal whose description names forms the built-in table reads otherwise.
  const std::map<std::string, const char*> description = {
      {"kf1", "\033[99z"},   // unknown to the built-in forms
      {"kf11", "\033[25~"},  // F13 to the built-in forms
      {"kf12", "\033X12"},   // the built-in forms would take "\033X" for Alt+X
      {"kbs", "x"},          // a printable start: ignored
  };
  KeyDecoder decoder;
  // The lookup takes a capability name and returns its bytes, or nullptr when the terminal does
  // not describe that key. The test supplies a map in place of the real terminal database.
  addTerminfoKeys(decoder, [&](const char* cap) -> const char* {
    const auto it = description.find(cap);
    return it == description.end() ? nullptr : it->second;
  });
  EXPECT_EQ(show(functionKey(1)), show(decoder.decode("\033[99z").key));
  // A decoder without this description drops the same bytes as a key of no use, so the added entry
  // has to be tried before the built-in forms.
  EXPECT_EQ(show(functionKey(11)), show(decoder.decode("\033[25~").key));
  // A longer described sequence starts with these two bytes, so the decoder must wait rather than
  // settle for Alt with a letter.
  EXPECT_EQ(Match::Partial, decoder.decode("\033X").match);
  EXPECT_EQ(show(functionKey(12)), show(decoder.decode("\033X12").key));
  // Had the "kbs" entry been accepted, typing an x would come out as BACK.
  EXPECT_EQ("x", show(decoder.decode("x").key));
  // What the description does not name still goes by the built-in forms.
  EXPECT_EQ(show(ext(scan::kUp)), show(decoder.decode("\033[A").key));
}

// One read from the terminal. Chunks are listed in order of time, because run() feeds them as they
// stand.
struct Timed {
  int atMs;
  std::string bytes;
};

/// Feeds chunks at their times, taking keys before and after each as the terminal's
/// reader does; then takes once more at `endMs`.
std::vector<std::string> run(const std::vector<Timed>& chunks, int endMs) {
  KeyInput input;
  std::deque<Key> out;
  for (const auto& c : chunks) {
    // Taking before the feed lets an expired deadline act first. With "\033[" at 0 and "A" at 30,
    // this call gives out Escape and "[", and the late "A" is then a plain letter; at 10 ms
    // nothing has expired and the "A" completes Up.
    input.take(milliseconds(c.atMs), out);
    input.feed(c.bytes, milliseconds(c.atMs));
    input.take(milliseconds(c.atMs), out);
  }
  // Time moves on without new bytes here, which is how a lone Escape gets released.
  input.take(milliseconds(endMs), out);
  std::vector<std::string> keys;
  for (const auto& k : out) keys.push_back(show(k));
  return keys;
}

TEST(KeyInput, EscapeTimeoutAndSplitReads) {
  using V = std::vector<std::string>;
  const std::string esc = show(ch(kEscape)), up = show(ext(scan::kUp));
  struct Case {
    const char* name;
    std::vector<Timed> chunks;
    int endMs;
    V keys;
  };
  // The first two cases fix the limit: at 24 ms the Escape is still held, at exactly 25 ms it is
  // given out. Two Escapes in a row settle the first at once, since no sequence starts that way,
  // and the second then begins Up. Half a character is dropped at the timeout instead of turning
  // into a key.
  const Case cases[] = {
      {"a lone Escape waits out the timeout", {{0, "\033"}}, 24, {}},
      {"and is the Escape key once it passed", {{0, "\033"}}, 25, {esc}},
      {"a sequence split across reads is one key", {{0, "\033["}, {10, "A"}}, 10, {up}},
      {"a sequence split past the timeout falls apart", {{0, "\033["}, {30, "A"}}, 30, {esc, "[", "A"}},
      {"several keys in one read", {{0, "ab\033[Bc\r"}}, 0, {"a", "b", show(ext(scan::kDown)), "c", "ENTER"}},
      {"Escape before a sequence needs no wait", {{0, "\033\033[A"}}, 0, {esc, up}},
      {"Escape then a key after the timeout", {{0, "\033"}, {40, "x"}}, 40, {esc, "x"}},
      {"a character split across reads gives nothing", {{0, "\xc3"}, {1, "\xa9q"}}, 1, {"q"}},
      {"half a character that never ends gives nothing", {{0, "\xe2\x82"}}, 50, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.keys, run(c.chunks, c.endMs));
  }
}

TEST(KeyInput, DeadlineCountsFromTheFirstHeldByte) {
  KeyInput input;
  std::deque<Key> out;
  input.feed("\033", milliseconds(100));
  // Only 10 ms have passed since the Escape arrived, so it stays held and no key comes out.
  input.take(milliseconds(110), out);
  input.feed("[1;", milliseconds(110));
  input.take(milliseconds(110), out);
  EXPECT_TRUE(input.holding());
  // 100 + 25 gives 125. Had the bytes fed at 110 restarted the wait, this would be 135, and a slow
  // trickle of bytes could hold the Escape back indefinitely.
  EXPECT_EQ(milliseconds(125), input.deadline());
  input.feed("5A", milliseconds(120));
  input.take(milliseconds(120), out);
  // Asserted because front() needs an element. The three feeds join into "\033[1;5A", complete at
  // 120 and so ahead of the deadline.
  ASSERT_EQ(1u, out.size());
  EXPECT_EQ(show(ext(141)), show(out.front()));
  // Nothing may stay behind once the sequence is used up, or the old deadline would still apply to
  // the next key.
  EXPECT_FALSE(input.holding());
}

}  // namespace
}  // namespace velkar::platform

// Keyboard mode's typed characters: each goes out at once, a bracket key as its prosign.
#include "screen/keyboard_mode.h"

#include <gtest/gtest.h>

#include "support/station_fixture.h"

namespace velkar::screen {
namespace {

using testing::TestStation;

TEST(KeyboardMode, TypedCharactersAndBracketProsigns) {
  struct Case {
    const char* key;
    const char* sent;
  };
  const Case cases[] = {
      {"a", "A"}, {"[", "\\KN"}, {"]", "\\SK"}, {"{", "\\AR"}, {"}", "\\AS"}, {"|", "\\AA"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    TestStation t;
    t.press(c.key);
    t.pause(std::chrono::seconds(3));  // sent by then
    t.press("UP");
    KeyboardExit exit = KeyboardExit::Redraw;
    ASSERT_TRUE(t.run([&](core::Station& st) { exit = keyboardMode(st); }));
    EXPECT_EQ(KeyboardExit::Arrow, exit);
    EXPECT_EQ(c.sent, testing::decodeTrace(t.keyEdges(), t.st.state.timing.unitIterations / 6000.0));
  }
}

}  // namespace
}  // namespace velkar::screen

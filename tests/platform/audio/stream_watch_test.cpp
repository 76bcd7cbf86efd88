// The sound stream's watch: the silence of a stream starting (or restarting after an
// underrun) is not a loss, a flowing stream that stops or ends is, and a device that stays
// away is looked for less and less often.
#include "platform/audio/stream_watch.h"

#include <gtest/gtest.h>

namespace velkar::platform {
namespace {

using std::chrono::milliseconds;
using Change = StreamWatch::Change;

struct Step {
  int atMs;               // since the stream was opened
  std::uint64_t buffers;  // the callback's count then
  bool active;            // what the library says
  Change want;
};
struct Case {
  const char* name;
  std::vector<Step> steps;
};

TEST(StreamWatch, TellsAStartFromALoss) {
  const Case cases[] = {
      {"silent for two seconds after it opens, then flowing",
       {{100, 6, false, Change::None},
        {1900, 6, false, Change::None},
        {2000, 50, true, Change::None},
        {2100, 120, true, Change::Flowing},
        {2200, 200, true, Change::None}}},
      {"a flowing stream silent for 3 s is lost, not before",
       {{500, 400, true, Change::Flowing}, {3400, 400, true, Change::None}, {3500, 400, true, Change::Lost}}},
      {"a flowing stream the library ends is lost at once",
       {{500, 400, true, Change::Flowing}, {600, 470, false, Change::Lost}}},
      {"inactive while starting is no loss", {{100, 6, false, Change::None}, {9900, 6, false, Change::None}}},
      {"a stream that never flows is lost after 10 s", {{5000, 6, true, Change::None}, {10000, 6, true, Change::Lost}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StreamWatch watch;
    const StreamWatch::Time t0{};
    watch.opened(t0, 0);
    for (const Step& s : c.steps) {
      SCOPED_TRACE(s.atMs);
      EXPECT_EQ(s.want, watch.look(t0 + milliseconds(s.atMs), s.buffers, s.active));
    }
  }

  // Opened again, it starts afresh: not flowing, and its first silence is no loss.
  StreamWatch watch;
  const StreamWatch::Time t0{};
  watch.opened(t0, 1000);
  ASSERT_EQ(Change::Flowing, watch.look(t0 + milliseconds(500), 1200, true));
  watch.opened(t0 + milliseconds(9000), 1200);
  EXPECT_FALSE(watch.flowing());
  EXPECT_EQ(Change::None, watch.look(t0 + milliseconds(12500), 1206, false));
}

TEST(StreamWatch, LooksLessOftenTheLongerTheDeviceIsAway) {
  using std::chrono::seconds;
  const std::pair<seconds, seconds> cases[] = {
      {seconds(0), seconds(1)},   {seconds(19), seconds(1)},   {seconds(20), seconds(5)},
      {seconds(119), seconds(5)}, {seconds(120), seconds(30)}, {seconds(3600), seconds(30)},
  };
  for (const auto& [away, wait] : cases) EXPECT_EQ(wait, retryAfter(away)) << away.count();
}

}  // namespace
}  // namespace velkar::platform

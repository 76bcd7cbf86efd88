// The scripted front-end for tests: keys arrive at chosen virtual times, and the
// program's waits move the virtual clock to the next key. When the program waits for
// a key and none is left, the script ends: Shutdown("script ended") unwinds the station.
#pragma once
#include <deque>
#include <functional>
#include <string>

#include "platform/terminal/console.h"

namespace velkar::testing {

class ScriptedFrontend final : public platform::Frontend {
 public:
  struct Entry {
    platform::Nanos time;
    platform::Key key;
  };

  /// Queues a key to arrive at an absolute virtual time.
  void at(platform::Nanos time, platform::Key key) { script_.push_back({time, key}); }
  bool empty() const { return script_.empty(); }
  size_t pending() const { return script_.size(); }
  /// The program may run this long past the last key without waiting for one (a guard
  /// against a loop that never ends, such as receive with no key).
  platform::Nanos horizon = std::chrono::hours(2);
  int renders = 0;
  /// Called at every key check with the clock (a test that moves the wall clock meanwhile).
  std::function<void(platform::Clock&)> onRead;

  void readKeys(platform::Clock& clock, std::deque<platform::Key>& out) override;
  void render(const platform::Screen&) override { ++renders; }
  void waitInput(platform::Clock& clock, platform::Nanos deadline) override;

 private:
  std::deque<Entry> script_;
  platform::Nanos lastKey_{0};
};

}  // namespace velkar::testing

// Delivery of scripted keys by virtual time.
#include "support/scripted_frontend.h"

#include <algorithm>

namespace velkar::testing {

void ScriptedFrontend::readKeys(platform::Clock& clock, std::deque<platform::Key>& out) {
  if (onRead) onRead(clock);
  const auto now = clock.now();
  // Only the front entry is looked at, so a key queued behind a later one waits for it.
  while (!script_.empty() && script_.front().time <= now) {
    lastKey_ = std::max(lastKey_, script_.front().time);
    out.push_back(script_.front().key);
    script_.pop_front();
  }
  if (script_.empty() && now > lastKey_ + horizon) throw platform::Shutdown("script ended");
}

// With no key left the script ends here, whatever the deadline. Otherwise the clock stops at the
// deadline or the next key, whichever is earlier.
void ScriptedFrontend::waitInput(platform::Clock& clock, platform::Nanos deadline) {
  if (script_.empty()) throw platform::Shutdown("script ended");
  clock.sleepUntil(std::min(deadline, script_.front().time));
}

}  // namespace velkar::testing

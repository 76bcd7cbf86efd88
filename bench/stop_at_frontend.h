// A front-end for receive benchmarks: no terminal, and one key at a set time ends receive.
#pragma once
#include <deque>
#include <string>

#include "platform/console.h"

namespace velkar {

class StopAt final : public platform::Frontend {
 public:
  explicit StopAt(platform::Nanos t) : stopAt_(t) {}
  void readKeys(platform::Clock& clock, std::deque<std::string>& out) override {
    if (!sent_ && clock.now() >= stopAt_) {
      out.push_back("q");
      sent_ = true;
    }
  }
  void render(const platform::Screen&) override {}
  void waitInput(platform::Clock& clock, platform::Nanos deadline) override { clock.sleepUntil(deadline); }

 private:
  platform::Nanos stopAt_;
  bool sent_ = false;
};

}  // namespace velkar

// What the receive benchmarks run on: a front-end with no terminal where one key at a set
// time ends receive, and a silent station on simulated ports around it.
#pragma once
#include <deque>
#include <string>

#include "core/station.h"
#include "platform/hardware.h"
#include "platform/terminal/console.h"

namespace velkar {

class StopAt final : public platform::Frontend {
 public:
  explicit StopAt(platform::Nanos t) : stopAt_(t) {}
  void readKeys(platform::Clock& clock, std::deque<platform::Key>& out) override {
    if (!sent_ && clock.now() >= stopAt_) {
      out.push_back(platform::Key::character('q'));
      sent_ = true;
    }
  }
  void render(const platform::Screen&) override {}
  void waitInput(platform::Clock& clock, platform::Nanos deadline) override { clock.sleepUntil(deadline); }

 private:
  platform::Nanos stopAt_;
  bool sent_ = false;
};

/// A station on `clock` (virtual or real) that receives until `runFor` has passed: the
/// text window set, delayCount at the Pacer's rate, so the entry estimate is one dot at
/// `speedWpm`.
struct ReceiveStation {
  ReceiveStation(platform::Clock& c, platform::Nanos runFor, int speedWpm)
      : clock(c),
        frontend(c.now() + runFor),
        console(frontend, c),
        pacer(c, [this] { console.serviceEvents(); }, {}),
        hw(c, ports, sidetone, pacer),
        st{core::ProgramState{}, console, hw} {
    st.state.settings.speedWpm = speedWpm;
    st.state.settings.delayCount = 6000;
    st.screen().setWindow(21, 25);
  }
  platform::Clock& clock;
  StopAt frontend;
  platform::Console console;
  platform::PortBus ports;
  platform::SilentSidetone sidetone;
  platform::Pacer pacer;
  platform::Hardware hw;
  core::Station st;
};

}  // namespace velkar

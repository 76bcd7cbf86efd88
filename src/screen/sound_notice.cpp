// Sound notices: a trouble is said once when it starts (and again when the operator turns
// the sidetone on while it lasts); its end is said for a few seconds.
#include "screen/sound_notice.h"

#include <chrono>

namespace velkar::screen {

namespace {
constexpr auto kLookEvery = std::chrono::milliseconds(100);
}

bool SoundNotices::mainScreenUp() const {
  // The main screen's title row; every other screen clears it.
  return st_.state.screen.displayOn && st_.screen().rowText(1).find("MORSE PROGRAM Ver.") != std::string::npos;
}

void SoundNotices::show(const std::string& text) {
  std::string cells = text.substr(0, kWidth);
  cells.resize(kWidth, ' ');
  st_.screen().putText(kRow, 1, cells);
  shown_ = text;
}

void SoundNotices::poll() {
  const platform::Nanos now = st_.hw.clock().now();
  if (now - lastLook_ < kLookEvery) return;
  lastLook_ = now;
  if (capture_ && trace_)
    for (const std::string& line : capture_->take()) trace_->event(now, "stderr " + line);
  else if (capture_) capture_->take();

  const bool on = st_.state.settings.sidetoneOn;
  const std::string trouble = st_.hw.sidetone().trouble();
  if (trouble != trouble_ || (on && !sidetoneWasOn_)) {
    if (!trouble.empty()) {
      pending_ = "Sidetone: " + trouble;
      if (trace_) trace_->event(now, "sound " + trouble);
    } else if (!trouble_.empty()) {
      pending_ = "Sidetone: sound device back";
      if (trace_) trace_->event(now, "sound back");
    }
    trouble_ = trouble;
  }
  sidetoneWasOn_ = on;
  if (!mainScreenUp()) return;
  // What we showed may have been drawn over by the screen itself.
  if (!shown_.empty() && st_.screen().rowText(kRow).rfind(shown_, 0) != 0) shown_.clear();
  const double seconds = st_.hw.monotonicSeconds();
  if (!pending_.empty() && on) {
    show(pending_);
    backAt_ = trouble_.empty() ? seconds : -1;
    pending_.clear();
  } else if (!pending_.empty() && trouble_.empty()) {
    pending_.clear();  // it came back while nobody listened
  }
  if (!shown_.empty() && backAt_ >= 0 && seconds - backAt_ >= kBackSeconds) {
    show("");
    shown_.clear();
    backAt_ = -1;
  }
}

}  // namespace velkar::screen

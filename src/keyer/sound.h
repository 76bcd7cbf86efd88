// The keying daemon's sidetone: one backend at a time, switched by sound system (ESC f)
// while the daemon runs; the Hardware holds this one object throughout.
#pragma once
#include <functional>
#include <memory>

#include "platform/audio/sidetone.h"

namespace velkar::keyer {

class SwitchableSidetone final : public platform::Sidetone {
 public:
  /// `open` makes the backend of a sound system (c o a p n s); it never fails, a
  /// system that is not there gives a silent backend.
  explicit SwitchableSidetone(std::function<std::unique_ptr<platform::Sidetone>(char)> open) : open_(std::move(open)) {}
  /// Stops the current backend and opens the one for `system`.
  void select(char system) {
    if (current_) current_->stop();
    current_.reset();
    current_ = open_(system);
  }
  void tone(int hz, int ticks) override {
    if (current_) current_->tone(hz, ticks);
  }
  void beep() override {
    if (current_) current_->beep();
  }
  void stop() noexcept override {
    if (current_) current_->stop();
  }
  std::string trouble() override { return current_ ? current_->trouble() : ""; }
  void retry() override {
    if (current_) current_->retry();
  }

 private:
  std::function<std::unique_ptr<platform::Sidetone>(char)> open_;
  std::unique_ptr<platform::Sidetone> current_;
};

}  // namespace velkar::keyer

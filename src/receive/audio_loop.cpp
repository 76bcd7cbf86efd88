// The receive loop for audio. It sleeps on the terminal between passes (a key is seen at
// once, and the audio waits in the input's buffer), then hands the receiver what has
// arrived and brings the window up to date with its text. When the receiver decodes a
// stretch again, the window is drawn afresh from the text; when F1 has cleared the
// window meanwhile, what was shown before is not drawn again.
#include "receive/audio_loop.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <string_view>

#include "receive/audio_receiver.h"

namespace velkar::receive {

namespace {

constexpr auto kPass = std::chrono::milliseconds(20);
constexpr auto kStatusEvery = std::chrono::milliseconds(250);
constexpr std::string_view kBanner = "RECEIVE: ";

class AudioReceive {
 public:
  AudioReceive(platform::Console& console, platform::AudioInput& input, double pitchHz, double wpm,
               const PrintObserver& observer)
      : console_(console), input_(input), observer_(observer), pitch_(pitchHz), wpm_(wpm) {}

  void run() {
    platform::Screen& screen = console_.screen();
    platform::Clock& clock = console_.clock();
    screen.clearWindow();
    screen.print(kBanner);
    noteCursor();
    input_.restart(clock.now());
    rx_ = std::make_unique<AudioReceiver>(settings());
    platform::Nanos statusAt{-kStatusEvery};
    for (;;) {
      if (!console_.pollKey().none()) break;
      const platform::Nanos now = clock.now();
      float block[1024];
      for (std::size_t n; (n = input_.take(now, block, std::size(block))) > 0;) {
        // A live source tells its rate only when its header comes: the receiver starts again at it.
        if (input_.sampleRate() != rx_->sampleRate()) rx_ = std::make_unique<AudioReceiver>(settings());
        rx_->feed(block, n);
      }
      update();
      if (now - statusAt >= kStatusEvery) {
        showReceiveStatus(screen, rx_->status());
        statusAt = now;
      }
      console_.idle(kPass);
    }
    // A key ended receive: it has been consumed.
    screen.clearWindow();
    showReceiveStatus(screen, "");
  }

 private:
  AudioReceiverSettings settings() const { return {input_.sampleRate(), pitch_, wpm_}; }

  void noteCursor() {
    row_ = console_.screen().cursorRow();
    column_ = console_.screen().cursorColumn();
  }

  // The window shows the banner (unless F1 cleared it) and the text from `from_` on.
  void update() {
    platform::Screen& screen = console_.screen();
    if (screen.cursorRow() != row_ || screen.cursorColumn() != column_) {
      // Something else wrote to the window (F1 cleared it): what was shown stays gone.
      from_ += shown_.size();
      shown_.clear();
      banner_ = false;
    }
    const std::string& text = rx_->text();
    const std::string want = text.substr(std::min(from_, text.size()));
    std::size_t same = 0;
    while (same < want.size() && same < shown_.size() && want[same] == shown_[same]) ++same;
    if (same == shown_.size() && same == want.size()) return;
    if (same == shown_.size()) {
      screen.print(std::string_view(want).substr(same));
    } else {
      // A stretch decoded again: the window drawn afresh. Whole rows dropped from the front
      // leave every later character where it would have been.
      const std::string all = (banner_ ? std::string(kBanner) : std::string()) + want;
      const auto cols = static_cast<std::size_t>(platform::kCols);
      const auto rows = static_cast<std::size_t>(screen.windowBottom() - screen.windowTop() + 1);
      const std::size_t drop = all.size() > (rows + 1) * cols ? (all.size() - rows * cols) / cols * cols : 0;
      screen.clearWindow();
      screen.print(std::string_view(all).substr(drop));
      if (observer_)
        for (std::size_t i = same; i < shown_.size(); ++i) observer_('\b');
    }
    if (observer_)
      for (std::size_t i = same; i < want.size(); ++i) observer_(want[i]);
    shown_ = want;
    noteCursor();
  }

  platform::Console& console_;
  platform::AudioInput& input_;
  const PrintObserver& observer_;
  double pitch_;
  double wpm_;  // where the receiver starts looking for the sender's speed
  std::unique_ptr<AudioReceiver> rx_;
  std::string shown_;         // the text the window shows, after the banner
  bool banner_ = true;        // whether the banner is still there
  std::size_t from_ = 0;      // the first character of the text the window shows
  int row_ = 0, column_ = 0;  // where the cursor was left
};

}  // namespace

void showReceiveStatus(platform::Screen& screen, const std::string& text) {
  const std::size_t width = platform::kCols - kStatusColumn + 1;
  std::string half(width, ' ');
  const std::string shown = text.substr(0, width);
  half.replace(half.size() - shown.size(), shown.size(), shown);
  const std::string row = screen.rowText(kStatusRow);
  if (row.size() < platform::kCols || row.substr(kStatusColumn - 1) != half)
    screen.putText(kStatusRow, kStatusColumn, half);
}

void receiveAudio(platform::Console& console, platform::AudioInput& input, double pitchHz, double expectedWpm,
                  const PrintObserver& observer) {
  AudioReceive(console, input, pitchHz, expectedWpm, observer).run();
}

}  // namespace velkar::receive

// The receive loop for audio. It sleeps on the terminal between passes (a key is seen at
// once, and the audio waits in the input's buffer), then hands the receiver what has
// arrived and brings the window up to date with its text. When the receiver decodes a
// stretch again, the window is drawn afresh from the text; when F1 has cleared the
// window meanwhile, what was shown before is not drawn again.
#include "screen/receive_status.h"

#include <chrono>
#include <memory>

#include "receive/audio_receiver.h"
#include "receive/sampler.h"

namespace velkar::screen {

namespace {

constexpr int kStatusRow = 20;
constexpr int kStatusColumn = 51;  // columns 1-50 hold the rig line and sound notices
constexpr auto kPass = std::chrono::milliseconds(20);
constexpr auto kStatusEvery = std::chrono::milliseconds(250);
constexpr std::string_view kBanner = "RECEIVE: ";

class AudioReceive {
 public:
  AudioReceive(core::Station& st, platform::AudioInput& input, double pitchHz, const receive::PrintObserver& observer)
      : st_(st), input_(input), observer_(observer), pitch_(pitchHz) {}

  void run() {
    platform::Screen& screen = st_.screen();
    screen.clearWindow();
    screen.print(kBanner);
    noteCursor();
    input_.restart(st_.hw.clock().now());
    rx_ = std::make_unique<receive::AudioReceiver>(receive::AudioReceiverSettings{input_.sampleRate(), pitch_});
    platform::Nanos statusAt{-kStatusEvery};
    for (;;) {
      if (!st_.console.pollKey().empty()) break;
      const platform::Nanos now = st_.hw.clock().now();
      float block[1024];
      for (std::size_t n; (n = input_.take(now, block, std::size(block))) > 0;) {
        // A live source tells its rate only when its header comes: the receiver starts again at it.
        if (input_.sampleRate() != rx_->sampleRate())
          rx_ = std::make_unique<receive::AudioReceiver>(receive::AudioReceiverSettings{input_.sampleRate(), pitch_});
        rx_->feed(block, n);
      }
      update();
      if (now - statusAt >= kStatusEvery) {
        showReceiveStatus(st_, rx_->status());
        statusAt = now;
      }
      st_.console.idle(kPass);
    }
    // A key ended receive: it has been consumed.
    screen.clearWindow();
  }

 private:
  void noteCursor() {
    row_ = st_.screen().cursorRow();
    column_ = st_.screen().cursorColumn();
  }

  // The window shows the banner (unless F1 cleared it) and the text from `from_` on.
  void update() {
    platform::Screen& screen = st_.screen();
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

  core::Station& st_;
  platform::AudioInput& input_;
  const receive::PrintObserver& observer_;
  double pitch_;
  std::unique_ptr<receive::AudioReceiver> rx_;
  std::string shown_;         // the text the window shows, after the banner
  bool banner_ = true;        // whether the banner is still there
  std::size_t from_ = 0;      // the first character of the text the window shows
  int row_ = 0, column_ = 0;  // where the cursor was left
};

}  // namespace

void showReceiveStatus(core::Station& st, const std::string& text) {
  const std::size_t width = platform::kCols - kStatusColumn + 1;
  std::string half(width, ' ');
  const std::string shown = text.substr(0, width);
  half.replace(half.size() - shown.size(), shown.size(), shown);
  const std::string row = st.screen().rowText(kStatusRow);
  if (row.size() < platform::kCols || row.substr(kStatusColumn - 1) != half)
    st.screen().putText(kStatusRow, kStatusColumn, half);
}

void clearReceiveStatus(core::Station& st) { showReceiveStatus(st, ""); }

void attachAudioReceiver(core::Station& st, platform::AudioInput& input, double pitchHz, bool autoPitch) {
  st.state.receive.fromAudio = [&st, &input, pitchHz, autoPitch](const receive::PrintObserver& observer) {
    const double pitch = autoPitch ? 0 : (pitchHz > 0 ? pitchHz : st.state.settings.sidetoneHz);
    AudioReceive(st, input, pitch, observer).run();
  };
}

}  // namespace velkar::screen

// Whether a sound stream still plays, judged from outside by the count of buffers its
// callback has filled. A stream through a sound server may ask for nothing for a second or
// two after it starts (the server fills its own buffer first, and does the same after an
// underrun), so a stream counts as flowing only once its callback has come steadily, and
// only a flowing stream that stops, or that the library calls inactive, is lost.
//
//   Starting --more than kFlowingBuffers--> Flowing --inactive, or no buffer for kSilent--> Lost
//   Starting --nothing for kNeverStarted--> Lost
#pragma once
#include <chrono>
#include <cstdint>

namespace velkar::platform {

class StreamWatch {
 public:
  using Time = std::chrono::steady_clock::time_point;
  enum class Change { None, Flowing, Lost };
  static constexpr std::uint64_t kFlowingBuffers = 100;  // beyond those filled before it starts
  static constexpr std::chrono::seconds kSilent{3};
  static constexpr std::chrono::seconds kNeverStarted{10};

  /// A stream was opened at `t`, the callback's count then at `buffers`.
  void opened(Time t, std::uint64_t buffers) {
    openedAt_ = progressAt_ = t;
    firstBuffers_ = lastBuffers_ = buffers;
    flowing_ = false;
  }
  /// One look at `t`: the count now, and whether the library still calls the stream active.
  /// Says Flowing once when it starts to flow, and Lost when it has stopped.
  Change look(Time t, std::uint64_t buffers, bool active) {
    if (buffers != lastBuffers_) lastBuffers_ = buffers, progressAt_ = t;
    if (!flowing_) {
      if (buffers - firstBuffers_ > kFlowingBuffers) {
        flowing_ = true;
        return Change::Flowing;
      }
      return t - openedAt_ >= kNeverStarted ? Change::Lost : Change::None;
    }
    return !active || t - progressAt_ >= kSilent ? Change::Lost : Change::None;
  }
  bool flowing() const { return flowing_; }

 private:
  Time openedAt_{}, progressAt_{};
  std::uint64_t firstBuffers_ = 0, lastBuffers_ = 0;
  bool flowing_ = false;
};

/// How long to wait before looking again for a device that has been away for `away`: every
/// second at first (a sound server restarting), less often the longer it stays away, since
/// each look starts the sound library afresh and the system's sound plugins keep a little
/// memory every time.
inline std::chrono::seconds retryAfter(std::chrono::steady_clock::duration away) {
  if (away < std::chrono::seconds(20)) return std::chrono::seconds(1);
  if (away < std::chrono::minutes(2)) return std::chrono::seconds(5);
  return std::chrono::seconds(30);
}

}  // namespace velkar::platform

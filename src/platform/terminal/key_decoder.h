// Key decoding: the bytes a terminal sends, turned into Keys (a character or an
// extended key with its PC scan code; see keys.h). decode() is a pure
// function over the bytes read so far; KeyInput adds the escape timeout that tells a
// lone Escape from the start of a sequence.
#pragma once
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/system/clock.h"
#include "platform/terminal/keys.h"

namespace velkar::platform {

/// What the bytes at the front of the input are.
enum class Match {
  Complete,  // a whole key: `key` (possibly none, a sequence that means nothing here), `used` bytes
  Partial,   // the start of a longer sequence: wait for more, up to kEscapeTimeout
  None,      // no sequence starts here: the first byte is a key by itself
};

/// The answer of KeyDecoder::decode.
struct Decoded {
  Match match = Match::None;
  Key key;               // meaningful for Complete only
  std::size_t used = 0;  // bytes the key took; 0 unless Complete
};

/// How long a partial sequence is held before its first byte is taken on its own.
inline constexpr Nanos kEscapeTimeout = std::chrono::milliseconds(25);

/// The built-in forms of xterm, the Linux console, tmux, screen and rxvt, plus the
/// sequences the terminal's own description adds.
class KeyDecoder {
 public:
  /// Adds the sequence a terminal description gives for `key`; it takes precedence over
  /// the built-in forms. Sequences that begin with a printable character are ignored, so
  /// a broken description cannot take over typing.
  void addSequence(std::string bytes, Key key);
  /// Decodes the front of `bytes`; an empty input is Partial.
  Decoded decode(std::string_view bytes) const;

 private:
  std::vector<std::pair<std::string, Key>> extra_;
};

/// Adds the terminal description's key sequences (kf1..kf12, the cursor keys, Home, End,
/// PgUp, PgDn, Insert, Delete, Backspace, keypad Enter). `lookup` gives a capability's
/// string, or nullptr when the terminal has none.
void addTerminfoKeys(KeyDecoder& decoder, const std::function<const char*(const char*)>& lookup);

/// Bytes from the terminal in, keys out. A partial sequence is held until it completes
/// or kEscapeTimeout has passed since its first byte arrived; then that byte stands
/// alone (an Escape gives 27) and decoding goes on with the rest.
class KeyInput {
 public:
  explicit KeyInput(KeyDecoder decoder = {}) : decoder_(std::move(decoder)) {}

  /// Appends bytes that arrived at `now`.
  void feed(std::string_view bytes, Nanos now);
  /// Appends every key the held bytes make by `now`.
  void take(Nanos now, std::deque<Key>& out);
  /// True while bytes of an unfinished sequence are held.
  bool holding() const { return !buffer_.empty(); }
  /// When the held bytes are given up; meaningful while holding().
  Nanos deadline() const { return since_ + kEscapeTimeout; }
  /// The decoder in use, for adding the terminal's own sequences.
  KeyDecoder& decoder() { return decoder_; }

 private:
  KeyDecoder decoder_;
  std::string buffer_;
  Nanos since_{0};  // arrival of the oldest held byte
  Nanos last_{0};   // arrival of the newest byte
};

}  // namespace velkar::platform

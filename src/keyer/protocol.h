// The keying daemon's network protocol: one UDP datagram is one request. A datagram that
// does not start with ESC (27) is text to key; ESC and one character name a setting or
// an action, and the rest of the datagram is its value. A NUL ends the request: loggers
// send fixed-size buffers with stale bytes after it. Parsing is pure: bytes in, one
// Request out, whatever the bytes.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace velkar::keyer {

enum class RequestKind {
  Text,         // text: the characters to key; echo: answer with the text once keyed
  Reset,        // ESC 0: back to the start-up settings
  Speed,        // ESC 2: value [WPM] 4-99
  Tone,         // ESC 3: value [Hz] 0-4000, 0 silences the sidetone
  Abort,        // ESC 4
  Exit,         // ESC 5
  WordMode,     // ESC 6
  Weighting,    // ESC 7: value -50..50
  Device,       // ESC 8: text names the device
  Obsolete,     // ESC 9: the port base of old hardware; no effect
  Ptt,          // ESC a: value 1 on, 0 off
  SsbWay,       // ESC b: value 1 sound card, 0 microphone
  Tune,         // ESC c: value [s], at most 10
  PttDelay,     // ESC d: value [ms] 0-50 (larger values are taken as 50)
  Band,         // ESC e: value 0-15
  SoundSystem,  // ESC f: text is one of c o a p n s
  Volume,       // ESC g: value [%] 0-100
  Reply,        // ESC h: text is what follows "h" in the answer
  Invalid,      // anything else: problem says why; the request is ignored
};

struct Request {
  RequestKind kind = RequestKind::Invalid;
  int value = 0;
  std::string text;
  bool echo = false;
  std::string problem;
};

/// The request one datagram carries.
Request parseDatagram(std::string_view bytes);

/// At most `max` bytes of `value` for a message: printable ASCII as it is, anything else
/// as \xNN, quotes and backslashes escaped, and "... (N bytes)" when it was cut.
std::string shortQuote(std::string_view value, std::size_t max = 32);

/// Text as it is keyed: a trailing "\n" or "\r\n" dropped, letters upper-cased, control
/// characters and bytes above 126 left out.
std::string keyableText(std::string_view text);

}  // namespace velkar::keyer

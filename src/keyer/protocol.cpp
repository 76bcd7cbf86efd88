// Datagram parsing. Numbers may carry blanks around them (loggers pad them); anything
// else around a number makes the request invalid rather than half-read.
#include "keyer/protocol.h"

#include <charconv>
#include <cstdio>

namespace velkar::keyer {

namespace {

// Turns the bytes of one datagram into a Request without keeping any state between calls.
// parseDatagram cuts the input at the first NUL and looks at the first byte: text goes through
// keyableText, while an ESC request is chosen by its second byte and built by number or plain.
// Whatever fails a check goes through invalid, whose message quotes the sender's bytes through
// shortQuote where they are shown.
constexpr char kEsc = 27;

// The result is a view into the caller's bytes, valid only as long as they are. Blanks inside
// stay, so "1 2" is later refused as a number.
std::string_view trimmed(std::string_view v) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!v.empty() && blank(v.front())) v.remove_prefix(1);
  while (!v.empty() && blank(v.back())) v.remove_suffix(1);
  return v;
}

// The kind is left at its default, Invalid.
Request invalid(std::string problem) {
  Request r;
  r.problem = std::move(problem);
  return r;
}

/// A whole number in lo..hi, with an optional sign (a value above hi is taken as hi
/// when `clampHigh`).
Request number(RequestKind kind, std::string_view raw, int lo, int hi, const char* what, bool clampHigh = false) {
  const std::string_view v = trimmed(raw);
  // A second view loses the plus sign, which std::from_chars does not read, so the message can
  // still quote the value as it was sent.
  std::string_view digits = v;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  int n = 0;
  const auto [end, err] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (digits.empty() || err != std::errc() || end != digits.data() + digits.size())
    return invalid(std::string(what) + ": not a number: " + shortQuote(v));
  // Only the upper end is clamped: a PTT delay of 70 becomes 50, but -1 is still out of range. A
  // number too large for int has already been refused above.
  if (clampHigh && n > hi) n = hi;
  if (n < lo || n > hi)
    return invalid(std::string(what) + " " + std::to_string(n) + " out of range " + std::to_string(lo) + ".." +
                   std::to_string(hi));
  Request r;
  r.kind = kind;
  r.value = n;
  return r;
}

Request plain(RequestKind kind, std::string text = "") {
  Request r;
  r.kind = kind;
  r.text = std::move(text);
  return r;
}

}  // namespace

// `max` counts bytes of `value`, not of the result, where one byte can become four characters.
// With the default, 40 letters give the first 32 in quotes and then "... (40 bytes)".
std::string shortQuote(std::string_view value, std::size_t max) {
  std::string out = "\"";
  for (std::size_t i = 0; i < value.size() && i < max; ++i) {
    // Plain char may be signed; without the cast, byte E9 could be negative and print as
    // \xFFFFFFE9, which would not fit in `hex`.
    const auto c = static_cast<unsigned char>(value[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 32 && c <= 126) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  out += '"';
  if (value.size() > max) out += "... (" + std::to_string(value.size()) + " bytes)";
  return out;
}

std::string keyableText(std::string_view text) {
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // Characters are removed, not replaced by a space, so "a", a tab and "b" become "AB". The
    // result can be empty.
    if (c < 32 || c > 126) continue;
    out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c);
  }
  return out;
}

Request parseDatagram(std::string_view bytes) {
  // Without a NUL, find gives npos and substr keeps everything. ESC, "240", NUL and stale bytes is
  // read as speed 40.
  bytes = bytes.substr(0, bytes.find('\0'));
  if (bytes.empty()) return invalid("empty datagram");
  if (bytes.front() != kEsc) {
    Request r;
    r.kind = RequestKind::Text;
    std::string_view text = bytes;
    // The line ending goes first, or the caret in "cq^\r\n" would not be last and no echo would be
    // noticed. Only one caret is taken off, so "cq^^" keeps the other in the text.
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    // A caret at the end asks for the text back once it has been keyed.
    if (!text.empty() && text.back() == '^') {
      text.remove_suffix(1);
      r.echo = true;
    }
    r.text = keyableText(text);
    return r;
  }
  if (bytes.size() < 2) return invalid("ESC without a request");
  // This may be empty; number then refuses it, and plain requests such as ESC 4 ignore it.
  const std::string_view value = bytes.substr(2);
  switch (bytes[1]) {
    case '0': return plain(RequestKind::Reset);
    case '2': return number(RequestKind::Speed, value, 4, 99, "speed");
    case '3': return number(RequestKind::Tone, value, 0, 4000, "tone");
    case '4': return plain(RequestKind::Abort);
    case '5': return plain(RequestKind::Exit);
    case '6': return plain(RequestKind::WordMode);
    case '7': return number(RequestKind::Weighting, value, -50, 50, "weighting");
    case '8': {
      const std::string_view v = trimmed(value);
      if (v.empty()) return invalid("device: no name");
      return plain(RequestKind::Device, std::string(v));
    }
    case '9': return plain(RequestKind::Obsolete);
    case 'a': return number(RequestKind::Ptt, value, 0, 1, "PTT");
    case 'b': return number(RequestKind::SsbWay, value, 0, 1, "SSB way");
    case 'c': return number(RequestKind::Tune, value, 0, 10, "tune", true);
    case 'd': return number(RequestKind::PttDelay, value, 0, 50, "PTT delay", true);
    case 'e': return number(RequestKind::Band, value, 0, 15, "band index");
    case 'f': {
      const std::string_view v = trimmed(value);
      if (v.size() != 1 || std::string_view("coapns").find(v[0]) == std::string_view::npos)
        return invalid("sound system: " + shortQuote(v) + " is none of c o a p n s");
      return plain(RequestKind::SoundSystem, std::string(v));
    }
    case 'g': return number(RequestKind::Volume, value, 0, 100, "volume");
    // Passed on untrimmed, unlike the device name, so blanks and line endings stay in the answer's
    // text.
    case 'h': return plain(RequestKind::Reply, std::string(value));
    default: {
      char code[8];
      // The code is shown in hexadecimal because it may be unprintable: ESC z is reported as "ESC
      // 7Ah".
      std::snprintf(code, sizeof code, "%02X", static_cast<unsigned char>(bytes[1]));
      return invalid(std::string("unknown request ESC ") + code + "h");
    }
  }
}

}  // namespace velkar::keyer

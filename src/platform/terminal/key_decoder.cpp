// Key decoding. Escape sequences are parsed by their shape (CSI "ESC [ params final",
// SS3 "ESC O [digits] final", the Linux console's "ESC [ [ letter", Alt as "ESC char")
// and then looked up, so the modifier forms ("ESC [ 1 ; 5 A") need no table rows.
// A modified key gets the code the PC keyboard gives it (Shift+F1 is 84, Ctrl+Left 115),
// which the key reader drops like every other extended key it does not know.
#include "platform/terminal/key_decoder.h"

#include <algorithm>

#include "platform/terminal/keys.h"

namespace velkar::platform {

namespace {

constexpr char kEsc = 27;

// xterm's modifier parameter is 1 + a bit set; Meta is taken as Alt.
constexpr int kShift = 1, kAlt = 2, kCtrl = 4, kMeta = 8;

int modifierBits(int parameter) {
  if (parameter < 2) return 0;
  int bits = (parameter - 1) & 15;
  if (bits & kMeta) bits = (bits & ~kMeta) | kAlt;
  return bits;
}

struct CursorCodes {
  int plain, ctrl, alt;
};
// The PC codes of the cursor block; Shift leaves them as they are.
constexpr CursorCodes kCursorCodes[] = {
    {scan::kUp, 141, 152},     {scan::kDown, 145, 160},   {scan::kLeft, 115, 155},   {scan::kRight, 116, 157},
    {scan::kHome, 119, 151},   {scan::kEnd, 117, 159},    {scan::kPageUp, 132, 153}, {scan::kPageDown, 118, 161},
    {scan::kInsert, 146, 162}, {scan::kDelete, 147, 163},
};

/// The extended key for a plain scan code under modifier bits; Alt ranks above Ctrl,
/// Ctrl above Shift, as on the PC.
Key withModifiers(int plainCode, int bits) {
  if (plainCode >= scan::kF1 && plainCode <= scan::kF10) {
    const int n = plainCode - scan::kF1;
    if (bits & kAlt) return extendedKey(104 + n);
    if (bits & kCtrl) return extendedKey(94 + n);
    if (bits & kShift) return extendedKey(84 + n);
    return extendedKey(plainCode);
  }
  if (plainCode == scan::kF11 || plainCode == scan::kF12) {
    const int n = plainCode - scan::kF11;
    if (bits & kAlt) return extendedKey(139 + n);
    if (bits & kCtrl) return extendedKey(137 + n);
    if (bits & kShift) return extendedKey(135 + n);
    return extendedKey(plainCode);
  }
  for (const auto& c : kCursorCodes) {
    if (c.plain != plainCode) continue;
    if (bits & kAlt) return extendedKey(c.alt);
    if (bits & kCtrl) return extendedKey(c.ctrl);
    return extendedKey(c.plain);
  }
  return extendedKey(plainCode);
}

/// The scan code of "ESC [ n ~" (VT220, Linux console, tmux, screen and rxvt), 0 if none.
int tildeCode(int n) {
  switch (n) {
    case 1:
    case 7: return scan::kHome;
    case 2: return scan::kInsert;
    case 3: return scan::kDelete;
    case 4:
    case 8: return scan::kEnd;
    case 5: return scan::kPageUp;
    case 6: return scan::kPageDown;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return scan::kF1 + n - 11;
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return scan::kF6 + n - 17;
    case 23: return scan::kF11;
    case 24: return scan::kF12;
    default: return 0;
  }
}

/// The scan code of a letter final shared by CSI and SS3 (cursor keys, Home, End, F1-F4), 0 if none.
int letterCode(char final) {
  switch (final) {
    case 'A': return scan::kUp;
    case 'B': return scan::kDown;
    case 'C': return scan::kRight;
    case 'D': return scan::kLeft;
    case 'H': return scan::kHome;
    case 'F': return scan::kEnd;
    case 'P': return scan::kF1;
    case 'Q': return scan::kF2;
    case 'R': return scan::kF3;
    case 'S': return scan::kF4;
    default: return 0;
  }
}

/// rxvt's lower-case arrows ("ESC [ a" Shift, "ESC O a" Ctrl), 0 if none.
int rxvtArrow(char final) {
  switch (final) {
    case 'a': return scan::kUp;
    case 'b': return scan::kDown;
    case 'c': return scan::kRight;
    case 'd': return scan::kLeft;
    default: return 0;
  }
}

Decoded complete(Key key, std::size_t used) { return {Match::Complete, key, used}; }
/// A sequence read whole that is no key here.
Decoded dropped(std::size_t used) { return {Match::Complete, Key(), used}; }
Decoded partial() { return {Match::Partial, Key(), 0}; }
Decoded none() { return {Match::None, Key(), 0}; }

/// The length of the UTF-8 sequence a lead byte starts, 0 for a byte that starts none.
std::size_t utf8Length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

/// One byte that is not an Escape, or a UTF-8 character.
Decoded decodePlain(std::string_view b) {
  const auto c = static_cast<unsigned char>(b[0]);
  if (c == 8 || c == 127) return complete(Key::character(kBackspace), 1);
  if (c == '\r' || c == '\n') return complete(Key::character(kEnter), 1);
  // A lone NUL (Ctrl+Space) would look like half of an extended key.
  if (c == 0) return dropped(1);
  if (c < 0x80) return complete(Key::character(static_cast<char>(c)), 1);
  // The station is ASCII: a character outside it is read whole and dropped, and a byte
  // that is not proper UTF-8 is dropped alone.
  const std::size_t n = utf8Length(c);
  if (n == 0) return dropped(1);
  for (std::size_t i = 1; i < n; ++i) {
    if (i >= b.size()) return partial();
    if ((static_cast<unsigned char>(b[i]) & 0xC0) != 0x80) return dropped(i);
  }
  return dropped(n);
}

// Longest parameter run a sequence may have before it is taken for noise.
constexpr std::size_t kMaxSequence = 32;

/// "ESC [ ..." from its third byte on.
Decoded decodeCsi(std::string_view b) {
  if (b.size() < 3) return partial();
  if (b[2] == '[') {  // Linux console F1-F5: ESC [ [ A .. ESC [ [ E
    if (b.size() < 4) return partial();
    if (b[3] >= 'A' && b[3] <= 'E') return complete(functionKey(b[3] - 'A' + 1), 4);
    return dropped(4);
  }
  std::size_t i = 2;
  int params[2] = {0, 0};
  int count = 0;
  bool privateForm = false;
  for (; i < b.size(); ++i) {
    const char c = b[i];
    if (c >= '0' && c <= '9') {
      if (count < 2) params[count] = std::min(params[count] * 10 + (c - '0'), 9999);
    } else if (c == ';' || c == ':') {
      ++count;
    } else if (c >= 0x3C && c <= 0x3F) {
      privateForm = true;  // "<", "=", ">", "?": mouse reports and answers, not keys
    } else if (c == '$' && i > 2 && !privateForm) {
      break;  // rxvt's Shift form of "ESC [ n ~"
    } else if (c >= 0x20 && c <= 0x2F) {
      // an intermediate byte; keys use none, so the sequence is read on and dropped
      privateForm = true;
    } else {
      break;
    }
    if (i >= kMaxSequence) return none();
  }
  if (i >= b.size()) return partial();
  const char final = b[i];
  const std::size_t used = i + 1;
  if (static_cast<unsigned char>(final) < 0x40 && final != '$') return none();
  if (static_cast<unsigned char>(final) > 0x7E) return none();
  if (privateForm) return dropped(used);
  const int first = params[0];
  const int bits = modifierBits(count >= 1 ? params[1] : 1);

  if (const int code = letterCode(final)) return complete(withModifiers(code, bits), used);
  if (const int code = rxvtArrow(final)) return complete(extendedKey(code), used);
  switch (final) {
    case '~':
      if (const int code = tildeCode(first)) return complete(withModifiers(code, bits), used);
      return dropped(used);
    case '$':  // rxvt: Shift, Ctrl, Ctrl+Shift
    case '^':
    case '@': {
      const int rxvtBits = final == '$' ? kShift : final == '^' ? kCtrl : kCtrl | kShift;
      if (const int code = tildeCode(first)) return complete(withModifiers(code, rxvtBits), used);
      return dropped(used);
    }
    case 'Z':  // Shift+Tab
      return complete(extendedKey(15), used);
    default: return dropped(used);
  }
}

/// "ESC O ..." from its third byte on: SS3 keys, with an optional modifier digit.
Decoded decodeSs3(std::string_view b) {
  std::size_t i = 2;
  int modifier = 1;
  bool digits = false;
  for (; i < b.size() && b[i] >= '0' && b[i] <= '9'; ++i) {
    modifier = digits ? std::min(modifier * 10 + (b[i] - '0'), 99) : b[i] - '0';
    digits = true;
    if (i >= 6) return none();
  }
  if (i >= b.size()) return partial();
  const char final = b[i];
  const std::size_t used = i + 1;
  if (static_cast<unsigned char>(final) < 0x40 || static_cast<unsigned char>(final) > 0x7E) return none();
  if (const int code = letterCode(final)) return complete(withModifiers(code, modifierBits(modifier)), used);
  if (const int code = rxvtArrow(final)) return complete(withModifiers(code, kCtrl), used);
  if (final == 'M') return complete(Key::character(kEnter), used);  // keypad Enter
  // The keypad in application mode: its digits and signs are the characters themselves.
  if (final >= 'p' && final <= 'y') return complete(Key::character(static_cast<char>('0' + final - 'p')), used);
  switch (final) {
    case 'j': return complete(Key::character('*'), used);
    case 'k': return complete(Key::character('+'), used);
    case 'l': return complete(Key::character(','), used);
    case 'm': return complete(Key::character('-'), used);
    case 'n': return complete(Key::character('.'), used);
    case 'o': return complete(Key::character('/'), used);
    case 'X': return complete(Key::character('='), used);
    default: return dropped(used);
  }
}

/// The built-in forms of a sequence starting with Escape.
Decoded decodeEscape(std::string_view b) {
  if (b.size() < 2) return partial();
  const char c = b[1];
  if (c == '[') return decodeCsi(b);
  if (c == 'O') return decodeSs3(b);
  // Alt+1 .. Alt+9, Alt+0, Alt+- and Alt+= stand for F1 .. F12: desktop terminals keep
  // some of the real function keys for themselves.
  if (c >= '1' && c <= '9') return complete(functionKey(c - '0'), 2);
  if (c == '0') return complete(functionKey(10), 2);
  if (c == '-') return complete(functionKey(11), 2);
  if (c == '=') return complete(functionKey(12), 2);
  // Alt with any other printable key gives an extended key on the PC, which nothing
  // here uses: drop it.
  if (c > 32 && c < 127) return dropped(2);
  return none();  // Escape, then a control key or another Escape
}

}  // namespace

void KeyDecoder::addSequence(std::string bytes, Key key) {
  if (bytes.empty() || bytes == std::string(1, kEsc)) return;
  const auto first = static_cast<unsigned char>(bytes[0]);
  if (first >= 32 && first < 127) return;
  for (auto& entry : extra_)
    if (entry.first == bytes) {
      entry.second = key;
      return;
    }
  extra_.emplace_back(std::move(bytes), key);
}

Decoded KeyDecoder::decode(std::string_view bytes) const {
  if (bytes.empty()) return partial();
  const std::string* best = nullptr;
  const Key* bestKey = nullptr;
  bool extraPartial = false;
  for (const auto& [seq, key] : extra_) {
    if (bytes.size() >= seq.size() && bytes.compare(0, seq.size(), seq) == 0) {
      if (!best || seq.size() > best->size()) {
        best = &seq;
        bestKey = &key;
      }
    } else if (seq.size() > bytes.size() && seq.compare(0, bytes.size(), bytes) == 0) {
      extraPartial = true;
    }
  }
  // The terminal's own description comes first, also when only the start of one of its
  // sequences has arrived; the built-in forms come after.
  if (best) return complete(*bestKey, best->size());
  if (extraPartial) return partial();
  return bytes[0] == kEsc ? decodeEscape(bytes) : decodePlain(bytes);
}

void addTerminfoKeys(KeyDecoder& decoder, const std::function<const char*(const char*)>& lookup) {
  struct Capability {
    const char* name;
    Key key;
  };
  const Capability capabilities[] = {
      {"kf1", functionKey(1)},
      {"kf2", functionKey(2)},
      {"kf3", functionKey(3)},
      {"kf4", functionKey(4)},
      {"kf5", functionKey(5)},
      {"kf6", functionKey(6)},
      {"kf7", functionKey(7)},
      {"kf8", functionKey(8)},
      {"kf9", functionKey(9)},
      {"kf10", functionKey(10)},
      {"kf11", functionKey(11)},
      {"kf12", functionKey(12)},
      {"kcuu1", extendedKey(scan::kUp)},
      {"kcud1", extendedKey(scan::kDown)},
      {"kcub1", extendedKey(scan::kLeft)},
      {"kcuf1", extendedKey(scan::kRight)},
      {"khome", extendedKey(scan::kHome)},
      {"kend", extendedKey(scan::kEnd)},
      {"kpp", extendedKey(scan::kPageUp)},
      {"knp", extendedKey(scan::kPageDown)},
      {"kich1", extendedKey(scan::kInsert)},
      {"kdch1", extendedKey(scan::kDelete)},
      {"kbs", Key::character(kBackspace)},
      {"kent", Key::character(kEnter)},
  };
  for (const auto& cap : capabilities)
    if (const char* seq = lookup(cap.name)) decoder.addSequence(seq, cap.key);
}

void KeyInput::feed(std::string_view bytes, Nanos now) {
  if (bytes.empty()) return;
  if (buffer_.empty()) since_ = now;
  last_ = now;
  buffer_.append(bytes);
}

void KeyInput::take(Nanos now, std::deque<Key>& out) {
  std::size_t at = 0;
  while (at < buffer_.size()) {
    const std::string_view rest = std::string_view(buffer_).substr(at);
    Decoded d = decoder_.decode(rest);
    if (d.match == Match::Partial) {
      if (now < deadline()) break;
      d = none();
    }
    if (d.match == Match::None) {
      // The first byte on its own: an Escape is the Escape key; the start of a UTF-8
      // character that never finished is dropped.
      const auto c = static_cast<unsigned char>(rest[0]);
      d = c == kEsc ? complete(Key::character(kEsc), 1) : c >= 0x80 ? dropped(1) : decodePlain(rest);
    }
    if (!d.key.none()) out.push_back(d.key);
    at += std::max<std::size_t>(d.used, 1);
    // What is left arrived with the newest bytes at the latest.
    since_ = last_;
  }
  buffer_.erase(0, at);
}

}  // namespace velkar::platform

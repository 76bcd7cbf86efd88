// libFuzzer entry point: any bytes as one datagram to the keying daemon. Parsing never
// fails; text to key holds only printable characters with no lower-case letter; every
// value a request carries is inside its range; an invalid request says why. A NUL ends the
// datagram (loggers send fixed-size buffers), so the checks look at the bytes before it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "keyer/protocol.h"

using namespace velkar::keyer;

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

bool within(const Request& r, int lo, int hi) { return r.value >= lo && r.value <= hi; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const Request r = parseDatagram(bytes);
  switch (r.kind) {
    case RequestKind::Text:
      check(r.text.size() <= size);
      for (char c : r.text) check(c >= 32 && c <= 126 && !(c >= 'a' && c <= 'z'));
      break;
    case RequestKind::Speed: check(within(r, 4, 99)); break;
    case RequestKind::Tone: check(within(r, 0, 4000)); break;
    case RequestKind::Weighting: check(within(r, -50, 50)); break;
    case RequestKind::Ptt:
    case RequestKind::SsbWay: check(within(r, 0, 1)); break;
    case RequestKind::Tune: check(within(r, 0, 10)); break;
    case RequestKind::PttDelay: check(within(r, 0, 50)); break;
    case RequestKind::Band: check(within(r, 0, 15)); break;
    case RequestKind::Volume: check(within(r, 0, 100)); break;
    case RequestKind::SoundSystem: check(r.text.size() == 1); break;
    case RequestKind::Device: check(!r.text.empty()); break;
    case RequestKind::Invalid: check(!r.problem.empty()); break;
    default: break;
  }
  // Whatever does not start with ESC is text; a request is ESC and its letter at least;
  // nothing before the NUL is nothing at all.
  const std::string_view used = bytes.substr(0, bytes.find('\0'));
  if (used.empty()) check(r.kind == RequestKind::Invalid);
  if (!used.empty() && used[0] != 27) check(r.kind == RequestKind::Text);
  if (r.kind != RequestKind::Text && r.kind != RequestKind::Invalid) check(used.size() >= 2 && used[0] == 27);
  if (r.kind == RequestKind::Text) check(r.text.size() <= used.size());
  return 0;
}

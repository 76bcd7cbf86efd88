// The decode tree as one table per pattern length; the index counts from 1.
#include "receive/decoder.h"

#include <array>
#include <string_view>

namespace velkar::receive {

namespace {
// Entry N-1 of the table for length L is the character of index N; "*" has none.
constexpr std::array<std::string_view, 4> kTables = {
    "IANM",                              // 2 elements
    "SURWDKGO",                          // 3
    "HVF*L*PJBXCYZQ**",                  // 4
    "54*3***2*******16-/*****7***8*90",  // 5
};
}  // namespace

char decodePattern(const std::string& pattern) {
  const size_t length = pattern.size();
  if (length <= 1) return pattern == "." ? 'E' : 'T';
  if (length >= 7) return 'X';
  int index = 1;
  for (size_t k = 0; k < length; ++k)
    if (pattern[k] == '-') index += 1 << (length - 1 - k);
  if (length <= 5) return kTables[length - 2][index - 1];
  // Six elements: only the comma, the full stop and the question mark are known.
  switch (index) {
    case 52: return ',';
    case 22: return '.';
    case 13: return '?';
    default: return '*';
  }
}

char decodeCharacter(core::Station& st, const std::string& pattern) {
  const char c = decodePattern(pattern);
  st.screen().print(std::string_view(&c, 1));
  return c;
}

}  // namespace velkar::receive

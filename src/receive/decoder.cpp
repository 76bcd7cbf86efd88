// Decoding an element pattern with the station's code table. The receiver prints letters,
// digits and - / , . ? only, so "-...-", which the table gives the hyphen and the equals
// sign alike, reads as the hyphen.
#include "receive/decoder.h"

#include <string_view>

#include "morse/code_table.h"

namespace velkar::receive {

namespace {
constexpr std::string_view kReceivedCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-/,.?";
}  // namespace

char decodePattern(const std::string& pattern) {
  const size_t length = pattern.size();
  if (length <= 1) return pattern == "." ? 'E' : 'T';
  if (length >= 7) return 'X';
  for (char c : kReceivedCharacters)
    if (morse::builtInPattern(static_cast<unsigned char>(c)) == pattern) return c;
  return '*';
}

char decodeCharacter(platform::Screen& screen, const std::string& pattern) {
  const char c = decodePattern(pattern);
  screen.print(std::string_view(&c, 1));
  return c;
}

}  // namespace velkar::receive

// Decoding an element pattern. The key-line receiver reads the station's code table and
// prints letters, digits and - / , . ? only, so "-...-", which the table gives the hyphen
// and the equals sign alike, reads as the hyphen. The audio receiver reads what senders on
// the air key: the international code, where "-...-" is the double dash.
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

char decodeOnAir(const std::string& pattern) {
  const char c = morse::internationalCharacter(pattern);
  return c != 0 ? c : '*';
}

char decodeCharacter(platform::Screen& screen, const std::string& pattern) {
  const char c = decodePattern(pattern);
  screen.print(std::string_view(&c, 1));
  return c;
}

}  // namespace velkar::receive

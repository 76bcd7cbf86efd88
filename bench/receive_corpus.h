// What the receive benchmarks share: a corpus of realistic exchanges (calls with portable
// suffixes, reports, numbers, CQ lines), what a perfect receiver prints for a text, and
// the edit distance that scores it.
#pragma once
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "morse/code_table.h"

namespace velkar::bench {

// Call signs, exchanges, numbers and the punctuation the decoder knows. "=" is keyed as
// the double dash, shown as "-"; a prosign shows as "*".
inline const char* const kCorpus[] = {
    "CQ CQ CQ DE W1AW W1AW K",
    "W1AW DE K6XYZ UR RST 599 599 BK",
    "TNX FER CALL UR RST 579 NAME BOB QTH DENVER CO",
    "N0CALL/P DE VE3ABC/M",
    "QRZ? DE JA1XYZ",
    "5NN TU 73 DE DL1ABC",
    "FB OM = RIG IS KX3 ES ANT DIPOLE",
    "WX HR CLOUDY TEMP 12C",
    "1234567890",
    "QSL? QSL VIA BURO.",
    "HW CPY? BK",
    "73, GL ES GUD DX.",
    "TEST K1ABC K1ABC",
    "599 005 599 123",
    "EU1AB/QRP 0123 4567 89",
    "CQ DX CQ DX DE ZL2ABC/MM K",
    "R R 599 NR 042 BK",
    "QTH IS LAT 40.7 LON 74.0",
    "UR SIG 5/9 NOW 4/8",
    "NAME? NAME IS ALICE, ALICE",
    "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG",
    "PSE QRS QRS",
    "AGN? PSE AGN",
    "2E0ABC DE 9A3XY",
    "VK2/G4ABC TNX QSO",
    "PWR 100W ANT YAGI 15M UP",
    "OP HR IS JOHN = AGE 67 = LIC 1975",
    "SOTA W7A/AZ001 73",
    "QRM QRN QSB",
    "73 ES CUL \\SK",
    "RST 339 QSB = PSE RPT",
    "K9XYZ DE N0CALL GE \\AR",
};

// A prosign's letters run together, as a character of the international code, or "*".
inline char prosignOnAir(char first, char second) {
  const std::string pattern =
      std::string(morse::internationalPattern(first)) + std::string(morse::internationalPattern(second));
  const char c = morse::internationalCharacter(pattern);
  return c != 0 ? c : '*';
}

// What a perfect receiver prints for a text: blanks collapsed; the key-line receiver shows
// the double dash as "-" and prosigns as "*", a receiver of signals on the air reads the
// international code ("=", and "\AR" as "+").
inline std::string reference(const std::string& text, bool onAir = false) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
    if (c == ' ') {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else if (c == '\\') {
      out += onAir && i + 2 < text.size() ? prosignOnAir(text[i + 1], text[i + 2]) : '*';
      i += 2;
    } else {
      out += c == '=' && !onAir ? '-' : c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

inline size_t editDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

}  // namespace velkar::bench

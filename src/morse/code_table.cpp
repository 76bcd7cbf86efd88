// STUB: replaced by the transmitter work.
#include "morse/code_table.h"
namespace velkar::morse {
const std::array<std::string_view, 58> kMorsePatterns{};
void fillMorseTable(core::ProgramState& state) { for (size_t i = 0; i < 58; ++i) state.MorseTable[i] = std::string(kMorsePatterns[i]); }
std::string lookupPattern(const core::ProgramState& state, int code) { return code >= 33 && code <= 90 ? state.MorseTable[code - 33] : ""; }
}  // namespace velkar::morse

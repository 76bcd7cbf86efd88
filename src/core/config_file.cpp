// Reading and saving cw.dat.
#include "core/config_file.h"

#include <cmath>
#include <cstdlib>

#include "core/item_reader.h"
#include "core/text_file.h"

namespace velkar::core {

double leadingNumber(const std::string& text) {
  size_t i = text.find_first_not_of(' ');
  if (i == std::string::npos) return 0;
  const char* begin = text.c_str() + i;
  char* end = nullptr;
  const double v = std::strtod(begin, &end);
  if (end == begin) return 0;
  // strtod also reads "inf", "nan" and hex; the station's numbers are plain decimals.
  if (!std::isfinite(v) || *begin == 'i' || *begin == 'I' || *begin == 'n' || *begin == 'N') return 0;
  if (std::string(begin, static_cast<const char*>(end)).find_first_of("xX") != std::string::npos) return 0;
  return v;
}

void readConfig(ProgramState& state, const std::string& path) {
  ItemReader in(path);
  state.settings.portBase = static_cast<int>(in.readNumber());
  state.settings.myCall = in.readText();
  state.settings.speedWpm = static_cast<int>(in.readNumber());
  state.settings.sidetoneOn = in.readNumber() != 0;
  state.settings.sidetoneHz = static_cast<int>(in.readNumber());
  state.settings.customCqText = in.readText();
  state.settings.memory1Text = in.readText();
  state.settings.memory2Text = in.readText();
  state.settings.weightText = in.readText();
  state.settings.delayCount = std::floor(in.readNumber());
  if (state.settings.myCall.empty() || state.settings.myCall.back() != ' ') state.settings.myCall += ' ';
  state.settings.weightFactor = leadingNumber(state.settings.weightText);
}

std::string storedText(const std::string& text) {
  std::string out = text;
  // A quoted item keeps everything up to the next double quote, line ends included
  // (a memory may hold ENTER), so only the double quote itself must change.
  for (char& c : out)
    if (c == '"') c = '\'';
  return out;
}

std::string configText(const ProgramState& state) {
  auto number = [](double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return std::string(buf);
  };
  auto text = [](const std::string& t) { return "\"" + storedText(t) + "\""; };
  std::string out;
  for (const std::string& line :
       {number(state.settings.portBase), text(state.settings.myCall), number(state.settings.speedWpm), number(state.settings.sidetoneOn ? 1 : 0),
        number(state.settings.sidetoneHz), text(state.settings.customCqText), text(state.settings.memory1Text), text(state.settings.memory2Text),
        text(state.settings.weightText), number(state.settings.delayCount)}) {
    out += line;
    out += "\r\n";
  }
  return out;
}

void saveConfig(const ProgramState& state, const std::string& path) {
  replaceFile(path, [&](TextFileWriter& out) { out.write(configText(state)); });
}

}  // namespace velkar::core

// Reading and saving cw.dat.
#include "core/config_file.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/item_reader.h"
#include "core/text_file.h"
#include "platform/terminal/screen.h"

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

int wholeInRange(double x, int lo, int hi) {
  if (std::isnan(x)) return lo;
  return static_cast<int>(std::floor(std::clamp(x, static_cast<double>(lo), static_cast<double>(hi)) + 0.5));
}

std::string weightTextFor(double weightFactor) {
  std::string text = platform::numberText(weightFactor);
  if (!text.empty() && text[0] == ' ') text.erase(0, 1);
  if (weightFactor < 1 && !text.empty() && text[0] == '.') text = "0" + text;
  return text;
}

namespace {
constexpr double kUncalibrated = 6000;
// A dit at 5 WPM lasts delayCount / (5 / 1.2) iterations of 1/6000 s: over 2 s past this.
constexpr double kLargestDelayCount = 2.0 * 6000 * 5 / 1.2;
// A dit at 60 WPM lasts delayCount / (60 / 1.2) iterations: under 2 ms (a tenth of its
// length on a calibrated station) below this, too short for any transmitter to key.
constexpr double kSmallestDelayCount = 0.002 * 6000 * 60 / 1.2;

int portBaseFrom(double value) {
  for (int base : {0x3BC, 0x378, 0x278})
    if (value == base) return base;
  return 0x378;
}
}  // namespace

Settings readConfig(const std::string& path) {
  ItemReader in(path);
  Settings s;
  s.portBase = portBaseFrom(in.readNumber());
  s.myCall = in.readText();
  s.speedWpm = wholeInRange(in.readNumber(), 5, 60);
  s.sidetoneOn = in.readNumber() != 0;
  s.sidetoneHz = wholeInRange(in.readNumber(), 400, 1200);
  s.customCqText = in.readText();
  s.memory1Text = in.readText();
  s.memory2Text = in.readText();
  s.weightText = in.readText();
  const double delayCount = std::floor(in.readNumber());
  s.delayCount = delayCount >= kSmallestDelayCount && delayCount <= kLargestDelayCount ? delayCount : kUncalibrated;
  if (s.myCall.empty() || s.myCall.back() != ' ') s.myCall += ' ';
  // A weight outside the range is shown as the one keyed, as the editor shows it.
  const double weight = leadingNumber(s.weightText);
  s.weightFactor = std::clamp(weight, 0.5, 1.5);
  if (s.weightFactor != weight) s.weightText = weightTextFor(s.weightFactor);
  return s;
}

std::string storedText(const std::string& text) {
  std::string out = text;
  // A quoted item keeps everything up to the next double quote, line ends included
  // (a memory may hold ENTER), so only the double quote itself must change.
  for (char& c : out)
    if (c == '"') c = '\'';
  return out;
}

std::string configText(const Settings& settings) {
  auto number = [](double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return std::string(buf);
  };
  auto text = [](const std::string& t) { return "\"" + storedText(t) + "\""; };
  std::string out;
  for (const std::string& line : {number(settings.portBase), text(settings.myCall), number(settings.speedWpm),
                                  number(settings.sidetoneOn ? 1 : 0), number(settings.sidetoneHz),
                                  text(settings.customCqText), text(settings.memory1Text), text(settings.memory2Text),
                                  text(settings.weightText), number(settings.delayCount)}) {
    out += line;
    out += "\r\n";
  }
  return out;
}

void saveConfig(const Settings& settings, const std::string& path) {
  replaceFile(path, [&](TextFileWriter& out) { out.write(configText(settings)); });
}

}  // namespace velkar::core

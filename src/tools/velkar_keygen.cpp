// velkar-keygen: writes a hand-keyed key-line waveform of a text for velkar --rx-replay,
// or the same keying as receiver audio in a WAV file for velkar --rx wav:FILE.
// Exit status 0 on success, 1 when a file cannot be read or written, 2 on bad usage.
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/command_line.h"
#include "keygen/keygen.h"
#include "platform/audio/wav_file.h"
#include "platform/build_info.h"

namespace {

int usageError(const std::string& message) { return velkar::core::usageError("velkar-keygen", message); }

}  // namespace

int main(int argc, char** argv) {
  using namespace velkar::keygen;
  KeygenCommand command;
  std::string error;
  if (!parseKeygenArgs(std::vector<std::string>(argv + 1, argv + argc), command, error)) return usageError(error);
  if (command.help) {
    std::cout << keygenUsage();
    return 0;
  }
  if (command.version) {
    std::cout << velkar::platform::versionText("velkar-keygen");
    return 0;
  }
  std::string text = command.text;
  if (!command.textFile.empty()) {
    std::ifstream file;
    std::istream* in = &std::cin;
    if (command.textFile != "-") {
      file.open(command.textFile, std::ios::binary);
      if (!file) {
        std::cerr << "velkar-keygen: cannot read " << command.textFile << "\n";
        return 1;
      }
      in = &file;
    }
    text.assign(std::istreambuf_iterator<char>(*in), std::istreambuf_iterator<char>());
  }

  if (text.find_first_not_of(" \t\r\n") == std::string::npos) return usageError("no text to key");
  std::vector<velkar::platform::WaveStep> steps;
  try {
    steps = generateWaveform(text, command.settings);
  } catch (const std::invalid_argument& e) {
    return usageError(e.what());
  }

  // One comment line says how the waveform was made; the replay skips it.
  const KeygenSettings& s = command.settings;
  std::ostringstream head;
  head << "# " << s.wpm << " WPM";
  if (s.endWpm > 0) head << " to " << s.endWpm << " WPM";
  if (s.farnsworthWpm > 0) head << ", Farnsworth " << s.farnsworthWpm << " WPM";
  head << ", jitter " << s.jitter << ", dah " << s.dahRatio << " dits, seed " << s.seed << "\n";

  if (!command.audioPath.empty()) {
    const AudioSettings& a = command.audio;
    const std::vector<float> samples = renderAudio(steps, a, s.seed);
    try {
      velkar::platform::WavWriter wav(command.audioPath, a.sampleRate);
      wav.write(samples.data(), samples.size());
      wav.close();
    } catch (const std::exception& e) {
      std::cerr << "velkar-keygen: " << e.what() << "\n";
      return 1;
    }
    std::ostringstream said;
    said.setf(std::ios::fixed);
    said.precision(1);
    said << command.audioPath << ": " << static_cast<double>(samples.size()) / a.sampleRate << " s at " << a.sampleRate
         << " samples/s, " << a.pitchHz << " Hz";
    if (a.snrDb)
      said << ", SNR " << *a.snrDb << " dB in 2500 Hz (" << snrInBandwidth(*a.snrDb, 2500, 500) << " dB in 500 Hz)";
    else said << ", no noise";
    if (a.qsbHz > 0) said << ", QSB " << a.qsbHz << " Hz " << a.qsbDb << " dB";
    if (a.qrmOffsetHz) said << ", QRM " << *a.qrmOffsetHz << " Hz " << a.qrmDb << " dB";
    std::cout << said.str() << "\n";
    // The waveform goes out as well only when a file is named for it.
    if (command.outputPath.empty()) return 0;
  }

  const std::string body = head.str() + formatWaveform(steps);
  if (command.outputPath.empty()) {
    std::cout << body << std::flush;
    if (!std::cout) {
      std::cerr << "velkar-keygen: cannot write standard output\n";
      return 1;
    }
    return 0;
  }
  std::ofstream out(command.outputPath, std::ios::binary | std::ios::trunc);
  out << body;
  out.close();
  if (!out) {
    std::cerr << "velkar-keygen: cannot write " << command.outputPath << "\n";
    return 1;
  }
  return 0;
}

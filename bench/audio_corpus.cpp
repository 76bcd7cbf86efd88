// The audio receiver over a directory of recordings, each with a sidecar <name>.txt of
// "key=value" lines (text= what was keyed, wpm=, pitch_hz=, snr_db_2500=, variant=,
// generator=, quiet_until_s=) and, when fldigi has been run on it, <name>.fldigi-blind.txt
// and <name>.fldigi-told.txt (what it printed told nothing, and told the speed and pitch).
// Each file is received offline in 20 ms blocks, as the station feeds it, twice: blind
// (the pitch searched, the station's Speed at its shipped 14 WPM) and told (the pitch given,
// the station's Speed the sender's; the speed is measured either way, the Speed only
// starts the search). A second station stronger than the wanted one (variant qrm+3, or
// told_only=1) counts for told only: searching, the stronger one is the one to decode.
// CER = edit distance / reference characters, blanks counted, pooled over the files of a
// cell, by SNR and speed, and by variant (the condition), generator and kind of text
// (text_kind=), fldigi beside velkar. Also: the speed shown after the first three characters
// against the sender's, the SNR row 20 shows while the signal is there against the stated
// one, characters shown before the signal starts and after it has ended, and blind CER by
// variant and SNR.
// Usage: bench_audio_corpus DIR [DIR...] [--threads N] [--blind-wpm N] [--detail] [--only SUBSTRING]
//        [--skip SUBSTRING]
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/wav_file.h"
#include "receive/audio_receiver.h"
#include "receive_corpus.h"

using namespace velkar;
namespace fs = std::filesystem;

namespace {

struct Sidecar {
  std::map<std::string, std::string> fields;
  std::string get(const std::string& key) const {
    const auto it = fields.find(key);
    return it == fields.end() ? "" : it->second;
  }
  double number(const std::string& key, double otherwise) const {
    const std::string v = get(key);
    return v.empty() ? otherwise : std::atof(v.c_str());
  }
};

Sidecar readSidecar(const fs::path& path) {
  Sidecar s;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) s.fields[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return s;
}

// fldigi's text as velkar's is scored: upper case, blanks collapsed, a prosign it shows as
// <BT> or <AR> the character the international code has for it ("=", "+"), any other one
// character it does not know.
std::string fldigiText(const fs::path& path) {
  std::ifstream in(path);
  std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), out;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(raw[i])));
    if (c == '<') {
      const std::size_t close = raw.find('>', i);
      if (close != std::string::npos && close - i <= 5) {
        const std::string tag = raw.substr(i + 1, close - i - 1);
        out += tag.size() == 2 ? bench::prosignOnAir(tag[0], tag[1]) : '*';
        i = close;
        continue;
      }
    }
    if (std::isspace(static_cast<unsigned char>(c))) c = ' ';
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  return out;
}

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  while (!s.empty() && s.front() == ' ') s.erase(s.begin());
  return s;
}

struct Score {
  std::size_t errors = 0, chars = 0, files = 0;
  void add(std::size_t e, std::size_t c) {
    errors += e;
    chars += c;
    ++files;
  }
  void add(const Score& s) {
    errors += s.errors;
    chars += s.chars;
    files += s.files;
  }
  double cer() const { return chars ? 100.0 * static_cast<double>(errors) / static_cast<double>(chars) : NAN; }
};

struct Run {
  std::string got;
  bool speedKnown = false;  // a speed was shown once three characters were
  double speedAfterThree = 0;
  double speedAtThree = 0;  // [WPM] shown once the wanted signal's third character is keyed
  std::size_t early = 0;    // characters shown before the signal started
  double snrDb = NAN;       // [dB] the median SNR shown while the signal was there, NAN: none shown
  std::size_t late = 0;     // characters added once the signal had ended and been decided
  std::size_t printed = 0;  // characters shown at the end, blanks not counted
};

std::size_t nonBlank(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return c != ' '; }));
}

// `threeAt`: when the wanted signal's first three characters have been keyed [s];
// `signalEnd`: when its last mark ends; a word space and the detector's look-ahead later, all
// of it is decided (noise and silence follow).
Run receiveFile(const fs::path& wav, double pitch, double wpm, double signalStart, double threeAt, double signalEnd) {
  platform::WavReader reader(wav.string());
  receive::AudioReceiverSettings settings;
  settings.sampleRate = reader.sampleRate();
  settings.pitchHz = pitch;
  settings.wpm = wpm;
  std::vector<double> snrs;
  receive::AudioReceiver rx(settings);
  Run run;
  const auto block = static_cast<std::size_t>(std::max(1, reader.sampleRate() / 50));
  std::vector<float> samples(block);
  bool counted = false, timed = false, done = false;
  std::size_t atDone = 0;
  // The recording, then two seconds of the silence a finished recording plays.
  std::size_t silence = static_cast<std::size_t>(2 * reader.sampleRate());
  for (;;) {
    std::size_t n = reader.read(samples.data(), block);
    if (n == 0) {
      if (silence == 0) break;
      n = std::min(block, silence);
      std::fill(samples.begin(), samples.begin() + static_cast<long>(n), 0.0f);
      silence -= n;
    }
    rx.feed(samples.data(), n);
    const std::string& text = rx.text();
    if (rx.fedSeconds() <= signalStart)
      run.early = std::max<std::size_t>(run.early, static_cast<std::size_t>(std::count_if(
                                                       text.begin(), text.end(), [](char c) { return c != ' '; })));
    if (rx.fedSeconds() >= threeAt && rx.fedSeconds() <= signalEnd && !rx.status().empty()) snrs.push_back(rx.snrDb());
    if (!done && rx.fedSeconds() >= signalEnd + 1.5) {
      done = true;
      atDone = nonBlank(text);
    }
    if (!timed && rx.fedSeconds() >= threeAt && !rx.status().empty()) {
      timed = true;
      run.speedAtThree = rx.wpm();
    }
    if (!counted && std::count_if(text.begin(), text.end(), [](char c) { return c != ' '; }) >= 3) {
      counted = true;
      run.speedKnown = !rx.status().empty();
      run.speedAfterThree = rx.wpm();
    }
  }
  run.got = trimmed(rx.text());
  run.printed = nonBlank(run.got);
  run.late = done && run.printed > atDone ? run.printed - atDone : 0;
  if (!snrs.empty()) {
    std::nth_element(snrs.begin(), snrs.begin() + static_cast<long>(snrs.size() / 2), snrs.end());
    run.snrDb = snrs[snrs.size() / 2];
  }
  return run;
}

struct FileResult {
  std::string name, generator, variant, textKind;
  bool fading = false;  // the stated level is the fading's peak
  double wpm = 0, snr = 0;
  std::size_t chars = 0;
  std::size_t blind = 0, told = 0;  // errors
  bool fldigiBlind = false, fldigiTold = false;
  std::size_t fldigiBlindErrors = 0, fldigiToldErrors = 0;
  bool speedOk = false, speedTimedOk = false;
  double speedShown = 0;  // [WPM] after three characters, 0 when none was shown
  double speedTimed = 0;  // [WPM] once the wanted signal's third character was keyed
  std::size_t early = 0, late = 0, printed = 0, sent = 0;
  std::size_t toldEarly = 0;  // told: characters shown before the wanted signal started
  double snrShown = NAN;      // [dB] blind, the median while the signal was there
  bool blindCounts = true;    // a stronger neighbour is for told only
  std::string want, gotBlind, gotTold;
};

// A table of CER by SNR column and speed row for one measure, with a pooled row and column.
template <typename Get>
void table(const char* title, const std::vector<FileResult>& results, Get get) {
  std::set<double> snrs, speeds;
  for (const auto& r : results) {
    snrs.insert(r.snr);
    speeds.insert(r.wpm);
  }
  std::printf("\n%s, CER %%:\n\n| WPM \\ SNR |", title);
  for (auto it = snrs.rbegin(); it != snrs.rend(); ++it) std::printf(" %+g dB |", *it);
  std::printf(" pooled |\n|---|");
  for (std::size_t i = 0; i <= snrs.size(); ++i) std::printf("---|");
  std::printf("\n");
  auto cell = [&](double wpm, double snr) {
    Score s;
    for (const auto& r : results) {
      std::size_t errors = 0;
      if ((std::isnan(wpm) || r.wpm == wpm) && (std::isnan(snr) || r.snr == snr) && get(r, errors))
        s.add(errors, r.chars);
    }
    return s;
  };
  auto show = [](const Score& s) {
    if (s.files == 0) std::printf(" - |");
    else std::printf(" %.1f |", s.cer());
  };
  for (double wpm : speeds) {
    std::printf("| %g |", wpm);
    for (auto it = snrs.rbegin(); it != snrs.rend(); ++it) show(cell(wpm, *it));
    show(cell(wpm, NAN));
    std::printf("\n");
  }
  std::printf("| pooled |");
  for (auto it = snrs.rbegin(); it != snrs.rend(); ++it) show(cell(NAN, *it));
  show(cell(NAN, NAN));
  std::printf("\n");
}

// One row per value of key: files, then velkar blind and fldigi told nothing (files with a
// stronger neighbour left out), velkar told and fldigi told the speed; CER %.
template <typename Key>
void breakdown(const char* title, const std::vector<FileResult>& results, Key key) {
  struct Row {
    std::size_t files = 0;
    Score blind, fldigiBlind, told, fldigiTold;
  };
  std::map<std::string, Row> rows;
  for (const auto& r : results) {
    Row& row = rows[key(r)];
    ++row.files;
    if (r.blindCounts) row.blind.add(r.blind, r.chars);
    if (r.blindCounts && r.fldigiBlind) row.fldigiBlind.add(r.fldigiBlindErrors, r.chars);
    row.told.add(r.told, r.chars);
    if (r.fldigiTold) row.fldigiTold.add(r.fldigiToldErrors, r.chars);
  }
  const auto cell = [](const Score& sc) {
    char text[16] = "-";
    if (sc.files) std::snprintf(text, sizeof text, "%.1f", sc.cer());
    return std::string(text);
  };
  std::printf(
      "\n| %s | files | blind | fldigi told nothing | told | fldigi told the speed |\n|---|---|---|---|---|---|\n",
      title);
  for (const auto& [k, row] : rows)
    std::printf("| %s | %zu | %s | %s | %s | %s |\n", k.c_str(), row.files, cell(row.blind).c_str(),
                cell(row.fldigiBlind).c_str(), cell(row.told).c_str(), cell(row.fldigiTold).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<fs::path> dirs;
  int threads = 4;
  bool detail = false;
  double blindWpm = 14;  // the station's shipped Speed
  std::vector<std::string> only, skip;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--threads") && i + 1 < argc) {
      threads = std::clamp(std::atoi(argv[++i]), 1, 64);
    } else if (!std::strcmp(argv[i], "--blind-wpm") && i + 1 < argc) {
      blindWpm = std::atof(argv[++i]);
    } else if (!std::strcmp(argv[i], "--detail")) {
      detail = true;
    } else if (!std::strcmp(argv[i], "--only") && i + 1 < argc) {
      only.push_back(argv[++i]);
    } else if (!std::strcmp(argv[i], "--skip") && i + 1 < argc) {
      skip.push_back(argv[++i]);
    } else if (argv[i][0] != '-') {
      dirs.emplace_back(argv[i]);
    } else {
      std::fprintf(stderr,
                   "usage: %s DIR [DIR...] [--threads N] [--blind-wpm N] [--detail] [--only SUBSTRING] [--skip "
                   "SUBSTRING]\n",
                   argv[0]);
      return 2;
    }
  }
  if (dirs.empty()) {
    std::fprintf(stderr, "%s: name a directory of WAV files with sidecar texts\n", argv[0]);
    return 2;
  }
  std::vector<fs::path> files;
  for (const auto& dir : dirs)
    for (const auto& entry : fs::directory_iterator(dir)) {
      const fs::path p = entry.path();
      if (p.extension() != ".wav" || !fs::exists(fs::path(p).replace_extension(".txt"))) continue;  // the sidecar
      const std::string name = p.filename().string();
      bool wanted = only.empty();
      for (const auto& o : only) wanted = wanted || name.find(o) != std::string::npos;
      for (const auto& s : skip) wanted = wanted && name.find(s) == std::string::npos;
      if (wanted) files.push_back(p);
    }
  std::sort(files.begin(), files.end());

  std::vector<FileResult> results(files.size());
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      for (std::size_t i; (i = next++) < files.size();) {
        const Sidecar side = readSidecar(fs::path(files[i]).replace_extension(".txt"));
        FileResult& r = results[i];
        r.name = files[i].stem().string();
        r.generator = side.get("generator");
        r.variant = side.get("variant");
        r.textKind = side.get("text_kind");
        r.fading = side.number("qsb_db", 0) > 0;
        // A neighbour stronger than the wanted station is for the told setting only.
        r.blindCounts = r.variant != "qrm+3" && side.get("told_only") != "1";
        r.wpm = side.number("wpm", 0);
        r.snr = side.number("snr_db_2500", 99);
        r.want = bench::reference(side.get("text"), true);
        r.chars = r.want.size();
        const double start = side.number("quiet_until_s", side.number("signal_start_s", 0));
        // Three characters of ten units each (a dot is 1.2 / WPM seconds) after the signal starts.
        const double threeAt = side.number("signal_start_s", 0) + 30 * 1.2 / std::max(1.0, r.wpm);
        const double end = side.number("signal_end_s", 1e9);
        const Run blind = receiveFile(files[i], 0, blindWpm, start, threeAt, end);
        const Run told = receiveFile(files[i], side.number("pitch_hz", 700), r.wpm, start, threeAt, end);
        r.snrShown = blind.snrDb;
        r.gotBlind = blind.got;
        r.gotTold = told.got;
        r.blind = bench::editDistance(r.want, blind.got);
        r.told = bench::editDistance(r.want, told.got);
        r.speedShown = blind.speedKnown ? blind.speedAfterThree : 0;
        r.speedOk = blind.speedKnown && std::fabs(blind.speedAfterThree / r.wpm - 1) <= 0.1;
        r.speedTimed = blind.speedAtThree;
        r.speedTimedOk = blind.speedAtThree > 0 && std::fabs(blind.speedAtThree / r.wpm - 1) <= 0.1;
        r.early = blind.early;
        r.toldEarly = told.early;
        r.late = blind.late;
        r.printed = blind.printed;
        r.sent = nonBlank(r.want);
        const fs::path stem = fs::path(files[i]).replace_extension();
        const fs::path blindFile = stem.string() + ".fldigi-blind.txt", toldFile = stem.string() + ".fldigi-told.txt";
        if (fs::exists(blindFile)) {
          r.fldigiBlind = true;
          r.fldigiBlindErrors = bench::editDistance(r.want, bench::reference(trimmed(fldigiText(blindFile)), true));
        }
        if (fs::exists(toldFile)) {
          r.fldigiTold = true;
          r.fldigiToldErrors = bench::editDistance(r.want, bench::reference(trimmed(fldigiText(toldFile)), true));
        }
      }
    });
  for (auto& t : pool) t.join();

  std::set<std::string> generators;
  for (const auto& r : results) generators.insert(r.generator);
  std::printf("%zu files from", results.size());
  for (const auto& d : dirs) std::printf(" %s", d.c_str());
  std::printf("; generators:");
  for (const auto& g : generators) std::printf(" %s", g.c_str());
  std::printf("\n");

  table("Blind (the pitch searched, the speed measured; no stronger neighbour)", results,
        [](const FileResult& r, std::size_t& e) {
          e = r.blind;
          return r.blindCounts;
        });
  table("Told (the pitch given)", results, [](const FileResult& r, std::size_t& e) {
    e = r.told;
    return true;
  });
  table("Told, on the files blind counts (cell by cell against blind)", results,
        [](const FileResult& r, std::size_t& e) {
          e = r.told;
          return r.blindCounts;
        });
  if (std::any_of(results.begin(), results.end(), [](const FileResult& r) { return r.fldigiBlind; }))
    table("fldigi told nothing (no stronger neighbour)", results, [](const FileResult& r, std::size_t& e) {
      e = r.fldigiBlindErrors;
      return r.fldigiBlind && r.blindCounts;
    });
  if (std::any_of(results.begin(), results.end(), [](const FileResult& r) { return r.fldigiTold; }))
    table("fldigi told the speed", results, [](const FileResult& r, std::size_t& e) {
      e = r.fldigiToldErrors;
      return r.fldigiTold;
    });

  // Blind by variant and SNR: fading is the hard case.
  {
    std::set<double> snrs;
    std::set<std::string> variants;
    for (const auto& r : results) {
      snrs.insert(r.snr);
      if (r.blindCounts) variants.insert(r.variant);
    }
    std::printf("\nBlind by variant, CER %%:\n\n| variant \\ SNR |");
    for (auto it = snrs.rbegin(); it != snrs.rend(); ++it) std::printf(" %+g dB |", *it);
    std::printf("\n|---|");
    for (std::size_t i = 0; i < snrs.size(); ++i) std::printf("---|");
    std::printf("\n");
    for (const auto& v : variants) {
      std::printf("| %s |", v.c_str());
      for (auto it = snrs.rbegin(); it != snrs.rend(); ++it) {
        Score sc;
        for (const auto& r : results)
          if (r.blindCounts && r.variant == v && r.snr == *it) sc.add(r.blind, r.chars);
        if (sc.files == 0) std::printf(" - |");
        else std::printf(" %.1f |", sc.cer());
      }
      std::printf("\n");
    }
    std::printf("| printed / sent |");
    for (auto it = snrs.rbegin(); it != snrs.rend(); ++it) {
      std::size_t printed = 0, sent = 0;
      for (const auto& r : results)
        if (r.blindCounts && r.snr == *it) {
          printed += r.printed;
          sent += r.sent;
        }
      std::printf(" %.2f |", sent ? static_cast<double>(printed) / static_cast<double>(sent) : 0.0);
    }
    std::printf("\n");
  }

  // By variant (the condition), by generator and by kind of text: velkar and fldigi side by side.
  breakdown("variant", results, [](const FileResult& r) { return r.variant; });
  breakdown("generator", results, [](const FileResult& r) { return r.generator; });
  if (std::any_of(results.begin(), results.end(), [](const FileResult& r) { return !r.textKind.empty(); }))
    breakdown("text", results, [](const FileResult& r) { return r.textKind; });

  std::size_t speedFiles = 0, speedOk = 0, speedTimedOk = 0, quiet = 0, lateFiles = 0, lateChars = 0, blindFiles = 0;
  std::size_t toldQuiet = 0;
  for (const auto& r : results) {
    if (r.snr >= 0 && r.blindCounts) {
      ++speedFiles;
      speedOk += r.speedOk ? 1 : 0;
      speedTimedOk += r.speedTimedOk ? 1 : 0;
    }
    quiet += r.early == 0 ? 1 : 0;
    toldQuiet += r.toldEarly == 0 ? 1 : 0;
    // A stronger neighbour may go on after the wanted signal: blind reads it, as it should.
    if (r.blindCounts) {
      ++blindFiles;
      lateFiles += r.late > 0 ? 1 : 0;
      lateChars += r.late;
    }
  }
  // fldigi's figures beside ours, pooled.
  Score fb, ft, vb, vt;
  for (const auto& r : results) {
    if (r.fldigiBlind && r.blindCounts) {
      fb.add(r.fldigiBlindErrors, r.chars);
      vb.add(r.blind, r.chars);
    }
    if (r.fldigiTold) {
      ft.add(r.fldigiToldErrors, r.chars);
      vt.add(r.told, r.chars);
    }
  }
  if (fb.files)
    std::printf("\nOn the %zu files fldigi read blind: velkar %.1f %%, fldigi %.1f %% (ratio %.2f)\n", fb.files,
                vb.cer(), fb.cer(), vb.cer() / fb.cer());
  if (ft.files)
    std::printf("On the %zu files fldigi read told: velkar %.1f %%, fldigi %.1f %% (ratio %.2f)\n", ft.files, vt.cer(),
                ft.cer(), vt.cer() / ft.cer());
  std::printf(
      "\nSpeed shown after three characters within 10 %% of the sender's (0 dB and above): %zu of %zu (%.0f %%)\n",
      speedOk, speedFiles, speedFiles ? 100.0 * static_cast<double>(speedOk) / static_cast<double>(speedFiles) : 0);
  std::printf("Speed shown once the wanted signal's third character is keyed, within 10 %%: %zu of %zu (%.0f %%)\n",
              speedTimedOk, speedFiles,
              speedFiles ? 100.0 * static_cast<double>(speedTimedOk) / static_cast<double>(speedFiles) : 0);
  std::printf("Nothing shown before the signal starts (blind): %zu of %zu files (%.0f %%)\n", quiet, results.size(),
              results.empty() ? 0 : 100.0 * static_cast<double>(quiet) / static_cast<double>(results.size()));
  std::printf("Characters shown after the signal has ended (blind): %zu in %zu of %zu files\n", lateChars, lateFiles,
              blindFiles);
  std::printf("Nothing shown before the wanted signal starts (told): %zu of %zu files (%.0f %%)\n", toldQuiet,
              results.size(),
              results.empty() ? 0 : 100.0 * static_cast<double>(toldQuiet) / static_cast<double>(results.size()));

  // Row 20's SNR against the stated one, blind, per SNR column; fading files apart (their
  // stated level is the peak).
  std::printf(
      "\nRow 20's SNR while the signal is there (blind, median per file) against the stated one:\n\n"
      "| stated | files | SNR shown | within 2 dB | median shown | fading files within 2 dB of the peak |\n"
      "|---|---|---|---|---|---|\n");
  std::set<double> snrColumns;
  for (const auto& r : results) snrColumns.insert(r.snr);
  for (auto it = snrColumns.rbegin(); it != snrColumns.rend(); ++it) {
    std::size_t files = 0, shown = 0, within = 0, fading = 0, fadingWithin = 0;
    std::vector<double> values;
    for (const auto& r : results) {
      if (r.snr != *it || !r.blindCounts) continue;
      const bool near = !std::isnan(r.snrShown) && std::fabs(r.snrShown - r.snr) <= 2;
      if (r.fading) {
        ++fading;
        fadingWithin += near ? 1 : 0;
        continue;
      }
      ++files;
      if (std::isnan(r.snrShown)) continue;
      ++shown;
      within += near ? 1 : 0;
      values.push_back(r.snrShown);
    }
    std::sort(values.begin(), values.end());
    char median[16] = "-";
    if (!values.empty()) std::snprintf(median, sizeof median, "%+.1f", values[values.size() / 2]);
    std::printf("| %+g dB | %zu | %zu | %zu | %s | %zu of %zu |\n", *it, files, shown, within, median, fadingWithin,
                fading);
  }

  if (detail)
    for (const auto& r : results)
      if (r.snr >= 0 && r.blindCounts && !r.speedOk)
        std::fprintf(stderr, "%s: after three characters %.1f WPM shown, sender %g%s (%.1f)\n", r.name.c_str(),
                     r.speedShown, r.wpm, r.speedTimedOk ? "" : " (also when timed)", r.speedTimed);
  if (detail)
    for (const auto& r : results)
      if (r.early > 0 || r.late > 0)
        std::fprintf(stderr, "%s: %zu characters shown before the signal, %zu after it\n", r.name.c_str(), r.early,
                     r.late);
  if (detail)
    for (const auto& r : results)
      if (r.toldEarly > 0)
        std::fprintf(stderr, "%s: told, %zu characters shown before the wanted signal\n", r.name.c_str(), r.toldEarly);
  if (detail)
    for (const auto& r : results)
      if (r.blind > 0 || r.told > 0)
        std::fprintf(stderr, "%s: blind %zu, told %zu errors of %zu\n  want %s\n  blind %s\n  told  %s\n",
                     r.name.c_str(), r.blind, r.told, r.chars, r.want.c_str(), r.gotBlind.c_str(), r.gotTold.c_str());
  return 0;
}

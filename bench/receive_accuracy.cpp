// Character error rate of the whole receive path: a hand-keyed waveform replayed into the
// simulated port, received pass by pass on a virtual clock, decoded characters taken as
// they are printed. CER = edit distance / reference length, blanks counted.
// Usage: bench_receive_accuracy [--seeds N] [--detail]
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "core/station.h"
#include "keygen/keygen.h"
#include "platform/hardware.h"
#include "platform/terminal/console.h"
#include "receive/sampler.h"
#include "receive_corpus.h"
#include "stop_at_frontend.h"

using namespace velkar;
using bench::editDistance;
using bench::kCorpus;
using bench::reference;
using platform::Nanos;

namespace {

// Receives one waveform with the receiver set to `configuredWpm`; returns what it printed.
// `estimate` is the dot estimate the receiver ended with [passes].
std::string receiveOnce(const std::vector<platform::WaveStep>& steps, int configuredWpm, long long& passes,
                        int& estimate) {
  double totalMs = 0;
  for (const auto& s : steps) totalMs += s.milliseconds;
  platform::VirtualClock clock;
  ReceiveStation rx(clock, Nanos(static_cast<long long>((totalMs + 200) * 1e6)), configuredWpm);
  auto& st = rx.st;

  platform::WaveformReplay replay(clock, steps);
  // Each read of the line is one receive pass. The caller's counter comes in by reference, so it
  // adds up over every text, seed and cell.
  rx.ports.simulated(0x378)->rxLine = [&] {
    ++passes;
    return replay.level();
  };
  std::string got;
  receive::PortLevel line(rx.ports, st.state.port.controlPort);
  const auto& s = st.state;
  receive::KeyLineReceiver receiver(
      st.console, st.hw.pacer(), line,
      {s.settings.speedWpm, s.settings.delayCount, s.port.controlBit0Clear, s.port.controlBit0Set},
      [&](char c) { got += c; });
  // The virtual clock has to move for this to return. Blanks at the end are then dropped because
  // reference() drops its own; a word space decoded after the last character would otherwise score
  // as an error.
  receiver.run();
  while (!got.empty() && got.back() == ' ') got.pop_back();
  estimate = receiver.ditEstimate();
  return got;
}

// An `endWpm` of 0 means steady keying. The label is also a key: main compares it to choose the
// rows for the clamping note, the detail output and the targets, so a renamed label must change
// there too.
struct Row {
  const char* label;
  double wpm;
  double endWpm;
  int configuredWpm;
};

struct Score {
  size_t errors = 0;
  size_t chars = 0;
  double estimateSum = 0;  // final dot estimates as fractions of the last dot sent
  int runs = 0;
  // Errors are pooled over all characters, so long texts weigh more than short ones. Extra
  // characters count as errors, which lets the rate pass 100%.
  double cer() const { return chars ? 100.0 * static_cast<double>(errors) / static_cast<double>(chars) : 0; }
};

// Rounds to the nearest whole speed, then limits it: half of 5 WPM is 2.5, rounded to 3 and raised
// to 5; double 40 is 80, lowered to 60.
int clampSpeed(double wpm) { return std::clamp(static_cast<int>(wpm + 0.5), 5, 60); }

}  // namespace

int main(int argc, char** argv) {
  int seeds = 3;
  bool detail = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--seeds") && i + 1 < argc) {
      seeds = std::max(1, std::atoi(argv[++i]));
    } else if (!std::strcmp(argv[i], "--detail")) {
      detail = true;
    } else {
      std::fprintf(stderr, "usage: %s [--seeds N] [--detail]\n", argv[0]);
      return 2;
    }
  }
  // These four must match the columns written out in the table header. The tests against 0 and 0.1
  // below are exact, which works because both sides are the same literals.
  const double jitters[] = {0, 0.1, 0.2, 0.3};
  std::vector<Row> rows;
  for (double wpm : {5.0, 12.0, 20.0, 30.0, 40.0}) {
    rows.push_back({"sender's", wpm, 0, clampSpeed(wpm)});
    rows.push_back({"half", wpm, 0, clampSpeed(wpm / 2)});
    rows.push_back({"double", wpm, 0, clampSpeed(wpm * 2)});
  }
  rows.push_back({"start", 15, 25, 15});

  const size_t texts = sizeof kCorpus / sizeof kCorpus[0];
  std::printf(
      "Receive character error rate: %zu texts x %d seeds per cell; CER = edit distance / reference\n"
      "characters (blanks counted). Receiver on a virtual clock, delayCount 6000.\n\n",
      texts, seeds);
  std::printf("| sender WPM | receiver WPM            | jitter 0 |      10%% |      20%% |      30%% |\n");
  std::printf("|------------|-------------------------|----------|----------|----------|----------|\n");
  const auto started = std::chrono::steady_clock::now();
  long long passes = 0;
  Score clean, jitter10, drift10;
  struct Estimate {
    std::string sender;
    double jitter;
    double ratio;
  };
  std::vector<Estimate> estimates;
  for (const auto& row : rows) {
    char sender[32], receiver[40];
    if (row.endWpm > 0) {
      std::snprintf(sender, sizeof sender, "%g -> %g", row.wpm, row.endWpm);
    } else {
      std::snprintf(sender, sizeof sender, "%g", row.wpm);
    }
    // strcmp gives 0 on a match, hence the negations. The unclamped speed is worked out again and
    // compared: 5 WPM halved gives 3 against a configured 5, so it is marked, while 30 doubled
    // gives 60 and is not.
    const bool clamped =
        (!std::strcmp(row.label, "half") && row.configuredWpm != static_cast<int>(row.wpm / 2 + 0.5)) ||
        (!std::strcmp(row.label, "double") && row.configuredWpm != static_cast<int>(row.wpm * 2));
    std::snprintf(receiver, sizeof receiver, "%d (%s%s)", row.configuredWpm, row.label, clamped ? ", clamped" : "");
    std::printf("| %-10s | %-23s |", sender, receiver);
    for (double jitter : jitters) {
      Score score;
      for (size_t t = 0; t < texts; ++t) {
        for (int seed = 1; seed <= seeds; ++seed) {
          keygen::KeygenSettings keying;
          keying.wpm = row.wpm;
          keying.endWpm = row.endWpm;
          keying.jitter = jitter;
          // Distinct for each text and seed up to 1000 seeds, and the same in every row and
          // column, so cells differ by their settings and not by their seeds.
          keying.seed = static_cast<std::uint64_t>(t * 1000 + static_cast<size_t>(seed));
          const std::string want = reference(kCorpus[t]);
          int estimate = 0;
          const std::string got =
              receiveOnce(keygen::generateWaveform(kCorpus[t], keying), row.configuredWpm, passes, estimate);
          const size_t errors = editDistance(want, got);
          score.errors += errors;
          score.chars += want.size();
          // A dot lasts 1.2 / WPM seconds, and at 2500 passes a second that is 3000 / WPM passes:
          // 150 at 20 WPM. A drifting text is measured against its final speed, 120 passes at 25
          // WPM, so 1.0 means the receiver kept up.
          score.estimateSum += estimate / (3000.0 / (row.endWpm > 0 ? row.endWpm : row.wpm));
          ++score.runs;
          // Here a nonzero strcmp means a different label, so only the matched-speed and drift
          // rows are reported, at no or 10% jitter.
          if (detail && errors > 0 && jitter <= 0.1 && std::strcmp(row.label, "half") &&
              std::strcmp(row.label, "double"))
            std::fprintf(stderr, "%s WPM, jitter %g, seed %d: \"%s\" -> \"%s\"\n", sender, jitter, seed, want.c_str(),
                         got.c_str());
        }
      }
      const bool own = !std::strcmp(row.label, "sender's");
      if (own && row.endWpm == 0 && jitter == 0) {
        clean.errors += score.errors;
        clean.chars += score.chars;
      }
      if (own && row.endWpm == 0 && jitter == 0.1) {
        jitter10.errors += score.errors;
        jitter10.chars += score.chars;
      }
      // A plain assignment is enough because there is one drift row; the two scores above add up
      // over five sender speeds.
      if (row.endWpm > 0 && jitter == 0.1) drift10 = score;
      // Jitter 0 and then 0.1 pass this test, so each chosen row adds two neighbouring entries.
      // The last table relies on that order when it steps through them in pairs.
      if ((own || row.endWpm > 0) && jitter <= 0.1)
        estimates.push_back({sender, jitter, score.estimateSum / score.runs});
      std::printf(" %7.2f%% |", score.cer());
    }
    std::printf("\n");
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("\nTargets:\n");
  // Judged by the error count, not the percentage, so one error misses the target even if the rate
  // prints as 0.00%. A missed target does not change the exit status.
  std::printf("  clean keying at the sender's speed: %.2f%% (target 0)      %s\n", clean.cer(),
              clean.errors == 0 ? "met" : "MISSED");
  std::printf("  10%% jitter at the sender's speed:   %.2f%% (target <= 0.5%%) %s\n", jitter10.cer(),
              jitter10.cer() <= 0.5 ? "met" : "MISSED");
  std::printf("  drift 15 -> 25 WPM at 10%% jitter:   %.2f%% (target <= 1%%)   %s\n", drift10.cer(),
              drift10.cer() <= 1.0 ? "met" : "MISSED");
  std::printf("\nDot estimate at the end of a text, as a fraction of the last dot sent (mean):\n");
  std::printf("| sender WPM | jitter 0 |      10%% |\n|------------|----------|----------|\n");
  for (size_t i = 0; i + 1 < estimates.size(); i += 2)
    std::printf("| %-10s | %8.3f | %8.3f |\n", estimates[i].sender.c_str(), estimates[i].ratio, estimates[i + 1].ratio);
  std::printf("\n%lld passes received in %.1f s of computing (%.0f ns a pass)\n", passes, seconds,
              seconds * 1e9 / static_cast<double>(passes));
  return 0;
}

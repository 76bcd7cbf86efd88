// The audio receiver on generated audio, fed 20 ms at a time as the station feeds it:
// clean text decodes exactly at every sample rate and level, whatever the speed and
// without being told it; the first call sign survives acquisition; word spaces follow
// the sender's spacing; noise, silence and short bursts print nothing; a neighbour does
// not take over; the pitch search takes the strongest keyed tone, not a steady one, and
// follows drift.
#include "receive/audio_receiver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <utility>

#include "keygen/keygen.h"

namespace velkar::receive {
namespace {

using keygen::AudioSettings;
using keygen::Gaussian;
using keygen::generateWaveform;
using keygen::KeygenSettings;
using keygen::renderAudio;

std::vector<float> keyed(const std::string& text, const KeygenSettings& k, const AudioSettings& a,
                         std::uint64_t seed = 1) {
  return renderAudio(generateWaveform(text, k), a, seed);
}

KeygenSettings at(double wpm) {
  KeygenSettings k;
  k.wpm = wpm;
  return k;
}

struct Received {
  std::string text;
  double wpm = 0;
  double pitch = 0;
  std::string status;       // row 20's figures as the recording ends
  std::string statusAfter;  // and three seconds of silence later
};

// The samples, then three seconds of the silence an ended recording plays.
// `wpm`: the speed the station expects (its Speed setting), 0 for none.
Received receive(std::vector<float> samples, int rate, double pitch = 0, double wpm = 0) {
  AudioReceiver rx({rate, pitch, wpm});
  const auto block = static_cast<std::size_t>(rate / 50);
  const std::size_t signal = samples.size();
  samples.resize(signal + static_cast<std::size_t>(3 * rate), 0.0f);
  std::string status;  // row 20 when the recording ends
  for (std::size_t i = 0; i < samples.size(); i += block) {
    rx.feed(samples.data() + i, std::min(block, samples.size() - i));
    if (i < signal && i + block >= signal) status = rx.status();
  }
  Received r{rx.text(), rx.wpm(), rx.pitchHz(), status, rx.status()};
  while (!r.text.empty() && r.text.back() == ' ') r.text.pop_back();
  return r;
}

TEST(AudioReceiver, CleanTextDecodesExactlyAtAnyRateAndLevel) {
  const std::string text = "CQ CQ DE N0CALL/P 599 73, QRL? 5NN.";
  struct Case {
    int rate;
    double dbfs;
  };
  for (const Case c : {Case{8000, -20}, Case{11025, 0}, Case{22050, -50}, Case{44100, -6}, Case{48000, -35}}) {
    SCOPED_TRACE(::testing::Message() << c.rate << " samples/s at " << c.dbfs << " dBFS");
    AudioSettings a;
    a.sampleRate = c.rate;
    a.levelDbfs = c.dbfs;
    a.snrDb = 20;
    const std::vector<float> s = keyed(text, at(22), a);
    EXPECT_EQ(text, receive(s, c.rate, 700).text);
    EXPECT_EQ(text, receive(s, c.rate).text);
  }
}

TEST(AudioReceiver, FindsTheSpeedFromTheSignalItself) {
  // The first call sign included: nothing is lost while the speed is learnt.
  const std::string text = "K1ABC DE W9XYZ UR RST 579 579 BK";
  for (double wpm : {10.0, 14.0, 28.0, 40.0, 50.0}) {
    SCOPED_TRACE(wpm);
    AudioSettings a;
    a.snrDb = 10;
    const Received r = receive(keyed(text, at(wpm), a, static_cast<std::uint64_t>(wpm)), 8000);
    EXPECT_EQ(text, r.text);
    EXPECT_NEAR(wpm, r.wpm, 0.1 * wpm);
  }
}

TEST(AudioReceiver, TheStationsSpeedOnlyStartsTheSearch) {
  // A Speed far from the sender's does not hold the receiver at it; one near it, or
  // right, reads as well as none.
  struct Case {
    double expected, sender, snrDb;
  };
  const std::string text = "CQ CQ DE K1ABC K1ABC 5NN TU";
  for (const Case c : {Case{14, 28, 10}, Case{14, 40, 10}, Case{40, 15, 10}, Case{14, 20, 10}, Case{14, 12, 3},
                       Case{25, 25, 3}, Case{50, 10, 10}}) {
    SCOPED_TRACE(::testing::Message() << "Speed " << c.expected << ", sender " << c.sender << " WPM at " << c.snrDb
                                      << " dB");
    AudioSettings a;
    a.snrDb = c.snrDb;
    const Received r = receive(keyed(text, at(c.sender), a, static_cast<std::uint64_t>(c.sender)), 8000, 0, c.expected);
    EXPECT_EQ(text, r.text);
    EXPECT_NEAR(c.sender, r.wpm, 0.1 * c.sender);
  }
}

// Keying weighted: every mark longer by (weight - 1) units, the space after it shorter by as much.
std::vector<platform::WaveStep> weighted(std::vector<platform::WaveStep> steps, double wpm, double weight) {
  const double shift = (weight - 1) * 1200 / wpm;
  for (std::size_t i = 0; i + 1 < steps.size(); ++i)
    if (steps[i].level && !steps[i + 1].level) {
      steps[i].milliseconds += shift;
      steps[i + 1].milliseconds -= shift;
    }
  return steps;
}

TEST(AudioReceiver, FollowsTheSendersTiming) {
  struct Case {
    const char* name;
    KeygenSettings keying;
    double riseMs;
    double weight;
  };
  KeygenSettings drift = at(24), heavy = at(20), light = at(20), jitter = at(20), farnsworth = at(20);
  drift.endWpm = 19;
  heavy.dahRatio = 3.5;
  light.dahRatio = 2.5;
  jitter.jitter = 0.1;
  farnsworth.farnsworthWpm = 10;
  const Case cases[] = {{"drifting 24 to 19 WPM", drift, 5, 1},
                        {"dashes of 3.5 dots", heavy, 5, 1},
                        {"dashes of 2.5 dots", light, 5, 1},
                        {"10 % jitter", jitter, 5, 1},
                        {"Farnsworth spacing", farnsworth, 5, 1},
                        {"hard keying, 1 ms edges", at(30), 1, 1},
                        {"soft keying, 8 ms edges", at(30), 8, 1},
                        {"weighted 1.3: spaces inside characters of 0.7 units", at(25), 5, 1.3},
                        {"weighted 0.7", at(25), 5, 0.7}};
  const std::string text = "TNX FER CALL UR RST 599 NAME BOB QTH DENVER CO HW?";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AudioSettings a;
    a.snrDb = 12;
    a.riseMs = c.riseMs;
    const auto steps = weighted(generateWaveform(text, c.keying), c.keying.wpm, c.weight);
    EXPECT_EQ(text, receive(renderAudio(steps, a, 1), 8000, 700).text);
  }
}

TEST(AudioReceiver, AHeavySendersShortSpacesAreResolved) {
  // Marks of 1.3 and 3.3 units, spaces inside characters of 0.7: before those spaces are
  // measured the window must not be made for the long dots, or it runs the elements of a
  // character together and never measures them. Told the speed, blind with the Speed near.
  struct Case {
    double wpm, snrDb, pitch, expected;
    std::uint64_t seed;
  };
  const std::string text = "TNX FER CALL UR RST 599 NAME BOB QTH DENVER CO HW?";
  for (const Case c :
       {Case{12, 10, 700, 12, 1}, Case{25, 10, 700, 25, 2}, Case{30, 6, 700, 30, 5}, Case{22, 3, 0, 14, 3}}) {
    SCOPED_TRACE(::testing::Message() << c.wpm << " WPM at " << c.snrDb << " dB, expected " << c.expected);
    AudioSettings a;
    a.snrDb = c.snrDb;
    const auto steps = weighted(generateWaveform(text, at(c.wpm)), c.wpm, 1.3);
    EXPECT_EQ(text, receive(renderAudio(steps, a, c.seed), 8000, c.pitch, c.expected).text);
  }
}

TEST(AudioReceiver, AFasterOverAnsweredSlowly) {
  // A 30 WPM call answered at 15 WPM: one recording, the speed changing at the pause.
  AudioSettings a;
  a.snrDb = 12;
  KeygenSettings fast = at(30), slow = at(15);
  fast.tailMs = 1500;
  slow.leadMs = 0;
  std::vector<float> s = keyed("CQ CQ DE PA4V PA4V K", fast, a, 1);
  const std::vector<float> answer = keyed("PA4V DE G4ABC G4ABC K", slow, a, 2);
  s.insert(s.end(), answer.begin(), answer.end());
  EXPECT_EQ("CQ CQ DE PA4V PA4V K PA4V DE G4ABC G4ABC K", receive(s, 8000).text);
}

TEST(AudioReceiver, NothingFromNoiseOrSilence) {
  AudioSettings a;
  a.snrDb = 0;
  KeygenSettings k = at(20);
  k.leadMs = 8000;  // eight seconds of noise first
  k.tailMs = 8000;  // and after
  std::vector<float> s = keyed("TEST DE K1ABC", k, a);
  const Received r = receive(s, 8000);
  EXPECT_EQ("TEST DE K1ABC", r.text);
  // Row 20's figures go once the signal has gone.
  EXPECT_EQ("", r.status);
  EXPECT_EQ("", r.statusAfter);

  // Ten seconds of noise alone, with digital silence before it: nothing at all.
  std::vector<float> quiet(8000 * 3, 0.0f);
  Gaussian noise(5);
  for (int i = 0; i < 8000 * 10; ++i) quiet.push_back(static_cast<float>(0.05 * noise.next()));
  EXPECT_EQ("", receive(quiet, 8000).text);
  EXPECT_EQ("", receive(quiet, 8000, 700).text);
}

TEST(AudioReceiver, ARecordingThatStartsWithItsFirstMark) {
  // No noise before the signal to learn the levels from, the first mark from the first
  // sample: the first call is read all the same, told, and blind with the station's Speed
  // far from the sender's (a window made for that Speed never sees a space whole). The first
  // mark keeps its length (T, not E), and a one-letter first word its word space.
  struct Case {
    const char* text;
    double wpm, snrDb;
    int rate;
  };
  const Case cases[] = {{"CQ CQ DE DL1ABC DL1ABC PSE K", 15, 20, 8000}, {"CQ CQ DE DL1ABC DL1ABC PSE K", 25, 20, 8000},
                        {"CQ CQ DE DL1ABC DL1ABC PSE K", 35, 20, 8000}, {"CQ CQ DE DL1ABC DL1ABC PSE K", 12, 20, 44100},
                        {"CQ CQ DE DL1ABC DL1ABC PSE K", 16, 3, 8000},  {"TEST K9XYZ TEST 5NN 599 TU", 25, 20, 8000},
                        {"R FB OM UR RST 579 HW?", 12, 20, 8000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.text << " at " << c.wpm << " WPM, " << c.snrDb << " dB, " << c.rate);
    AudioSettings a;
    a.snrDb = c.snrDb;
    a.sampleRate = c.rate;
    KeygenSettings k = at(c.wpm);
    k.leadMs = 0;
    const std::vector<float> s = keyed(c.text, k, a, static_cast<std::uint64_t>(c.wpm));
    EXPECT_EQ(c.text, receive(s, c.rate, 700, c.wpm).text);
    EXPECT_EQ(c.text, receive(s, c.rate, 0, 14).text);
  }
}

TEST(AudioReceiver, LeadingSilenceCostsNothing) {
  // A capture silent until something plays: the levels start from the first real noise.
  for (double snr : {20.0, 3.0}) {
    SCOPED_TRACE(snr);
    AudioSettings a;
    a.snrDb = snr;
    a.levelDbfs = -30;
    KeygenSettings k = at(25);
    k.leadMs = 150;
    std::vector<float> s(8000 * 3, 0.0f);
    const std::vector<float> signal = keyed("CQ CQ DE N0CALL K", k, a);
    s.insert(s.end(), signal.begin(), signal.end());
    EXPECT_EQ("CQ CQ DE N0CALL K", receive(s, 8000).text);
  }
}

TEST(AudioReceiver, AWeakDotBeforeAWordSpaceIsRead) {
  // In noise a lone dot followed by a word space (the E of DE) stands in a stretch that
  // is mostly space; the squelch, having just heard the signal, lets it through.
  const std::string text = "CQ DE W1AW DE W1AW DE W1AW DE W1AW K";
  std::size_t read = 0;
  for (std::uint64_t seed = 1; seed <= 6; ++seed) {
    AudioSettings a;
    a.snrDb = -4;
    const std::string got = receive(keyed(text, at(35), a, seed), 8000, 700, 35).text;
    for (std::size_t at = got.find("DE W"); at != std::string::npos; at = got.find("DE W", at + 1)) ++read;
  }
  EXPECT_GE(read, 19u);  // of 24; with the squelch as strict as ever, 16
}

TEST(AudioReceiver, AFaintBumpInALongSpaceIsNotAMark) {
  // A space of ten dots between words, with a burst of tone 33 dB under the marks in its
  // middle: beyond the reach of the marks' level, it stands over the noise like a faint
  // mark of its own, but far under the marks heard around it.
  for (const double pitch : {700.0, 0.0}) {
    SCOPED_TRACE(pitch);
    AudioSettings a;
    a.snrDb = 20;
    a.levelDbfs = -20;
    KeygenSettings first = at(20), second = at(20);
    first.tailMs = 300;
    second.leadMs = 300;
    std::vector<float> s = keyed("CQ TEST", first, a, 1);
    const std::size_t mid = s.size();
    const std::vector<float> rest = keyed("DE W1AW", second, a, 2);
    s.insert(s.end(), rest.begin(), rest.end());
    const double amplitude = 0.1 * std::pow(10.0, -33.0 / 20);
    for (std::size_t i = mid - 240; i < mid + 240; ++i)
      s[i] += static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * 700 * static_cast<double>(i) / 8000));
    EXPECT_EQ("CQ TEST DE W1AW", receive(s, 8000, pitch, pitch > 0 ? 20 : 0).text);
  }
}

TEST(AudioReceiver, ShortBurstsAndHumPrintNothing) {
  AudioSettings a;
  a.levelDbfs = -30;
  a.snrDb = 25;
  std::vector<float> s = keyed("EE   EE", at(20), a);
  // Crashes in the word space: a burst of full-scale noise, and a click of tone.
  Gaussian noise(9);
  const std::size_t mid = s.size() / 2;
  for (std::size_t i = mid; i < mid + 24; ++i) s[i] += static_cast<float>(0.5 * noise.next());
  for (std::size_t i = mid + 2000; i < mid + 2024; ++i)
    s[i] += static_cast<float>(0.1 * std::sin(2 * M_PI * 700 * static_cast<double>(i) / 8000));
  // And a DC offset with mains hum under everything.
  for (std::size_t i = 0; i < s.size(); ++i)
    s[i] += static_cast<float>(0.05 + 0.05 * std::sin(2 * M_PI * 50 * static_cast<double>(i) / 8000));
  EXPECT_EQ("EE EE", receive(s, 8000, 700).text);
}

// Static crashes: bursts of broadband noise, each rising at once and dying away in 2 to
// 30 ms, 6 to 26 dB over the carrier, about `perSecond` of them a second.
void addCrashes(std::vector<float>& s, int rate, double carrier, double perSecond, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  Gaussian noise(seed);
  for (double t = 0.5 * unit(rng) / perSecond; t * rate < static_cast<double>(s.size());
       t += (0.5 + unit(rng)) / perSecond) {
    const double tau = 0.002 + 0.028 * unit(rng);
    const double amp = carrier * std::pow(10.0, (6 + 20 * unit(rng)) / 20);
    const auto at = static_cast<std::size_t>(t * rate);
    for (std::size_t i = 0; i < static_cast<std::size_t>(6 * tau * rate) && at + i < s.size(); ++i)
      s[at + i] += static_cast<float>(amp * noise.next() * std::exp(-static_cast<double>(i) / (tau * rate)));
  }
}

// Characters to change, drop or add to turn `got` into `want`.
std::size_t editDistance(const std::string& want, const std::string& got) {
  std::vector<std::size_t> row(got.size() + 1);
  for (std::size_t j = 0; j <= got.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= want.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= got.size(); ++j) {
      const std::size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (want[i - 1] == got[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[got.size()];
}

TEST(AudioReceiver, StaticCrashesAreBlanked) {
  // A crash far over the noise makes marks of its own in the spaces (an E between
  // letters) and lifts the level the marks around it are judged by.
  const std::string text = "CQ TEST DE K1ABC K1ABC TEST 5NN 599 TU";
  std::size_t errors = 0;
  for (std::uint64_t seed = 1; seed <= 8; ++seed) {
    AudioSettings a;
    a.snrDb = 0;
    a.levelDbfs = -40;
    std::vector<float> s = keyed(text, at(30), a, seed);
    addCrashes(s, 8000, std::pow(10.0, -40.0 / 20), 0.5, seed + 10);
    errors += editDistance(text, receive(s, 8000).text);
  }
  EXPECT_LE(errors, 5u);  // of 304; unblanked, 13
}

TEST(AudioReceiver, AFastFadeAtASlowSpeed) {
  // 15 dB at 1 Hz: the level swings by up to 47 dB/s, and four dots either side at 15 WPM
  // span 0.64 s, most of a fade. A mark on a fade's flank is judged by the marks nearest it,
  // not by the fade's peak.
  const std::string text = "CQ TEST DE K1ABC K1ABC TEST 5NN 599 TU PSE QSL VIA BURO 73";
  for (double trough : {0.0, 10.0})
    for (std::uint64_t seed = 1; seed <= 3; ++seed) {
      SCOPED_TRACE(::testing::Message() << "troughs at " << trough << " dB, seed " << seed);
      AudioSettings a;
      a.snrDb = trough + 7.5;  // the stated level in the middle of the fade
      a.qsbHz = 1;
      a.qsbDb = 15;
      EXPECT_EQ(text, receive(keyed(text, at(15), a, seed), 8000, 700, 15).text);
    }
  // Troughs 6 dB under the noise (in 2500 Hz), where the key is decided over the sender's
  // timing: its course is weighed at the level nearest each moment too.
  std::size_t errors = 0;
  for (std::uint64_t seed = 1; seed <= 4; ++seed) {
    AudioSettings a;
    a.snrDb = 1.5;
    a.qsbHz = 1;
    a.qsbDb = 15;
    errors += editDistance(text, receive(keyed(text, at(15), a, seed), 8000, 700, 15).text);
  }
  EXPECT_LE(errors, 12u);  // of 232; weighed at the level over four dots either side, 33
}

TEST(AudioReceiver, NoMarkFromNoiseInAWordSpace) {
  // In a word space the marks within a fraction of a second are gone, and a bump of noise
  // there is no mark level to weigh that bump against (it was read as an E between words).
  const std::string text = "KD3FU DE WB5FKH YOUR RST IS 354=354. MIKE HERE. QTH IS ORWELL STATION, GUAM. HOW OLD IS";
  struct Case {
    double snrDb;
    std::uint64_t seed;
  };
  for (const Case c : {Case{0, 1}, Case{1, 26}}) {
    SCOPED_TRACE(::testing::Message() << c.snrDb << " dB, seed " << c.seed);
    AudioSettings a;
    a.snrDb = c.snrDb;
    a.riseMs = 0;
    a.sampleRate = 11025;
    a.pitchHz = 814;
    a.levelDbfs = -30;
    EXPECT_EQ(text, receive(keyed(text, at(20), a, c.seed), 11025).text);
  }
}

TEST(AudioReceiver, ANeighbourDoesNotTakeOver) {
  const std::string text = "TEST DE K1ABC/QRP 5NN 0123 TEST DE K1ABC/QRP";
  struct Case {
    const char* name;
    double offset, db;
    bool given;
  };
  const Case cases[] = {{"told, a neighbour 200 Hz up and 3 dB stronger", 200, 3, true},
                        {"told, one 100 Hz down and 6 dB stronger", -100, 6, true},
                        {"searching, one 200 Hz down and 6 dB weaker", -200, -6, false},
                        {"searching, one 150 Hz up and 6 dB weaker", 150, -6, false},
                        {"searching, one 100 Hz down and 6 dB weaker", -100, -6, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AudioSettings a;
    a.snrDb = 12;
    a.qrmOffsetHz = c.offset;
    a.qrmDb = c.db;
    a.qrmWpm = 23;
    const Received r = receive(keyed(text, at(20), a), 8000, c.given ? 700 : 0);
    EXPECT_EQ(text, r.text);
    EXPECT_NEAR(700, r.pitch, 5);
  }
}

TEST(AudioReceiver, PitchSearchTakesTheStrongestToneNotTheFirst) {
  // A weak station calls first; a stronger one starts after it and keeps on.
  AudioSettings weak, strong;
  weak.pitchHz = 900;
  weak.levelDbfs = -26;
  strong.pitchHz = 650;
  strong.levelDbfs = -20;
  KeygenSettings early = at(18), late = at(26);
  early.tailMs = 0;
  late.leadMs = 2500;
  const std::vector<float> first = keyed("QRL? QRL? QRL? QRL? QRL? QRL? QRL? QRL?", early, weak, 1);
  const std::string wanted = "CQ CQ DE W1AW W1AW K CQ CQ DE W1AW W1AW K CQ CQ DE W1AW W1AW K";
  std::vector<float> second = keyed(wanted, late, strong, 2);
  second.resize(std::max(first.size(), second.size()), 0.0f);
  for (std::size_t i = 0; i < first.size(); ++i) second[i] += first[i];
  const Received r = receive(second, 8000);
  EXPECT_NEAR(650, r.pitch, 5);
  // Once it has moved, the wanted station is read from its start.
  EXPECT_EQ(wanted, r.text);
  // Row 20 tells the stronger one's pitch and speed once its first three characters are keyed.
  AudioReceiver rx({8000, 0, 14});
  const double threeAt = 2.5 + 30 * 1.2 / 26;
  for (std::size_t i = 0; i < static_cast<std::size_t>(threeAt * 8000); i += 160) rx.feed(second.data() + i, 160);
  EXPECT_NEAR(650, rx.pitchHz(), 5);
  EXPECT_NE("", rx.status());
  EXPECT_NEAR(26, rx.wpm(), 2.6);
}

TEST(AudioReceiver, PitchSearchTakesTheKeyedToneNotASteadyOne) {
  // Steady tones louder than the keyed one: mains hum (60 Hz and the harmonics a ground
  // loop brings, its 5th and 7th in the search band) on a DC offset, or a carrier.
  struct Case {
    const char* name;
    double humDb;      // the fundamental over the keyed carrier; none below -100
    double carrierDb;  // a steady carrier at 1000 Hz over the keyed one; none below -100
  };
  const Case cases[] = {{"60 Hz hum", 10, -200}, {"a steady carrier 3 dB stronger", -200, 3}};
  const std::string text = "CQ CQ DE W1AW W1AW K CQ CQ DE W1AW W1AW K";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AudioSettings a;
    a.pitchHz = 650;
    a.snrDb = 10;
    a.levelDbfs = -20;
    std::vector<float> s = keyed(text, at(20), a);
    const double carrier = 0.1;
    const double hum = carrier * std::pow(10, c.humDb / 20), steady = carrier * std::pow(10, c.carrierDb / 20);
    const std::pair<int, double> harmonics[] = {{1, 0}, {2, -6}, {3, -4}, {5, -12}, {7, -18}};
    for (std::size_t i = 0; i < s.size(); ++i) {
      const double t = static_cast<double>(i) / 8000;
      double x = 0.05 * (c.humDb > -100) + steady * std::sin(2 * std::numbers::pi * 1000 * t);
      for (const auto& [k, db] : harmonics)
        x += hum * std::pow(10, db / 20) * std::sin(2 * std::numbers::pi * 60 * k * t + k);
      s[i] += static_cast<float>(x);
    }
    const Received r = receive(s, 8000);
    EXPECT_NEAR(650, r.pitch, 5);
    EXPECT_EQ(text, r.text);
  }
}

TEST(AudioReceiver, PitchSearchFollowsDrift) {
  const std::string text = "CQ CQ DE W1AW W1AW K  CQ CQ DE W1AW W1AW K";
  for (double drift : {0.0, 20.0}) {
    SCOPED_TRACE(drift);
    AudioSettings a;
    a.pitchHz = 650;
    a.driftHz = drift;
    a.snrDb = 6;
    const Received r = receive(keyed(text, at(20), a), 8000);
    EXPECT_EQ("CQ CQ DE W1AW W1AW K CQ CQ DE W1AW W1AW K", r.text);
    EXPECT_NEAR(650 + drift, r.pitch, 4);
  }
}

// Row 20's figures: "<pitch> Hz  SNR <snr> dB  <speed> WPM"; false when it is not that.
bool readStatus(const std::string& s, int& pitch, int& snr, int& wpm) {
  char tail[8] = {};
  return std::sscanf(s.c_str(), "%d Hz  SNR %d dB  %d WP%7s", &pitch, &snr, &wpm, tail) == 4 &&
         std::string(tail) == "M" &&
         s == std::to_string(pitch) + " Hz  SNR " + std::to_string(snr) + " dB  " + std::to_string(wpm) + " WPM";
}

TEST(AudioReceiver, ShowsPitchSnrAndSpeedWhileHearing) {
  for (double snr : {15.0, 6.0, 0.0}) {
    SCOPED_TRACE(snr);
    AudioSettings a;
    a.snrDb = snr;
    a.pitchHz = 720;
    KeygenSettings k = at(24);
    k.tailMs = 300;
    const Received r = receive(keyed("PARIS PARIS PARIS PARIS PARIS PARIS", k, a), 8000);
    int pitch = 0, shown = 0, wpm = 0;
    ASSERT_TRUE(readStatus(r.status, pitch, shown, wpm)) << r.status;
    EXPECT_NEAR(720, pitch, 3);
    EXPECT_NEAR(snr, shown, 2);
    EXPECT_NEAR(24, wpm, 2);
  }
}

TEST(AudioReceiver, ACleanRecordingWithSilentSpacesDecodes) {
  // A generator's file with no noise: its spaces are exact zeros, spaces and not silence.
  // Read from its first character (a dot first, and a dash first), at any rate and level,
  // told and blind; row 20 shows a floor of its own, not the hundreds of dB over nothing.
  struct Case {
    const char* text;
    double wpm;
    int rate;
    double dbfs;
  };
  const Case cases[] = {
      {"R FB OM UR RST 579 HW?", 12, 8000, -20},      {"CQ CQ DE N0CALL/P 599 73, QRL?", 20, 11025, 0},
      {"R FB OM UR RST 579 HW?", 25, 22050, -50},     {"CQ CQ DE N0CALL/P 599 73, QRL?", 30, 44100, -6},
      {"TEST K9XYZ TEST 5NN 599 TU", 35, 48000, -35}, {"EE PSE K9XYZ 5NN TU", 40, 8000, -10},
      {"TEST K9XYZ TEST 5NN 599 TU", 40, 8000, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.wpm << " WPM, " << c.rate << " samples/s at " << c.dbfs << " dBFS");
    AudioSettings a;
    a.sampleRate = c.rate;
    a.levelDbfs = c.dbfs;
    KeygenSettings k = at(c.wpm);
    k.leadMs = 300;
    std::vector<float> s = keyed(c.text, k, a);
    for (float& x : s) x = std::round(x * 32767) / 32767;  // as a 16-bit file holds it
    const Received told = receive(s, c.rate, 700, c.wpm);
    EXPECT_EQ(c.text, told.text);
    EXPECT_EQ(c.text, receive(s, c.rate, 0, 14).text);
    int pitch = 0, snr = 0, wpm = 0;
    ASSERT_TRUE(readStatus(told.status, pitch, snr, wpm)) << told.status;
    EXPECT_GE(snr, 20);
    EXPECT_LE(snr, 40);
  }
}

TEST(AudioReceiver, ALoudRecordingFromItsFirstSampleOverANearlySilentFloor) {
  // A strong clean station in a 16-bit file: the first mark from the first sample, the
  // noise 80 dB under it, a step or two of the file's, with runs of exact zeros in it.
  // Read whole to the end: the crash blanker, its usual levels first taken in that mark,
  // does not later take the tone's own marks for crashes.
  struct Case {
    double wpm, snrDb;
  };
  const std::string text = "CQ CQ DE DL1ABC DL1ABC PSE K = TNX FER CALL UR RST 599 5NN BK";
  for (const Case c : {Case{18, 80}, Case{25, 85}, Case{35, 80}}) {
    SCOPED_TRACE(::testing::Message() << c.wpm << " WPM, " << c.snrDb << " dB");
    AudioSettings a;
    a.levelDbfs = -6;
    a.snrDb = c.snrDb;
    KeygenSettings k = at(c.wpm);
    k.leadMs = 0;
    std::vector<float> s = keyed(text, k, a, static_cast<std::uint64_t>(c.wpm));
    for (float& x : s) x = std::round(x * 32767) / 32767;  // as a 16-bit file holds it
    EXPECT_EQ(text, receive(s, 8000, 700, c.wpm).text);
    EXPECT_EQ(text, receive(s, 8000, 0, 14).text);
  }
}

TEST(EdgeDetector, OneMarkPerElementAtAnyLevel) {
  struct Case {
    const char* name;
    const char* text;
    double wpm;
    double ms;
  };
  const Case cases[] = {{"a dit at 40 WPM", "E", 40, 30}, {"a dah at 12 WPM", "T", 12, 300}};
  for (const auto& c : cases) {
    for (double level : {-50.0, -20.0, 0.0}) {
      SCOPED_TRACE(::testing::Message() << c.name << " at " << level << " dBFS");
      AudioSettings a;
      a.levelDbfs = level;
      a.snrDb = 15;
      KeygenSettings k = at(c.wpm);
      k.leadMs = 700;  // a detector on its own learns the noise first, from up to 0.6 s of it
      const std::vector<float> s = keyed(c.text, k, a, static_cast<std::uint64_t>(level + 100));
      detector::WorkingRate work(8000);
      detector::Baseband base(work.rate());
      base.setPitch(700);
      detector::EdgeDetector d(base.rate(), 1.2 / c.wpm);
      for (float v : s) {
        double x = 0;
        bool silent = false;
        std::complex<double> z;
        bool zSilent = false;
        if (work.push(v, x, silent) && base.push(x, silent, z, zSilent)) d.push(z, zSilent);
      }
      const std::vector<detector::Edge> edges = d.takeEdges();
      ASSERT_EQ(2u, edges.size());
      EXPECT_TRUE(edges[0].down);
      // A lone dot's level is partly its own rise and fall, which widens it by part of the window.
      EXPECT_NEAR(c.ms, (edges[1].at - edges[0].at) * 1000, c.ms * 0.3);
      EXPECT_NEAR(0.7, edges[0].at, 0.02);  // where the mark began, whatever the detector's delay
    }
  }
}

TEST(TimingModel, TellsDotsDashesAndThreeSpaces) {
  // A sender keying heavy (long dots, short spaces): the thresholds sit between the kinds.
  TimingModel m;
  const double dit = 0.075, dah = 0.195, element = 0.045, letter = 0.165, word = 0.405;
  for (int i = 0; i < 6; ++i) {
    m.addMark(dit);
    m.addSpace(element);
    m.addMark(dah);
    m.addSpace(i % 3 == 2 ? word : letter);
  }
  ASSERT_TRUE(m.ready());
  EXPECT_TRUE(m.consistent());
  EXPECT_GT(m.dashThreshold(), dit);
  EXPECT_LT(m.dashThreshold(), dah);
  EXPECT_GT(m.letterThreshold(), element);
  EXPECT_LT(m.letterThreshold(), letter);
  EXPECT_GT(m.wordThreshold(), letter);
  EXPECT_LT(m.wordThreshold(), word);
  EXPECT_NEAR(20, m.wpm(), 1);  // a dot and the space after it are two units
}

TEST(TimingModel, FarnsworthLetterSpacesEndCharactersNotWords) {
  // Characters at 25 WPM, spaced for 14: nine units between characters, words further
  // apart than are measured; a few spaces of three units on the way (another sender's
  // habit) are strays.
  for (const int strays : {0, 2}) {
    SCOPED_TRACE(strays);
    TimingModel m;
    const double dit = 0.048, letter = 0.44;
    for (int i = 0; i < 12; ++i) {
      m.addMark(dit);
      m.addSpace(dit);
      m.addMark(3 * dit);
      m.addSpace(dit);
      m.addMark(dit);
      m.addSpace(i < strays ? 3 * dit : letter);
    }
    ASSERT_TRUE(m.ready());
    EXPECT_GT(m.letterThreshold(), dit);
    EXPECT_LT(m.letterThreshold(), letter);
    EXPECT_GT(m.wordThreshold(), letter);
  }
}

TEST(TimingModel, GapsInBrokenMarksDoNotEndCharacters) {
  // In noise a dash can break in two: its short gaps must not pass for the spaces inside
  // characters, nor those for the spaces between them (every element its own character).
  TimingModel m;
  const double dit = 0.06, dah = 0.18, gap = 0.035, fragment = 0.08;
  for (int i = 0; i < 8; ++i) {
    m.addMark(dit);
    m.addSpace(dit);
    m.addMark(dah);
    m.addSpace(3 * dit);
    m.addMark(fragment);
    m.addSpace(gap);
    m.addMark(fragment);
    m.addSpace(dit);
    m.addMark(dit);
    m.addSpace(3 * dit);
  }
  ASSERT_TRUE(m.ready());
  EXPECT_GT(m.letterThreshold(), dit);
  EXPECT_LT(m.letterThreshold(), 3 * dit);
}

}  // namespace
}  // namespace velkar::receive
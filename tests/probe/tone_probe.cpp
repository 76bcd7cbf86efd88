// tone-probe: what a sidetone sounded like, measured from outside. It reads the sound
// recorded from a sound server's monitor (16-bit mono PCM on stdin, as parec writes it),
// stamps every read on CLOCK_MONOTONIC, and at the end of input finds the tones in it; with
// a trace of the key edges it matches each key-down to its tone (marks keyed before the
// recording began are left out).
//
//   parec --raw --format=s16le --channels=1 --rate=48000 | tone-probe --trace TRACE
//   (or --shim FILE: the keying shim's record of a daemon's DTR line, in the benchmarks)
//   --started FILE makes FILE once the first sound has arrived, so a caller can wait for it.
//
// The time of a sample is bounded from above by every read that delivered it (the read's
// time less the samples that came after it); the tightest bound over the reads nearby is
// taken, so a late read never makes a tone look late. Output, one "name value..." a line:
// A tone's edges are where its level passes half the loudest sample.
//   tones N / marks N / matched N / pitch HZ (the median tone's) / onset_ms P50 P99 MAX MIN /
//   length_error_ms P50 P99 MAX / dips N / tone T_ON T_OFF (one line per tone, seconds)
//   mark KEYDOWN KEYUP ONSET_MS LENGTH_ERROR_MS (one line per matched mark)
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../bench/shim/keying_shim.h"

namespace {

struct Read {
  double time;        // [s] monotonic, when the read returned
  std::uint64_t end;  // samples delivered up to and including it
};

struct Tone {
  double on = 0, off = 0;  // [s] first and last sample above the threshold
  double pitch = 0;        // [Hz] over the steady part; 0 when too short to say
  int dips = 0;            // times the level fell below 70 % inside the steady part
};

double now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double quantile(std::vector<double> v, double q) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  const auto i =
      static_cast<std::size_t>(std::min<double>(static_cast<double>(v.size()) - 1, q * static_cast<double>(v.size())));
  return v[i];
}

// Key-down and key-up times from a trace: writes to the data register of the port keyed
// most ("t out 378 01"), bit 0 the key.
std::vector<std::pair<double, double>> keyedMarks(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::pair<double, std::string>> writes;
  std::string line;
  std::vector<std::pair<std::string, int>> counts;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    double t;
    std::string what, address, value;
    if (!(words >> t >> what >> address >> value) || what != "out") continue;
    writes.emplace_back(t, address + " " + value);
    auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == address; });
    if (it == counts.end()) counts.emplace_back(address, 1);
    else ++it->second;
  }
  if (counts.empty()) return {};
  const std::string keyed = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                              return a.second < b.second;
                            })->first;
  std::vector<std::pair<double, double>> marks;
  bool down = false;
  for (const auto& [t, text] : writes) {
    if (text.rfind(keyed + " ", 0) != 0) continue;
    const bool bit = (std::strtol(text.substr(keyed.size() + 1).c_str(), nullptr, 16) & 1) != 0;
    if (bit && !down) marks.emplace_back(t, 0);
    if (!bit && down) marks.back().second = t;
    down = bit;
  }
  if (down) marks.pop_back();  // never let go: not a whole mark
  return marks;
}

// Key-down and key-up times from the keying shim's record of a daemon's DTR line (the
// benchmarks key a stand-in serial device through it).
std::vector<std::pair<double, double>> shimMarks(const std::string& path) {
  std::vector<std::pair<double, double>> marks;
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return marks;
  void* p = ::mmap(nullptr, sizeof(ShimLog), PROT_READ, MAP_SHARED, fd, 0);
  ::close(fd);
  if (p == MAP_FAILED) return marks;
  const auto* log = static_cast<const ShimLog*>(p);
  bool down = false;
  for (std::uint64_t i = 0; i < std::min<std::uint64_t>(log->count, kShimCapacity); ++i) {
    const ShimRecord& r = log->records[i];
    if (r.kind != kShimModem) continue;
    const bool bit = (r.value & TIOCM_DTR) != 0;
    const double t = static_cast<double>(r.ns) * 1e-9;
    if (bit && !down) marks.emplace_back(t, 0);
    if (!bit && down) marks.back().second = t;
    down = bit;
  }
  if (down) marks.pop_back();
  ::munmap(p, sizeof(ShimLog));
  return marks;
}

}  // namespace

int main(int argc, char** argv) {
  int rate = 48000;
  std::string trace, shim, started;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--rate") == 0) rate = std::atoi(argv[i + 1]);
    else if (std::strcmp(argv[i], "--trace") == 0) trace = argv[i + 1];
    else if (std::strcmp(argv[i], "--shim") == 0) shim = argv[i + 1];
    else if (std::strcmp(argv[i], "--started") == 0) started = argv[i + 1];
    else {
      std::fprintf(stderr,
                   "usage: tone-probe [--rate HZ] [--trace FILE | --shim FILE] [--started FILE] < s16le mono\n");
      return 2;
    }
  }
  std::vector<std::int16_t> samples;
  std::vector<Read> reads;
  std::vector<char> buf(1 << 14);
  std::size_t carry = 0;  // a byte of a sample split across reads
  for (;;) {
    const ssize_t n = ::read(0, buf.data() + carry, buf.size() - carry);
    if (n <= 0) break;
    const double t = now();
    const std::size_t bytes = carry + static_cast<std::size_t>(n);
    const std::size_t whole = bytes / 2;
    for (std::size_t i = 0; i < whole; ++i) {
      std::int16_t s;
      std::memcpy(&s, buf.data() + 2 * i, 2);
      samples.push_back(s);
    }
    carry = bytes % 2;
    if (carry) buf[0] = buf[bytes - 1];
    reads.push_back({t, samples.size()});
    if (!started.empty() && reads.size() == 1) {
      const int fd = ::open(started.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0) ::close(fd);
    }
  }
  if (samples.empty()) {
    std::printf("tones 0\n");
    return 0;
  }

  // Each read's bound on the time of sample 0, then the tightest bound within 2 s.
  const double step = 1.0 / rate;
  std::vector<double> origin(reads.size());
  for (std::size_t k = 0; k < reads.size(); ++k) origin[k] = reads[k].time - static_cast<double>(reads[k].end) * step;
  auto timeOf = [&](std::uint64_t n) {
    const auto k = static_cast<std::size_t>(
        std::lower_bound(reads.begin(), reads.end(), n, [](const Read& r, std::uint64_t v) { return r.end < v; }) -
        reads.begin());
    const double t0 = k < reads.size() ? reads[k].time : reads.back().time;
    double best = 1e300;
    for (std::size_t j = k; j-- > 0 && reads[j].time > t0 - 2;) best = std::min(best, origin[j]);
    for (std::size_t j = k; j < reads.size() && reads[j].time < t0 + 2; ++j) best = std::min(best, origin[j]);
    return best + static_cast<double>(n) * step;
  };

  // The level: the largest magnitude over the last 2 ms (longer than a period of any pitch
  // a sidetone has).
  const int window = rate / 500;
  std::vector<float> level(samples.size());
  int peak = 0;
  for (std::int16_t s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
  {
    std::vector<std::size_t> q;  // a monotonic queue of indexes
    std::size_t head = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      const int a = std::abs(static_cast<int>(samples[i]));
      while (q.size() > head && std::abs(static_cast<int>(samples[q.back()])) <= a) q.pop_back();
      q.push_back(i);
      if (q[head] + static_cast<std::size_t>(window) <= i) ++head;
      level[i] = static_cast<float>(std::abs(static_cast<int>(samples[q[head]])));
    }
  }
  // A tone begins and ends where its level passes half the steady level: 2.5 ms into
  // the 5 ms rise, and as far before the end of the fall, so lengths compare unbiased.
  const float on = 0.5f * static_cast<float>(peak), full = 0.7f * static_cast<float>(peak);

  std::vector<Tone> tones;
  for (std::size_t i = 0; i < samples.size() && peak > 1000;) {
    if (level[i] < on) {
      ++i;
      continue;
    }
    // The first sample above the threshold starts the tone; the level lags by a window at its end.
    std::size_t first = i;
    while (first > 0 && std::abs(static_cast<int>(samples[first - 1])) >= on &&
           i - first < static_cast<std::size_t>(window))
      --first;
    std::size_t j = i;
    while (j < samples.size() && level[j] >= on) ++j;
    std::size_t last = j > static_cast<std::size_t>(window) ? j - static_cast<std::size_t>(window) : first;
    while (last + 1 < j && std::abs(static_cast<int>(samples[last + 1])) >= on) ++last;
    for (std::size_t k = j; k-- > first;)
      if (std::abs(static_cast<int>(samples[k])) >= on) {
        last = k;
        break;
      }
    Tone t;
    t.on = timeOf(first);
    t.off = timeOf(last);
    // The steady part: 7 ms in from each end, past the rise and fall.
    const auto margin = static_cast<std::size_t>(0.007 * rate);
    if (last > first + 2 * margin + static_cast<std::size_t>(window)) {
      const std::size_t a = first + margin, b = last - margin;
      double firstCross = -1, lastCross = -1;
      int crossings = 0;
      bool low = true;
      for (std::size_t k = a + 1; k <= b; ++k) {
        if (level[k] < full && k >= a + static_cast<std::size_t>(window)) {
          if (!low) ++t.dips;
          low = true;
        } else if (level[k] >= full) {
          low = false;
        }
        if (samples[k - 1] < 0 && samples[k] >= 0) {
          const double frac = -samples[k - 1] / static_cast<double>(samples[k] - samples[k - 1]);
          const double x = static_cast<double>(k - 1) + frac;
          if (firstCross < 0) firstCross = x;
          else ++crossings;
          lastCross = x;
        }
      }
      if (crossings > 0) t.pitch = crossings / ((lastCross - firstCross) * step);
    }
    tones.push_back(t);
    i = j;
  }

  std::printf("tones %zu\n", tones.size());
  // The pitch is the median tone's: a tone broken by the stream (a dip or a restart inside
  // it) is counted among the dips and does not move the pitch of the others.
  std::vector<double> pitches;
  int dips = 0;
  for (const Tone& t : tones) {
    std::printf("tone %.6f %.6f\n", t.on, t.off);
    if (t.pitch > 0) pitches.push_back(t.pitch);
    dips += t.dips;
  }
  std::sort(pitches.begin(), pitches.end());
  std::printf("pitch %.3f\n", pitches.empty() ? 0.0 : pitches[pitches.size() / 2]);
  std::printf("dips %d\n", dips);
  if (trace.empty() && shim.empty()) return 0;

  // Marks keyed before the recording began are not counted.
  auto marks = trace.empty() ? shimMarks(shim) : keyedMarks(trace);
  const double begin = timeOf(0);
  marks.erase(std::remove_if(marks.begin(), marks.end(), [&](const auto& m) { return m.first < begin; }), marks.end());
  std::printf("marks %zu\n", marks.size());
  std::vector<double> onsets, errors;
  std::size_t next = 0;
  for (const auto& [down, up] : marks) {
    // The tone of this key-down starts after it, before the key is up again (plus the
    // latency allowed).
    while (next < tones.size() && tones[next].on < down - 0.002) ++next;
    if (next == tones.size() || tones[next].on > down + 0.1) continue;
    const Tone& t = tones[next++];
    const double onset = (t.on - down) * 1000, error = ((t.off - t.on) - (up - down)) * 1000;
    onsets.push_back(onset);
    errors.push_back(std::fabs(error));
    std::printf("mark %.6f %.6f %.3f %.3f\n", down, up, onset, error);
  }
  std::printf("matched %zu\n", onsets.size());
  if (!onsets.empty()) {
    std::printf("onset_ms %.3f %.3f %.3f %.3f\n", quantile(onsets, 0.5), quantile(onsets, 0.99),
                *std::max_element(onsets.begin(), onsets.end()), *std::min_element(onsets.begin(), onsets.end()));
    std::printf("length_error_ms %.3f %.3f %.3f\n", quantile(errors, 0.5), quantile(errors, 0.99),
                *std::max_element(errors.begin(), errors.end()));
  }
  return 0;
}

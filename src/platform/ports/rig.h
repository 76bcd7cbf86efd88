// The transceiver over CAT: where --rig points, the backend that talks to it (Hamlib,
// directly or through rigctld), and the Rig, which polls it on a thread of its own so
// that nothing on the keying path or the screen ever waits for a rig that does not
// answer. Frequencies are in Hz.
//
//   Opening --opened--> Answering --a call fails--> Lost --reopened--> Answering
//   Opening --cannot open--> Failed (the station goes on without the rig)
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace velkar::platform {

/// Hamlib's model number of its rigctld client.
inline constexpr int kNetRigModel = 2;
/// rigctld's port when none is given.
inline constexpr int kRigctldPort = 4532;

/// A rig as --rig names it.
struct RigAddress {
  int model = 0;       // Hamlib model number
  std::string device;  // serial device, or HOST:PORT of rigctld
  int baud = 0;        // 0: the model's default
};

/// Reads "MODEL:DEVICE[:BAUD]" or "net[:HOST[:PORT]]"; nothing, with `error` set, when
/// the text is neither.
std::optional<RigAddress> parseRigAddress(const std::string& text, std::string& error);

/// One reading of the rig.
struct RigReading {
  double hz = 0;
  std::string mode;  // "CW", "USB", ...; "" when the rig does not say
};

/// The CAT calls of one rig. Every call may block for the rig's timeout; only the Rig's
/// thread makes them. Each returns "" or the reason it failed, in Hamlib's words.
class RigBackend {
 public:
  virtual ~RigBackend() = default;
  virtual std::string open() = 0;
  virtual void close() = 0;
  virtual std::string read(RigReading& reading) = 0;
  virtual std::string setPtt(bool on) = 0;
};

/// The Hamlib backend for `address`; nullptr with `error` set when the model is unknown
/// or this build has no Hamlib. `pttByCat`: the rig is keyed by its CAT command.
std::unique_ptr<RigBackend> makeHamlibRig(const RigAddress& address, bool pttByCat, std::string& error);
/// Every model Hamlib knows, one per line ("  1  Hamlib Dummy"), or "" with `error` set.
std::string listRigModels(std::string& error);
/// "Hamlib 4.5.4", or "" when this build has no Hamlib.
std::string rigLibrary();

/// What the station shows of the rig.
struct RigStatus {
  enum class State { Opening, Answering, Lost, Failed } state = State::Opening;
  double hz = 0;  // the last frequency read while answering
  std::string mode;
  std::string problem;  // why it is Lost or Failed
};

/// The rig on its polling thread. Every public call returns at once, or within the
/// limit it is given.
class Rig {
 public:
  using SteadyTime = std::chrono::steady_clock::time_point;

  /// Starts the thread, which opens the rig and then reads it every `every`; a rig that
  /// stops answering is reopened every `retryEvery`.
  explicit Rig(std::unique_ptr<RigBackend> backend, std::chrono::milliseconds every = std::chrono::milliseconds(500),
               std::chrono::milliseconds retryEvery = std::chrono::milliseconds(1000));
  /// Drops PTT (waiting a second at most), closes the rig and stops the thread.
  ~Rig();
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  /// Waits up to `limit` for the first open: the reason it failed, or "" when the rig
  /// answers or is still being opened. A rig that could not be opened is not tried again.
  std::string waitOpen(std::chrono::milliseconds limit);
  RigStatus status() const;

  /// Raises PTT and waits until the rig has taken it, or `limit` has passed; true when up.
  /// A drop asked for with dropPttAt is called off.
  bool raisePtt(std::chrono::milliseconds limit);
  /// PTT drops at `when`, unless it is raised again before then.
  void dropPttAt(SteadyTime when);
  /// Drops PTT now and waits up to `limit` for the rig to take it.
  void dropPtt(std::chrono::milliseconds limit) noexcept;
  /// For a crash handler (async-signal-safe): has the thread of the Rig that was armed
  /// drop PTT, waiting a second at most. Nothing when no rig is armed or PTT is down.
  static void dropPttFromSignal() noexcept;
  /// Makes this rig the one a crash drops PTT on (nullptr: none).
  static void armCrashDrop(Rig* rig) noexcept;

 private:
  void run();
  void wake() noexcept;
  bool waitFor(std::chrono::milliseconds limit, bool pttUp);

  std::unique_ptr<RigBackend> backend_;
  const std::chrono::milliseconds every_;
  const std::chrono::milliseconds retryEvery_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  RigStatus status_;
  bool opened_ = false;  // the first open has been tried
  bool wantPtt_ = false;
  std::optional<SteadyTime> dropAt_;
  bool stop_ = false;
  std::atomic<bool> pttUp_{false};      // what the rig last took
  std::atomic<bool> crashDrop_{false};  // a crash asks for PTT down
  int wakeFds_[2] = {-1, -1};           // a pipe: any request, a crash too, wakes the thread
  std::thread thread_;
};

/// The frequency as the station shows it: MHz, kHz, tens of Hz ("14.025.30").
std::string frequencyText(double hz);

}  // namespace velkar::platform

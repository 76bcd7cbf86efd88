// The rig through libhamlib: any model it knows, rigctld among them (its NET rigctl
// model). Hamlib's own messages would land on the terminal under the station's screen;
// they are taken in instead, and the first error it reports during a call goes into the
// reason that call returns ("IO error: failed to connect to localhost:4532").
#include <hamlib/rig.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <mutex>

#include "platform/ports/rig.h"

namespace velkar::platform {

namespace {

std::mutex gHamlibMutex;   // one call into Hamlib at a time: its model list and hook are process-wide
std::mutex gMessageMutex;  // Hamlib may report from threads of its own
std::string gFirstError;   // the first error Hamlib reported since the last call began

int takeMessage(enum rig_debug_level_e level, rig_ptr_t, const char* format, va_list args) {
  if (level > RIG_DEBUG_ERR) return 0;
  std::lock_guard lock(gMessageMutex);
  if (!gFirstError.empty()) return 0;
  char text[300];
  std::vsnprintf(text, sizeof text, format, args);
  std::string line(text);
  while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
  // "network_open: failed to connect ..." loses the name of the function it came from.
  const auto colon = line.find(": ");
  if (colon != std::string::npos && line.find_first_not_of("abcdefghijklmnopqrstuvwxyz_0123456789") == colon)
    line.erase(0, colon + 2);
  gFirstError = line;
  return 0;
}

void quietHamlib() {
  static std::once_flag once;
  std::call_once(once, [] {
    rig_set_debug(RIG_DEBUG_ERR);
    rig_set_debug_callback(takeMessage, nullptr);
  });
}

/// Hamlib's name for an error code, with what it reported on the way.
std::string reason(int code) {
  std::lock_guard lock(gMessageMutex);
  std::string text = rigerror2(code);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  if (!gFirstError.empty() && gFirstError != text) text += ": " + gFirstError;
  return text;
}

class HamlibRig final : public RigBackend {
 public:
  explicit HamlibRig(RIG* rig) : rig_(rig) {}
  ~HamlibRig() override {
    close();
    rig_cleanup(rig_);
  }

  std::string open() override {
    const int code = call([&] { return rig_open(rig_); });
    open_ = code == RIG_OK;
    return open_ ? "" : reason(code);
  }
  void close() override {
    if (open_) call([&] { return rig_close(rig_); });
    open_ = false;
  }
  std::string read(RigReading& reading) override {
    freq_t hz = 0;
    int code = call([&] { return rig_get_freq(rig_, RIG_VFO_CURR, &hz); });
    if (code != RIG_OK) return reason(code);
    rmode_t mode = RIG_MODE_NONE;
    pbwidth_t width = 0;
    code = call([&] { return rig_get_mode(rig_, RIG_VFO_CURR, &mode, &width); });
    // A rig that cannot tell its mode still tells its frequency.
    if (code != RIG_OK && !RIG_IS_SOFT_ERRCODE(-code)) return reason(code);
    reading.hz = hz;
    reading.mode = code == RIG_OK && mode != RIG_MODE_NONE ? rig_strrmode(mode) : "";
    return "";
  }
  std::string setPtt(bool on) override {
    const int code = call([&] { return rig_set_ptt(rig_, RIG_VFO_CURR, on ? RIG_PTT_ON : RIG_PTT_OFF); });
    return code == RIG_OK ? "" : reason(code);
  }

 private:
  template <typename F>
  int call(F f) {
    std::lock_guard lock(gHamlibMutex);
    {
      std::lock_guard messages(gMessageMutex);
      gFirstError.clear();
    }
    return f();
  }
  RIG* rig_;
  bool open_ = false;
};

bool setConf(RIG* rig, const char* name, const std::string& value) {
  const token_t token = rig_token_lookup(rig, name);
  return token != RIG_CONF_END && rig_set_conf(rig, token, value.c_str()) == RIG_OK;
}

}  // namespace

std::unique_ptr<RigBackend> makeHamlibRig(const RigAddress& address, bool pttByCat, std::string& error) {
  quietHamlib();
  std::lock_guard lock(gHamlibMutex);
  RIG* rig = rig_init(static_cast<rig_model_t>(address.model));
  if (!rig) {
    error = "Hamlib knows no rig model " + std::to_string(address.model) + " (velkar --list-rigs lists them)";
    return nullptr;
  }
  setConf(rig, "rig_pathname", address.device);
  if (address.baud > 0) setConf(rig, "serial_speed", std::to_string(address.baud));
  // A rig that does not answer is given up on within a second or so, not after Hamlib's
  // default of several tries; the station tries again itself.
  setConf(rig, "timeout", "500");
  setConf(rig, "retry", "1");
  // PTT by CAT: a rig whose model keys no PTT by default is told to take the command.
  if (pttByCat && rig->caps->ptt_type == RIG_PTT_NONE) setConf(rig, "ptt_type", "RIG");
  return std::make_unique<HamlibRig>(rig);
}

std::string listRigModels(std::string& error) {
  quietHamlib();
  std::lock_guard lock(gHamlibMutex);
  rig_load_all_backends();
  std::map<rig_model_t, std::string> models;
  rig_list_foreach(
      [](const rig_caps* caps, rig_ptr_t data) {
        auto& out = *static_cast<std::map<rig_model_t, std::string>*>(data);
        out[caps->rig_model] = std::string(caps->mfg_name) + " " + caps->model_name;
        return 1;
      },
      &models);
  if (models.empty()) {
    error = "Hamlib lists no rig models";
    return "";
  }
  std::string text;
  char line[200];
  for (const auto& [model, name] : models) {
    std::snprintf(line, sizeof line, "%7u  %s\n", static_cast<unsigned>(model), name.c_str());
    text += line;
  }
  return text;
}

std::string rigLibrary() {
  std::string v = hamlib_version2 ? hamlib_version2 : "Hamlib";
  const auto space = v.find(' ', v.find(' ') + 1);  // "Hamlib 4.5.4 <date> ..." to "Hamlib 4.5.4"
  return space == std::string::npos ? v : v.substr(0, space);
}

}  // namespace velkar::platform

// Where --rig points, how the frequency is shown, and a rig that cannot be opened: it is
// named with Hamlib's reason, and a model Hamlib does not know is refused by number.
#include "platform/ports/rig.h"

#include <gtest/gtest.h>

#include "support/rigctld.h"

namespace velkar::platform {
namespace {

TEST(RigAddress, ModelDeviceBaudAndRigctld) {
  struct Case {
    const char* text;
    int model;  // 0: refused
    const char* device;
    int baud;
  };
  const Case cases[] = {
      {"1:/dev/null", 1, "/dev/null", 0},
      {"3073:/dev/ttyUSB0:19200", 3073, "/dev/ttyUSB0", 19200},
      {"net", kNetRigModel, "localhost:4532", 0},
      {"net:shack", kNetRigModel, "shack:4532", 0},
      {"net:192.168.1.5:4533", kNetRigModel, "192.168.1.5:4533", 0},
      {"net:[::1]", kNetRigModel, "[::1]:4532", 0},
      {"net:[::1]:4600", kNetRigModel, "[::1]:4600", 0},
      {"net::4600", kNetRigModel, "localhost:4600", 0},
      {"1", 0, "", 0},
      {"1:", 0, "", 0},
      {"x:/dev/ttyUSB0", 0, "", 0},
      {"3073:/dev/ttyUSB0:fast", 0, "", 0},
      {"3073::9600", 0, "", 0},
      {"net:shack:99999", 0, "", 0},
      {"netx", 0, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    const auto a = parseRigAddress(c.text, error);
    ASSERT_EQ(c.model != 0, a.has_value()) << error;
    if (!a) {
      EXPECT_NE(std::string::npos, error.find(c.text)) << error;  // the message quotes what was given
      continue;
    }
    EXPECT_EQ(c.model, a->model);
    EXPECT_EQ(c.device, a->device);
    EXPECT_EQ(c.baud, a->baud);
  }
}

TEST(RigFrequency, MegahertzKilohertzTensOfHertz) {
  struct Case {
    double hz;
    const char* text;
  };
  const Case cases[] = {
      {14'025'300, "14.025.30"}, {7'025'000, "7.025.00"}, {1'838'450, "1.838.45"},   {144'300'000, "144.300.00"},
      {3'500'004, "3.500.00"},   {3'500'006, "3.500.01"}, {14'099'996, "14.100.00"},  // rounding carries into the kHz
                                                                                      // and MHz
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, frequencyText(c.hz)) << c.hz;
}

TEST(Rig, AnUnknownModelOrARigThatCannotBeOpenedIsNamed) {
  if (rigLibrary().empty()) GTEST_SKIP() << "built without Hamlib";
  std::string error;
  EXPECT_EQ(nullptr, makeHamlibRig(RigAddress{987654, "/dev/null", 0}, false, error));
  EXPECT_NE(std::string::npos, error.find("987654")) << error;

  if (!testing::Rigctld::installed()) GTEST_SKIP() << "rigctld is not installed";
  testing::Rigctld rigctld;
  ASSERT_TRUE(rigctld.running());
  rigctld.stop();  // nobody listens on its port now
  std::string address = "127.0.0.1:" + std::to_string(rigctld.port());
  auto backend = makeHamlibRig(RigAddress{kNetRigModel, address, 0}, false, error);
  ASSERT_NE(nullptr, backend) << error;
  Rig rig(std::move(backend));
  const std::string reason = rig.waitOpen(std::chrono::seconds(10));
  // Hamlib's reason, with what it found on the way.
  EXPECT_NE(std::string::npos, reason.find("IO error")) << reason;
  EXPECT_NE(std::string::npos, reason.find(address)) << reason;
  EXPECT_EQ(RigStatus::State::Failed, rig.status().state);
}

}  // namespace
}  // namespace velkar::platform

#include "platform/known_folders.hpp"

#include <gtest/gtest.h>

#include "platform/serial_ports.hpp"
#include "support/scoped_env.hpp"

namespace dorvant::platform {
namespace {

using dorvant::testing::ScopedEnv;

TEST(KnownFoldersTest, FoldersFollowTheXdgDataHome) {
  struct Case {
    std::optional<std::string> xdg;
    std::optional<std::string> home;
    std::optional<std::string> roaming;  // none: cannot be determined
  };
  const std::vector<Case> cases = {
      {"/tmp/xdg", "/home/u", "/tmp/xdg"},        {std::nullopt, "/home/u", "/home/u/.local/share"},
      {"", "/home/u", "/home/u/.local/share"},    {"relative/dir", "/home/u", "/home/u/.local/share"},
      {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    auto roaming = roaming_app_data_dir();
    ASSERT_EQ(roaming.has_value(), c.roaming.has_value());
    if (c.roaming) {
      const std::filesystem::path r = *c.roaming;
      EXPECT_EQ(*roaming, r);
      EXPECT_EQ(log_dir(), r / "Dorvant" / "logs");
      EXPECT_EQ(*app_data_dir(), r / "com.dorvant.station");
    } else {
      EXPECT_EQ(log_dir(), std::filesystem::current_path() / "logs");
      EXPECT_FALSE(app_data_dir().has_value());
    }
  }
}

TEST(SerialPortsTest, EnumerationGivesDevicePaths) {
  auto ports = list_serial_port_names();
  ASSERT_TRUE(ports.has_value());
  for (const auto& p : *ports) EXPECT_EQ(p.rfind("/dev/tty", 0), 0u) << p;
  EXPECT_TRUE(std::is_sorted(ports->begin(), ports->end()));
}

}  // namespace
}  // namespace dorvant::platform

/*
 * Checks that a trailing API path is removed from server addresses, both by the plain string
 * function and in the stored device settings, where a row that is already in order must not be
 * written again.
 */
#include "usecases/settings/device_config_usecase.hpp"

#include <gtest/gtest.h>

#include "repositories/settings/device_config_repository.hpp"
#include "src/station/station_fixture.hpp"

namespace dorvant::usecases {
namespace {

TEST(DeviceConfigUsecaseTest, ApiSuffixIsStripped) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://s.example/api/v1", "https://s.example"},
      {"https://s.example/api/v1/api/v1//", "https://s.example"},
      {"https://s.example/API/v1", "https://s.example/API/v1"},
      {"https://s.example/api/v1x", "https://s.example/api/v1x"},
      {"/api/v1/", ""},
      {"", ""},
  };
  // The suffix is removed repeatedly, together with trailing slashes, but only as an exact
  // lowercase ending: /API/v1 and /api/v1x stay as they are. An address made of the suffix alone
  // becomes empty.
  for (const auto& [in, out] : cases) EXPECT_EQ(strip_api_v1_suffix(in), out) << in;
}

TEST(DeviceConfigUsecaseTest, StoredUrlsAreNormalisedAndWrittenOnlyWhenChanged) {
  station::testing::Station station;
  auto config = repositories::load_device_config(*station.store()).value();
  config.base_url = "https://b.example/api/v1/";
  // An address that is not set must stay NULL and not turn into an empty string.
  config.server_url = std::nullopt;
  ASSERT_TRUE(repositories::save_device_config(*station.store(), config));
  normalize_stored_server_urls(*station.store());
  EXPECT_EQ(station.text("SELECT base_url FROM device_config"), "https://b.example");
  EXPECT_EQ(station.text("SELECT server_url FROM device_config"), "<null>");

  // The marker lasts only if the second run leaves the row's timestamp alone.
  station.exec("UPDATE device_config SET updated_at = 'untouched'");
  normalize_stored_server_urls(*station.store());
  EXPECT_EQ(station.text("SELECT updated_at FROM device_config"), "untouched");
}

}  // namespace
}  // namespace dorvant::usecases

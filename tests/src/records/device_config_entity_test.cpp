#include "records/device_config_entity.hpp"

#include <gtest/gtest.h>

#include "shared/types/json_kinds.hpp"

namespace dorvant::records {
namespace {

constexpr const char* kMinimal =
    R"({"id":"singleton","device_uuid":"u","device_name":"n","is_registered":false,"csms_enabled":true)";

std::string object_with(const std::string& members) { return std::string(kMinimal) + members + "}"; }

// An array of `n` elements in field order: optional texts null, the rest well typed.
std::string array_of(std::size_t n) {
  static const std::vector<std::string> kFields = {
      R"("singleton")", R"("u")", "null", R"("n")", "null", "null", "null", "null", "null", "null", "null",
      "null",           "null",   "null", "null",   "null", "null", "null", "null", "null", "null", "true",
      "null",           "null",   "null", "false",  "null", "null", "null", "true", "true", "30",   R"("extra")"};
  std::string out = "[";
  for (std::size_t i = 0; i < n; ++i) out += (i ? "," : "") + kFields[i];
  return out + "]";
}

types::JsonResult<DeviceConfigEntity> read(const std::string& text) {
  auto value = types::parse_json(text);
  if (!value) return std::unexpected(value.error());
  return deserialize_device_config_entity(*value);
}

TEST(DeviceConfigEntityTest, ReadsObjectsAndArraysByTheirRules) {
  struct Case {
    std::string name, text;
    std::string error;  // empty: the read succeeds
  };
  const std::vector<Case> cases = {
      {"required only", object_with(""), ""},
      {"empty object", "{}", "missing field `id`"},
      {"device_name and csms_enabled missing", R"({"id":"a","device_uuid":"b","is_registered":true})",
       "missing field `device_name`"},
      {"only ID in upper case",
       R"({"ID":"a","device_uuid":"b","device_name":"c","is_registered":true,"csms_enabled":true})",
       "missing field `id`"},
      {"bad member before the missing id", R"({"csms_url":5,"device_uuid":"b"})",
       "invalid type: integer `5`, expected a string"},
      {"max days null", object_with(R"(,"income_backdate_max_days":null)"), "invalid type: null, expected i32"},
      {"max days at the top", object_with(R"(,"income_backdate_max_days":2147483647)"), ""},
      {"max days beyond", object_with(R"(,"income_backdate_max_days":2147483648)"),
       "invalid value: integer `2147483648`, expected i32"},
      {"max days with a fraction", object_with(R"(,"income_backdate_max_days":7.5)"),
       "invalid type: floating point `7.5`, expected i32"},
      {"is_registered as 1", R"({"id":"a","device_uuid":"b","device_name":"c","is_registered":1,"csms_enabled":true})",
       "invalid type: integer `1`, expected a boolean"},
      {"is_registered as text",
       R"({"id":"a","device_uuid":"b","device_name":"c","is_registered":"yes","csms_enabled":true})",
       "invalid type: string \"yes\", expected a boolean"},
      {"column name ignored", object_with(R"(,"receipt_template58mm":5)"), ""},
      {"29 elements", array_of(29), ""},
      {"32 elements", array_of(32), ""},
      {"28 elements", array_of(28), "invalid length 28, expected struct DeviceConfigEntity with 32 elements"},
      {"33 elements", array_of(33), "invalid length 33, expected fewer elements in array"},
      {"null id in an array", "[null" + array_of(29).substr(12), "invalid type: null, expected a string"},
      {"a string", R"("config")", "invalid type: string \"config\", expected struct DeviceConfigEntity"},
      {"null", "null", "invalid type: null, expected struct DeviceConfigEntity"},
  };
  for (const auto& c : cases) {
    const auto r = read(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(r) << c.name << ": " << (r ? "" : r.error().message);
    } else {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error().message, c.error) << c.name;
    }
  }
}

TEST(DeviceConfigEntityTest, DefaultsFillWhatIsMissing) {
  const auto minimal = read(object_with(""));
  ASSERT_TRUE(minimal);
  EXPECT_FALSE(minimal->device_id);
  EXPECT_FALSE(minimal->csms_api_key);
  EXPECT_FALSE(minimal->income_price_edit_allowed);
  EXPECT_FALSE(minimal->income_backdate_allowed);
  EXPECT_EQ(minimal->income_backdate_max_days, 7);
  EXPECT_EQ(read(object_with(R"(,"device_id":null)")).value(), *minimal);
  EXPECT_EQ(read(object_with(R"(,"device_id":"")")).value().device_id, "");

  const auto short_array = read(array_of(29));
  ASSERT_TRUE(short_array);
  EXPECT_EQ(short_array->income_backdate_max_days, 7);
  EXPECT_TRUE(short_array->is_registered);
  const auto full_array = read(array_of(32));
  EXPECT_EQ(full_array.value().income_backdate_max_days, 30);
  EXPECT_TRUE(full_array.value().income_backdate_allowed);
}

TEST(DeviceConfigEntityTest, WritesAll32MembersAndReadsBack) {
  DeviceConfigEntity c;
  c.id = "singleton";
  c.device_uuid = "u\"1";
  c.income_backdate_max_days = -3;
  const auto text = serialize_device_config_entity(c);
  EXPECT_TRUE(text.starts_with(R"({"id":"singleton","device_uuid":"u\"1","device_id":null,"device_name":"",)")) << text;
  EXPECT_TRUE(text.ends_with(
      R"("income_price_edit_allowed":false,"income_backdate_allowed":false,"income_backdate_max_days":-3})"))
      << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), ':'), 32);
  EXPECT_EQ(read(text).value(), c);
  c.device_token = "t";
  const auto masked = masked_device_config(c);
  EXPECT_EQ(masked.device_token, std::string(kSecretMask));
  EXPECT_FALSE(masked.csms_api_key);
}

}  // namespace
}  // namespace dorvant::records

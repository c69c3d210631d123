/*
 * Pins the arithmetic shared by the dispenser protocols: checksums, packed BCD, preset limits,
 * decimal rescaling, the volume check and the log forms of bytes. Each test feeds literal input to
 * free functions and carries no state from one call to the next. In the case tables std::nullopt
 * means that no exact or representable result exists, which is a different answer from zero.
 */
#include "devices/dispenser_serial/protocol/util.hpp"

#include <gtest/gtest.h>

#include "src/devices/dispenser_serial/wire_bytes.hpp"

namespace dorvant::dispenser_serial {
namespace {

using testing::hex;

TEST(ProtocolUtilTest, ChecksumsMatchTheirCatalogueCheckValues) {
  // CRC check values are defined over the ASCII bytes 0x31 to 0x39, not over the numbers 1 to 9.
  const std::string check = "123456789";
  const std::vector<std::uint8_t> digits(check.begin(), check.end());
  EXPECT_EQ(crc16_arc(digits), 0xBB3D);
  EXPECT_EQ(crc16_xmodem(digits), 0x31C3);
  EXPECT_EQ(crc8_maxim(digits), 0xA1);
  // The default protocol's check byte: XOR masked to 7 bits.
  EXPECT_EQ(xor_check_byte(hex("F5 01 A2 D5")), 0x03);
  // With 81 the plain XOR is already 0x03; with 01 above it is 0x83, and only the mask brings it
  // to 0x03.
  EXPECT_EQ(xor_check_byte(hex("F5 81 A2 D5")), 0x03);
  EXPECT_EQ(xor_check_byte(hex("F5 02 A5 01 25 00 B2")), 0x44);
}

TEST(ProtocolUtilTest, PackedBcdDecodesMostSignificantFirstAndKeepsNibblesAboveNine) {
  EXPECT_EQ(decode_bcd3(hex("01 25 00")), 12500u);
  EXPECT_EQ(decode_bcd2(hex("99 99")), 9999u);
  EXPECT_EQ(decode_bcd6(hex("99 99 99 99 99 99")), 999999999999u);
  // The nibble A counts as ten: 1 * 10 + 10 = 20.
  EXPECT_EQ(decode_bcd2(hex("00 1A")), 20u);
  EXPECT_EQ(decode_bcd4(hex("00 10 50 00")), 105000u);
  // Ten digits reduced modulo 2^32.
  EXPECT_EQ(decode_bcd5(hex("99 99 99 99 99")), static_cast<std::uint32_t>(9999999999ull));

  std::uint8_t out[3];
  encode_bcd(1234567, out);  // only the last six digits fit
  EXPECT_EQ(testing::hex_text({out, out + 3}), "23 45 67");
}

TEST(ProtocolUtilTest, PresetLimitsForDigitsFollowTheFieldAndItsDecimals) {
  struct Case {
    std::uint8_t digits, decimals;
    std::optional<PresetLimits> limits;
  };
  // Limits come out in hundredths. Six digits without decimals give 999999 * 100 with step 100;
  // with three decimals, 999999 / 10 = 99999. Eight digits without decimals would need 9999999900,
  // more than 32 bits hold, so there is no limit.
  const std::vector<Case> cases = {
      {6, 2, PresetLimits{999999, 1}},
      {6, 3, PresetLimits{99999, 1}},
      {6, 1, PresetLimits{9999990, 10}},
      {6, 0, PresetLimits{99999900, 100}},
      {6, 4, PresetLimits{9999, 1}},
      {8, 0, std::nullopt},
      {20, 2, std::nullopt},
      {0, 0, PresetLimits{0, 100}},
      {5, 2, PresetLimits{99999, 1}},
      {10, 2, std::nullopt},
      {10, 4, PresetLimits{99999999, 1}},
      {19, 21, PresetLimits{0, 1}},
      {6, 30, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(preset_limits_for_digits(c.digits, c.decimals), c.limits) << int(c.digits) << "/" << int(c.decimals);
  }
}

TEST(ProtocolUtilTest, RescaleIsExactOrNothing) {
  struct Case {
    std::uint64_t value;
    unsigned from, to;
    std::optional<std::uint64_t> result;
  };
  // Scaling down must leave no remainder, so 1055 cannot lose a decimal. Scaling up needs a power
  // of ten that fits 64 bits, even for zero: 0 from 0 to 40 gives nothing, yet 0 from 40 to 0 is
  // 0.
  const std::vector<Case> cases = {
      {1050, 2, 2, 1050},
      {1050, 2, 3, 10500},
      {12500, 0, 2, 1250000},
      {1050, 2, 1, 105},
      {1055, 2, 1, std::nullopt},
      {5, 2, 0, std::nullopt},
      {0, 2, 0, 0},
      {1, 0, 32, std::nullopt},
      {0, 0, 40, std::nullopt},
      {0, 40, 0, 0},
      {7, 40, 0, std::nullopt},
      {1844674407370955161ull, 0, 1, 18446744073709551610ull},
      {1844674407370955162ull, 0, 1, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rescale_decimals(c.value, c.from, c.to), c.result) << c.value << " " << c.from << "->" << c.to;
  }
}

TEST(ProtocolUtilTest, MaxSingleVolumeMustBePositiveWhenGiven) {
  EXPECT_TRUE(validate_max_single_volume(std::nullopt));
  EXPECT_TRUE(validate_max_single_volume(types::Decimal::parse("0.01").value()));
  for (const char* bad : {"0", "-5", "0.00"}) {
    const auto r = validate_max_single_volume(types::Decimal::parse(bad).value());
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().kind(), types::AppErrorKind::Validation);
    EXPECT_EQ(r.error().text(), "max_single_volume_not_positive");
  }
}

TEST(ProtocolUtilTest, LogFormsOfBytes) {
  EXPECT_EQ(hex_byte(0x4A), "0x4A");
  EXPECT_EQ(hex_list(hex("10 02 30 31 40 14 6F 10 03")), "[10, 02, 30, 31, 40, 14, 6F, 10, 03]");
  EXPECT_EQ(hex_list({}), "[]");
}

}  // namespace
}  // namespace dorvant::dispenser_serial

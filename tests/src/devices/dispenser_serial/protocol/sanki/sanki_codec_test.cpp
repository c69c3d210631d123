#include <gtest/gtest.h>

#include "devices/dispenser_serial/protocol/sanki/sanki_protocol.hpp"
#include "devices/dispenser_serial/protocol/util.hpp"
#include "src/devices/dispenser_serial/wire_bytes.hpp"
#include "src/station/log_capture.hpp"

namespace dorvant::dispenser_serial {
namespace {

using testing::cmd;
using testing::hex;
using testing::hex_text;
using testing::request;
using K = DispenserCommandKind;

constexpr std::string_view kSankiTx = "dorvant_lib::infrastructure::datasources::dispenser_serial::protocol::sanki::tx";

struct SankiCodecTest : ::testing::Test {
  std::shared_ptr<SankiConfigCache> cache = std::make_shared<SankiConfigCache>();
  // port 1: side 1 nozzle 1; port 2: side 12 nozzle 1; port 3: side 3 nozzle 2; port 4: side 0;
  // port 5: side 1 nozzle 0.
  SankiCodec codec{{{1, 1, 1}, {2, 12, 1}, {3, 3, 2}, {4, 0, 1}, {5, 1, 0}, {1, 7, 7}}, cache};
  void configure(std::uint8_t side, std::uint8_t money, std::uint8_t volume, std::uint8_t ppu) {
    cache->store(side, SankiSideConfig{2, money, volume, ppu});
  }
};

TEST_F(SankiCodecTest, QuotedRequestsAreWrittenByteForByte) {
  configure(1, 0, 2, 0);
  configure(12, 0, 2, 0);
  struct Case {
    std::uint8_t address;
    DispenserCommand command;
    std::string frame;
  };
  const std::vector<Case> cases = {
      {1, cmd(K::GetStatus), "10 02 30 31 40 14 6F 10 03"},
      {2, cmd(K::ReadPrice), "10 02 31 32 44 31 5D E7 10 03"},
      {1, cmd(K::WritePrice, 12500), "10 02 30 31 45 31 31 32 35 30 30 F1 5A 10 03"},
      {1, cmd(K::PresetVolume, 1050, 12500), "10 02 30 31 41 31 30 30 31 30 35 30 E0 12 10 03"},
      {3, cmd(K::CloseTransaction, 7), "10 02 30 33 47 30 37 AA 83 10 03"},
  };
  for (const auto& c : cases) EXPECT_EQ(request(codec, c.address, c.command), c.frame) << to_string(c.command);
}

// The payload of the request the codec writes for a command, or "" for none.
std::string payload_of(const SankiCodec& codec, std::uint8_t address, DispenserCommand command) {
  RequestBuffer buf{};
  const auto n = encode_dispenser_command(PortCommand{address, command}, codec, buf);
  if (!n) return "";
  const auto frame = decode_sanki_frame(std::span(buf.data(), *n));
  EXPECT_TRUE(frame);
  return frame ? std::string(frame->payload.begin(), frame->payload.end()) : "<bad frame>";
}

TEST_F(SankiCodecTest, PayloadsFollowTheSideDecimals) {
  struct Case {
    SankiSideConfig config;
    DispenserCommand command;
    std::string payload;
  };
  const std::vector<Case> cases = {
      {{2, 0, 3, 0}, cmd(K::PresetVolume, 1050, 1), "A1010500"},
      {{2, 0, 2, 0}, cmd(K::PresetAmount, 50000, 1), "B10050000"},
      {{2, 3, 2, 0}, cmd(K::PresetAmount, 50000, 1), ""},  // 50000000 > 9999999
      {{2, 0, 2, 0}, cmd(K::WritePrice, 12345), "E112345"},
      {{2, 0, 2, 1}, cmd(K::WritePrice, 12345), ""},  // 123450 > 99999
      {{2, 0, 2, 2}, cmd(K::WritePrice, 12500), ""},
      {{2, 0, 2, 2}, cmd(K::WritePrice, 999), "E199900"},
      {{2, 0, 2, 0}, cmd(K::WritePrice, 1250), "E101250"},
      {{2, 0, 3, 0}, cmd(K::PresetVolume, 99999, 1), "A1999990"},
      {{2, 0, 3, 0}, cmd(K::PresetVolume, 100000, 1), ""},
      {{2, 0, 2, 0}, cmd(K::GetStatus), "@"},
      {{2, 0, 2, 0}, cmd(K::StartFueling), "C"},
      {{2, 0, 2, 0}, cmd(K::ReadFueling), "Q"},
      {{2, 0, 2, 0}, cmd(K::ReadTotal), "T"},
      {{2, 0, 2, 0}, cmd(K::ReadAllTotals), "T"},
      {{2, 0, 2, 0}, cmd(K::StopFueling), "F"},
      {{2, 0, 2, 0}, cmd(K::CloseTransaction, 99), "G99"},
      {{2, 0, 2, 0}, cmd(K::CloseTransaction, 100), ""},
      {{2, 0, 2, 0}, cmd(K::ReadMoneyTotalizer), "H1"},
      {{2, 0, 2, 0}, cmd(K::ReadVolumeTotalizer), "I1"},
      {{2, 0, 2, 0}, cmd(K::ReadConfig), "P"},
      {{2, 0, 2, 0}, cmd(K::ReadTransaction), "R"},
      {{2, 0, 2, 0}, cmd(K::ReadSoftwareVersion), "S"},
      {{2, 0, 2, 0}, cmd(K::ReadVolumeUnit), "U"},
      {{2, 0, 2, 0}, cmd(K::ReadShiftTotal), ""},
      {{2, 0, 2, 0}, cmd(K::PauseFueling), ""},
      {{2, 0, 2, 0}, cmd(K::SelectNozzle), ""},
  };
  for (const auto& c : cases) {
    cache->store(1, c.config);
    EXPECT_EQ(payload_of(codec, 1, c.command), c.payload)
        << to_string(c.command) << " ppu " << int(c.config.ppu_dec) << " money " << int(c.config.money_dec);
  }
}

TEST_F(SankiCodecTest, RefusedRequestsSayWhy) {
  struct Case {
    std::uint8_t address;
    DispenserCommand command;
    std::string line;
  };
  configure(1, 3, 2, 2);
  const std::vector<Case> cases = {
      {9, cmd(K::GetStatus), "warning SANKI: command 0x40 not sent, address 9 is missing from the address map"},
      {4, cmd(K::GetStatus),
       "error SANKI: command 0x40 not sent, side address 0 (app address 4) is out of range 1..99"},
      {5, cmd(K::ReadPrice), "error SANKI fp=1: command 0x44 not sent, nozzle number 0 is out of range 1..9"},
      {2, cmd(K::WritePrice, 100), "warning SANKI fp=12: price not sent, configuration (0x50) unknown"},
      {2, cmd(K::PresetAmount, 100, 1), "warning SANKI fp=12: amount preset not sent, configuration (0x50) unknown"},
      {2, cmd(K::PresetVolume, 100, 1), "warning SANKI fp=12: volume preset not sent, configuration (0x50) unknown"},
      {1, cmd(K::WritePrice, 12500),
       "error SANKI fp=1 nozzle=1: price 12500 does not fit the 5-digit field at 2 decimals; not sent"},
      {1, cmd(K::PresetAmount, 50000, 1),
       "error SANKI fp=1 nozzle=1: amount preset 50000 does not fit the 7-digit field at 3 decimals; not sent"},
      {1, cmd(K::CloseTransaction, 100), "error SANKI fp=1: transaction number 100 does not fit two digits"},
  };
  for (const auto& c : cases) {
    station::testing::LogCapture log(kSankiTx);
    EXPECT_EQ(request(codec, c.address, c.command), "") << to_string(c.command);
    EXPECT_EQ(log.lines(), std::vector<std::string>{c.line});
  }
}

TEST_F(SankiCodecTest, PresetLimitsFollowTheLearntVolumeDecimals) {
  EXPECT_EQ(codec.preset_limits(1), std::nullopt);  // configuration not yet known
  configure(1, 0, 2, 0);
  EXPECT_EQ(codec.preset_limits(1), (PresetLimits{999999, 1}));
  configure(1, 0, 3, 0);
  EXPECT_EQ(codec.preset_limits(1), (PresetLimits{99999, 1}));
  EXPECT_EQ(codec.preset_limits(9), std::nullopt);  // no slot
  configure(0, 0, 2, 0);
  EXPECT_EQ(codec.preset_limits(4), (PresetLimits{999999, 1}));  // no range check for limits
  EXPECT_EQ(codec.max_volume_for_price(1, 100), std::nullopt);
  EXPECT_EQ(codec.validate_preset(1, cmd(K::PresetVolume, 99999999, 1)), std::nullopt);
}

TEST(SankiFrameTest, CheckValuesThatWouldReadAsDleStxOrDleEtxTravelComplemented) {
  // Find payloads whose check value comes out as 0x0210 and 0x0310.
  for (const std::uint16_t target : {std::uint16_t{0x0210}, std::uint16_t{0x0310}}) {
    std::vector<std::uint8_t> payload;
    for (std::uint32_t x = 0; x < (1u << 24) && payload.empty(); ++x) {
      const std::vector<std::uint8_t> check{'0',
                                            '1',
                                            0x40,
                                            static_cast<std::uint8_t>(x),
                                            static_cast<std::uint8_t>(x >> 8),
                                            static_cast<std::uint8_t>(x >> 16)};
      if (crc16_arc(check) == target) payload.assign(check.begin() + 2, check.end());
    }
    ASSERT_FALSE(payload.empty());
    std::vector<std::uint8_t> out(32);
    out.resize(encode_sanki_frame(out, 1, payload));
    const std::uint16_t sent = target == 0x0210 ? 0xFDEF : 0xFCEF;
    EXPECT_EQ(out[out.size() - 4], sent & 0xFF);
    EXPECT_EQ(out[out.size() - 3], sent >> 8);
    auto decoded = decode_sanki_frame(out);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->payload, payload);
    // 0x0210 sent raw is accepted too; raw 0x0310 would read as an early DLE ETX.
    auto raw = out;
    raw[raw.size() - 4] = target & 0xFF;
    raw[raw.size() - 3] = target >> 8;
    EXPECT_EQ(decode_sanki_frame(raw).has_value(), target == 0x0210) << hex_text(raw);
  }
}

TEST(SankiFrameTest, ReaderTakesTheFirstCandidateOnly) {
  const auto good = hex("10 02 30 31 40 14 6F 10 03");
  struct Case {
    std::vector<std::uint8_t> bytes;
    bool decodes;
  };
  auto noisy = hex("FF 00 10");
  noisy.insert(noisy.end(), good.begin(), good.end());
  noisy.push_back(0x55);
  auto bad_then_good = hex("10 02 30 31 40 14 6E 10 03");
  bad_then_good.insert(bad_then_good.end(), good.begin(), good.end());
  const std::vector<Case> cases = {
      {good, true},
      {noisy, true},
      {bad_then_good, false},
      {hex("10 02 30 31 14 6F 10 03"), false},     // 8 bytes, no payload
      {hex("10 02 3A 31 40 14 6F 10 03"), false},  // address not digits
      {hex("10 02 30 31 40 14 6F 10"), false},     // no DLE ETX
      {hex("30 31 40 14 6F 10 03"), false},        // no DLE STX
      {{}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_sanki_frame(c.bytes).has_value(), c.decodes) << hex_text(c.bytes);
  const auto side = decode_sanki_frame(hex("10 02 31 32 44 31 5D E7 10 03"));
  ASSERT_TRUE(side);
  EXPECT_EQ(side->side, 12);
  EXPECT_EQ(std::string(side->payload.begin(), side->payload.end()), "D1");
}

}  // namespace
}  // namespace dorvant::dispenser_serial

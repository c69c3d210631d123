#include "devices/dispenser_serial/protocol/default/default_protocol.hpp"

#include <gtest/gtest.h>

#include "devices/dispenser_serial/protocol/util.hpp"
#include "src/devices/dispenser_serial/wire_bytes.hpp"

namespace dorvant::dispenser_serial {
namespace {

using testing::cmd;
using testing::hex;
using testing::request;
using K = DispenserCommandKind;
namespace bs = records::bs;

// An answer frame with its length byte and check byte filled in.
std::vector<std::uint8_t> answer(std::uint8_t address, std::uint8_t command, std::vector<std::uint8_t> data = {}) {
  std::vector<std::uint8_t> f;
  f.reserve(data.size() + 5);
  f.push_back(0xF5);
  f.push_back(address);
  f.push_back(static_cast<std::uint8_t>(0xA0 + data.size() + 2));
  for (auto b : data) f.push_back(b);
  f.push_back(command);
  f.push_back(xor_check_byte(f));
  return f;
}

std::optional<BsAnswer> decoded(const std::vector<std::uint8_t>& frame) {
  DefaultParser parser;
  const auto r = parser.handle_frame(frame, std::nullopt);
  if (!r) return std::nullopt;
  EXPECT_EQ(r->address.address, frame[1]);
  EXPECT_FALSE(r->address.side_wide);
  EXPECT_FALSE(r->address.nozzle || r->address.side);
  return std::get<BsAnswer>(r->answer);
}

TEST(DefaultProtocolTest, QuotedRequestsAreWrittenByteForByte) {
  const DefaultCodec codec;
  struct Case {
    std::uint8_t address;
    DispenserCommand command;
    std::string frame;
  };
  const std::vector<Case> cases = {
      {1, cmd(K::GetStatus), "F5 01 A2 D5 03"},
      {0x81, cmd(K::GetStatus), "F5 81 A2 D5 03"},
      {2, cmd(K::WritePrice, 12500), "F5 02 A5 01 25 00 B2 44"},
      // Higher digits than the field holds are dropped.
      {2, cmd(K::WritePrice, 1234567),
       "F5 02 A5 23 45 67 B2 " + testing::hex_text({xor_check_byte(hex("F5 02 A5 23 45 67 B2"))})},
      {1, cmd(K::PresetVolume, 123456789, 12500),
       "F5 01 A6 23 45 67 89 B9 " + testing::hex_text({xor_check_byte(hex("F5 01 A6 23 45 67 89 B9"))})},
  };
  for (const auto& c : cases) EXPECT_EQ(request(codec, c.address, c.command), c.frame) << to_string(c.command);
}

TEST(DefaultProtocolTest, EveryOperationHasItsCommandByteDataAndLength) {
  const DefaultCodec codec;
  struct Case {
    DispenserCommand command;
    std::uint8_t command_byte;
    std::string data;
  };
  const std::vector<Case> cases = {
      {cmd(K::GetStatus), 0xD5, ""},
      {cmd(K::StartFueling), 0xC3, ""},
      {cmd(K::WritePrice, 4321), 0xB2, "00 43 21"},
      {cmd(K::ReadPrice), 0xB6, ""},
      {cmd(K::WriteSolenoid, 0xAB), 0xD2, "AB"},
      {cmd(K::ReadSolenoid), 0xD6, ""},
      {cmd(K::PresetAmount, 50000, 12500), 0xB5, "00 05 00 00"},  // the price is not sent
      {cmd(K::PresetVolume, 1050, 12500), 0xB9, "00 00 10 50"},
      {cmd(K::ReadFueling), 0xD9, ""},
      {cmd(K::ReadTotal), 0xC5, ""},
      {cmd(K::ReadShiftTotal), 0xC7, ""},
      {cmd(K::StopFueling), 0xCA, ""},
      {cmd(K::AskControl), 0xE5, ""},
      {cmd(K::ReturnControl), 0xE7, ""},
      {cmd(K::ClearShiftTotal), 0xEA, ""},
      {cmd(K::PauseFueling), 0xBA, ""},
      {cmd(K::ResumeFueling), 0xB3, ""},
      {cmd(K::SelectNozzle), 0xA1, "07"},  // the item's address is the nozzle
      {cmd(K::ReadPreset), 0xA7, ""},
      {cmd(K::ReadCardId), 0xA8, ""},
      {cmd(K::ReadErrorCode), 0xA9, ""},
      {cmd(K::ReadId), 0xD7, ""},
      {cmd(K::ResetKbPresetFlag), 0xAA, ""},
      {cmd(K::ResetErrorFlag), 0xAB, ""},
      {cmd(K::ReadPressure), 0xAC, ""},
      {cmd(K::ReadFlow), 0xAD, ""},
      {cmd(K::ReadDencity), 0xA6, ""},
      {cmd(K::WriteDencity, 23456), 0xA2, "34 56"},
  };
  for (const auto& c : cases) {
    auto expected = answer(7, c.command_byte, hex(c.data));
    EXPECT_EQ(request(codec, 7, c.command), testing::hex_text(expected)) << to_string(c.command);
  }
  for (auto k : {K::CloseTransaction, K::ReadMoneyTotalizer, K::ReadVolumeTotalizer, K::ReadConfig, K::ReadTransaction,
                 K::ReadSoftwareVersion, K::ReadVolumeUnit, K::ReadAllTotals}) {
    EXPECT_EQ(request(codec, 5, cmd(k)), "") << command_name(k);
  }
  EXPECT_EQ(codec.preset_limits(9), (PresetLimits{999999, 1}));
  EXPECT_EQ(codec.max_volume_for_price(9, 12500), std::nullopt);
  EXPECT_EQ(codec.validate_preset(9, cmd(K::PresetAmount, 99999999, 1)), std::nullopt);
}

TEST(DefaultProtocolTest, AnswersDecodeByCommandByte) {
  struct Case {
    std::vector<std::uint8_t> frame;
    std::optional<BsAnswer> answer;
  };
  const std::vector<Case> cases = {
      {hex("F5 01 A3 80 D5 02"), bs::DispenserState{{.nozzle_down = true}}},
      {answer(1, 0xD5, {0xFB}),
       bs::DispenserState{{true, true, true, true, true, true, true, false}}},  // bit 2 unused, never authorized
      {answer(1, 0xB2, {0x59}), bs::WriteUnitPrice{true}},
      {answer(1, 0xB2, {0x4E}), bs::WriteUnitPrice{false}},
      {answer(1, 0xC3, {0x59}), bs::StartFueling{true}},
      {answer(1, 0xD2, {0x00}), bs::WriteSolenoid{false}},
      {answer(1, 0xA1, {0x59}), bs::NozzleSelected{true}},
      {answer(1, 0xA1), bs::NozzleSelected{false}},
      {answer(1, 0xA2), bs::WriteDencity{true}},
      {answer(1, 0xA6, hex("07 80")), bs::ReadDencity{780}},
      {answer(1, 0xA7, hex("01 00 00 50 00")), bs::ReadKBPreset{records::PresetType::Amount, 5000}},
      {answer(1, 0xA7, hex("00 00 00 10 50")), bs::ReadKBPreset{records::PresetType::Volume, 1050}},
      {answer(1, 0xA8, hex("00 12 34 56 78")), bs::ReadCardId{12345678}},
      {answer(1, 0xA9, hex("2A")), bs::ReadErrorCode{0x2A}},
      {answer(1, 0xAC, hex("01 23")), bs::ReadPressure{123}},
      {answer(1, 0xAD, hex("00 45")), bs::ReadFlow{45}},
      {answer(1, 0xB6, hex("01 25 00")), bs::ReadUnitPrice{12500}},
      {answer(1, 0xB6, hex("00 00 1A")), bs::ReadUnitPrice{20}},
      {answer(1, 0xC5, hex("00 00 00 15 20 00 00 00 30 00 00 00")), bs::ReadTotal{152000, 30000000}},
      {answer(1, 0xC7, hex("00 00 00 00 00 01 00 00 00 00 00 02")), bs::ReadShiftTotal{1, 2}},
      {answer(1, 0xD6, hex("00 01")), bs::ReadSolenoid{1}},
      {answer(1, 0xD7, hex("00 00 42 42")), bs::ReadId{4242}},
      {answer(1, 0xD9, hex("00 00 10 50 00 01 31 25")), bs::ReadFuelingData{1050, 13125}},
      {answer(1, 0xAA), bs::ResetKbPresetFlag{}},
      {answer(1, 0xAB), bs::ResetErrorFlag{}},
      {answer(1, 0xB3), bs::ResumeFueling{}},
      {answer(1, 0xB5), bs::WriteAmountPreset{}},
      {answer(1, 0xB9), bs::WriteVolumePreset{}},
      {answer(1, 0xBA), bs::PauseFueling{}},
      {answer(1, 0xCA), bs::StopFueling{}},
      {answer(1, 0xE5), bs::AskForControl{}},
      {answer(1, 0xE7), bs::ReturnControl{}},
      {answer(1, 0xEA), bs::ClearShiftTotal{}},
  };
  for (const auto& c : cases) EXPECT_EQ(decoded(c.frame), c.answer) << testing::hex_text(c.frame);
}

TEST(DefaultProtocolTest, MalformedAnswersGiveNothing) {
  auto bad_check = answer(1, 0xD5, {0x80});
  bad_check.back() ^= 0x01;
  auto totals_short = answer(1, 0xC5, hex("00 00 00 15 20 00 00 00 30 00 00"));  // 11 data bytes
  ASSERT_EQ(totals_short.size(), 16u);
  const std::vector<std::vector<std::uint8_t>> cases = {
      {},
      {0x03},
      bad_check,
      answer(1, 0x99),  // unknown command byte
      totals_short,
      answer(1, 0xC5, hex("00 00 00 15 20 00 00 00 30")),  // 14 bytes
      // Too short for their fields once command and check bytes are counted: the field would
      // otherwise be read from the command byte.
      answer(1, 0xD5),
      answer(1, 0xB6, hex("01 25")),
      answer(1, 0xD9, hex("00 00 10 50 00 01 31")),
      answer(1, 0xA7, hex("01 00 00 50")),
  };
  for (const auto& f : cases) EXPECT_EQ(decoded(f), std::nullopt) << testing::hex_text(f);
  DefaultParser parser;
  EXPECT_TRUE(parser.is_complete_frame(answer(3, 0xD5, {0x00})));
  EXPECT_FALSE(parser.is_complete_frame(bad_check));
  EXPECT_FALSE(parser.take_pending());
}

}  // namespace
}  // namespace dorvant::dispenser_serial

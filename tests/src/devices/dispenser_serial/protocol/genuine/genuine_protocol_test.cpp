#include "devices/dispenser_serial/protocol/genuine/genuine_protocol.hpp"

#include <gtest/gtest.h>

#include "devices/dispenser_serial/protocol/util.hpp"
#include "src/devices/dispenser_serial/wire_bytes.hpp"
#include "src/station/log_capture.hpp"

namespace dorvant::dispenser_serial {
namespace {

using testing::cmd;
using testing::hex;
using testing::hex_text;
using testing::request;
using testing::sent;
using K = DispenserCommandKind;
namespace bs = records::bs;

constexpr std::string_view kGenuineTx =
    "dorvant_lib::infrastructure::datasources::dispenser_serial::protocol::genuine::tx";
constexpr std::string_view kGenuineRx =
    "dorvant_lib::infrastructure::datasources::dispenser_serial::protocol::genuine::rx";

// A data answer (function 0x03) with its length and check byte.
std::vector<std::uint8_t> data_answer(std::uint8_t address, std::string_view data, std::uint8_t function = 0x03) {
  const auto d = hex(data);
  std::vector<std::uint8_t> f;
  f.reserve(d.size() + 5);
  for (std::uint8_t b : {std::uint8_t{0xA5}, address, function, static_cast<std::uint8_t>(d.size())}) f.push_back(b);
  for (auto b : d) f.push_back(b);
  f.push_back(crc8_maxim(std::span(f).subspan(1)));
  return f;
}
std::vector<std::uint8_t> write_answer(std::uint8_t address, std::uint8_t code) {
  std::vector<std::uint8_t> f{0xA5, address, 0x10, code, 0x00};
  f.push_back(crc8_maxim(std::span(f).subspan(1)));
  return f;
}

struct GenuineTest : ::testing::Test {
  // Address 1: the set-up's decimals; address 2: a pump with decimals everywhere.
  std::shared_ptr<const GenuineScaleTable> table = make_genuine_scale_table({{1, 0, 2, 0}, {2, 2, 3, 2}});
  GenuineCodec codec{table};
  GenuineParser parser{table};

  std::optional<BsAnswer> answer(const std::vector<std::uint8_t>& bytes, const std::optional<PortQueueItem>& item) {
    const auto r = parser.handle_frame(bytes, item);
    if (!r) return std::nullopt;
    EXPECT_EQ(r->address.address, bytes[1]);
    EXPECT_FALSE(r->address.side_wide);
    return std::get<BsAnswer>(r->answer);
  }
};

TEST_F(GenuineTest, Requests) {
  struct Case {
    std::uint8_t address;
    DispenserCommand command;
    std::string frame;
  };
  const std::vector<Case> cases = {
      {1, cmd(K::GetStatus), "A5 01 03 00 01 35"},
      {1, cmd(K::ReadPrice), "A5 01 03 55 03 01"},
      {1, cmd(K::WritePrice, 12500), "A5 01 10 55 03 01 25 00 3C"},
      {1, cmd(K::AskControl), "A5 01 10 5A 01 00 20"},
      {1, cmd(K::ReturnControl), hex_text(encode_genuine_write_frame(1, 0x5A, hex("01")))},
      {1, cmd(K::PresetVolume, 1050, 12500), hex_text(encode_genuine_write_frame(1, 0x10, hex("00 10 50 00")))},
      {1, cmd(K::PresetAmount, 50000, 12500), hex_text(encode_genuine_write_frame(1, 0x14, hex("00 05 00 00")))},
      {2, cmd(K::PresetVolume, 1050, 1), hex_text(encode_genuine_write_frame(2, 0x10, hex("01 05 00 00")))},
      {2, cmd(K::WritePrice, 9999), hex_text(encode_genuine_write_frame(2, 0x55, hex("99 99 00")))},
      {1, cmd(K::ReadFueling), hex_text(encode_genuine_read_frame(1, 0x20, 8))},
      {1, cmd(K::ReadTotal), hex_text(encode_genuine_read_frame(1, 0x60, 12))},
      {1, cmd(K::ReadTransaction), hex_text(encode_genuine_read_frame(1, 0x30, 8))},
      {1, cmd(K::StartFueling), ""},
      {1, cmd(K::StopFueling), ""},
      {1, cmd(K::CloseTransaction, 1), ""},
      {9, cmd(K::WritePrice, 100), ""},  // no scale: silently nothing
      {9, cmd(K::GetStatus), "A5 09 03 00 01 " + hex_text({crc8_maxim(hex("09 03 00 01"))})},
  };
  for (const auto& c : cases) EXPECT_EQ(request(codec, c.address, c.command), c.frame) << to_string(c.command);

  struct Refusal {
    std::uint8_t address;
    DispenserCommand command;
    std::string line;
  };
  const std::vector<Refusal> refusals = {
      {1, cmd(K::WritePrice, 1000000),
       "error GENUINE addr=1: цена 1000000 не помещается в поле трёх байт при 0 знаках, кадр не собран"},
      {2, cmd(K::WritePrice, 10000),
       "error GENUINE addr=2: цена 10000 не помещается в поле трёх байт при 2 знаках, кадр не собран"},
      {1, cmd(K::PresetVolume, 1000000, 1),
       "error GENUINE addr=1: доза 1000000 не помещается в поле трёх байт, кадр не собран"},
      {1, cmd(K::PresetAmount, 100000000, 1),
       "error GENUINE addr=1: доза 100000000 не помещается в поле четырёх байт, кадр не собран"},
      {9, cmd(K::PresetAmount, 1, 1), ""},
  };
  for (const auto& r : refusals) {
    station::testing::LogCapture log(kGenuineTx);
    EXPECT_EQ(request(codec, r.address, r.command), "") << to_string(r.command);
    EXPECT_EQ(log.lines(), r.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{r.line});
  }
  EXPECT_EQ(codec.preset_limits(1), (PresetLimits{999999, 1}));
  EXPECT_EQ(codec.preset_limits(2), (PresetLimits{99999, 1}));
  EXPECT_EQ(codec.preset_limits(9), std::nullopt);
}

TEST_F(GenuineTest, OnlyExactFramesDecode) {
  const auto good = data_answer(1, "01 25 00");
  auto extra = good;
  extra.push_back(0x00);
  auto noise = good;
  noise.insert(noise.begin(), 0x00);
  auto write7 = write_answer(1, 0x55);
  write7.push_back(0x00);
  auto bad = good;
  bad.back() ^= 0x01;
  struct Case {
    std::vector<std::uint8_t> bytes;
    bool decodes;
  };
  const std::vector<Case> cases = {
      {good, true},
      {extra, false},
      {noise, false},
      {write_answer(1, 0x55), true},
      {write7, false},
      {bad, false},
      {hex("A5 01 03 00"), false},
      {data_answer(1, ""), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_genuine_frame(c.bytes).has_value(), c.decodes) << hex_text(c.bytes);
    EXPECT_EQ(parser.is_complete_frame(c.bytes), c.decodes) << hex_text(c.bytes);
  }
}

TEST_F(GenuineTest, AnswersAreReadByTheSentCommand) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::optional<PortQueueItem> sent;
    std::optional<BsAnswer> answer;
  };
  const std::vector<Case> cases = {
      {write_answer(1, 0x55), sent(1, cmd(K::WritePrice, 1)), bs::WriteUnitPrice{true}},
      {write_answer(1, 0x14), sent(1, cmd(K::PresetAmount, 1, 1)), bs::WriteAmountPreset{}},
      {write_answer(1, 0x10), sent(1, cmd(K::PresetVolume, 1, 1)), bs::WriteVolumePreset{}},
      {write_answer(1, 0x5A), sent(1, cmd(K::AskControl)), bs::AskForControl{}},
      {write_answer(1, 0x5A), sent(1, cmd(K::ReturnControl)), bs::ReturnControl{}},
      {write_answer(1, 0x5A), sent(1, cmd(K::GetStatus)), std::nullopt},
      {write_answer(1, 0x5A), std::nullopt, std::nullopt},
      {write_answer(1, 0x5A), PortQueueItem{PortStop{}}, std::nullopt},
      {data_answer(1, "02", 0x83), std::nullopt, bs::ReadErrorCode{2}},
      {data_answer(1, "07", 0x8C), std::nullopt, bs::ReadErrorCode{7}},
      {data_answer(1, "09", 0x90), sent(1, cmd(K::GetStatus)), bs::ReadErrorCode{9}},
      {data_answer(1, "", 0x83), std::nullopt, std::nullopt},
      {data_answer(1, "01 25 00"), sent(1, cmd(K::ReadPrice)), bs::ReadUnitPrice{12500}},
      {data_answer(2, "01 25 00"), sent(2, cmd(K::ReadPrice)), bs::ReadUnitPrice{125}},
      {data_answer(2, "01 25 01"), sent(2, cmd(K::ReadPrice)), std::nullopt},  // not exact in whole units
      {data_answer(1, "01 25 00", 0x0C), sent(7, cmd(K::ReadPrice)), bs::ReadUnitPrice{12500}},  // own address
      {data_answer(1, "00 10 50 00 00 01 31 25"), sent(1, cmd(K::ReadFueling)), bs::ReadFuelingData{1050, 13125}},
      {data_answer(2, "01 05 00 00 00 01 31 00"), sent(2, cmd(K::ReadFueling)), bs::ReadFuelingData{1050, 131}},
      {data_answer(2, "01 05 00 00 00 01 31 25"), sent(2, cmd(K::ReadFueling)), std::nullopt},  // not exact
      {data_answer(1, "00 10 50 00 00 01 31 25"), sent(1, cmd(K::ReadTransaction)),
       bs::ReadTransaction{records::TransactionPresetKind::None, 0, 0, 1050, 13125, 0}},
      {data_answer(1, "00 10 50 00 00 01 31"), sent(1, cmd(K::ReadFueling)), std::nullopt},
      {data_answer(1, "00 00 12 34 56 00 00 00 00 01 23 45"), sent(1, cmd(K::ReadTotal)), bs::ReadTotal{123456, 12345}},
      {data_answer(1, "00 00 12 34 56 00 00 00 00 01 23"), sent(1, cmd(K::ReadTotal)), std::nullopt},
      {data_answer(1, "00"), sent(1, cmd(K::GetStatus)), bs::DispenserState{{.nozzle_down = true}}},
      {data_answer(1, "01"), sent(1, cmd(K::GetStatus)), bs::DispenserState{{}}},
      {data_answer(1, "02"), sent(1, cmd(K::GetStatus)), bs::DispenserState{{}}},
      {data_answer(1, "04"), sent(1, cmd(K::GetStatus)), bs::DispenserState{{.start = true}}},
      {data_answer(1, "05"), sent(1, cmd(K::GetStatus)), bs::DispenserState{{}}},
      {data_answer(1, "06"), sent(1, cmd(K::GetStatus)), bs::DispenserState{{.nozzle_down = true}}},
      {data_answer(1, "07"), sent(1, cmd(K::GetStatus)), std::nullopt},
      {data_answer(1, ""), sent(1, cmd(K::GetStatus)), std::nullopt},
      {data_answer(1, "00"), std::nullopt, std::nullopt},
      {data_answer(1, "00"), sent(1, cmd(K::StopFueling)), std::nullopt},
      {data_answer(1, "00", 0x04), sent(1, cmd(K::GetStatus)), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(answer(c.bytes, c.sent), c.answer) << hex_text(c.bytes);
}

TEST_F(GenuineTest, EachEntryIntoStatusThreeAsksForTheTransaction) {
  const auto status = [&](const char* s) { return answer(data_answer(1, s), sent(1, cmd(K::GetStatus))); };
  ASSERT_TRUE(status("03"));
  EXPECT_EQ(parser.take_pending(), (PortCommand{1, cmd(K::ReadTransaction)}));
  ASSERT_TRUE(status("03"));
  EXPECT_EQ(parser.take_pending(), std::nullopt);
  ASSERT_TRUE(status("00"));
  ASSERT_TRUE(status("03"));
  EXPECT_EQ(parser.take_pending(), (PortCommand{1, cmd(K::ReadTransaction)}));
  // A dropped status leaves the last one in place.
  EXPECT_FALSE(status("09"));
  ASSERT_TRUE(status("03"));
  EXPECT_EQ(parser.take_pending(), std::nullopt);
}

TEST_F(GenuineTest, FaultsAreReportedOncePerAddressAndKind) {
  station::testing::LogCapture log(kGenuineRx);
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(answer(data_answer(1, "09"), sent(1, cmd(K::GetStatus))));
    EXPECT_TRUE(answer(data_answer(1, "06"), sent(1, cmd(K::GetStatus))));
    EXPECT_FALSE(answer(data_answer(1, "00 1A 00"), sent(1, cmd(K::ReadPrice))));
    EXPECT_FALSE(answer(data_answer(1, "00 10 50 00 00 01 31"), sent(1, cmd(K::ReadFueling))));
    EXPECT_FALSE(answer(data_answer(3, "00 10 50"), sent(3, cmd(K::ReadPrice))));
    EXPECT_FALSE(answer(data_answer(2, "01 25 01"), sent(2, cmd(K::ReadPrice))));
  }
  EXPECT_EQ(
      log.lines(),
      (std::vector<std::string>{
          "error GENUINE addr=1: статус 0x09 не описан документом, ответ отброшен (сообщается один раз)",
          "error GENUINE addr=1: контроллер сообщил о перезапуске (сообщается один раз)",
          "error GENUINE addr=1: поле [00, 1A, 00] не является упакованным BCD, ответ отброшен (сообщается один раз)",
          "error GENUINE addr=1: поле налива 7 байт вместо 8, ответ отброшен (сообщается один раз)",
          "error GENUINE addr=3: разрядность колонки не задана, числа не публикуются (сообщается один раз)",
          "error GENUINE addr=2: число 12501 не переводится из 2 знаков в 0, ответ отброшен (сообщается один раз)",
      }));
  station::testing::LogCapture debug(kGenuineRx);
  EXPECT_TRUE(answer(data_answer(1, "02", 0x83), std::nullopt));
  EXPECT_EQ(debug.lines(), std::vector<std::string>{"debug GENUINE addr=1: колонка отказала, функция 0x83, код 0x02"});
}

}  // namespace
}  // namespace dorvant::dispenser_serial

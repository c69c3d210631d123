#include "devices/dispenser_serial/protocol/shelf/shelf_protocol.hpp"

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

constexpr std::string_view kShelfTx = "dorvant_lib::infrastructure::datasources::dispenser_serial::protocol::shelf::tx";
constexpr std::string_view kShelfRx = "dorvant_lib::infrastructure::datasources::dispenser_serial::protocol::shelf::rx";

struct ShelfTest : ::testing::Test {
  types::ManualClock clock;
  std::shared_ptr<ShelfState> state = std::make_shared<ShelfState>();
  ShelfCodec codec{state, clock};
  ShelfParser parser{state, clock};

  std::optional<DispenserResponse> feed(std::uint8_t address, std::uint8_t index, std::uint8_t code,
                                        std::vector<std::uint8_t> payload, DispenserCommand command,
                                        std::optional<std::uint8_t> sent_to = std::nullopt) {
    return parser.handle_frame(encode_shelf_frame(address, index, code, payload),
                               sent(sent_to.value_or(address), command));
  }
  std::optional<BsAnswer> answer(std::uint8_t address, std::uint8_t index, std::uint8_t code,
                                 std::vector<std::uint8_t> payload, DispenserCommand command) {
    const auto r = feed(address, index, code, std::move(payload), command);
    if (!r) return std::nullopt;
    EXPECT_EQ(r->address.address, address);
    EXPECT_FALSE(r->address.side_wide);
    return std::get<BsAnswer>(r->answer);
  }
  // The index byte of the next request to an address.
  std::string next_index(std::uint8_t address) { return request(codec, address, cmd(K::GetStatus)).substr(6, 2); }
};

TEST_F(ShelfTest, QuotedFramesAndTheMessageIndex) {
  EXPECT_EQ(request(codec, 1, cmd(K::GetStatus)), "2D 01 00 07 01 CC D6");
  EXPECT_EQ(request(codec, 1, cmd(K::GetStatus)), "2D 01 00 07 01 CC D6");  // no answer: same index
  ASSERT_TRUE(feed(5, 2, 0x00, {}, cmd(K::StopFueling)));
  EXPECT_EQ(request(codec, 5, cmd(K::WritePrice, 5500)), "2D 05 03 09 03 7C 15 A8 8C");

  ASSERT_TRUE(feed(1, 0x05, 0x00, {}, cmd(K::StopFueling)));
  EXPECT_EQ(next_index(1), "06");
  ASSERT_TRUE(feed(1, 0xFF, 0x00, {}, cmd(K::StopFueling)));
  EXPECT_EQ(next_index(1), "00");
  // An answer from another address than the request's is no answer and moves nothing.
  EXPECT_EQ(feed(2, 0x40, 0x00, {}, cmd(K::StopFueling), 1), std::nullopt);
  EXPECT_EQ(next_index(1), "00");
  EXPECT_EQ(next_index(2), "00");
  // Nor does an answer with nothing sent, or to Stop.
  EXPECT_EQ(parser.handle_frame(encode_shelf_frame(1, 9, 0x00, {}), std::nullopt), std::nullopt);
  EXPECT_EQ(parser.handle_frame(encode_shelf_frame(1, 9, 0x00, {}), PortQueueItem{PortStop{}}), std::nullopt);
  EXPECT_EQ(next_index(1), "00");
}

TEST_F(ShelfTest, PresetAnswersMustCarryTheIndexThePresetWentWith) {
  ASSERT_TRUE(feed(3, 7, 0x00, {}, cmd(K::StopFueling)));
  station::testing::LogCapture log(kShelfRx);
  EXPECT_EQ(answer(3, 7, 0x84, {}, cmd(K::PresetVolume, 1000, 12500)), std::nullopt);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"warning SHELF addr=3: на дозу PresetVolume(1000, 12500) пришёл кадр "
                                                  "0x84 с индексом 0x07, а не 0x08 — чужой ответ, не разбирается"});
  EXPECT_EQ(next_index(3), "08");
  EXPECT_EQ(answer(3, 8, 0x84, {}, cmd(K::PresetVolume, 1000, 12500)), BsAnswer(bs::WriteVolumePreset{}));
  EXPECT_EQ(answer(3, 9, 0x84, {}, cmd(K::PresetAmount, 1000, 12500)), BsAnswer(bs::WriteAmountPreset{}));
  EXPECT_EQ(answer(3, 10, 0x85, {}, cmd(K::PresetAmount, 1000, 12500)), BsAnswer(bs::PresetRefused{}));
  EXPECT_EQ(answer(3, 11, 0xFF, {}, cmd(K::PresetAmount, 1000, 12500)), BsAnswer(bs::PresetRefused{}));
  EXPECT_EQ(log.lines().back(), "warning SHELF addr=3: колонка отказала в дозе PresetAmount(1000, 12500)");
  EXPECT_EQ(answer(3, 12, 0x81, {}, cmd(K::PresetVolume, 1000, 12500)), BsAnswer(bs::PresetRefused{}));
  EXPECT_EQ(log.lines().back(),
            "warning SHELF addr=3: колонка не приняла дозу PresetVolume(1000, 12500), ответила 0x81");
}

TEST_F(ShelfTest, FramesAreFoundAfterGarbageAndOnlyTheFirstStartByteIsTried) {
  const auto good = hex("2D 01 00 07 01 CC D6");
  auto noisy = hex("00 FF");
  noisy.insert(noisy.end(), good.begin(), good.end());
  noisy.push_back(0x42);
  auto bad_then_good = hex("2D 01 00 07 01 CC D7");
  bad_then_good.insert(bad_then_good.end(), good.begin(), good.end());
  struct Case {
    std::vector<std::uint8_t> bytes;
    bool decodes;
  };
  const std::vector<Case> cases = {
      {good, true},
      {noisy, true},
      {bad_then_good, false},
      {hex("2D 01 00 06 01 CC D6"), false},  // LEN below 7
      {hex("2D 01 00 08 01 CC D6"), false},  // LEN beyond the bytes
      {hex("2D 01 00 07 01 CC"), false},     // fewer than 7 bytes
      {hex("01 00 07 01 CC D6 00"), false},  // no start byte
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_shelf_frame(c.bytes).has_value(), c.decodes) << hex_text(c.bytes);
    EXPECT_EQ(parser.is_complete_frame(c.bytes), c.decodes) << hex_text(c.bytes);
  }
  const auto f = decode_shelf_frame(hex("2D 05 03 09 03 7C 15 A8 8C"));
  ASSERT_TRUE(f);
  EXPECT_EQ(f->address, 5);
  EXPECT_EQ(f->index, 3);
  EXPECT_EQ(f->code, 3);
  EXPECT_EQ(f->payload, hex("7C 15"));
}

TEST_F(ShelfTest, RequestsAndTheirRefusals) {
  struct Case {
    DispenserCommand command;
    std::string frame_body;  // command and payload, "" when nothing is sent
    std::string log_line = "";
  };
  const std::vector<Case> cases = {
      {cmd(K::GetStatus), "01"},
      {cmd(K::ReadFueling), "01"},
      {cmd(K::ReadPrice), "02"},
      {cmd(K::WritePrice, 65535), "03 FF FF"},
      {cmd(K::WritePrice, 65536), "", "error SHELF addr=4: цена 65536 не помещается в два байта, не записана"},
      {cmd(K::ReadTransaction), "04"},
      {cmd(K::PresetVolume, 1050, 12500), "05 00 00 1A 04 00 7D 00"},  // 125 whole units
      {cmd(K::PresetAmount, 999999, 12549), "09 00 00 3F 42 0F 7D 00"},
      {cmd(K::PresetAmount, 1000000, 12500), "",
       "error SHELF addr=4: доза 1000000 при цене 125 не помещается в кадр, команда не отправлена"},
      {cmd(K::PresetVolume, 100, 6553550), "",
       "error SHELF addr=4: доза 100 при цене 65536 не помещается в кадр, команда не отправлена"},
      {cmd(K::PresetVolume, 100, 6553549), "05 00 00 64 00 00 FF FF"},
      {cmd(K::ClearShiftTotal), "0A"},
      {cmd(K::PauseFueling), "0B"},
      {cmd(K::StopFueling), "0C"},
      {cmd(K::ReadShiftTotal), "0D"},
      {cmd(K::ResumeFueling), "11"},
      {cmd(K::ReadTotal), "15"},
      {cmd(K::ReadDencity), "17"},
      {cmd(K::ReadPressure), "19"},
      {cmd(K::ReadSoftwareVersion), "19"},
      {cmd(K::StartFueling), ""},
      {cmd(K::CloseTransaction, 1), ""},
      {cmd(K::ReadConfig), ""},
      {cmd(K::ReadAllTotals), ""},
  };
  for (const auto& c : cases) {
    station::testing::LogCapture log(kShelfTx);
    const auto body = hex(c.frame_body);
    const std::string expected =
        body.empty() ? "" : hex_text(encode_shelf_frame(4, 0, body[0], std::span(body).subspan(1)));
    EXPECT_EQ(request(codec, 4, c.command), expected) << to_string(c.command);
    const auto lines = log.lines();
    EXPECT_EQ(lines, c.log_line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.log_line})
        << to_string(c.command);
  }
}

TEST_F(ShelfTest, PresetChecksAndTheLargestVolumeForAPrice) {
  struct Limit {
    std::uint32_t price, max;
  };
  for (const auto& l : std::vector<Limit>{
           {4000, 999999}, {200000, 49999}, {49, 999999}, {12500, 799999}, {9950, 999999}, {0, 999999}}) {
    EXPECT_EQ(codec.max_volume_for_price(1, l.price), l.max) << l.price;
  }
  struct Case {
    DispenserCommand command;
    std::optional<std::string> error;
  };
  const std::vector<Case> cases = {
      {cmd(K::PresetVolume, 999999, 4000), std::nullopt},
      {cmd(K::PresetVolume, 49999, 200000), std::nullopt},
      {cmd(K::PresetVolume, 50000, 200000), "preset_over_pump_sum"},
      {cmd(K::PresetAmount, 100, 6553549), std::nullopt},
      {cmd(K::PresetAmount, 100, 6553550), "preset_price_too_large"},
      {cmd(K::PresetVolume, 1, 6553550), "preset_price_too_large"},
      {cmd(K::PresetAmount, 1000000, 12500), "preset_amount_over_pump"},
      {cmd(K::PresetAmount, 999999, 12500), std::nullopt},
      {cmd(K::WritePrice, 99999999), std::nullopt},
      {cmd(K::PresetAmount, 1, 0xFFFFFFFF), "preset_price_too_large"},
  };
  for (const auto& c : cases) EXPECT_EQ(codec.validate_preset(1, c.command), c.error) << to_string(c.command);
  EXPECT_EQ(codec.preset_limits(1), (PresetLimits{999999, 1}));
}

TEST_F(ShelfTest, AnswersByCodeAndSentCommand) {
  struct Case {
    std::uint8_t code;
    std::string payload;
    DispenserCommand command;
    std::optional<BsAnswer> answer;
  };
  // Address 6: nozzle position 1, its lifted bit is bit 2 of the status byte.
  const std::vector<Case> cases = {
      {0x00, "", cmd(K::WritePrice, 1), bs::WriteUnitPrice{true}},
      {0x00, "", cmd(K::StopFueling), bs::StopFueling{}},
      {0x00, "", cmd(K::ClearShiftTotal), bs::ClearShiftTotal{}},
      {0x00, "", cmd(K::PauseFueling), bs::PauseFueling{}},
      {0x00, "", cmd(K::ResumeFueling), bs::ResumeFueling{}},
      {0x00, "", cmd(K::ReadTotal), bs::ResetErrorFlag{}},
      {0x82, "00 00", cmd(K::GetStatus), bs::DispenserState{{.nozzle_down = true}}},
      {0x82, "04 00", cmd(K::GetStatus), bs::DispenserState{{}}},
      {0x85, "02 00", cmd(K::GetStatus), bs::DispenserState{{.nozzle_down = true}}},
      {0x82, "00", cmd(K::GetStatus), std::nullopt},
      {0x84, "00 80 00 06", cmd(K::GetStatus), bs::DispenserState{{.nozzle_down = true, .authorized = true}}},
      {0x84, "00 90 00 06", cmd(K::GetStatus), bs::DispenserState{{.nozzle_down = true}}},
      {0x92, "04 10 00 06", cmd(K::GetStatus), bs::DispenserState{{.pause = true, .start = true}}},
      {0x92, "04 00 00 06", cmd(K::GetStatus), bs::DispenserState{{.start = true}}},
      {0x84, "00 80 00 07", cmd(K::GetStatus), bs::DispenserState{{.nozzle_down = true}}},  // byte 3 not ours
      {0x84, "00 80 00", cmd(K::GetStatus), std::nullopt},
      {0x91, "D4 30", cmd(K::ReadPrice), bs::ReadUnitPrice{12500}},
      {0x91, "D4", cmd(K::ReadPrice), std::nullopt},
      {0x93, "00 00 1A 04 00 D4 30 00 D4 30", cmd(K::ReadTransaction),
       bs::ReadTransaction{records::TransactionPresetKind::None, 0x21, 2, 1050, 12500, 12500}},
      {0x93, "00 00 1A 04 00 D4 30 00 D4", cmd(K::ReadTransaction), std::nullopt},
      {0xA0, "40 E2 01 00", cmd(K::ReadTotal), bs::ReadTotal{123456, 0}},
      {0xA2, "10 27 00", cmd(K::ReadDencity), bs::ReadDencity{10000}},
      {0xA2, "00 00 01", cmd(K::ReadDencity), bs::ReadDencity{0xFFFF}},
      {0xA3, "FF FF FF", cmd(K::ReadPressure), bs::ReadPressure{0xFFFF}},
      {0xA3, "10 00 00", cmd(K::ReadPressure), bs::ReadPressure{16}},
      {0xFF, "", cmd(K::WritePrice, 1), bs::WriteUnitPrice{false}},
      {0xFF, "", cmd(K::StartFueling), bs::StartFueling{false}},
      {0xFF, "", cmd(K::ResumeFueling), bs::StartFueling{false}},
      {0xFF, "", cmd(K::ReadTotal), bs::ReadErrorCode{255}},
      {0x01, "", cmd(K::GetStatus), std::nullopt},
      {0x80, "", cmd(K::GetStatus), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(answer(6, 0x21, c.code, hex(c.payload), c.command), c.answer)
        << hex_byte(c.code) << " " << to_string(c.command);
  }
}

TEST_F(ShelfTest, PourVolumeIsTurnedIntoMoneyWithTheKnownPrice) {
  // Before any price: amount 0.
  EXPECT_EQ(answer(6, 0, 0x84, hex("04 00 00 06 1A 04 00"), cmd(K::ReadFueling)),
            BsAnswer(bs::ReadFuelingData{1050, 0}));
  ASSERT_EQ(request(codec, 6, cmd(K::WritePrice, 12500)).empty(), false);
  EXPECT_EQ(answer(6, 1, 0x92, hex("04 00 00 06 1A 04 00"), cmd(K::ReadFueling)),
            BsAnswer(bs::ReadFuelingData{1050, 131250}));
  // A read price replaces it; a preset sets the whole-unit price.
  ASSERT_TRUE(answer(6, 2, 0x91, hex("64 00"), cmd(K::ReadPrice)));
  EXPECT_EQ(answer(6, 3, 0x85, hex("04 00 00 06 33 00 00"), cmd(K::ReadFueling)),
            BsAnswer(bs::ReadFuelingData{51, 51}));
  ASSERT_FALSE(request(codec, 6, cmd(K::PresetVolume, 1000, 4949)).empty());  // (4949 + 50) / 100 = 49
  EXPECT_EQ(answer(6, 4, 0x84, hex("04 00 00 06 33 00 00"), cmd(K::ReadFueling)),
            BsAnswer(bs::ReadFuelingData{51, 25}));
  // Byte 3 not the address: read as a status; too short: nothing.
  EXPECT_EQ(answer(6, 5, 0x84, hex("04 00 00 09 33 00 00"), cmd(K::ReadFueling)), BsAnswer(bs::DispenserState{{}}));
  EXPECT_EQ(answer(6, 6, 0x84, hex("04 00 00 06 33 00"), cmd(K::ReadFueling)), std::nullopt);
}

TEST_F(ShelfTest, ShiftTotalIsReadInTwoStepsWithinThreeSeconds) {
  station::testing::LogCapture log(kShelfRx);
  EXPECT_EQ(request(codec, 2, cmd(K::ReadShiftTotal)).substr(12, 2), "0D");
  EXPECT_EQ(answer(2, 0, 0x94, hex("E8 03 00"), cmd(K::ReadShiftTotal)), BsAnswer(bs::ResetErrorFlag{}));
  EXPECT_EQ(parser.take_pending(), (PortCommand{2, cmd(K::ReadShiftTotal)}));
  clock.advance(std::chrono::milliseconds(2999));
  EXPECT_EQ(request(codec, 2, cmd(K::ReadShiftTotal)).substr(12, 2), "0F");
  EXPECT_EQ(answer(2, 1, 0x96, hex("10 27 00"), cmd(K::ReadShiftTotal)), BsAnswer(bs::ReadShiftTotal{1000, 10000}));
  EXPECT_EQ(request(codec, 2, cmd(K::ReadShiftTotal)).substr(12, 2), "0D");  // the pair is used up

  EXPECT_TRUE(answer(2, 2, 0x94, hex("E8 03 00"), cmd(K::ReadShiftTotal)));
  clock.advance(std::chrono::seconds(3));
  EXPECT_EQ(request(codec, 2, cmd(K::ReadShiftTotal)).substr(12, 2), "0D");
  EXPECT_EQ(answer(2, 3, 0x96, hex("10 27 00"), cmd(K::ReadShiftTotal)), std::nullopt);
  EXPECT_EQ(log.lines(), std::vector<std::string>{
                             "warning SHELF addr=2: деньги за смену 10000 пришли без объёма — пара не сложилась"});

  EXPECT_TRUE(answer(2, 4, 0x94, hex("E8 03 00"), cmd(K::ReadShiftTotal)));
  ASSERT_FALSE(request(codec, 2, cmd(K::ClearShiftTotal)).empty());  // drops the half
  EXPECT_EQ(request(codec, 2, cmd(K::ReadShiftTotal)).substr(12, 2), "0D");
}

TEST_F(ShelfTest, KindProbe) {
  station::testing::LogCapture log(kShelfRx);
  // A methane dispenser answers the pressure probe.
  EXPECT_TRUE(answer(1, 0, 0x81, hex("00 00"), cmd(K::GetStatus)));
  EXPECT_EQ(parser.take_pending(), (PortCommand{1, cmd(K::ReadSoftwareVersion)}));
  EXPECT_EQ(answer(1, 1, 0xA3, hex("10 00 00"), cmd(K::ReadSoftwareVersion)),
            BsAnswer(bs::ReadSoftwareVersion{"SHELF V2.2 · метан"}));
  EXPECT_EQ(log.lines(), std::vector<std::string>{"info SHELF addr=1: вид колонки — Methane"});
  EXPECT_TRUE(answer(1, 2, 0x81, hex("00 00"), cmd(K::GetStatus)));
  EXPECT_EQ(parser.take_pending(), std::nullopt);  // known kind: no probe

  // A liquid-fuel dispenser answers the probe with something else.
  EXPECT_TRUE(answer(2, 0, 0x81, hex("00 00"), cmd(K::GetStatus)));
  EXPECT_EQ(answer(2, 1, 0x82, hex("00 00"), cmd(K::ReadSoftwareVersion)),
            BsAnswer(bs::ReadSoftwareVersion{"SHELF V2.2 · жидкое топливо"}));
  EXPECT_EQ(log.lines().back(), "info SHELF addr=2: вид колонки — Liquid");

  // Three unanswered probes, then the fourth status settles it without the kind line.
  const auto before = log.lines().size();
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(answer(3, static_cast<std::uint8_t>(i), 0x81, hex("00 00"), cmd(K::GetStatus)));
    EXPECT_EQ(parser.take_pending(), (PortCommand{3, cmd(K::ReadSoftwareVersion)})) << i;
  }
  EXPECT_TRUE(answer(3, 3, 0x81, hex("00 00"), cmd(K::GetStatus)));
  EXPECT_EQ(parser.take_pending(), std::nullopt);
  EXPECT_EQ(log.lines().size(), before + 1);
  EXPECT_EQ(log.lines().back(), "info SHELF addr=3: на запрос давления не ответила 3 раза — жидкое топливо");
  // A later pressure answer still makes it methane.
  EXPECT_TRUE(answer(3, 4, 0xA3, hex("01 00 00"), cmd(K::ReadPressure)));
  EXPECT_EQ(log.lines().back(), "info SHELF addr=3: вид колонки — Methane");
}

TEST_F(ShelfTest, RecurringWarningsAreReportedOncePerAddress) {
  station::testing::LogCapture log(kShelfRx);
  for (std::uint8_t i = 0; i < 2; ++i) {
    answer(1, i, 0x01, {}, cmd(K::GetStatus));
    answer(1, i, 0x42, {}, cmd(K::GetStatus));
    answer(1, i, 0x83, hex("00 00"), cmd(K::GetStatus));
    answer(1, i, 0xFF, {}, cmd(K::ReadTotal));
    answer(1, i, 0xFF, {}, cmd(K::StopFueling));
  }
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{
                "warning SHELF addr=1: ответ с кодом 0x01 не разбирается (сообщается один раз)",
                "warning SHELF addr=1: запрос налива с клавиатуры колонки не поддержан, колонка снимет его сама "
                "через 5 с (сообщается один раз)",
                "warning SHELF addr=1: колонка отказала в команде ReadTotal (сообщается один раз)",
            }));
}

}  // namespace
}  // namespace dorvant::dispenser_serial

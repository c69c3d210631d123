#include <gtest/gtest.h>

#include "devices/dispenser_serial/protocol/sanki/sanki_protocol.hpp"
#include "src/devices/dispenser_serial/wire_bytes.hpp"
#include "src/station/log_capture.hpp"

namespace dorvant::dispenser_serial {
namespace {

using testing::cmd;
using testing::hex;
using K = DispenserCommandKind;
namespace bs = records::bs;

constexpr std::string_view kSankiRx = "dorvant_lib::infrastructure::datasources::dispenser_serial::protocol::sanki::rx";

std::vector<std::uint8_t> frame(std::uint8_t side, std::string_view payload) {
  std::vector<std::uint8_t> out(payload.size() + 8);
  encode_sanki_frame(out, side, std::vector<std::uint8_t>(payload.begin(), payload.end()));
  return out;
}

// Log lines without the trace of every frame.
std::vector<std::string> lines(const station::testing::LogCapture& log) {
  std::vector<std::string> out;
  for (auto& l : log.lines()) {
    if (!l.starts_with("trace")) out.push_back(l);
  }
  return out;
}

struct SankiParserTest : ::testing::Test {
  types::ManualClock clock;
  std::shared_ptr<SankiConfigCache> cache = std::make_shared<SankiConfigCache>();
  // Side 2: nozzles 1 (port 4) and 3 (port 6). Side 3: (7, 3, 2), (5, 3, 1), (9, 3, 1).
  // Side 1: nozzle 1 at port 1.
  SankiResponseParser parser{{{1, 1, 1}, {4, 2, 1}, {6, 2, 3}, {7, 3, 2}, {5, 3, 1}, {9, 3, 1}}, cache, clock};

  std::optional<DispenserResponse> feed(std::uint8_t side, std::string_view payload,
                                        const std::optional<PortQueueItem>& sent = std::nullopt) {
    return parser.handle_frame(frame(side, payload), sent);
  }
  void configure(std::uint8_t side, SankiSideConfig c) { cache->store(side, c); }
  static BsAnswer answer_of(const std::optional<DispenserResponse>& r) { return std::get<BsAnswer>(r->answer); }
};

TEST_F(SankiParserTest, UnreadableBytesGiveNothingSilently) {
  station::testing::LogCapture log(kSankiRx);
  auto bad = frame(1, "@17");
  bad[bad.size() - 3] ^= 0x01;
  for (const auto& bytes : {bad, hex("00 01 02"), std::vector<std::uint8_t>{}}) {
    EXPECT_FALSE(parser.is_complete_frame(bytes));
    EXPECT_EQ(parser.handle_frame(bytes, std::nullopt), std::nullopt);
  }
  EXPECT_TRUE(parser.is_complete_frame(frame(1, "@17")));
  EXPECT_TRUE(lines(log).empty());
}

TEST_F(SankiParserTest, AnswersAreWithheldUntilTheSideReportsItsConfiguration) {
  station::testing::LogCapture log(kSankiRx);
  EXPECT_EQ(feed(3, "@11"), std::nullopt);
  EXPECT_EQ(feed(3, "@11"), std::nullopt);
  EXPECT_EQ(feed(3, "D112500"), std::nullopt);
  EXPECT_EQ(feed(3, "D112500"), std::nullopt);
  const std::string withheld =
      "warning SANKI fp=3: data withheld until the pump answers 0x50 — decimal digits are unknown";
  EXPECT_EQ(lines(log), (std::vector<std::string>{withheld + " (logged once)", withheld, withheld}));

  const auto config = feed(3, "P2023");
  ASSERT_TRUE(config);
  EXPECT_EQ(config->address.address, 5);  // side 3's lowest-numbered nozzle
  EXPECT_TRUE(config->address.side_wide);
  EXPECT_EQ(answer_of(config), BsAnswer(bs::ReadConfig{2, 0, 2, 3}));
  EXPECT_EQ(cache->find(3), (SankiSideConfig{2, 0, 2, 3}));
  const auto status = feed(3, "@21");
  ASSERT_TRUE(status);
  EXPECT_EQ(status->address.address, 7);
  EXPECT_FALSE(status->address.side_wide);
}

TEST_F(SankiParserTest, ConfigurationDigitsOutsideTheirRangesAreDroppedOnce) {
  struct Case {
    std::string body;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"0023", "error SANKI fp=3: frame dropped, nozzle count byte 0x30 is outside 1..=9 (logged once): "},
      {"2423", "error SANKI fp=3: frame dropped, money decimals byte 0x34 is outside 0..=3 (logged once): "},
      {"2043", "error SANKI fp=3: frame dropped, volume decimals byte 0x34 is outside 2..=3 (logged once): "},
      {"2013", ""},  // the same field again: already reported for this side
      {"202/", "error SANKI fp=3: frame dropped, PPU decimals byte 0x2F is outside 0..=3 (logged once): "},
      {"202", "error SANKI fp=3: 0x50 response dropped, body is 3 bytes, expected 4 (logged once): "},
  };
  for (const auto& c : cases) {
    station::testing::LogCapture log(kSankiRx);
    EXPECT_EQ(feed(3, "P" + c.body), std::nullopt) << c.body;
    EXPECT_EQ(feed(3, "P" + c.body), std::nullopt) << c.body;
    const auto got = lines(log);
    EXPECT_EQ(cache->find(3), std::nullopt);
    if (c.line.empty()) {
      EXPECT_TRUE(got.empty()) << c.body;
      continue;
    }
    ASSERT_EQ(got.size(), 1u) << c.body;
    EXPECT_TRUE(got[0].starts_with(c.line)) << got[0];
  }
  // A valid answer clears the reports: a later bad one is reported again.
  ASSERT_TRUE(feed(3, "P2023"));
  station::testing::LogCapture log(kSankiRx);
  EXPECT_EQ(feed(3, "P0023"), std::nullopt);
  EXPECT_EQ(lines(log).size(), 1u);
  EXPECT_EQ(cache->find(3), (SankiSideConfig{2, 0, 2, 3}));  // the good one stays
}

TEST_F(SankiParserTest, SideWithoutSlotsStoresItsConfigurationButAnswersNothing) {
  station::testing::LogCapture log(kSankiRx);
  EXPECT_EQ(feed(42, "P1022"), std::nullopt);
  EXPECT_EQ(cache->find(42), (SankiSideConfig{1, 0, 2, 2}));
  EXPECT_EQ(lines(log),
            std::vector<std::string>{
                "debug SANKI fp=42: the side has no nozzle in the address map, side-wide response ignored"});
  for (const char* p : {"C", "F", "G"}) EXPECT_EQ(feed(42, p), std::nullopt) << p;
}

TEST_F(SankiParserTest, StatusAnswers) {
  configure(2, {2, 0, 2, 0});
  struct Case {
    std::string payload;
    std::optional<std::uint8_t> address;
    bool side_wide;
    DispenserFuelingState state;
  };
  const std::vector<Case> cases = {
      {"@38", 6, false, {}},
      {"@05", 4, true, {.nozzle_down = true, .start = true}},
      {"@10", 4, false, {.is_error = true}},
      {"@11", 4, false, {}},
      {"@13", 4, false, {}},
      {"@14", 4, false, {.authorized = true}},
      {"@16", 4, false, {.pause = true}},
      {"@07", 4, true, {.nozzle_down = true}},
      {"@12", std::nullopt, false, {}},
      {"@1A", std::nullopt, false, {}},
      {"@A1", std::nullopt, false, {}},
      {"@1", std::nullopt, false, {}},
      {"@21", std::nullopt, false, {}},  // nozzle 2 of side 2 is not planned
  };
  for (const auto& c : cases) {
    const auto r = feed(2, c.payload);
    ASSERT_EQ(r.has_value(), c.address.has_value()) << c.payload;
    if (!r) continue;
    EXPECT_EQ(r->address.address, *c.address) << c.payload;
    EXPECT_EQ(r->address.side_wide, c.side_wide) << c.payload;
    EXPECT_EQ(answer_of(r), BsAnswer(bs::DispenserState{c.state})) << c.payload;
  }
}

TEST_F(SankiParserTest, StatusFaultsAreReportedOncePerSideAndDetail) {
  configure(2, {2, 0, 2, 0});
  station::testing::LogCapture log(kSankiRx);
  for (int i = 0; i < 2; ++i) {
    feed(2, "@12");
    feed(2, "@1A");
    feed(2, "@A1");
    feed(2, "@1");
  }
  const auto got = lines(log);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_TRUE(
      got[0].starts_with("error SANKI fp=2: 0x40 response dropped, status byte 0x32 is not in the protocol "
                         "status table (logged once): [10, 02, 30, 32, 40, 31, 32,"));
  EXPECT_TRUE(got[1].starts_with("error SANKI fp=2: 0x40 response dropped, status byte 0x41"));
  EXPECT_TRUE(
      got[2].starts_with("error SANKI fp=2: frame dropped, nozzle number byte 0x41 is outside 1..=9 (logged once): "));
  EXPECT_TRUE(
      got[3].starts_with("error SANKI fp=2: 0x40 response dropped, body is 1 bytes, expected 2 (logged once): "));
}

TEST_F(SankiParserTest, NozzleAndSideAnswers) {
  configure(1, {2, 2, 3, 2});
  configure(2, {2, 0, 2, 0});
  struct Case {
    std::uint8_t side;
    std::string payload;
    std::optional<std::uint8_t> address;
    bool side_wide;
    std::optional<BsAnswer> answer;
    std::optional<PortQueueItem> sent = std::nullopt;
  };
  const std::string entry1 =
      "1"
      "0000012345"
      "0000123456"
      "12500";  // nozzle 1
  const std::string entry3 =
      "3"
      "0000000700"
      "0000001000"
      "00990";  // nozzle 3
  const std::vector<Case> cases = {
      {1, "D112500", 1, false, bs::ReadUnitPrice{125}},
      {2, "D112500", 4, false, bs::ReadUnitPrice{12500}},
      {2, "D31250", std::nullopt, false, std::nullopt},  // body 5 < 6
      {2, "D1125X0", std::nullopt, false, std::nullopt},
      {1,
       "Q001001234"
       "0056780",
       1, false, bs::ReadFuelingData{123, 567}},
      {2, "Q0030010500012500", 6, false, bs::ReadFuelingData{1050, 12500}},
      {2, "Q003001050001250", std::nullopt, false, std::nullopt},  // body 15 < 16
      {2, "A1x", 4, false, bs::WriteVolumePreset{}},
      {2, "B3x", 6, false, bs::WriteAmountPreset{}},
      {2, "A1", std::nullopt, false, std::nullopt},  // a 1-byte body is short: reported, dropped
      {2, "E3", 6, false, bs::WriteUnitPrice{true}},
      {2, "C", 4, true, bs::StartFueling{true}},
      {2, "F", 4, true, bs::StopFueling{}},
      {2, "G", 4, true, bs::TransactionClosed{}},
      {1, "H10000012345", 1, false, bs::ReadMoneyTotalizer{123}},
      {1, "I10000012345", 1, false, bs::ReadVolumeTotalizer{1234}},
      {2, "I30000012345", 6, false, bs::ReadVolumeTotalizer{12345}},
      {2, "H1000001234", std::nullopt, false, std::nullopt},
      {2, "S  V1 ", 4, true, bs::ReadSoftwareVersion{"V1"}},
      {2, "S V 1 ", 4, true, bs::ReadSoftwareVersion{"V 1"}},
      {2, "S     ", std::nullopt, false, std::nullopt},
      {2, "SV1\a23", std::nullopt, false, std::nullopt},
      {2, "S\tV1.2\x7F", 4, true, bs::ReadSoftwareVersion{"V1.2"}},
      {2, "U0", 4, true, bs::ReadVolumeUnit{records::VolumeUnit::Litres}},
      {2, "U1", 4, true, bs::ReadVolumeUnit{records::VolumeUnit::UsGallons}},
      {2, "U2", 4, true, bs::ReadVolumeUnit{records::VolumeUnit::ImperialGallons}},
      {2, "U3", std::nullopt, false, std::nullopt},
      {2, "J1", std::nullopt, false, std::nullopt},  // no decoder for the letter
      {2, "T00" + entry1 + entry3, 4, true, bs::ReadAllTotals{{{1, 123456, 12345, 12500}, {3, 1000, 700, 990}}},
       testing::sent(9, cmd(K::ReadAllTotals))},
      {2, "T00" + entry1 + entry3, 6, false, bs::ReadTotal{1000, 700}, testing::sent(6, cmd(K::ReadTotal))},
      {1, "T00" + entry1, 1, false, bs::ReadTotal{12345, 123}, testing::sent(1, cmd(K::ReadTotal))},
      // The side's nozzle count bounds the entries read: the malformed third one is never looked at.
      {2, "T00" + entry1 + entry3 + "9xxxxxxxxx", 4, true,
       bs::ReadAllTotals{{{1, 123456, 12345, 12500}, {3, 1000, 700, 990}}}, testing::sent(4, cmd(K::ReadAllTotals))},
  };
  for (const auto& c : cases) {
    const auto r = feed(c.side, c.payload, c.sent);
    ASSERT_EQ(r.has_value(), c.answer.has_value()) << c.payload;
    if (!r) continue;
    EXPECT_EQ(r->address.address, *c.address) << c.payload;
    EXPECT_EQ(r->address.side_wide, c.side_wide) << c.payload;
    EXPECT_EQ(answer_of(r), *c.answer) << c.payload;
  }
}

TEST_F(SankiParserTest, ShortAndUnmatchedAnswersAreReported) {
  configure(2, {2, 0, 2, 0});
  configure(3, {2, 0, 2, 0});
  const std::string entry1 =
      "1"
      "0000012345"
      "0000123456"
      "12500";
  struct Case {
    std::uint8_t side;
    std::string payload;
    std::optional<PortQueueItem> sent;
    std::string line;
  };
  const std::vector<Case> cases = {
      {2, "A1", std::nullopt, "error SANKI fp=2: 0x41 response dropped, body is 1 bytes, expected 2: "},
      {2, "B1", std::nullopt, "error SANKI fp=2: 0x42 response dropped, body is 1 bytes, expected 2: "},
      {2, "D1125X0", std::nullopt, "error SANKI fp=2: frame dropped, PPU is not ASCII digits ([31, 32, 35, 58, 30]): "},
      {2, "U3", std::nullopt,
       "error SANKI fp=2: 0x55 response dropped, volume unit byte 0x33 is not in the protocol table: "},
      {2, "U1", std::nullopt,
       "warning SANKI fp=2 reports volume unit UsGallons; conversion to litres is not implemented, values are "
       "published as received"},
      {2, "S     ", std::nullopt,
       "error SANKI fp=2: 0x53 response dropped, version field has nothing printable ([20, 20, 20, 20, 20]): "},
      {2, "SV1\a23", std::nullopt,
       "error SANKI fp=2: 0x53 response dropped, version field is not printable ASCII ([56, 31, 07, 32, 33]): "},
      {2, "T00" + entry1, testing::sent(11, cmd(K::ReadTotal)),
       "error SANKI fp=2: 0x54 response dropped, requested address 11 is missing from the address map: "},
      {2, "T00" + entry1, testing::sent(7, cmd(K::ReadTotal)),
       "error SANKI fp=2: 0x54 response dropped, it answers a request addressed to side 3: "},
      {3, "T00" + entry1, testing::sent(7, cmd(K::ReadTotal)),
       "error SANKI fp=3: 0x54 response dropped, it carries no totals for nozzle 2: "},
      {2, "T00" + entry1, testing::sent(4, cmd(K::ReadPrice)),
       "error SANKI fp=2: 0x54 response dropped, the nozzle it belongs to is unknown — the command sent was "
       "Some(Cmd(4, ReadPrice)): "},
      {2, "T00" + entry1, std::nullopt,
       "error SANKI fp=2: 0x54 response dropped, the nozzle it belongs to is unknown — the command sent was None: "},
      {2, "T00" + entry1.substr(0, 25), testing::sent(4, cmd(K::ReadTotal)),
       "error SANKI fp=2: 0x54 response dropped, body is 27 bytes, expected 28: "},
  };
  for (const auto& c : cases) {
    for (int i = 0; i < 2; ++i) {  // every time, not once
      station::testing::LogCapture log(kSankiRx);
      feed(c.side, c.payload, c.sent);
      const auto got = lines(log);
      ASSERT_EQ(got.size(), 1u) << c.payload;
      EXPECT_TRUE(got[0].starts_with(c.line)) << got[0];
    }
  }
}

TEST_F(SankiParserTest, TransactionAnswerQueuesItsClose) {
  configure(1, {1, 0, 2, 0});
  const auto r = feed(1, "R2071001000001250012500");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->address.address, 1);
  EXPECT_EQ(answer_of(r),
            BsAnswer(bs::ReadTransaction{records::TransactionPresetKind::Amount, 7, 1, 1000, 12500, 12500}));
  EXPECT_EQ(parser.take_pending(), (PortCommand{1, cmd(K::CloseTransaction, 7)}));
  EXPECT_EQ(parser.take_pending(), std::nullopt);

  station::testing::LogCapture log(kSankiRx);
  for (int i = 0; i < 2; ++i) {
    const auto odd = feed(1, "R9081001000001250012500");
    ASSERT_TRUE(odd);
    EXPECT_EQ(std::get<bs::ReadTransaction>(answer_of(odd)).preset_kind, records::TransactionPresetKind::None);
  }
  const auto got = lines(log);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(
      got[0].starts_with("error SANKI fp=1: transaction preset type byte 0x39 is not in the protocol table, "
                         "recorded as none (logged once): "));
  // Short and non-digit transaction answers are reported once.
  EXPECT_EQ(feed(1, "R207100100000125001250"), std::nullopt);
  EXPECT_EQ(feed(1, "R207100100000125001250"), std::nullopt);
  const std::string bad_ppu = std::string("R") + "2" + "07" + "1" + "001000" + "0012500" + "1250X";
  EXPECT_EQ(feed(1, bad_ppu), std::nullopt);
  EXPECT_EQ(feed(1, bad_ppu), std::nullopt);
  const auto more = lines(log);
  ASSERT_EQ(more.size(), 3u);
  EXPECT_TRUE(
      more[1].starts_with("error SANKI fp=1: 0x52 response dropped, body is 21 bytes, expected 22 (logged once)"));
  EXPECT_TRUE(more[2].starts_with(
      "error SANKI fp=1: frame dropped, transaction PPU is not ASCII digits ([31, 32, 35, 30, 58]) (logged once)"));
}

TEST_F(SankiParserTest, EndOfTransactionIsReadAndClosedThenReportedWhenStuck) {
  configure(3, {2, 0, 2, 0});
  const std::string txn12 = "R1122001000001250012500";  // nozzle 2 of side 3 = port 7
  const std::string stuck =
      "error SANKI fp=3: the pump has not left the end of transaction after 3 close attempts; "
      "retrying once every 30 s until it moves on (logged once)";
  station::testing::LogCapture log(kSankiRx);
  const auto state_of = [&](const std::optional<DispenserResponse>& r) {
    return std::get<bs::DispenserState>(answer_of(r)).state;
  };

  for (int attempt = 1; attempt <= 3; ++attempt) {
    const auto st = feed(3, "@28");
    ASSERT_TRUE(st);
    EXPECT_FALSE(state_of(st).is_error);
    EXPECT_EQ(parser.take_pending(), (PortCommand{7, cmd(K::ReadTransaction)})) << attempt;
    ASSERT_TRUE(feed(3, txn12));
    EXPECT_EQ(parser.take_pending(), (PortCommand{7, cmd(K::CloseTransaction, 12)}));
    clock.advance(std::chrono::seconds(1));
  }
  // Three attempts on transaction 12: the side is in error and asked again only every 30 s.
  for (int i = 0; i < 2; ++i) {
    const auto st = feed(3, "@28");
    EXPECT_TRUE(state_of(st).is_error);
    EXPECT_EQ(parser.take_pending(), std::nullopt);
  }
  EXPECT_EQ(lines(log), std::vector<std::string>{stuck});
  clock.advance(std::chrono::seconds(29));
  EXPECT_TRUE(state_of(feed(3, "@28")).is_error);
  EXPECT_EQ(parser.take_pending(), (PortCommand{7, cmd(K::ReadTransaction)}));

  // A different transaction number restarts the count.
  ASSERT_TRUE(feed(3, "R1132001000001250012500"));
  parser.take_pending();
  EXPECT_FALSE(state_of(feed(3, "@28")).is_error);
  parser.take_pending();

  // Three attempts again, then a status outside 7/8 clears the count and the report.
  ASSERT_TRUE(feed(3, "R1132001000001250012500"));
  ASSERT_TRUE(feed(3, "R1132001000001250012500"));
  parser.take_pending();
  EXPECT_TRUE(state_of(feed(3, "@27")).is_error);
  EXPECT_FALSE(state_of(feed(3, "@21")).is_error);
  EXPECT_EQ(parser.take_pending(), std::nullopt);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(feed(3, txn12));
  parser.take_pending();
  EXPECT_TRUE(state_of(feed(3, "@28")).is_error);
  EXPECT_EQ(lines(log), (std::vector<std::string>{stuck, stuck}));
}

TEST_F(SankiParserTest, APendingFollowUpIsNeverReplaced) {
  configure(3, {2, 0, 2, 0});
  ASSERT_TRUE(feed(3, "@28"));
  ASSERT_TRUE(feed(3, "R1122001000001250012500"));
  ASSERT_TRUE(feed(3, "@17"));
  EXPECT_EQ(parser.take_pending(), (PortCommand{7, cmd(K::ReadTransaction)}));  // the first one queued
  EXPECT_EQ(parser.take_pending(), std::nullopt);
}

}  // namespace
}  // namespace dorvant::dispenser_serial

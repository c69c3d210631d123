/*
 * Checks the AZT codec and parser against exact wire bytes, decoded answers and log lines. The
 * codec turns a command into a frame or refuses it; the parser reads an answer in the light of the
 * command that was sent. Both work on one shared state, so a type or version answer fed to the
 * parser changes what the codec will send next and how later numbers are split. Some answers also
 * leave a follow-up command in the parser, which a test collects with take_pending. The order of
 * calls inside a test therefore matters.
 */
#include "devices/dispenser_serial/protocol/azt/azt_protocol.hpp"

#include <gtest/gtest.h>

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

// Refusals to send are captured under this target, and reports about received answers under the
// one below, so a test sees just the direction it captures.
constexpr std::string_view kAztTx = "dorvant_lib::infrastructure::datasources::dispenser_serial::protocol::azt::tx";
constexpr std::string_view kAztRx = "dorvant_lib::infrastructure::datasources::dispenser_serial::protocol::azt::rx";

// A data answer carrying these bytes.
std::vector<std::uint8_t> data_frame(std::string_view data) {
  // For "1" the result is 7F 02 31 4E 03 03 72: each data byte is followed by its complement in
  // the low seven bits, and the check byte is 0x31 ^ 0x03 = 0x32 with bit 0x40 set.
  std::vector<std::uint8_t> f{0x7F, 0x02};
  std::uint8_t x = 0;
  for (char c : data) {
    const auto b = static_cast<std::uint8_t>(c);
    f.push_back(b);
    f.push_back(b ^ 0x7F);
    // Only the data byte itself enters the sum, not its complement, so a damaged complement leaves
    // the check byte correct.
    x ^= b;
  }
  f.push_back(0x03);
  f.push_back(0x03);
  f.push_back(static_cast<std::uint8_t>((x ^ 0x03) | 0x40));
  return f;
}

// GoogleTest builds a new fixture for each test, so types, versions, pending commands and
// once-only reports do not leak from one test to the next.
struct AztTest : ::testing::Test {
  // These are the addresses known to the port; 7 and 9 are left out and serve as unknown ones. The
  // member stands first because codec and parser are initialised from it in declaration order.
  std::shared_ptr<AztState> state = std::make_shared<AztState>(std::vector<std::uint8_t>{1, 2, 12, 16, 225});
  AztCodec codec{state};
  AztParser parser{state};

  std::optional<BsAnswer> answer(std::uint8_t address, DispenserCommand command,
                                 const std::vector<std::uint8_t>& bytes) {
    // The answer bytes hold no address and no command, so the parser must take both from the sent
    // item. That is why the same bytes can give different results below.
    const auto r = parser.handle_frame(bytes, sent(address, command));
    if (!r) return std::nullopt;
    EXPECT_EQ(r->address.address, address);
    EXPECT_FALSE(r->address.side_wide);
    // std::get throws if the parser answers with another alternative of the variant, which fails
    // the test.
    return std::get<BsAnswer>(r->answer);
  }
  void set_type(std::uint8_t address, char identifier) {
    // Goes through the parser as a real type answer would, and the widths then reach the codec
    // through the shared state. A failed ASSERT leaves just this helper, not the calling test.
    ASSERT_TRUE(answer(address, cmd(K::ReadConfig), data_frame(std::string(1, identifier))));
  }
};

TEST_F(AztTest, AddressingAndPlainRequests) {
  struct Case {
    std::uint8_t address;
    DispenserCommand command;
    std::string frame;
  };
  // Addresses run in groups of 15: 1 gives 02 21, 16 starts the next group with 07 21, and 225
  // ends the last with 14 2F. The group byte stays out of the check byte, so 1 and 16 both end in
  // 53. The 9 given to CloseTransaction does not appear on the wire, and an empty string means the
  // codec has no frame for that command.
  const std::vector<Case> cases = {
      {1, cmd(K::GetStatus), "7F 02 21 5E 31 4E 03 03 53"},
      {16, cmd(K::GetStatus), "7F 07 21 5E 31 4E 03 03 53"},
      {225, cmd(K::GetStatus), "7F 14 2F 50 31 4E 03 03 5D"},
      {2, cmd(K::StartFueling), "7F 02 22 5D 32 4D 03 03 53"},
      {1, cmd(K::StopFueling), "7F 02 21 5E 33 4C 03 03 51"},
      {1, cmd(K::ReadFueling), "7F 02 21 5E 34 4B 03 03 56"},
      {1, cmd(K::ReadTransaction), "7F 02 21 5E 35 4A 03 03 57"},
      {1, cmd(K::ReadTotal), "7F 02 21 5E 36 49 03 03 54"},
      {1, cmd(K::ReadConfig), "7F 02 21 5E 37 48 03 03 55"},
      {1, cmd(K::CloseTransaction, 9), "7F 02 21 5E 38 47 03 03 5A"},
      {1, cmd(K::ReadSoftwareVersion), "7F 02 21 5E 50 2F 03 03 72"},
      {1, cmd(K::ReadPrice), ""},
      {1, cmd(K::ReadShiftTotal), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(request(codec, c.address, c.command), c.frame) << to_string(c.command);
  // The two sides of a group border: 30 is the last address of the group with byte 07, and 31 the
  // first of the group with byte 08. The second byte falls back from 2F to 21.
  EXPECT_EQ(azt_address_bytes(31), (std::pair<std::uint8_t, std::uint8_t>{0x08, 0x21}));
  EXPECT_EQ(azt_address_bytes(30), (std::pair<std::uint8_t, std::uint8_t>{0x07, 0x2F}));

  for (std::uint8_t bad : {0, 226}) {
    // A new capture for each address, so each expects exactly one line.
    station::testing::LogCapture log(kAztTx);
    EXPECT_EQ(request(codec, bad, cmd(K::GetStatus)), "");
    EXPECT_EQ(log.lines(), std::vector<std::string>{"error АЗТ: адрес " + std::to_string(bad) +
                                                    " вне 1..225, команда 0x31 не отправлена"});
  }
  // 'P' to address 12 would end in the check byte 0x7F.
  station::testing::LogCapture log(kAztTx);
  // Address 12 has the second byte 0x2C, and 0x2C ^ 0x50 ^ 0x03 = 0x7F. The codec drops the whole
  // frame, since the pump could not parse it.
  EXPECT_EQ(request(codec, 12, cmd(K::ReadSoftwareVersion)), "");
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{"error АЗТ addr=12: команда 0x50 даёт контрольную сумму DEL — кадр не "
                                     "отправлен, колонка его не разберёт"});
}

TEST_F(AztTest, NumberRequestsNeedTheFieldWidths) {
  {
    station::testing::LogCapture log(kAztTx);
    EXPECT_EQ(request(codec, 1, cmd(K::WritePrice, 100)), "");
    EXPECT_EQ(request(codec, 1, cmd(K::PresetAmount, 100, 1)), "");
    EXPECT_EQ(request(codec, 1, cmd(K::PresetVolume, 100, 1)), "");
    // Address 9 is missing from the shared state, so the message differs from the one for address
    // 1, which is known but has not yet reported its type.
    EXPECT_EQ(request(codec, 9, cmd(K::PresetVolume, 100, 1)), "");
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  "error АЗТ addr=1: тип ТРК ещё не известен, ответа на '7' не было — цена не отправлена",
                  "error АЗТ addr=1: тип ТРК ещё не известен, ответа на '7' не было — доза в деньгах не отправлена",
                  "error АЗТ addr=1: тип ТРК ещё не известен, ответа на '7' не было — доза в литрах не отправлена",
                  "error АЗТ addr=9: разрядность колонки не задана — доза в литрах не отправлена",
              }));
  }
  EXPECT_EQ(codec.preset_limits(1), std::nullopt);
  set_type(1, ':');  // volume 6, price 4, money 6
  EXPECT_EQ(codec.preset_limits(1), (PresetLimits{999999, 1}));
  set_type(2, 'A');  // volume 5, price 4, money 7
  // Type 'A' has a wider money field than volume field, which shows that the limit follows the
  // volume: five digits give 99999.
  EXPECT_EQ(codec.preset_limits(2), (PresetLimits{99999, 1}));

  struct Case {
    std::uint8_t address;
    DispenserCommand command;
    std::string data;  // "" = nothing sent
  };
  // Numbers are padded with zeros to the width of their field, so volume 1050 goes out as 001050
  // to address 1 and as 01050 to address 2. A number with too many digits is refused rather than
  // cut. The second argument of a preset is not part of the data.
  const std::vector<Case> cases = {
      {1, cmd(K::WritePrice, 9999), "9999"},
      {1, cmd(K::WritePrice, 12), "0012"},
      {1, cmd(K::WritePrice, 10000), ""},
      {1, cmd(K::PresetAmount, 5000, 12500), "005000"},
      {1, cmd(K::PresetAmount, 1000000, 12500), ""},
      {1, cmd(K::PresetVolume, 1050, 12500), "001050"},
      {2, cmd(K::PresetVolume, 1050, 12500), "01050"},
      {2, cmd(K::PresetVolume, 100000, 12500), ""},
      {2, cmd(K::PresetAmount, 1234567, 1), "1234567"},
  };
  const std::map<DispenserCommandKind, char> letters{
      {K::WritePrice, 'Q'}, {K::PresetAmount, 'S'}, {K::PresetVolume, 'T'}};
  for (const auto& c : cases) {
    std::string expected;
    if (!c.data.empty()) {
      const auto [g, a] = azt_address_bytes(c.address).value();
      expected = hex_text(encode_azt_frame(g, a, static_cast<std::uint8_t>(letters.at(c.command.kind)),
                                           std::vector<std::uint8_t>(c.data.begin(), c.data.end())));
    }
    EXPECT_EQ(request(codec, c.address, c.command), expected) << to_string(c.command);
  }
  // Opened after the table, whose refusals would otherwise be counted here too.
  station::testing::LogCapture log(kAztTx);
  request(codec, 1, cmd(K::WritePrice, 10000));
  request(codec, 2, cmd(K::PresetVolume, 100000, 1));
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "error АЗТ addr=1: цена 10000 не выражается полем в 4 разрядов при 0 знаках — этой "
                             "колонке цена станции недоступна",
                             "error АЗТ addr=2: число 100000 не помещается в 5 разрядов, команда 0x54 не отправлена",
                         }));
}

TEST_F(AztTest, ANumberWhoseCheckByteWouldBeDelIsNotSentButItsNeighbourIs) {
  set_type(1, ':');
  std::optional<std::uint32_t> refused;
  // Looks for the first refused volume instead of fixing it. With the sum used in data_frame, 0x21
  // ^ 0x54 ^ 0x03 is 0x76, the six 0x30 parts cancel out, and the digits must XOR to 9 to reach
  // 0x7F; 000009 is the first such number, while 000010 gives 0x77.
  for (std::uint32_t v = 0; v < 1000 && !refused; ++v) {
    if (request(codec, 1, cmd(K::PresetVolume, v, 1)).empty()) refused = v;
  }
  ASSERT_TRUE(refused);
  EXPECT_NE(request(codec, 1, cmd(K::PresetVolume, *refused + 1, 1)), "");
  station::testing::LogCapture log(kAztTx);
  request(codec, 1, cmd(K::PresetVolume, *refused, 1));
  // Six digits for the volume width of type ':' plus the terminating zero; the value is below
  // 1000, so it fits.
  char wire[7];
  std::snprintf(wire, sizeof wire, "%06u", *refused);
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{"error АЗТ addr=1: число " + std::to_string(*refused) + " (на проводе " + wire +
                                     ") даёт контрольную сумму DEL, команда 0x54 не отправлена — измените "
                                     "значение хотя бы на единицу"});
}

TEST_F(AztTest, ResumeNeedsProtocolVersionTwo) {
  station::testing::LogCapture log(kAztTx);
  EXPECT_EQ(request(codec, 1, cmd(K::ResumeFueling)), "");
  // Version 1 is stored but still too low, so the next resume is refused like the one before any
  // version was known.
  EXPECT_EQ(answer(1, cmd(K::ReadSoftwareVersion), data_frame("1")), BsAnswer(bs::ReadSoftwareVersion{"1"}));
  EXPECT_EQ(request(codec, 1, cmd(K::ResumeFueling)), "");
  EXPECT_EQ(log.lines().size(), 2u);
  EXPECT_EQ(log.lines()[0],
            "error АЗТ addr=1: безусловный старт есть только на второй версии протокола, а её номер "
            "неизвестен или ниже — команда не отправлена");
  // Blanks around the digit do not hinder reading the version, yet the answer passes the text on
  // unchanged.
  EXPECT_EQ(answer(1, cmd(K::ReadSoftwareVersion), data_frame(" 2 ")), BsAnswer(bs::ReadSoftwareVersion{" 2 "}));
  EXPECT_EQ(request(codec, 1, cmd(K::ResumeFueling)), "7F 02 21 5E 56 29 03 03 74");
  // A text that is no number leaves the version as it was.
  EXPECT_EQ(answer(1, cmd(K::ReadSoftwareVersion), data_frame("v1")), BsAnswer(bs::ReadSoftwareVersion{"v1"}));
  EXPECT_NE(request(codec, 1, cmd(K::ResumeFueling)), "");
  // A byte above 0x7F comes out as the UTF-8 form of the Latin-1 character, not as a raw byte.
  EXPECT_EQ(answer(1, cmd(K::ReadSoftwareVersion), data_frame("\xE9")), BsAnswer(bs::ReadSoftwareVersion{"é"}));
}

TEST_F(AztTest, FramesDecodeOnlyWhenWhole) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    bool decodes;
  };
  auto broken_pair = data_frame("12");
  // Index 3 is the complement of the first data byte. The check byte still matches, so only the
  // pair check can reject this frame.
  broken_pair[3] ^= 0x01;
  auto bad_check = data_frame("12");
  bad_check.back() ^= 0x01;
  // A signal is a whole frame of one byte. A data frame is 5 bytes plus 2 per character, hence odd
  // in length: empty data gives 5, 47 characters give 99 and are accepted, 48 give 101 and are
  // not.
  const std::vector<Case> cases = {
      {hex("06"), true},
      {hex("15"), true},
      {hex("18"), true},
      {hex("07"), false},
      {data_frame(""), true},
      {data_frame("12"), true},
      {hex("7F 02 03 03"), false},
      {hex("7F 02 31 4E 03 03"), false},  // even length
      {data_frame(std::string(47, '1')), true},
      {[] {
         auto f = data_frame(std::string(48, '1'));  // 101 bytes
         return f;
       }(),
       false},
      {broken_pair, false},
      {bad_check, false},
      {{}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_azt_frame(c.bytes).has_value(), c.decodes) << hex_text(c.bytes);
    // The completeness test must agree with the decoder on each case, as a frame judged complete
    // but not decodable, or the reverse, would split the two.
    EXPECT_EQ(parser.is_complete_frame(c.bytes), c.decodes) << hex_text(c.bytes);
  }
}

TEST_F(AztTest, SignalsAnswerByTheSentCommand) {
  struct Case {
    std::uint8_t signal;
    DispenserCommand command;
    BsAnswer answer;
  };
  // A signal says only yes or no, so its meaning comes from the command. 0x18 refuses a price, a
  // start or a preset with that command's own answer; for a stop it becomes an error code, the
  // byte in decimal: 0x18 is 24, 0x15 is 21. No pump type is needed, as address 16 has none here.
  const std::vector<Case> cases = {
      {0x06, cmd(K::WritePrice, 1), bs::WriteUnitPrice{true}},
      {0x06, cmd(K::PresetAmount, 1, 1), bs::WriteAmountPreset{}},
      {0x06, cmd(K::PresetVolume, 1, 1), bs::WriteVolumePreset{}},
      {0x06, cmd(K::StartFueling), bs::StartFueling{true}},
      {0x06, cmd(K::StopFueling), bs::StopFueling{}},
      {0x06, cmd(K::CloseTransaction), bs::TransactionClosed{}},
      {0x06, cmd(K::GetStatus), bs::ResetErrorFlag{}},
      {0x18, cmd(K::WritePrice, 1), bs::WriteUnitPrice{false}},
      {0x18, cmd(K::StartFueling), bs::StartFueling{false}},
      {0x18, cmd(K::PresetAmount, 1, 1), bs::PresetRefused{}},  // a preset the pump does not take
      {0x18, cmd(K::PresetVolume, 1, 1), bs::PresetRefused{}},
      {0x18, cmd(K::StopFueling), bs::ReadErrorCode{24}},
      {0x15, cmd(K::StopFueling), bs::ReadErrorCode{21}},
      {0x15, cmd(K::GetStatus), bs::ReadErrorCode{21}},
  };
  station::testing::LogCapture log(kAztRx);
  for (const auto& c : cases) {
    EXPECT_EQ(answer(16, c.command, {c.signal}), c.answer) << to_string(c.command);
  }
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{"error АЗТ addr=16: колонка не знает команду StopFueling (сообщается один раз)"});
  // With no sent command, or with a queue item that is not a command, there is nothing to answer,
  // and the signal is dropped.
  EXPECT_EQ(parser.handle_frame(hex("06"), std::nullopt), std::nullopt);
  EXPECT_EQ(parser.handle_frame(hex("06"), PortQueueItem{PortStop{}}), std::nullopt);
}

TEST_F(AztTest, StatusAndTheTransactionCycle) {
  struct Case {
    std::string data;
    std::optional<DispenserFuelingState> state;
    bool queues_read = false;
  };
  // The rows are a sequence, not independent cases. The first "4" queues a transaction read and
  // the repeated one does not; after other statuses came between, "40" queues it again. "1" and
  // "4" decode to the same state, so the end of a pour shows only in the queued read.
  const std::vector<Case> cases = {
      {"0", DispenserFuelingState{.nozzle_down = true}},
      {"1", DispenserFuelingState{}},
      {"2", DispenserFuelingState{.authorized = true}},
      {"3", DispenserFuelingState{.start = true}},
      {"4", DispenserFuelingState{}, true},
      {"4", DispenserFuelingState{}},
      {"41", DispenserFuelingState{.is_error = true}},
      {"8", DispenserFuelingState{.nozzle_down = true, .kb_preset = true}},
      {"40", DispenserFuelingState{}, true},
      {"5", std::nullopt},
      {"", std::nullopt},
  };
  station::testing::LogCapture log(kAztRx);
  for (const auto& c : cases) {
    const auto a = answer(1, cmd(K::GetStatus), data_frame(c.data));
    if (c.state) {
      EXPECT_EQ(a, BsAnswer(bs::DispenserState{*c.state})) << c.data;
    } else {
      EXPECT_EQ(a, std::nullopt) << c.data;
    }
    // Taking the command also empties the slot, so each row sees just what its own answer queued.
    EXPECT_EQ(parser.take_pending(),
              c.queues_read ? std::optional<PortCommand>(PortCommand{1, cmd(K::ReadTransaction)}) : std::nullopt)
        << c.data;
  }
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{
                "error АЗТ addr=1: статус [35] не описан документом, ответ отброшен (сообщается один раз)"});

  // The transaction answer queues the close; the close's ACK ends the cycle.
  set_type(1, ':');
  EXPECT_EQ(answer(1, cmd(K::ReadTransaction), data_frame("001050013125")),
            BsAnswer(bs::ReadTransaction{records::TransactionPresetKind::None, 0, 0, 1050, 13125, 0}));
  EXPECT_EQ(parser.take_pending(), (PortCommand{1, cmd(K::CloseTransaction)}));
  EXPECT_EQ(answer(1, cmd(K::ReadTransaction), data_frame("00105001312")), std::nullopt);  // short
  // A totals answer come late, read against a transaction request: no pour of 0 l for 10 600.
  EXPECT_EQ(answer(1, cmd(K::ReadTransaction), data_frame("00000001060000013992")), std::nullopt);
  EXPECT_EQ(answer(1, cmd(K::ReadTransaction), data_frame("0000010600013992")), std::nullopt);
  EXPECT_EQ(answer(1, cmd(K::ReadTransaction), data_frame("000000000106000000013992")), std::nullopt);
  // None of the refused answers queued a close, so a transaction is not closed on numbers that
  // were not read.
  EXPECT_EQ(parser.take_pending(), std::nullopt);
  EXPECT_EQ(answer(1, cmd(K::CloseTransaction), hex("06")), BsAnswer(bs::TransactionClosed{}));
}

TEST_F(AztTest, NumberAnswers) {
  station::testing::LogCapture log(kAztRx);
  // Without the pump type, numbers are withheld (reported once); unknown addresses stay silent.
  // Each number withheld asks for the type at once.
  EXPECT_EQ(answer(1, cmd(K::ReadFueling), data_frame("0001050")), std::nullopt);
  const auto pending = parser.take_pending();
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->address, 1);
  EXPECT_EQ(pending->command.kind, K::ReadConfig);
  EXPECT_EQ(answer(2, cmd(K::ReadTransaction), data_frame("001050013125")), std::nullopt);
  EXPECT_EQ(parser.take_pending()->address, 2);
  // The second withheld answer from address 1 adds no log line, because the report was already
  // made.
  EXPECT_EQ(answer(1, cmd(K::ReadTransaction), data_frame("001050013125")), std::nullopt);
  // For an address outside the port table a fuelling answer is dropped without a line, while
  // totals are reported, once for the two answers.
  EXPECT_EQ(answer(7, cmd(K::ReadFueling), data_frame("0001050")), std::nullopt);
  EXPECT_EQ(answer(7, cmd(K::ReadTotal), data_frame("000001050000013125")), std::nullopt);
  EXPECT_EQ(answer(7, cmd(K::ReadTotal), data_frame("000001050000013125")), std::nullopt);
  EXPECT_EQ(answer(1, cmd(K::ReadConfig), data_frame("Z")), std::nullopt);
  EXPECT_EQ(answer(1, cmd(K::ReadConfig), data_frame("")), std::nullopt);
  EXPECT_EQ(
      log.lines(),
      (std::vector<std::string>{
          "error АЗТ addr=1: тип ТРК ещё не прочитан, числа не публикуются (сообщается один раз)",
          "error АЗТ addr=2: тип ТРК ещё не прочитан, числа не публикуются (сообщается один раз)",
          "error АЗТ addr=7: адрес не значится в таблице порта, показания суммарников отброшены (сообщается один раз)",
          "error АЗТ addr=1: идентификатор 0x5A не значится в таблице типов, разрядность неизвестна (сообщается "
          "один раз)",
      }));

  // A type request is waiting again, since nothing was taken after the one for address 2.
  EXPECT_EQ(parser.take_pending()->command.kind, K::ReadConfig);
  // After the leading 1 come the widths of money, volume and price: 7, 5 and 4 for type 'A'.
  EXPECT_EQ(answer(1, cmd(K::ReadConfig), data_frame("A")), BsAnswer(bs::ReadConfig{1, 7, 5, 4}));
  // The first character is skipped and need not be a digit; the five after it are the volume.
  EXPECT_EQ(answer(1, cmd(K::ReadFueling), data_frame("X01050")), BsAnswer(bs::ReadFuelingData{1050, 0}));
  // A totals answer come late, read against a fuelling request: one volume field only.
  EXPECT_EQ(answer(1, cmd(K::ReadFueling), data_frame("000001050000013125")), std::nullopt);
  // Totals are split in the middle rather than by the type's widths: 18 digits make two fields of
  // 9.
  EXPECT_EQ(answer(1, cmd(K::ReadTotal), data_frame("000001050000013125")), BsAnswer(bs::ReadTotal{1050, 13125}));
  // The longest form, two fields of 12, gives values beyond 32 bits.
  EXPECT_EQ(answer(1, cmd(K::ReadTotal), data_frame("123456789012123456789012")),
            BsAnswer(bs::ReadTotal{123456789012, 123456789012}));
  EXPECT_EQ(answer(1, cmd(K::ReadTotal), data_frame("00010500013125")), std::nullopt);  // halves of 7
  EXPECT_EQ(answer(1, cmd(K::ReadTotal), data_frame("00010500013125")), std::nullopt);
  // The first half is valid, but one bad character in the second discards both totals.
  EXPECT_EQ(answer(1, cmd(K::ReadTotal), data_frame("0000010500000131X5")), std::nullopt);
  // Refused for the same reason as the totals above, so no second line is logged for this address.
  EXPECT_EQ(answer(1, cmd(K::ReadFueling), data_frame("X01X50")), std::nullopt);
  EXPECT_EQ(answer(1, cmd(K::ReadPrice), data_frame("1")), std::nullopt);  // no such reading
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[4],
            "error АЗТ addr=1: в показаниях суммарников 14 цифр, документ даёт два числа по 8–12 — ответ "
            "отброшен (сообщается один раз)");
  EXPECT_EQ(lines[5],
            "error АЗТ addr=1: поле [30, 30, 30, 30, 31, 33, 31, 58, 35] не является ASCII-цифрами, ответ "
            "отброшен (сообщается один раз)");
}

}  // namespace
}  // namespace dorvant::dispenser_serial

/*
 * Checks the path from a queued command to request bytes, and how codec and parser pairs share
 * what they learn. A queue item goes through encode_dispenser_command, which picks the codec
 * operation for its kind and gives nothing when there is no request to send. A recording codec
 * makes that choice visible without real framing. The factory tests then compare real requests
 * byte by byte and feed frames to one pair's parser to see whether another pair's codec changes.
 * Sanki and Azt pairs share state through the pointer passed in, while each Shelf pair keeps its
 * own.
 */
#include "devices/dispenser_serial/protocol_codec.hpp"

#include <gtest/gtest.h>

#include "devices/dispenser_serial/protocol/azt/azt_protocol.hpp"
#include "devices/dispenser_serial/protocol/default/default_protocol.hpp"
#include "devices/dispenser_serial/protocol/genuine/genuine_protocol.hpp"
#include "devices/dispenser_serial/protocol/sanki/sanki_protocol.hpp"
#include "devices/dispenser_serial/protocol/shelf/shelf_protocol.hpp"
#include "src/devices/dispenser_serial/wire_bytes.hpp"

namespace dorvant::dispenser_serial {
namespace {

using records::DispenserProtocolType;
using testing::cmd;
using testing::hex;
using K = DispenserCommandKind;

// The texts are compared whole, so spelling, spacing and argument order are all fixed here. A
// command without arguments prints its bare name, with no empty parentheses.
TEST(DispenserVocabularyTest, TextForms) {
  EXPECT_EQ(to_string(cmd(K::ReadTotal)), "ReadTotal");
  EXPECT_EQ(to_string(cmd(K::WritePrice, 12500)), "WritePrice(12500)");
  EXPECT_EQ(to_string(cmd(K::PresetVolume, 1500, 12500)), "PresetVolume(1500, 12500)");
  EXPECT_EQ(to_string(cmd(K::PresetAmount, 15000, 12500)), "PresetAmount(15000, 12500)");
  EXPECT_EQ(to_string(cmd(K::CloseTransaction, 7)), "CloseTransaction(7)");
  EXPECT_EQ(to_string(cmd(K::WriteSolenoid, 3)), "WriteSolenoid(3)");
  EXPECT_EQ(to_string(cmd(K::WriteDencity, 780)), "WriteDencity(780)");
  EXPECT_EQ(to_string(cmd(K::ReadAllTotals)), "ReadAllTotals");
  EXPECT_EQ(to_string(PortQueueItem{PortCommand{3, cmd(K::ReadTotal)}}), "Cmd(3, ReadTotal)");
  EXPECT_EQ(to_string(PortQueueItem{PortStop{}}), "Stop");
  EXPECT_EQ(to_string(WordFormat{Parity::Even, DataBits::Eight, StopBits::One}),
            "WordFormat { parity: Even, data_bits: Eight, stop_bits: One }");
  EXPECT_EQ(to_string(WordFormat{Parity::Odd, DataBits::Seven, StopBits::Two}),
            "WordFormat { parity: Odd, data_bits: Seven, stop_bits: Two }");
  // Only the first and the last printed flag are set; the members left out of the initialiser must
  // print as false.
  EXPECT_EQ(to_string(DispenserFuelingState{.nozzle_down = true, .authorized = true}),
            "DispenserFuelingState { nozzle_down: true, pause: false, start: false, card: false, kb_control: false, "
            "kb_preset: false, is_error: false, authorized: true }");
  // Every command has its own name, in declared order.
  EXPECT_EQ(command_name(K::WritePrice), "WritePrice");
  EXPECT_EQ(command_name(K::GetStatus), "GetStatus");
  EXPECT_EQ(command_name(K::CloseTransaction), "CloseTransaction");
  EXPECT_EQ(command_name(K::ReadAllTotals), "ReadAllTotals");
}

// Records which operation the encoder called, with which values.
class RecordingCodec final : public ProtocolCodec {
 public:
  // Mutable because the overridden operations are const and still have to leave their trace here.
  mutable std::string last;
  // The returned 1 is a made-up request length: nothing is written to the buffer, but a non-zero
  // length makes the encoder report a request.
  std::size_t note(std::string s) const {
    last = std::move(s);
    return 1;
  }
  std::size_t select_nozzle(Out, std::uint8_t a, std::uint8_t n) const override {
    return note("select_nozzle " + std::to_string(a) + " " + std::to_string(n));
  }
  std::size_t preset_amount(Out, std::uint8_t a, std::uint32_t v, std::uint32_t p) const override {
    return note("preset_amount " + std::to_string(a) + " " + std::to_string(v) + " " + std::to_string(p));
  }
  std::size_t write_dencity(Out, std::uint8_t a, std::uint16_t v) const override {
    return note("write_dencity " + std::to_string(a) + " " + std::to_string(v));
  }
  std::size_t close_transaction(Out, std::uint8_t a, std::uint8_t n) const override {
    return note("close_transaction " + std::to_string(a) + " " + std::to_string(n));
  }
  std::size_t read_all_totals(Out, std::uint8_t a) const override {
    return note("read_all_totals " + std::to_string(a));
  }
  std::size_t read_pressure(Out, std::uint8_t a) const override { return note("read_pressure " + std::to_string(a)); }
};

// The table covers three outcomes: an operation the codec overrides, one it leaves to the base
// class, and a stop item that carries no command.
TEST(EncodeDispenserCommandTest, DispatchesByNameAndGivesNothingForStopOrNoRequest) {
  RecordingCodec codec;
  RequestBuffer buf{};
  struct Case {
    PortQueueItem item;
    std::optional<std::string> call;
  };
  // SelectNozzle carries no value of its own, so the address is passed twice, as "3 3". The other
  // commands put the address first and their values after it.
  const std::vector<Case> cases = {
      {PortCommand{3, cmd(K::SelectNozzle)}, "select_nozzle 3 3"},
      {PortCommand{4, cmd(K::PresetAmount, 15000, 12500)}, "preset_amount 4 15000 12500"},
      {PortCommand{5, cmd(K::WriteDencity, 780)}, "write_dencity 5 780"},
      {PortCommand{6, cmd(K::CloseTransaction, 12)}, "close_transaction 6 12"},
      {PortCommand{7, cmd(K::ReadAllTotals)}, "read_all_totals 7"},
      {PortCommand{8, cmd(K::ReadPressure)}, "read_pressure 8"},
      {PortCommand{9, cmd(K::ReadConfig)}, std::nullopt},  // not offered: the shared stub
      {PortStop{}, std::nullopt},
  };
  for (const auto& c : cases) {
    // Without this, the call noted for the previous case would still be there when a case expects
    // no call at all.
    codec.last.clear();
    const auto n = encode_dispenser_command(c.item, codec, buf);
    if (c.call) {
      EXPECT_EQ(n, 1u) << to_string(c.item);
      EXPECT_EQ(codec.last, *c.call);
    } else {
      EXPECT_EQ(n, std::nullopt) << to_string(c.item);
      // An empty note shows that none of the recorded operations ran, not merely that the result
      // was dropped.
      EXPECT_EQ(codec.last, "");
    }
  }
  // A BlueSky port has no ReadConfig request.
  auto pair = create_protocol_codec(DispenserProtocolType::BlueSky, {}, nullptr, {}, nullptr);
  EXPECT_EQ(encode_dispenser_command(PortCommand{5, cmd(K::ReadConfig)}, *pair.codec, buf), std::nullopt);
}

TEST(CreateProtocolCodecTest, EachProtocolGetsItsOwnPairAndSharedStoresAreShared) {
  struct Case {
    DispenserProtocolType protocol;
    std::string status_request;  // GetStatus to address 1
  };
  // BlueSky and Korvane send the same status request, so equal bytes are expected for these two;
  // the other four each have their own framing.
  const std::vector<Case> cases = {
      {DispenserProtocolType::BlueSky, "F5 01 A2 D5 03"},
      {DispenserProtocolType::Korvane, "F5 01 A2 D5 03"},
      {DispenserProtocolType::Shelf, "2D 01 00 07 01 CC D6"},
      {DispenserProtocolType::Sanki, "10 02 30 31 40 14 6F 10 03"},
      {DispenserProtocolType::Genuine, "A5 01 03 00 01 35"},
      {DispenserProtocolType::Azt, "7F 02 21 5E 31 4E 03 03 53"},
  };
  const std::vector<SankiNozzleSlot> slots{{1, 1, 1}};
  for (const auto& c : cases) {
    // The stores are passed whatever the protocol is, so that one call serves the whole table.
    // Further down, pairs are made with null or empty arguments for the stores that belong to
    // other protocols.
    auto pair = create_protocol_codec(c.protocol, slots, std::make_shared<SankiConfigCache>(), {{1, 0, 2, 0}},
                                      std::make_shared<AztState>(std::vector<std::uint8_t>{1}));
    ASSERT_TRUE(pair.codec && pair.parser);
    EXPECT_EQ(testing::request(*pair.codec, 1, cmd(K::GetStatus)), c.status_request);
  }

  // The station context's Sanki codec sees what the port task's parser learnt.
  auto cache = std::make_shared<SankiConfigCache>();
  auto context_pair = create_protocol_codec(DispenserProtocolType::Sanki, slots, cache, {}, nullptr);
  auto task_pair = create_protocol_codec(DispenserProtocolType::Sanki, slots, cache, {}, nullptr);
  // Nothing has been learnt yet, so there are no limits. This must be checked before the frame is
  // handled, or the later result would not prove that the parser supplied it.
  EXPECT_EQ(context_pair.codec->preset_limits(1), std::nullopt);
  // Room for the frame to be encoded into; the encoder returns the length it used, and the resize
  // below cuts off the rest so that the parser sees exactly one frame.
  std::vector<std::uint8_t> config(40);
  const std::uint8_t payload[] = {'P', '2', '0', '3', '0'};
  config.resize(encode_sanki_frame(config, 1, payload));
  ASSERT_TRUE(task_pair.parser->handle_frame(config, std::nullopt));
  // The frame went to the other pair's parser, so this codec can know the limits only through the
  // shared cache.
  EXPECT_EQ(context_pair.codec->preset_limits(1), (PresetLimits{99999, 1}));

  // Likewise the Azt widths.
  auto azt = std::make_shared<AztState>(std::vector<std::uint8_t>{1});
  auto azt_context = create_protocol_codec(DispenserProtocolType::Azt, {}, nullptr, {}, azt);
  auto azt_task = create_protocol_codec(DispenserProtocolType::Azt, {}, nullptr, {}, azt);
  EXPECT_EQ(azt_context.codec->preset_limits(1), std::nullopt);
  // Pump type 'A': volume field of 5 digits.
  std::vector<std::uint8_t> config_answer{
      0x7F, 0x02, 0x41, 0x41 ^ 0x7F, 0x03, 0x03, static_cast<std::uint8_t>((0x41 ^ 0x03) | 0x40)};
  // The answer holds no address, so the command sent last tells the parser that it belongs to
  // address 1. Its framing follows the status request above: each data byte is followed by its XOR
  // with 0x7F (41, 3E), and the check byte is the XOR of the data bytes and 03, with 0x40 set: 41
  // ^ 03 = 42.
  ASSERT_TRUE(azt_task.parser->handle_frame(config_answer, testing::sent(1, cmd(K::ReadConfig))));
  EXPECT_EQ(azt_context.codec->preset_limits(1), (PresetLimits{99999, 1}));

  // Shelf pairs each get a fresh state: indexes learnt by one never leak into another.
  auto shelf_a = create_protocol_codec(DispenserProtocolType::Shelf, {}, nullptr, {}, nullptr);
  auto shelf_b = create_protocol_codec(DispenserProtocolType::Shelf, {}, nullptr, {}, nullptr);
  // The second argument is the frame's index, here 5, which the parser of the first pair is to
  // pick up.
  const auto ack = encode_shelf_frame(1, 5, 0x00, {});
  ASSERT_TRUE(shelf_a.parser->handle_frame(ack, testing::sent(1, cmd(K::StopFueling))));
  // Eight characters are the first three bytes, the last of them the index: 5 was received, so the
  // next request carries 06. The second pair has handled no frame and still starts at 00.
  EXPECT_EQ(testing::request(*shelf_a.codec, 1, cmd(K::GetStatus)).substr(0, 8), "2D 01 06");
  EXPECT_EQ(testing::request(*shelf_b.codec, 1, cmd(K::GetStatus)).substr(0, 8), "2D 01 00");
}

}  // namespace
}  // namespace dorvant::dispenser_serial

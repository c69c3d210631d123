/*
 * Exercises the path of a dispenser command from a nozzle id to the message on its port, along
 * with the rules around it. A command is resolved to a dispenser through the nozzle index, checked
 * against the protocol's capabilities, and handed to the sender in the nozzle's route. The first
 * tests call the rules without a station; the later ones use a fixture with a recording sender and
 * an adjustable codec. Fixture tests must store a dispenser with put_dispenser before they edit or
 * read it.
 */
#include "usecases/equipment/dispenser_command_dispatch.hpp"

#include <gtest/gtest.h>

#include "usecases/usecases_log.hpp"
#include "station/port_manager.hpp"
#include "src/station/log_capture.hpp"
#include "src/station/station_fixture.hpp"

namespace dorvant::usecases {
namespace {

using K = station::DispenserCommandKind;
using P = records::DispenserProtocolType;
using types::Decimal;

Decimal dispatch_dec(std::string_view text) { return *Decimal::parse(text); }

std::string dispatch_outcome(const types::Result<void>& r) { return r ? "ok" : types::fmt_app_error(r.error()); }

// The capability matrix as the pumps' manuals give it, one row per command in declaration
// order; columns BlueSky, Korvane, Shelf, Sanki, Genuine, Azt.
constexpr std::array<P, 6> kDispatchProtocols{P::BlueSky, P::Korvane, P::Shelf, P::Sanki, P::Genuine, P::Azt};
// The row index is the numeric value of the command kind and the column index the position in
// kDispatchProtocols, so a kind added in the middle of the enum needs its row at the same place.
// Row 1, column 5 is '0': ReadPrice is refused on Azt. The loop that reads the table repeats the
// size 36; a row left out would leave a null pointer at the end.
constexpr const char* kDispatchMatrix[36] = {
    "111111",  // WritePrice
    "111110",  // ReadPrice
    "110000",  // WriteSolenoid
    "000000",  // ReadSolenoid
    "110000",  // WriteDencity
    "000000",  // ReadDencity
    "000000",  // ReadPressure
    "000000",  // ReadFlow
    "111111",  // PresetAmount
    "111111",  // PresetVolume
    "111111",  // ReadFueling
    "111111",  // GetStatus
    "111111",  // ReadTotal
    "111000",  // ReadShiftTotal
    "111111",  // StartFueling
    "111101",  // StopFueling
    "110010",  // AskControl
    "110010",  // ReturnControl
    "111000",  // ClearShiftTotal
    "111000",  // PauseFueling
    "111000",  // ResumeFueling
    "110000",  // SelectNozzle
    "110000",  // ReadPreset
    "110000",  // ReadCardId
    "110010",  // ReadErrorCode
    "000000",  // ReadId
    "110000",  // ResetKbPresetFlag
    "110000",  // ResetErrorFlag
    "000101",  // CloseTransaction
    "000111",  // ReadMoneyTotalizer
    "000111",  // ReadVolumeTotalizer
    "000101",  // ReadConfig
    "001111",  // ReadTransaction
    "001101",  // ReadSoftwareVersion
    "000100",  // ReadVolumeUnit
    "000100",  // ReadAllTotals
};

TEST(DispenserCommandDispatch, CheckFollowsTheMatrixAndTheCapabilityRecordCellForCell) {
  for (std::size_t k = 0; k < 36; ++k) {
    const station::DispenserCommand command{static_cast<K>(k)};
    for (std::size_t p = 0; p < kDispatchProtocols.size(); ++p) {
      const bool declared = kDispatchMatrix[k][p] == '1';
      const auto checked = check_command_supported(kDispatchProtocols[p], command);
      EXPECT_EQ(checked.has_value(), declared) << "command " << k << " protocol " << p;
      // capability_member yields a pointer to a member, applied here to the protocol's record.
      // Comparing both sources with the same cell catches a check and a record that drift apart.
      EXPECT_EQ(records::protocol_capabilities(kDispatchProtocols[p]).*capability_member(command.kind), declared)
          << "command " << k << " protocol " << p;
      if (!checked) {
        EXPECT_EQ(checked.error(), types::AppError::Validation("command_not_supported_by_protocol"));
      }
    }
  }
  // Each refusal leaves one warning line naming the command in its debug form.
  station::testing::LogCapture one(kUsecasesTarget);
  // The capture starts after the matrix loop, so the refusals made there are not in it. A command
  // with an argument prints it in parentheses, one without prints the bare name.
  EXPECT_FALSE(check_command_supported(P::Sanki, {K::WriteSolenoid, 1}));
  EXPECT_FALSE(check_command_supported(P::Azt, {K::ReadPrice}));
  EXPECT_EQ(one.lines(),
            (std::vector<std::string>{"warning command refused: WriteSolenoid(1) is not declared for Sanki",
                                      "warning command refused: ReadPrice is not declared for Azt"}));
}

TEST(DispenserCommandDispatch, PresetUnitsAreHundredthsTiedToEvenWithin32Bits) {
  struct PresetUnitCase {
    const char* value;
    const char* price;
    std::string outcome;  // "value/price" or the error
  };
  // A zero value is refused, yet a zero price is accepted. 12.345 gives 1234.5 and rounds to the
  // even 1234, while 12.355 gives 1235.5 and rounds to 1236. 42949672.95 becomes 4294967295, the
  // largest unsigned 32-bit value, and one hundredth more is refused. 0.004 passes the sign test
  // and then rounds to 0, so a successful result can hold zero units. The 29-digit value must end
  // in a refusal too, not wrap in the conversion.
  const PresetUnitCase cases[] = {
      {"0", "100", "validation_error.preset_invalid"},
      {"-1", "100", "validation_error.preset_invalid"},
      {"10", "0", "1000/0"},
      {"10", "-1", "validation_error.preset_invalid"},
      {"12.345", "1", "1234/100"},
      {"12.355", "1", "1236/100"},
      {"20.005", "12500", "2000/1250000"},
      {"42949672.95", "1", "4294967295/100"},
      {"42949672.96", "1", "validation_error.preset_too_large"},
      {"1", "42949672.96", "validation_error.preset_too_large"},
      {"79228162514264337593543950335", "1", "validation_error.preset_too_large"},
      {"0.004", "1", "0/100"},
  };
  for (const auto& c : cases) {
    const auto units = compute_preset_units(dispatch_dec(c.value), dispatch_dec(c.price));
    const std::string got =
        units ? std::to_string(units->value) + "/" + std::to_string(units->price) : types::fmt_app_error(units.error());
    EXPECT_EQ(got, c.outcome) << c.value << " @ " << c.price;
  }
}

TEST(DispenserCommandDispatch, SmallRulesBesideThePath) {
  EXPECT_EQ(select_nozzle_refusal(true), types::AppError::Dispenser("dispenser_is_fueling"));
  EXPECT_EQ(select_nozzle_refusal(false), types::AppError::Dispenser("nozzle_is_lifted"));
  EXPECT_EQ(full_tank_error(FullTankRefusal::LimitNotSet), types::AppError::Validation("full_tank_limit_not_set"));
  EXPECT_EQ(full_tank_error(FullTankRefusal::MaxUnknown), types::AppError::Validation("full_tank_max_unknown"));
  EXPECT_EQ(full_tank_error(FullTankRefusal::NothingLeft), types::AppError::Validation("full_tank_nothing_left"));
  EXPECT_EQ(positive_or_default(dispatch_dec("5"), dispatch_dec("7")), dispatch_dec("5"));
  EXPECT_EQ(positive_or_default(dispatch_dec("0"), dispatch_dec("7")), dispatch_dec("7"));
  EXPECT_EQ(positive_or_default(dispatch_dec("-2"), dispatch_dec("7")), dispatch_dec("7"));
  EXPECT_EQ(positive_or_default(std::nullopt, dispatch_dec("7")), dispatch_dec("7"));

  for (const auto protocol : {P::Sanki, P::Shelf}) {
    records::DispenserEntity d;
    d.port = records::DispenserPortEntity{};
    d.port->protocol = protocol;
    // Address 1 is given twice so that both the search and the clearing meet a duplicate.
    for (std::uint8_t a : {1, 2, 1}) {
      records::NozzleEntity n;
      n.id = "n" + std::to_string(d.nozzles.size());
      n.address = a;
      n.fueling_order_id = "o" + std::to_string(d.nozzles.size());
      d.nozzles.push_back(n);
    }
    ASSERT_NE(find_nozzle_by_address(d, 1), nullptr);
    EXPECT_EQ(find_nozzle_by_address(d, 1)->id, "n0");  // the first in stored order
    EXPECT_EQ(find_nozzle_by_address(d, 9), nullptr);
    // On Sanki the nozzles at other addresses lose their order: n1 at address 2 is cleared, while
    // n0 and n2, both at address 1, keep theirs. On Shelf the three orders stay.
    clear_other_nozzle_orders(d, 1);
    const bool sanki = protocol == P::Sanki;
    EXPECT_EQ(d.nozzles[0].fueling_order_id, "o0");
    EXPECT_EQ(d.nozzles[1].fueling_order_id.has_value(), !sanki);
    EXPECT_EQ(d.nozzles[2].fueling_order_id, "o2");
  }
}

class DispatchSender final : public station::PortSender {
 public:
  bool send(const station::PortMessage& m) override {
    sent.push_back(m);
    return true;
  }
  std::vector<station::PortMessage> sent;
};

// A codec with a price rule (450000 hundredths whatever the price) and a maximum of `max`.
class DispatchCodec final : public station::ProtocolCodec {
 public:
  std::optional<station::PresetLimits> preset_limits(std::uint8_t) const override {
    if (!max) return std::nullopt;
    return station::PresetLimits{1, *max};
  }
  std::optional<std::uint32_t> price_limit(std::uint8_t, std::uint32_t price) const override {
    last_price = price;
    return price_rule;
  }
  std::optional<std::string> validate_preset(std::uint8_t, const station::DispenserCommand&) const override {
    return std::nullopt;
  }
  std::optional<std::uint32_t> max = 999999;
  std::optional<std::uint32_t> price_rule;
  mutable std::uint32_t last_price = 0;
};

// Station with one port, COM1, serving two nozzles. ctx_ is built from station_, so station_ must
// stay declared before it; sender_ and codec_ are initialised before the constructor body runs,
// which is why the body can hand them to the port manager.
class DispatchStation : public ::testing::Test {
 protected:
  DispatchStation() : ctx_(station_.context()) {
    auto pm = std::make_shared<station::DispenserPortManager>();
    // The route numbers 7 and 8 differ from the nozzle addresses 1 and 2, so a message carrying 7
    // shows that the number came from the route.
    pm->nozzle_routes["n-1"] = station::NozzleRoute{"COM1", sender_, 7};
    pm->nozzle_routes["n-2"] = station::NozzleRoute{"COM1", sender_, 8};
    pm->codecs["COM1"] = codec_;
    ctx_.port_manager().set(pm);
  }
  // A dispenser "d-1" with nozzles n-1 (address 1, a product at `price`) and n-2 (address 2).
  void put_dispenser(std::optional<P> protocol, std::optional<std::string> price = std::nullopt) {
    records::DispenserEntity d;
    d.id = "d-1";
    if (protocol) {
      d.port = records::DispenserPortEntity{};
      d.port->protocol = *protocol;
    }
    for (std::uint8_t a : {1, 2}) {
      records::NozzleEntity n;
      n.id = "n-" + std::to_string(a);
      n.address = a;
      n.dispenser_id = "d-1";
      d.nozzles.push_back(n);
    }
    // The price is reached through the first nozzle's tank and product; n-2 has no tank and so no
    // price.
    if (price) {
      d.nozzles[0].tank = records::TankEntity{};
      d.nozzles[0].tank->product = records::ProductEntity{};
      d.nozzles[0].tank->product->sale_price = dispatch_dec(*price);
    }
    ctx_.dispensers().insert("d-1", d);
    ctx_.nozzle_index().with([](auto& index) {
      index["n-1"] = "d-1";
      index["n-2"] = "d-1";
    });
  }
  records::DispenserEntity dispenser() { return *ctx_.dispensers().get("d-1"); }
  // The handle returned by write lives until the end of the full expression, so the change is
  // applied while it is held. The dispenser must already be stored.
  void edit(const std::function<void(records::DispenserEntity&)>& change) { change(**ctx_.dispensers().write("d-1")); }

  station::testing::Station station_;
  station::CommandContext ctx_;
  std::shared_ptr<DispatchSender> sender_ = std::make_shared<DispatchSender>();
  std::shared_ptr<DispatchCodec> codec_ = std::make_shared<DispatchCodec>();
};

TEST_F(DispatchStation, CommandsReachThePortOnlyWhenTheDispenserHasAPortAndItsProtocolDeclaresThem) {
  const station::DispenserCommand preset{K::PresetVolume, 2000, 1250000};
  EXPECT_EQ(dispatch_outcome(send_dispenser_command(ctx_, "n-1", preset)), "dispenser_error.dispenser_not_found");
  put_dispenser(std::nullopt);
  EXPECT_EQ(dispatch_outcome(send_dispenser_command(ctx_, "n-1", preset)), "dispenser_error.dispenser_not_found");
  put_dispenser(P::Genuine);
  EXPECT_EQ(dispatch_outcome(send_dispenser_command(ctx_, "n-1", {K::StopFueling})),
            "validation_error.command_not_supported_by_protocol");
  EXPECT_TRUE(sender_->sent.empty());
  EXPECT_EQ(dispatch_outcome(send_dispenser_command(ctx_, "n-2", preset)), "ok");
  EXPECT_EQ(sender_->sent, (std::vector<station::PortMessage>{{8, preset}}));
  // A nozzle no port task serves: handed over into nothing, still a success.
  ctx_.nozzle_index().with([](auto& index) { index["n-9"] = "d-1"; });
  EXPECT_EQ(dispatch_outcome(send_dispenser_command(ctx_, "n-9", preset)), "ok");
  EXPECT_EQ(sender_->sent.size(), 1u);
  // The caller that knows the protocol skips the lookup but not the check.
  EXPECT_FALSE(send_command_for_protocol(ctx_, P::Azt, "n-1", {K::ReadPrice}));
  // The stored dispenser is Genuine, which declares ReadPrice, so the refusal just above can only
  // stem from the Azt passed in.
  EXPECT_TRUE(send_command_for_protocol(ctx_, P::Azt, "n-1", {K::StartFueling}));
  EXPECT_EQ(sender_->sent.back(), (station::PortMessage{7, {K::StartFueling}}));
}

TEST_F(DispatchStation, NozzleSelectionFollowsTheLastKnownState) {
  put_dispenser(P::BlueSky);
  struct SelectCase {
    bool nozzle_down, pause, start;
    std::string outcome;
  };
  // A lifted nozzle is reported first: with start set and the nozzle up the answer is
  // nozzle_is_lifted, not dispenser_is_fueling. With the nozzle down, either pause or start is
  // enough to refuse.
  const SelectCase cases[] = {
      {true, false, false, "ok"},
      {true, true, false, "dispenser_error.dispenser_is_fueling"},
      {true, false, true, "dispenser_error.dispenser_is_fueling"},
      {false, false, false, "dispenser_error.nozzle_is_lifted"},
      {false, false, true, "dispenser_error.nozzle_is_lifted"},
  };
  for (const auto& c : cases) {
    sender_->sent.clear();
    edit([&](auto& d) {
      d.fueling_state.nozzle_down = c.nozzle_down;
      d.fueling_state.pause = c.pause;
      d.fueling_state.start = c.start;
    });
    EXPECT_EQ(dispatch_outcome(select_nozzle(ctx_, "n-1")), c.outcome);
    EXPECT_EQ(sender_->sent.size(), c.outcome == "ok" ? 1u : 0u);
  }
  EXPECT_EQ(dispatch_outcome(select_nozzle(ctx_, "n-none")), "dispenser_error.dispenser_not_found");
}

TEST_F(DispatchStation, StopNotesTheOpenOrderOnTheDefaultProtocolOnly) {
  // Shelf and Genuine must come first: they expect no note, and one made for BlueSky under the
  // same d-1 could still be there.
  for (const auto protocol : {P::Shelf, P::Genuine, P::BlueSky, P::Korvane}) {
    put_dispenser(protocol);
    edit([&](auto& d) { d.nozzles[0].fueling_order_id = std::string("o-") + std::string(types::enum_name(protocol)); });
    const auto stopped = stop_fueling(ctx_, "n-1");
    // Genuine does not declare StopFueling, so the stop fails and nothing is noted; Shelf stops
    // but still leaves no note.
    EXPECT_EQ(stopped.has_value(), protocol != P::Genuine);
    const bool default_protocol = protocol == P::BlueSky || protocol == P::Korvane;
    const auto noted = no_auto_start_order(ctx_, "d-1");
    if (default_protocol) {
      EXPECT_EQ(noted, std::string("o-") + std::string(types::enum_name(protocol)));
    } else {
      EXPECT_EQ(noted, std::nullopt);
    }
    // A nozzle without an open order leaves the note as it was.
    (void)stop_fueling(ctx_, "n-2");
    EXPECT_EQ(no_auto_start_order(ctx_, "d-1"), noted);
  }
}

TEST_F(DispatchStation, ClearingAnErrorResetsEveryNozzleItCanAndPublishesTheDispenser) {
  EXPECT_EQ(dispatch_outcome(clear_dispenser_error(ctx_, "d-1")), "dispenser_error.dispenser_not_found");
  EXPECT_TRUE(station_.desktop().events().empty());
  // BlueSky declares ResetErrorFlag and Sanki does not, so the two turns cover a reset that is
  // sent and one that is refused.
  for (const auto protocol : {P::BlueSky, P::Sanki}) {
    put_dispenser(protocol);
    edit([](auto& d) { d.error = records::DispenserErrorCode::E01Sensor; });
    sender_->sent.clear();
    station_.desktop().clear();
    station::testing::LogCapture log(kUsecasesTarget);
    // Refused resets do not fail the call: on Sanki it still returns ok, clears the stored error
    // and leaves one warning per nozzle.
    EXPECT_EQ(dispatch_outcome(clear_dispenser_error(ctx_, "d-1")), "ok");
    EXPECT_FALSE(dispenser().error.has_value());
    const auto events = station_.desktop().events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, "HubEvent");
    EXPECT_TRUE(events[0].second.starts_with(R"({"Dispenser":{"id":"d-1")")) << events[0].second;
    // The published state already has the error cleared, so the clearing must come before the
    // event is built.
    EXPECT_NE(events[0].second.find(R"("error":null)"), std::string::npos);
    if (protocol == P::BlueSky) {
      EXPECT_EQ(sender_->sent, (std::vector<station::PortMessage>{{7, {K::ResetErrorFlag}}, {8, {K::ResetErrorFlag}}}));
      EXPECT_TRUE(log.lines().empty());
    } else {
      EXPECT_TRUE(sender_->sent.empty());
      EXPECT_EQ(log.lines().size(), 2u);
    }
  }
}

TEST_F(DispatchStation, PresetLimitsTakeTheSmallestCandidateEarlierWinningTies) {
  EXPECT_EQ(preset_limits_for_nozzle(ctx_, "n-1").error(), types::AppError::Dispenser("Dispenser not found"));
  struct LimitCase {
    std::optional<std::string> setting;
    std::optional<std::string> price;
    std::optional<std::uint32_t> price_rule, max;
    std::string json;
  };
  // The candidates are the setting, the price rule and the codec's maximum. With a setting of 60
  // and a maximum of 5000 hundredths, 50 wins as protocol; with 4500 from both the setting and the
  // price rule, the setting wins. A setting of 0 or -3 is ignored, and without candidates volume
  // and reason are null. In the last row the price times 100 is 4294967296, one past 32 bits; had
  // the rule been asked, its 1 would have given 0.01.
  const LimitCase cases[] = {
      {std::nullopt, std::nullopt, std::nullopt, 999999, R"({"max_volume":"9999.99","reason":"protocol","price":"0"})"},
      {"50", std::nullopt, std::nullopt, 5000, R"({"max_volume":"50","reason":"setting","price":"0"})"},
      {"60", std::nullopt, std::nullopt, 5000, R"({"max_volume":"50","reason":"protocol","price":"0"})"},
      {std::nullopt, "12500", 450000, 999999, R"({"max_volume":"4500","reason":"price","price":"12500"})"},
      {"60", "12500", 450000, 999999, R"({"max_volume":"60","reason":"setting","price":"12500"})"},
      {"4500", "12500", 450000, 999999, R"({"max_volume":"4500","reason":"setting","price":"12500"})"},
      {"0", std::nullopt, std::nullopt, std::nullopt, R"({"max_volume":null,"reason":null,"price":"0"})"},
      {"-3", std::nullopt, std::nullopt, 100, R"({"max_volume":"1","reason":"protocol","price":"0"})"},
      // A price whose hundredfold leaves 32 bits gives no price candidate.
      {std::nullopt, "42949672.96", 1, 999999, R"({"max_volume":"9999.99","reason":"protocol","price":"42949672.96"})"},
  };
  for (const auto& c : cases) {
    put_dispenser(P::BlueSky, c.price);
    edit([&](auto& d) { d.max_single_volume = c.setting ? std::optional(dispatch_dec(*c.setting)) : std::nullopt; });
    // The port manager shares this codec object, so the new values apply to the next call.
    codec_->price_rule = c.price_rule;
    codec_->max = c.max;
    const auto limits = preset_limits_for_nozzle(ctx_, "n-1");
    ASSERT_TRUE(limits);
    EXPECT_EQ(types::write_json(*limits), c.json);
  }
  // The three rows after the last 12500 must not ask the codec, or last_price would have been
  // overwritten: two have no price and one is too large.
  EXPECT_EQ(codec_->last_price, 1250000u);  // the price went to the protocol in hundredths
  // A nozzle no port serves: no protocol candidates.
  ctx_.nozzle_index().with([](auto& index) { index["n-9"] = "d-1"; });
  // n-9 is in the index but has no route and is not among the dispenser's nozzles, so the price
  // left on n-1 does not show up here.
  EXPECT_EQ(types::write_json(*preset_limits_for_nozzle(ctx_, "n-9")),
            R"({"max_volume":null,"reason":null,"price":"0"})");
}

}  // namespace
}  // namespace dorvant::usecases

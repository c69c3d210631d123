// Pours through the headless runner's commands and events, for every protocol: presets sold to
// completion, a full tank, a fleet card pour on a contract quota, a pump silent mid-pour, a sale
// ended by hanging the nozzle up and a pour started at the pump without an order; card reads and
// refused presets where the protocol has them.

#include <gtest/gtest.h>

#include <thread>

#include "tools/support/pump_station.hpp"

namespace dorvant::headless {
namespace {

using namespace std::chrono_literals;
using dorvant::testing::json_text_of;
using dorvant::testing::PumpStation;

constexpr std::uint32_t kScenarioRate = 2000;  // hundredths of a litre a second
// How long a wait may last before the run fails: only a failing run reaches it, so it is far from
// what a pour takes, even on a busy machine.
constexpr auto kWaitBound = 90s;

// The fuelling line of the station's only active order, read through get_active_orders; null
// when there is none.
types::Json scenario_fueling_line(PumpStation& station) {
  const auto orders = station.runner().data("get_active_orders");
  const auto* list = orders.as_array();
  if (!list || list->empty()) return types::Json();
  const auto* items = list->front().find("items");
  if (!items || !items->as_array()) return types::Json();
  for (const auto& item : *items->as_array()) {
    const auto* fo = item.find("fueling_order");
    if (fo && !fo->is_null()) return *fo;
  }
  return types::Json();
}

// Waits until the pour is completed (its fuelling line has `d_move`); the line, or null.
types::Json wait_scenario_completed(PumpStation& station, std::chrono::milliseconds timeout = kWaitBound) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    auto line = scenario_fueling_line(station);
    const auto* moved = line.find("d_move");
    if (moved && !moved->is_null()) return line;
    std::this_thread::sleep_for(50ms);
  }
  return types::Json();
}

// The line's volume in hundredths and amount as whole units, as texts ("250 3125").
std::string scenario_figures(const types::Json& line) {
  const auto volume = json_text_of(line.find("volume"));
  const auto amount = json_text_of(line.find("amount"));
  const auto counter = [](const std::string& text, int scale) {
    return std::to_string(static_cast<long long>(std::llround(std::stod(text.empty() ? "0" : text) * scale)));
  };
  return counter(volume, 100) + " " + counter(amount, 1);
}

std::string pump_figures(const fakes::SimNozzle& nozzle) {
  return std::to_string(nozzle.total_volume) + " " + std::to_string(nozzle.total_amount);
}

class PumpRunnerScenario : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    station_ = std::make_unique<PumpStation>(GetParam(), kScenarioRate);
    ASSERT_TRUE(station_->start());
    ASSERT_EQ(station_->set_up(), "");
  }
  PumpStation& station() { return *station_; }
  // A 30 l sale started with the nozzle out, once the station has stored a first volume of it.
  void sale_pouring() {
    station().pump().lift(1);
    ASSERT_EQ(station().runner().outcome("start_fueling", station().preset_args("Volume", "30")), "ok");
    const auto deadline = std::chrono::steady_clock::now() + kWaitBound;
    while (station().stored("SELECT volume > 0 FROM fueling_order") != "1" &&
           std::chrono::steady_clock::now() < deadline)
      station().runner().drain(10ms);
    ASSERT_EQ(station().stored("SELECT volume > 0 FROM fueling_order"), "1");
  }
  std::unique_ptr<PumpStation> station_;
};

TEST_P(PumpRunnerScenario, PresetsAndAFullTankCloseWithExactlyWhatThePumpReported) {
  struct ScenarioPreset {
    std::string name;
    std::string type;
    std::string preset;
    std::string extra;
    std::uint32_t pump_volume;  // hundredths the pump stops at
  };
  std::vector<ScenarioPreset> presets = {{"volume", "Volume", "2.5", "", 250},
                                         {"full tank", "Volume", "0", R"(,"full_tank":true)", 6000}};
  // The Shelf and Genuine pumps take volume presets only.
  if (GetParam() != "Shelf" && GetParam() != "Genuine") presets.push_back({"amount", "Amount", "25000", "", 200});
  auto& pump = station().pump();
  std::uint64_t before = 0;
  pump.lift(1);
  for (const auto& preset : presets) {
    SCOPED_TRACE(preset.name);
    ASSERT_EQ(
        station().runner().outcome("start_fueling", station().preset_args(preset.type, preset.preset, preset.extra)),
        "ok");
    const auto started = station().runner().wait_event(
        [](const types::Json& e) { return dorvant::testing::hub_event_of(e, "ActiveOrder") != nullptr; }, kWaitBound);
    ASSERT_FALSE(started.is_null()) << "no ActiveOrder event";
    const auto line = wait_scenario_completed(station());
    ASSERT_FALSE(line.is_null()) << "the pour was not completed";
    const auto nozzle = pump.nozzle(1);
    EXPECT_EQ(nozzle.total_volume - before, preset.pump_volume);
    fakes::SimNozzle this_pour = nozzle;
    this_pour.total_volume = nozzle.total_volume - before;
    this_pour.total_amount = this_pour.total_volume * dorvant::testing::kPumpStationPrice / 100;
    EXPECT_EQ(scenario_figures(line), pump_figures(this_pour));
    before = nozzle.total_volume;

    // The till closes the order in cash for what the pump reported.
    const auto order_id = station().stored("SELECT id FROM orders WHERE d_move IS NULL AND deleted_at IS NULL");
    const auto summ = station().stored("SELECT summ FROM orders WHERE id = '" + order_id + "'");
    EXPECT_EQ(station().runner().outcome("close_active_order",
                                         R"({"params":{"order_id":")" + order_id +
                                             R"(","payments":[{"payment_type":"Cash","card_id":null,"summ":")" + summ +
                                             R"(","delivery":0,"transaction":"","ticket":"","data":""}]}})"),
              "ok");
    EXPECT_EQ(station().stored("SELECT CAST(ROUND(summ) AS INTEGER) FROM orders WHERE id = '" + order_id + "'"),
              std::to_string(this_pour.total_amount));
    // The next sale starts at once: a Sanki or Azt pump may still be reporting its record of
    // this pour, which must not complete the next order.
  }
}

TEST_P(PumpRunnerScenario, AFleetCardPourHoldsTheQuotaAndSettlesItExactly) {
  const auto fleet = station().add_fleet_card("100");
  station().pump().lift(1);
  ASSERT_EQ(station().runner().outcome(
                "start_fueling", station().preset_args("Volume", "3",
                                                       R"(,"card_id":")" + fleet.card + R"(","contract_product_id":")" +
                                                           fleet.quota + R"(")")),
            "ok");
  EXPECT_EQ(station().stored("SELECT CAST(ROUND(reserved * 100) AS INTEGER) FROM contract_products"), "300");
  EXPECT_EQ(station().stored("SELECT state FROM cards"), "Pour");
  ASSERT_FALSE(wait_scenario_completed(station()).is_null());
  EXPECT_EQ(station().pump().nozzle(1).total_volume, 300u);

  const auto order_id = station().stored("SELECT id FROM orders");
  EXPECT_EQ(station().runner().outcome("close_active_order",
                                       R"({"params":{"order_id":")" + order_id +
                                           R"(","payments":[{"payment_type":"CashlessFuel","card_id":")" + fleet.card +
                                           R"(","summ":")" + station().stored("SELECT summ FROM orders") +
                                           R"(","delivery":0,"transaction":"","ticket":"","data":""}]}})"),
            "ok");
  EXPECT_EQ(station().stored("SELECT CAST(ROUND(count * 100) AS INTEGER) FROM contract_products"), "9700");
  EXPECT_EQ(station().stored("SELECT CAST(ROUND(reserved * 100) AS INTEGER) FROM contract_products"), "0");
  EXPECT_EQ(station().stored("SELECT state FROM cards"), "Ready");
  EXPECT_EQ(station().stored("SELECT COUNT(*) FROM settlement_journal WHERE status <> 'Done'"), "0");
}

TEST_P(PumpRunnerScenario, APumpSilentMidPourLosesNothingOnceItAnswersAgain) {
  auto& pump = station().pump();
  sale_pouring();
  if (HasFatalFailure()) return;
  pump.set_faults({.silent = true});
  // The station keeps asking while the pump says nothing and pours on.
  const auto asked = pump.request_count();
  const auto silenced = std::chrono::steady_clock::now();
  while (pump.request_count() < asked + 10 && std::chrono::steady_clock::now() - silenced < kWaitBound)
    station().runner().drain(20ms);
  EXPECT_EQ(station().stored("SELECT d_move IS NULL FROM fueling_order"), "1") << "nothing is closed on a guess";
  pump.set_faults({});
  const auto line = wait_scenario_completed(station());
  ASSERT_FALSE(line.is_null());
  EXPECT_EQ(pump.nozzle(1).total_volume, 3000u);
  EXPECT_EQ(scenario_figures(line), pump_figures(pump.nozzle(1)));
}

// The customer ends the sale by hanging the nozzle up before its preset is reached: it closes with
// exactly what the pump poured (a Shelf pump shows a stopped pour's volume on its status only
// while the nozzle is out; its record has it after).
TEST_P(PumpRunnerScenario, ASaleEndedByHangingUpClosesWithWhatThePumpPoured) {
  auto& pump = station().pump();
  sale_pouring();
  if (HasFatalFailure()) return;
  pump.hang_up(1);
  const auto line = wait_scenario_completed(station());
  ASSERT_FALSE(line.is_null()) << "the sale hung up as it ran was not completed";
  EXPECT_LT(pump.nozzle(1).total_volume, 3000u);
  EXPECT_EQ(scenario_figures(line), pump_figures(pump.nozzle(1)));
}

TEST_P(PumpRunnerScenario, APourStartedAtThePumpWithoutAnOrderIsAdopted) {
  auto& pump = station().pump();
  pump.lift(1);
  pump.pour_at_pump(1, 300);
  const auto adopted = station().runner().wait_event(
      [](const types::Json& e) { return dorvant::testing::hub_event_of(e, "ActiveOrder") != nullptr; }, kWaitBound);
  ASSERT_FALSE(adopted.is_null()) << "no ActiveOrder event for the adopted pour";
  const auto line = wait_scenario_completed(station());
  ASSERT_FALSE(line.is_null()) << "the adopted pour was not completed";
  EXPECT_EQ(pump.nozzle(1).total_volume, 300u);
  EXPECT_EQ(scenario_figures(line), pump_figures(pump.nozzle(1)));
  EXPECT_EQ(station().stored("SELECT COUNT(*) FROM orders WHERE deleted_at IS NULL"), "1");
}

INSTANTIATE_TEST_SUITE_P(Protocols, PumpRunnerScenario,
                         ::testing::Values("BlueSky", "Shelf", "Sanki", "Genuine", "Azt"),
                         [](const auto& info) { return info.param; });

// Card reads at the pump: the BlueSky and Korvane pumps have the reader.
TEST(PumpRunnerCardRead, ACardHeldToThePumpIsLookedUp) {
  PumpStation station("BlueSky", kScenarioRate);
  ASSERT_TRUE(station.start());
  ASSERT_EQ(station.set_up(), "");
  station.add_fleet_card("100");
  struct CardReadCase {
    std::uint32_t number;
    std::string event;
    std::string hw_id;
    std::string reason;
  };
  for (const auto& c : {CardReadCase{255, "CardRead", "000000FF", ""},
                        CardReadCase{0x1234, "CardReadError", "00001234", "card_not_found"}}) {
    SCOPED_TRACE(c.hw_id);
    station.pump().present_card(1, c.number);
    // The status that reports the card may be answered twice before the read: the second read
    // finds the reader empty (card 0). Only the event for this card is the one looked for.
    const auto read = station.runner().wait_event(
        [&](const types::Json& e) {
          const auto* body = e.find("CardRead") ? e.find("CardRead") : e.find("CardReadError");
          return body && json_text_of(body->find("hw_id")) == c.hw_id;
        },
        kWaitBound);
    ASSERT_FALSE(read.is_null()) << "no card event for " << c.hw_id;
    const auto* body = read.find(c.event);
    ASSERT_TRUE(body) << types::write_json(read);
    EXPECT_EQ(json_text_of(body->find("hw_id")), c.hw_id);
    if (!c.reason.empty()) {
      EXPECT_EQ(json_text_of(body->find("reason")), c.reason);
    }
  }
}

// A preset the pump refuses (Shelf answers it with its idle status): once an idle poll confirms
// it, the order goes and the fleet card's holds are given back.
TEST(PumpRunnerRefusedPreset, ARefusedPresetRemovesTheOrderAndGivesTheHoldsBack) {
  PumpStation station("Shelf", kScenarioRate);
  ASSERT_TRUE(station.start());
  ASSERT_EQ(station.set_up(), "");
  const auto fleet = station.add_fleet_card("100");
  station.pump().refuse_presets(true);
  ASSERT_EQ(station.runner().outcome(
                "start_fueling", station.preset_args("Volume", "3",
                                                     R"(,"card_id":")" + fleet.card + R"(","contract_product_id":")" +
                                                         fleet.quota + R"(")")),
            "ok");
  const auto refused = station.runner().wait_event(
      [](const types::Json& e) { return e.find("FuelingStartRefused") != nullptr; }, kWaitBound);
  ASSERT_FALSE(refused.is_null()) << "no FuelingStartRefused event";
  const auto* body = refused.find("FuelingStartRefused");
  EXPECT_EQ(json_text_of(body->find("nozzle_id")), station.ids().nozzle);
  EXPECT_EQ(json_text_of(body->find("order_id")), station.stored("SELECT id FROM orders"));
  EXPECT_EQ(station.stored("SELECT COUNT(*) FROM orders WHERE deleted_at IS NULL"), "0");
  EXPECT_EQ(station.stored("SELECT CAST(ROUND(reserved * 100) AS INTEGER) FROM contract_products"), "0");
  EXPECT_EQ(station.stored("SELECT CAST(ROUND(count * 100) AS INTEGER) FROM contract_products"), "10000");
  EXPECT_EQ(station.stored("SELECT state FROM cards"), "Ready");
  EXPECT_TRUE(types::write_json(station.runner().data("get_active_orders")) == "[]");
}

}  // namespace
}  // namespace dorvant::headless

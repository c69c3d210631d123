#include "usecases/fuelling/fueling_response.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include "usecases/fuelling/fueling_answer_run.hpp"
#include "usecases/fuelling/fueling_close.hpp"
#include "usecases/fuelling/fueling_nozzle_state.hpp"
#include "usecases/fuelling/fueling_response_support.hpp"
#include "usecases/fuelling/fueling_start.hpp"
#include "usecases/orders/order_hooks.hpp"
#include "usecases/orders/order_nozzle_link.hpp"
#include "usecases/usecases_log.hpp"
#include "repositories/fuelling/fueling_order_repository.hpp"
#include "repositories/orders/order_item_repository.hpp"
#include "station/port_manager.hpp"
#include "shared/types/time_format.hpp"
#include "src/station/log_capture.hpp"
#include "src/station/station_fixture.hpp"
#include "support/decimal_text.hpp"
#include "support/rows.hpp"

namespace dorvant::usecases {
namespace {

using dorvant::testing::dec;
using K = station::DispenserCommandKind;
using records::DispenserFuelingState;
using records::DispenserProtocolType;
namespace bs = records::bs;
using namespace std::chrono_literals;

constexpr const char* kAnswerStamp = "2026-01-01T00:00:00+00:00";
constexpr std::uint64_t kAnswerTotal = 100000;  // the pumps' volume totalisers, hundredths

class AnswerSender final : public station::PortSender {
 public:
  bool send(const station::PortMessage& m) override {
    std::lock_guard lock(mutex);
    sent.push_back(m);
    return true;
  }
  std::vector<K> kinds() {
    std::lock_guard lock(mutex);
    std::vector<K> out;
    for (const auto& m : sent) out.push_back(m.command.kind);
    return out;
  }
  // The kinds sent to one port address (on a Sanki side, the side's idle statuses read the
  // totaliser of its other nozzles too, at their own addresses).
  std::vector<K> kinds_to(std::uint8_t address) {
    std::lock_guard lock(mutex);
    std::vector<K> out;
    for (const auto& m : sent)
      if (m.address == address) out.push_back(m.command.kind);
    return out;
  }
  void clear() {
    std::lock_guard lock(mutex);
    sent.clear();
  }
  // Whether the newest command of `kind` goes out on a drained line (DispenserCommand::drained).
  bool newest_drained(K kind) {
    std::lock_guard lock(mutex);
    for (auto it = sent.rbegin(); it != sent.rend(); ++it) {
      if (it->command.kind == kind) return it->command.drained;
    }
    return false;
  }
  std::mutex mutex;
  std::vector<station::PortMessage> sent;
};

// The answer path's clock in these tests: it moves only by what the test gives the pump's
// answers (kAnswerStep each, on its regular cycle) and by the pauses it makes on purpose, so a
// thread held up by a busy machine makes no silence the test did not ask for.
std::atomic<std::int64_t> answer_clock_ns{0};
types::MonotonicTime test_answer_clock() {
  return types::MonotonicTime(std::chrono::nanoseconds(answer_clock_ns.load()));
}
void answer_clock_moves(std::chrono::nanoseconds step) { answer_clock_ns.fetch_add(step.count()); }

class AnswerCodec final : public station::ProtocolCodec {
 public:
  std::optional<station::PresetLimits> preset_limits(std::uint8_t) const override {
    return station::PresetLimits{1, 999999};
  }
  std::optional<std::uint32_t> price_limit(std::uint8_t, std::uint32_t) const override { return std::nullopt; }
  std::optional<std::string> validate_preset(std::uint8_t, const station::DispenserCommand&) const override {
    return std::nullopt;
  }
};

DispenserFuelingState answer_pump_state(bool nozzle_down, bool start, bool pause = false) {
  DispenserFuelingState s;
  s.nozzle_down = nozzle_down;
  s.start = start;
  s.pause = pause;
  return s;
}
const DispenserFuelingState kAnswerIdleDown = answer_pump_state(true, false);
const DispenserFuelingState kAnswerLifted = answer_pump_state(false, false);
const DispenserFuelingState kAnswerPouring = answer_pump_state(false, true);

// Dispenser "d-1" (protocol chosen by the test) with nozzles "n-1" and "n-2" at addresses 1 and 2
// on a tank of AI-92 sold at 12.5; pours start through the real start of a fuelling.
class FuelingAnswers : public ::testing::Test {
 protected:
  FuelingAnswers() : ctx_(station_.context()) {
    // Far from the clock's start: an answer dated an hour back is still after it.
    answer_clock_ns = std::chrono::nanoseconds(std::chrono::hours(1000)).count();
    set_answer_clock(&test_answer_clock);
    dorvant::testing::rows::product("p1")
        .name("AI-92")
        .type("FuelLiquid")
        .bar_code("bc1")
        .article("a1")
        .stamped(kAnswerStamp)
        .price("12.5", "Sale", dorvant::testing::rows::kPriceStart, "pr1")
        .insert(*station_.store());
    auto pm = std::make_shared<station::DispenserPortManager>();
    pm->nozzle_routes["n-1"] = station::NozzleRoute{"COM1", sender_, 1};
    pm->nozzle_routes["n-2"] = station::NozzleRoute{"COM1", sender_, 2};
    pm->codecs["COM1"] = std::make_shared<AnswerCodec>();
    ctx_.port_manager().set(pm);
    services_.run_later = [this](std::chrono::milliseconds delay, std::function<void()> task) {
      delays_.push_back(delay);
      task();
    };
  }

  // No order anywhere: neither stored nor in the till's list (a table case starts afresh).
  // The orders gone, and the nozzles' records of readings with them: the next case's pump counts
  // from kAnswerTotal again, as a new station's would.
  void forget_orders() {
    station_.exec("DELETE FROM fueling_order");
    station_.exec("DELETE FROM order_items");
    station_.exec("DELETE FROM orders");
    station_.exec("DELETE FROM nozzle_totaliser_readings");
    station_.exec("DELETE FROM fueling_order_arming");
    ctx_.active_orders().set({});
  }
  void put_dispenser(DispenserProtocolType protocol, std::optional<types::Decimal> max_single = std::nullopt) {
    records::DispenserEntity d;
    d.id = "d-1";
    d.port = records::DispenserPortEntity{};
    d.port->protocol = protocol;
    d.max_single_volume = max_single;
    auto lease = station_.store()->acquire();
    const auto product =
        *repositories::find_live_product(database::Conn(lease->db()), "p1", station_.clock().now_utc());
    for (std::uint8_t a : {1, 2}) {
      records::NozzleEntity n;
      n.id = "n-" + std::to_string(a);
      n.address = a;
      n.dispenser_id = "d-1";
      n.tank = records::TankEntity{};
      n.tank->product = *product;
      d.nozzles.push_back(n);
    }
    d.fueling_state = kAnswerIdleDown;
    ctx_.dispensers().insert("d-1", d);
    ctx_.nozzle_index().with([](auto& index) {
      index["n-1"] = "d-1";
      index["n-2"] = "d-1";
    });
    // The pumps' totalisers are known: a start sends its preset at once.
    note_volume_total(ctx_, "n-1", kAnswerTotal, true);
    note_volume_total(ctx_, "n-2", kAnswerTotal, true);
    // The till has met the pumps before (their prices read then): no read of a price goes.
    fueling_nozzles(ctx_.app().state).with([](auto& nozzles) {
      nozzles["n-1"].price_read.known = true;
      nozzles["n-2"].price_read.known = true;
    });
  }
  // Starts a 20-litre pour on n-1 and returns its order id (the newest active order).
  std::string start_pour(const std::string& litres = "20") {
    records::DispenserStartDTO dto;
    dto.nozzle_id = "n-1";
    dto.preset_type = records::PresetType::Volume;
    dto.preset = dec(litres);
    dto.price = dec("12.5");
    auto started = start_fueling_usecase(ctx_, dto, repositories::table_hold_targets());
    EXPECT_TRUE(started) << types::fmt_app_error(started.error());
    sender_->clear();
    station_.desktop().clear();
    return *ctx_.active_orders().copy().back().id;
  }

  ~FuelingAnswers() override { set_answer_clock(nullptr); }

  // An answer of the pump, on its regular cycle: kAnswerStep after the one before on the answer
  // path's clock, taken as it comes.
  void answer(records::BsAnswer a, std::optional<std::string> nozzle = "n-1") {
    const std::uint8_t address = nozzle == "n-2" ? 2 : 1;
    answer_clock_moves(kAnswerStep);
    records::DispenserResponse r{{address, false, std::move(nozzle), "d-1"}, std::move(a)};
    handle_dispenser_response(ctx_, r, services_);
  }
  // An answer of n-1 that is its request's own (DispenserResponse::own).
  void answer_own(records::BsAnswer a) {
    answer_clock_moves(kAnswerStep);
    records::DispenserResponse r{{1, false, "n-1", "d-1"}, std::move(a)};
    r.own = true;
    handle_dispenser_response(ctx_, r, services_);
  }
  // An answer of n-1 the pump gave `waited` ago, taken only now (a busy answer path).
  void late_answer(records::BsAnswer a, std::chrono::nanoseconds waited) {
    answer_clock_moves(kAnswerStep);
    records::DispenserResponse r{{1, false, "n-1", "d-1"}, std::move(a), waited};
    handle_dispenser_response(ctx_, r, services_);
  }
  // An answer of n-1 from an exchange the port began `asked` before it came: a request that went
  // out before a command handed to the port since.
  void answer_asked(records::BsAnswer a, std::chrono::nanoseconds asked) {
    answer_clock_moves(kAnswerStep);
    records::DispenserResponse r{{1, false, "n-1", "d-1"}, std::move(a), {}, asked};
    handle_dispenser_response(ctx_, r, services_);
  }
  // An answer of n-1 whose port task had carried no start on the line for `no_start_for` before it
  // came (DispenserResponse::no_start_for).
  void answer_starts_quiet(records::BsAnswer a, std::chrono::nanoseconds no_start_for) {
    answer_clock_moves(kAnswerStep);
    records::DispenserResponse r{{1, false, "n-1", "d-1"}, std::move(a)};
    r.no_start_for = no_start_for;
    handle_dispenser_response(ctx_, r, services_);
  }
  static constexpr std::chrono::milliseconds kAnswerStep{5};
  void status(const DispenserFuelingState& s, std::optional<std::string> nozzle = "n-1") {
    answer(bs::DispenserState{s}, std::move(nozzle));
  }
  void tick(std::uint32_t volume, std::uint32_t amount) { answer(bs::ReadFuelingData{volume, amount}); }
  // The pump asked what became of a preset whose answer never came (or came as a refusal): statuses
  // `s` of n-1, each zero preset sent on a drained line accepted, each totaliser asked for answered
  // with `total`, until `done` or the rounds run out. True when `done` came.
  bool answer_inquiry(const DispenserFuelingState& s, std::uint64_t total, const std::function<bool()>& done) {
    for (int i = 0; i < 4 * kNozzleAnswerStatuses && !done(); ++i) {
      const auto asked = std::ranges::count(kinds_sent(), K::ReadTotal);
      const auto disarms = std::ranges::count(kinds_sent(), K::PresetVolume);
      const auto checks = std::ranges::count(kinds_sent(), K::GetStatus);
      status(s);
      // The pump's own status, asked on a drained line before a stop disarms it.
      if (std::ranges::count(kinds_sent(), K::GetStatus) > checks && sender_->newest_drained(K::GetStatus))
        answer_own(bs::DispenserState{s});
      // The pump's own acknowledgement of the disarm, on the line before the read sent after it.
      if (std::ranges::count(kinds_sent(), K::PresetVolume) > disarms && sender_->newest_drained(K::PresetVolume))
        answer_own(bs::WriteVolumePreset{});
      if (std::ranges::count(kinds_sent(), K::ReadTotal) > asked) {
        // A read sent on a drained line has its answer taken as its own, as the port task does
        // when the line was quiet before it and the answer came in its window.
        if (sender_->newest_drained(K::ReadTotal)) {
          answer_own(bs::ReadTotal{total, 0});
        } else {
          answer(bs::ReadTotal{total, 0});
        }
      }
    }
    return done();
  }
  std::vector<K> kinds_sent() { return sender_->kinds(); }
  // The inquiry into a preset whose answer never came reads the pump (answers that may be older
  // ones, each at kAnswerTotal) until it disarms it: true once a totaliser read went out on a
  // drained line, after the disarm.
  bool inquire_until_disarmed() {
    for (int i = 0; i < 4 * kNozzleAnswerStatuses; ++i) {
      const auto asked = std::ranges::count(kinds_sent(), K::ReadTotal);
      const auto checks = std::ranges::count(kinds_sent(), K::GetStatus);
      status(kAnswerLifted);
      if (std::ranges::count(kinds_sent(), K::GetStatus) > checks && sender_->newest_drained(K::GetStatus))
        answer_own(bs::DispenserState{kAnswerLifted});
      if (std::ranges::count(kinds_sent(), K::ReadTotal) == asked) continue;
      if (sender_->newest_drained(K::ReadTotal)) return true;
      answer(bs::ReadTotal{kAnswerTotal, 0});
    }
    return false;
  }

  // The "HubEvent" variants emitted since the last clear, in order.
  std::vector<std::string> events() {
    std::vector<std::string> out;
    for (const auto& [name, payload] : station_.desktop().events()) {
      if (name != "HubEvent") continue;
      out.push_back(payload.substr(2, payload.find('"', 2) - 2));
    }
    station_.desktop().clear();
    return out;
  }
  std::string last_payload(const std::string& variant) {
    std::string found;
    for (const auto& [name, payload] : station_.desktop().events()) {
      if (payload.starts_with("{\"" + variant + "\"")) found = payload;
    }
    return found;
  }
  records::OrderEntity active(const std::string& id) { return *find_order(id); }
  std::optional<records::OrderEntity> find_order(const std::string& id) {
    for (auto& o : ctx_.active_orders().copy()) {
      if (o.id == id) return o;
    }
    return std::nullopt;
  }
  static const records::FuelingOrderEntity& pour_of(const records::OrderEntity& o) {
    return *fueling_line_of(o)->fueling_order;
  }
  // The totaliser reading the order's pour is armed at ("none" when no arming is kept).
  std::string armed_at(const std::string& order_id) {
    return station_.text(
        "SELECT COALESCE(MAX(volume_total), 'none') FROM fueling_order_arming WHERE fueling_order_id = '" +
        *pour_of(active(order_id)).id + "'");
  }
  // The litres of the orders made for pours nobody sold, in order ("none" when there are none).
  std::string recovered_litres() {
    return station_.text(
        "SELECT COALESCE(group_concat(printf('%g', f.volume), ' '), 'none') FROM fueling_order f JOIN order_items i ON "
        "i.id = f.order_item_id WHERE i.order_id IN (SELECT order_id FROM recovered_pour_orders)");
  }
  // volume amount moved-or-open of the stored fuelling order.
  std::string stored_pour() {
    return station_.text(
        "SELECT printf('%g %g ', volume, amount) || CASE WHEN d_move IS NULL THEN 'open' ELSE 'moved' END FROM "
        "fueling_order");
  }
  std::optional<std::string> link(const std::string& nozzle) {
    const auto dispenser = ctx_.dispensers().get("d-1");
    for (const auto& n : dispenser->nozzles) {
      if (n.id == nozzle) return n.fueling_order_id;
    }
    return std::nullopt;
  }

  station::testing::Station station_;
  station::CommandContext ctx_;
  std::shared_ptr<AnswerSender> sender_ = std::make_shared<AnswerSender>();
  FuelingResponseServices services_;
  std::vector<std::chrono::milliseconds> delays_;
};

TEST_F(FuelingAnswers, ADefaultProtocolPourStartsOnLiftSettlesAndCloses) {
  put_dispenser(DispenserProtocolType::BlueSky);
  const auto order_id = start_pour();

  // Lifted and idle, the preset not yet acknowledged: no start.
  status(kAnswerLifted);
  EXPECT_TRUE(sender_->kinds().empty());
  answer(bs::WriteVolumePreset{});
  events();
  // Acknowledged: the start goes out on every such poll, until the pump delivers.
  status(kAnswerLifted);
  status(kAnswerLifted);
  EXPECT_EQ(sender_->kinds(), (std::vector<K>{K::StartFueling, K::StartFueling}));
  EXPECT_TRUE(events().empty());  // the polls changed nothing
  sender_->clear();
  status(kAnswerPouring);
  status(kAnswerPouring);
  EXPECT_EQ(sender_->kinds(), (std::vector<K>{K::ReadFueling}));  // the stored state now shows start
  EXPECT_EQ(events(), (std::vector<std::string>{"DispenserSerial"}));

  tick(150, 1875);
  EXPECT_EQ(events(), (std::vector<std::string>{"DispenserSerial", "ActiveOrder"}));
  EXPECT_EQ(pour_of(active(order_id)).volume, dec("1.5"));
  EXPECT_EQ(stored_pour(), "1.5 1875 open");

  // The pump stops: same counters open one window; the first tick at or after 5 s closes.
  status(kAnswerLifted);
  tick(2000, 25000);
  EXPECT_EQ(events(),
            (std::vector<std::string>{"DispenserSerial", "DispenserSerial", "DispenserSettling", "ActiveOrder"}));
  station_.clock().advance(1500ms);
  tick(2000, 25000);
  EXPECT_EQ(events(), (std::vector<std::string>{"DispenserSerial", "ActiveOrder"}));
  station_.clock().advance(3500ms);
  tick(2000, 25000);
  EXPECT_EQ(events(), (std::vector<std::string>{"DispenserSerial", "DispenserSettling", "ActiveOrder"}));
  const auto closed = active(order_id);
  EXPECT_TRUE(pour_of(closed).d_move.has_value());
  EXPECT_EQ(pour_of(closed).volume, dec("20"));
  EXPECT_EQ(stored_pour(), "20 25000 moved");
  EXPECT_FALSE(ctx_.dispensers().get("d-1")->settling.has_value());
  EXPECT_EQ(link("n-1"), order_id);  // the link stays until the till closes the order

  // A late reading never changes the billed line, in memory or stored.
  tick(2100, 26250);
  EXPECT_EQ(pour_of(active(order_id)).volume, dec("20"));
  EXPECT_EQ(stored_pour(), "20 25000 moved");
  EXPECT_EQ(events(), (std::vector<std::string>{"DispenserSerial"}));
}

TEST_F(FuelingAnswers, TheSettleWindowFollowsTheCounterTimings) {
  struct SettleTimingCase {
    std::chrono::milliseconds at;
    std::uint32_t volume, amount;
    bool closes;
    std::optional<std::chrono::milliseconds> quiet_until;  // from t=0; none: no window
  };
  // Ticks 100/500 at 0, 0.5 and 1 s keep one window; 150/750 at 2 s restarts it until 7 s.
  const std::vector<SettleTimingCase> cases{
      {0ms, 100, 500, false, 5000ms},         {500ms, 100, 500, false, 5000ms},  {1000ms, 100, 500, false, 5000ms},
      {2000ms, 150, 750, false, 7000ms},      {3000ms, 150, 750, false, 7000ms}, {6999ms, 150, 750, false, 7000ms},
      {7000ms, 150, 750, true, std::nullopt},
  };
  const auto t0 = *types::UtcTime::from_unix(1'780'000'000);
  std::optional<records::SettlingState> window;
  for (const auto& c : cases) {
    const auto step = settle_step(true, false, window, c.volume, c.amount, t0 + c.at);
    EXPECT_EQ(step.close, c.closes) << c.at.count();
    ASSERT_EQ(step.window.has_value(), c.quiet_until.has_value()) << c.at.count();
    if (step.window) {
      EXPECT_EQ(step.window->quiet_until, t0 + *c.quiet_until) << c.at.count();
      EXPECT_EQ(step.window->last_seen, t0 + c.at);
    }
    window = step.window;
  }
  // A closed gate keeps nothing; an own-transaction pump closes at once.
  EXPECT_FALSE(settle_step(false, false, window, 1, 1, t0).window.has_value());
  EXPECT_TRUE(settle_step(true, true, std::nullopt, 1, 1, t0).close);

  // The same timings through the answer path: one "settle window opened" and the close at 7 s.
  put_dispenser(DispenserProtocolType::BlueSky);
  const auto order_id = start_pour();
  std::chrono::milliseconds clock_at{0};
  int settling_events = 0;
  for (const auto& c : cases) {
    station_.clock().advance(c.at - clock_at);
    clock_at = c.at;
    tick(c.volume, c.amount);
    for (const auto& e : events()) settling_events += e == "DispenserSettling";
    EXPECT_EQ(pour_of(active(order_id)).d_move.has_value(), c.closes) << c.at.count();
  }
  EXPECT_EQ(settling_events, 3);  // opened at 0, restarted at 2 s, ended at 7 s
  EXPECT_EQ(stored_pour(), "1.5 750 moved");
}

TEST_F(FuelingAnswers, StatusPollsEndAQuietWindowWithTheLastCounters) {
  put_dispenser(DispenserProtocolType::Korvane);
  const auto order_id = start_pour();
  tick(420, 5250);  // the stored state has no start: the window opens
  ASSERT_TRUE(ctx_.dispensers().get("d-1")->settling.has_value());
  sender_->clear();
  station_.clock().advance(1999ms);
  status(kAnswerLifted);
  EXPECT_EQ(sender_->kinds(), (std::vector<K>{K::ReadFueling}));  // a window asks for the counters
  EXPECT_FALSE(pour_of(active(order_id)).d_move.has_value());
  events();
  station_.clock().advance(1ms);
  status(kAnswerLifted);
  EXPECT_EQ(events(), (std::vector<std::string>{"DispenserSettling", "ActiveOrder"}));
  EXPECT_EQ(stored_pour(), "4.2 5250 moved");

  // The reading the window asked for comes after the next order took the nozzle: it is the
  // closed pour's, never the next order's.
  const auto next_id = start_pour();
  tick(420, 5250);
  EXPECT_TRUE(pour_of(active(next_id)).volume.is_zero());
  EXPECT_FALSE(ctx_.dispensers().get("d-1")->settling.has_value());
}

TEST_F(FuelingAnswers, ThePumpDeliveringAgainDropsTheWindowWithoutClosing) {
  put_dispenser(DispenserProtocolType::BlueSky);
  const auto order_id = start_pour();
  tick(420, 5250);
  events();
  station_.clock().advance(3s);
  status(kAnswerPouring);
  EXPECT_EQ(last_payload("DispenserSettling"), R"({"DispenserSettling":{"side":"d-1","settling":null}})");
  EXPECT_FALSE(ctx_.dispensers().get("d-1")->settling.has_value());
  EXPECT_FALSE(pour_of(active(order_id)).d_move.has_value());
}

TEST_F(FuelingAnswers, AnOwnTransactionPumpStartsAfterTheAckAndClosesOnTheFirstStoppedTick) {
  put_dispenser(DispenserProtocolType::Sanki);
  const auto order_id = start_pour();
  answer(bs::WriteVolumePreset{});
  EXPECT_EQ(delays_, (std::vector<std::chrono::milliseconds>{100ms}));
  EXPECT_EQ(sender_->kinds(), (std::vector<K>{K::StartFueling}));
  sender_->clear();
  status(kAnswerLifted);  // no start from status answers on these pumps
  EXPECT_TRUE(sender_->kinds_to(1).empty());
  EXPECT_EQ(sender_->kinds_to(2), (std::vector<K>{K::ReadTotal})) << "the side's other nozzle is read";

  status(kAnswerPouring);
  tick(500, 6250);  // stored start: the pour goes on
  EXPECT_FALSE(pour_of(active(order_id)).d_move.has_value());
  status(kAnswerLifted);
  tick(1000, 12500);
  EXPECT_EQ(stored_pour(), "10 12500 moved");
  EXPECT_FALSE(ctx_.dispensers().get("d-1")->settling.has_value());

  // A late tick is dropped; the pump's transaction record is final and completes again.
  tick(1010, 12625);
  EXPECT_EQ(stored_pour(), "10 12500 moved");
  answer(bs::ReadTransaction{records::TransactionPresetKind::Volume, 7, 1, 1001, 12513, 1250});
  EXPECT_EQ(stored_pour(), "10.01 12513 moved");
  EXPECT_EQ(pour_of(active(order_id)).amount, dec("12513"));

  // A default-protocol acknowledgement sends nothing.
  put_dispenser(DispenserProtocolType::BlueSky);
  sender_->clear();
  answer(bs::WriteAmountPreset{});
  EXPECT_TRUE(sender_->kinds().empty());
}

// A Sanki or Azt pump repeats its record of a finished pour until the transaction is closed, and a
// reading asked for as that pour ended may come late; the till may have started the next sale on
// the nozzle by then. Neither may complete the next order, while the next order's own readings
// and record (an Azt one may carry the same figures) do.
TEST_F(FuelingAnswers, ThePumpsRecordOfThePreviousPourNeverCompletesTheNextOrder) {
  struct PreviousRecordCase {
    std::string label;
    DispenserProtocolType protocol;
    std::uint8_t snr, next_snr;  // Azt numbers nothing
    bool read_before_next_sale;  // the record came while the previous order still held the nozzle
    bool after_restart;          // the record reached no order: its pour is from before the restart
    std::uint32_t volume, amount;
  };
  const std::vector<PreviousRecordCase> cases{
      {"Sanki, read before the next sale", DispenserProtocolType::Sanki, 7, 8, true, false, 1000, 12500},
      {"Sanki, first read after the next sale", DispenserProtocolType::Sanki, 7, 8, false, false, 1001, 12513},
      {"Sanki, the record reached no order (a restart)", DispenserProtocolType::Sanki, 7, 8, false, true, 1000, 12500},
      {"Azt, read before the next sale", DispenserProtocolType::Azt, 0, 0, true, false, 1000, 12500},
      {"Azt, first read after the next sale", DispenserProtocolType::Azt, 0, 0, false, false, 1001, 12513},
      {"Azt, the record reached no order (a restart)", DispenserProtocolType::Azt, 0, 0, false, true, 1000, 12500},
  };
  const auto record = [](std::uint8_t snr, std::uint32_t volume, std::uint32_t amount) {
    return bs::ReadTransaction{records::TransactionPresetKind::Volume, snr, 1, volume, amount, 1250};
  };
  std::string last_order;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    forget_orders();
    put_dispenser(c.protocol);
    if (c.after_restart) {
      answer(record(c.snr, c.volume, c.amount));
    } else {
      const auto previous = start_pour();
      answer(bs::WriteVolumePreset{});
      status(kAnswerPouring);
      tick(500, 6250);
      status(kAnswerLifted);
      tick(1000, 12500);
      if (c.read_before_next_sale) {
        answer(record(c.snr, c.volume, c.amount));
      } else if (c.protocol == DispenserProtocolType::Azt) {
        // An Azt pour closes from a reading only once its record was asked for in vain, once at
        // its end and once at each reading after it (three asks).
        for (int ask = 0; ask < 3; ++ask) tick(1000, 12500);
      }
      EXPECT_TRUE(pour_of(active(previous)).d_move.has_value());
      // The till closes the previous order's fuelling: the nozzle lets it go.
      detach_order_from_nozzle(**ctx_.dispensers().write("d-1"), "n-1", previous);
    }
    const auto next = start_pour();
    ASSERT_EQ(link("n-1"), next);
    // The pump gives its totaliser, past the previous pour: the next order is armed at it and its
    // preset goes.
    const auto past_previous = station_.text(
        "SELECT COALESCE(MAX(a.volume_total + CAST(ROUND(f.volume * 100) AS INTEGER)), 0) FROM fueling_order_arming a "
        "JOIN fueling_order f ON f.id = a.fueling_order_id WHERE a.nozzle_id = 'n-1'");
    answer(bs::ReadTotal{std::max<std::uint64_t>(kAnswerTotal, std::stoull(past_previous)), 0});

    station::testing::LogCapture log(kUsecasesTarget);
    answer(record(c.snr, c.volume, c.amount));
    answer(record(c.snr, c.volume, c.amount));  // still reported until the pump closes it
    tick(c.volume, c.amount);                   // a reading asked for at the end of that pour
    EXPECT_EQ(pour_of(active(next)).volume, dec("0"));
    EXPECT_FALSE(pour_of(active(next)).d_move.has_value());
    const auto dropped = "warning transaction data dropped (addr=1, snr=" + std::to_string(c.snr) +
                         ", vol=" + std::to_string(c.volume) + ", amount=" + std::to_string(c.amount) +
                         "): the pump still reports the previous pour, order " + next + " has not poured yet";
    EXPECT_EQ(std::ranges::count(log.lines(), dropped), 2);
    const auto late_tick = "warning fueling tick dropped (addr=1, order=" + next + ", vol=" + std::to_string(c.volume) +
                           ", amount=" + std::to_string(c.amount) +
                           "): the pump has not begun this order's pour, the reading is the previous pour's";
    EXPECT_EQ(std::ranges::count(log.lines(), late_tick), 1);

    // The next order's own pour, begun on its start (these pumps pour a sale only on the start the
    // preset's acknowledgement schedules): once the pump showed it, its readings and its record
    // complete it, equal figures included.
    answer(bs::WriteVolumePreset{});
    status(kAnswerPouring);
    tick(500, 6250);
    EXPECT_EQ(pour_of(active(next)).volume, dec("5"));
    status(kAnswerLifted);
    answer(record(c.next_snr, c.volume, c.amount));
    EXPECT_TRUE(pour_of(active(next)).d_move.has_value());
    EXPECT_EQ(pour_of(active(next)).volume, litres_of_counter(c.volume));
    EXPECT_EQ(pour_of(active(next)).amount, money_of_counter(c.amount));
    last_order = next;
  }

  // A pour begun at the pump with no order after that one is adopted, and its readings are its own.
  detach_order_from_nozzle(**ctx_.dispensers().write("d-1"), "n-1", last_order);
  status(kAnswerPouring);
  tick(300, 3750);
  const auto adopted = link("n-1");
  ASSERT_TRUE(adopted.has_value());
  EXPECT_NE(*adopted, last_order);
  status(kAnswerLifted);
  tick(300, 3750);
  for (int ask = 0; ask < 3; ++ask) tick(300, 3750);  // an Azt pump's record asked for in vain
  EXPECT_TRUE(pour_of(active(*adopted)).d_move.has_value());
  EXPECT_EQ(pour_of(active(*adopted)).volume, dec("3"));
}

// A refusal of a preset that went to the pump may be another request's answer, come past the
// link's window: the pump may have taken the preset. The order goes only once a totaliser read
// after the refusal shows the pump never poured for it (a Shelf pump disarmed first, then read on
// a drained line, its own answer deciding); a totaliser past the order's arming makes the pour
// the order's.
TEST_F(FuelingAnswers, ARefusedPresetIsDroppedOnlyOnAnIdlePollOfItsNozzle) {
  put_dispenser(DispenserProtocolType::Shelf);
  const auto order_id = start_pour();
  answer(bs::PresetRefused{});
  EXPECT_TRUE(events().empty());   // recorded, waiting for the idle poll
  status(kAnswerIdleDown, "n-2");  // another nozzle: the refusal stays
  ASSERT_TRUE(ctx_.dispensers().get("d-1")->pending_refused_preset.has_value());
  events();
  status(kAnswerIdleDown);
  EXPECT_TRUE(find_order(order_id).has_value()) << "released before the pump was read";
  // Its totaliser is asked for (and n-2's, on its own idle status).
  EXPECT_EQ(std::ranges::count(sender_->kinds_to(1), K::ReadTotal), 1) << "the totaliser is asked for";
  EXPECT_EQ(last_payload("FuelingStartRefused"), "");
  ASSERT_TRUE(answer_inquiry(kAnswerIdleDown, kAnswerTotal, [&] { return !find_order(order_id).has_value(); }));
  const auto sent = kinds_sent();
  const auto stop = std::ranges::find(sent, K::StopFueling);
  ASSERT_NE(stop, sent.end()) << "the pump is disarmed before the release";
  EXPECT_NE(std::find(stop, sent.end(), K::ReadTotal), sent.end()) << "its totaliser is read after the disarm";
  EXPECT_EQ(last_payload("FuelingStartRefused"),
            R"({"FuelingStartRefused":{"nozzle_id":"n-1","order_id":")" + order_id + R"("}})");
  EXPECT_EQ(link("n-1"), std::nullopt);
  EXPECT_EQ(station_.text("SELECT deleted_at IS NOT NULL FROM orders WHERE id = '" + order_id + "'"), "1");

  // The pump took the preset after all and poured it unheard: its totaliser past the arming
  // makes the pour the order's, read and billed to it.
  forget_orders();
  put_dispenser(DispenserProtocolType::Shelf);
  const auto poured = start_pour("3");
  answer(bs::PresetRefused{});
  sender_->clear();
  ASSERT_TRUE(answer_inquiry(kAnswerIdleDown, kAnswerTotal + 300,
                             [&] { return std::ranges::count(kinds_sent(), K::ReadFueling) > 0; }));
  tick(300, 3750);
  ASSERT_TRUE(find_order(poured).has_value()) << "the order of a pour the pump made was released";
  EXPECT_EQ(pour_of(active(poured)).volume, dec("3"));
  EXPECT_EQ(last_payload("FuelingStartRefused"), "");
  events();
  forget_orders();

  // Busy on the poll, or pouring after all: the order stays.
  struct RefusalOutcomeCase {
    std::string label;
    std::function<void()> after_refusal;
    std::string refused_event;  // the FuelingStartRefused payload, empty for none
  };
  const std::vector<RefusalOutcomeCase> cases{
      {"authorized",
       [&] {
         auto s = kAnswerIdleDown;
         s.authorized = true;
         status(s);
       },
       ""},
      {"pouring", [&] { tick(1, 13); }, ""},
  };
  for (const auto& c : cases) {
    put_dispenser(DispenserProtocolType::Shelf);
    const auto kept = start_pour();
    answer(bs::PresetRefused{});
    c.after_refusal();
    EXPECT_EQ(last_payload("FuelingStartRefused"), c.refused_event) << c.label;
    EXPECT_FALSE(ctx_.dispensers().get("d-1")->pending_refused_preset.has_value()) << c.label;
    EXPECT_TRUE(find_order(kept).has_value()) << c.label;
    EXPECT_EQ(link("n-1"), kept) << c.label;
    ctx_.active_orders().set({});
    events();
  }

  // A refusal on a nozzle without an untouched order is reported at once.
  put_dispenser(DispenserProtocolType::Shelf);
  answer(bs::PresetRefused{});
  EXPECT_EQ(last_payload("FuelingStartRefused"), R"({"FuelingStartRefused":{"nozzle_id":"n-1","order_id":null}})");
}

// The release of a preset whose answer never came, on a pump that runs it on the lift, rests on
// the pump's own answers to its disarm and to a totaliser read after it (each sent on a drained
// line): the own read proves the pump took the disarm, not that it obeyed it. A Genuine pump
// refuses a zero preset while it pours or keeps its preset, so its release waits for its own
// acceptance of the zero preset; a refusal keeps the order (the nozzle still authorised), and an
// answer that may be an older request's, or none, decides nothing: the disarm and the read go
// again. A Shelf stop, never refused, needs no answer of its own.
TEST_F(FuelingAnswers, AnUnansweredPresetIsReleasedOnlyOnThePumpsOwnAcceptanceOfItsDisarm) {
  struct DisarmAnswerCase {
    std::string label;
    DispenserProtocolType protocol;
    std::function<void()> answer_disarm;  // what the line gives for the disarm, before the read's answer
    bool read_own;                        // the read's answer is its own
    bool released;                        // on the next status
    bool still_authorized;                // the nozzle is shown authorised, the order kept
  };
  const std::vector<DisarmAnswerCase> cases{
      {"accepted", DispenserProtocolType::Genuine, [&] { answer_own(bs::WriteVolumePreset{}); }, true, true, false},
      {"its answer late, drained away before the read", DispenserProtocolType::Genuine, [] {}, true, false, false},
      {"acknowledged, not its own answer", DispenserProtocolType::Genuine, [&] { answer(bs::WriteVolumePreset{}); },
       true, false, false},
      {"refused, its own answer", DispenserProtocolType::Genuine, [&] { answer_own(bs::ReadErrorCode{0x05}); }, true,
       false, true},
      {"accepted, the read's answer not its own", DispenserProtocolType::Genuine,
       [&] { answer_own(bs::WriteVolumePreset{}); }, false, false, false},
      {"a stop, never refused", DispenserProtocolType::Shelf, [] {}, true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(types::enum_name(c.protocol)) + ", the disarm " + c.label);
    forget_orders();
    fueling_nozzles(ctx_.app().state).set({});
    put_dispenser(c.protocol);
    const auto order_id = start_pour("3");
    for (int i = 0; i < kNozzleAnswerStatuses; ++i) status(kAnswerLifted);  // the preset's answer never came
    const K disarm = c.protocol == DispenserProtocolType::Shelf ? K::StopFueling : K::PresetVolume;
    ASSERT_TRUE(inquire_until_disarmed());
    EXPECT_EQ(sender_->newest_drained(disarm), c.protocol == DispenserProtocolType::Genuine)
        << "a zero preset goes on a drained line, its own answer deciding";
    events();
    c.answer_disarm();
    if (c.read_own) {
      answer_own(bs::ReadTotal{kAnswerTotal, 0});  // not past the arming
    } else {
      answer(bs::ReadTotal{kAnswerTotal, 0});
    }
    sender_->clear();
    status(kAnswerLifted);
    if (c.released) {
      // The pump's figures of its last pour are asked for before the release: none here.
      EXPECT_TRUE(find_order(order_id).has_value());
      EXPECT_EQ(kinds_sent(), (std::vector<K>{K::ReadTransaction}));
      answer(bs::ReadTransaction{});
      status(kAnswerLifted);
    }
    EXPECT_EQ(!find_order(order_id).has_value(), c.released);
    if (c.released) {
      EXPECT_EQ(last_payload("FuelingStartRefused"),
                R"({"FuelingStartRefused":{"nozzle_id":"n-1","order_id":")" + order_id + R"("}})");
      EXPECT_EQ(link("n-1"), std::nullopt);
      continue;
    }
    EXPECT_EQ(link("n-1"), order_id);
    EXPECT_EQ(last_payload("FuelingStartRefused"), "");
    EXPECT_EQ(ctx_.dispensers().get("d-1")->fueling_state.authorized, c.still_authorized);
    if (c.still_authorized) {
      EXPECT_NE(last_payload("NozzleStillAuthorized"), "");
      for (int i = 0; i < 2 * kReleaseAskSpacing; ++i) status(kAnswerLifted);
      EXPECT_TRUE(find_order(order_id).has_value()) << "the pump kept the preset: its pour is the order's";
      EXPECT_EQ(std::ranges::count(kinds_sent(), disarm), 0) << "no release after a refusal";
      continue;
    }
    // Nothing decided: the disarm and the read go again, and the pump's own answers to them release
    // the order.
    for (int i = 1; i < kReleaseAskSpacing; ++i) status(kAnswerLifted);
    EXPECT_TRUE(find_order(order_id).has_value());
    EXPECT_EQ(std::ranges::count(kinds_sent(), disarm), 1) << "asked again after kReleaseAskSpacing statuses";
    EXPECT_TRUE(sender_->newest_drained(disarm));
    const auto& sent = sender_->sent;
    const auto again = std::ranges::find_if(sent, [&](const auto& m) { return m.command.kind == disarm; });
    EXPECT_TRUE(std::any_of(again, sent.end(), [](const auto& m) {
      return m.command == station::DispenserCommand{K::ReadTotal, 0, 0, true};
    })) << "a drained read after it";
    answer_own(bs::WriteVolumePreset{});
    answer_own(bs::ReadTotal{kAnswerTotal, 0});
    status(kAnswerLifted);
    answer(bs::ReadTransaction{});
    status(kAnswerLifted);
    EXPECT_FALSE(find_order(order_id).has_value());
    EXPECT_EQ(link("n-1"), std::nullopt);
  }
}

// A Shelf stop ends a pour running as well as the preset held: as the disarm of a preset whose
// answer never came it goes only once the pump's own status, asked on a drained line, shows none
// running. Statuses that may be older requests' answers (the nozzle as it was before the pump took
// the preset) send no stop; the check goes again while its own answer does not come; and the
// pump's own status showing the sale's pour carries the order on, no stop sent at all.
TEST_F(FuelingAnswers, AShelfStopGoesOnlyOnThePumpsOwnStatusShowingNoPour) {
  put_dispenser(DispenserProtocolType::Shelf);
  const auto order_id = start_pour("3");
  for (int i = 0; i < kNozzleAnswerStatuses; ++i) status(kAnswerLifted);  // the preset's answer never came
  const auto checks = [&] { return std::ranges::count(kinds_sent(), K::GetStatus); };
  for (int i = 0; i < 4 * kNozzleAnswerStatuses && checks() == 0; ++i) {
    const auto asked = std::ranges::count(kinds_sent(), K::ReadTotal);
    status(kAnswerLifted);
    if (std::ranges::count(kinds_sent(), K::ReadTotal) > asked) answer(bs::ReadTotal{kAnswerTotal, 0});
  }
  ASSERT_EQ(checks(), 1) << "the pump's own status is asked for before the stop";
  EXPECT_TRUE(sender_->newest_drained(K::GetStatus)) << "on a drained line";
  EXPECT_EQ(std::ranges::count(kinds_sent(), K::StopFueling), 0)
      << "no stop on statuses that may answer older requests";
  for (int i = 0; i < kReleaseAskSpacing; ++i) status(kAnswerLifted);
  EXPECT_EQ(checks(), 2) << "asked again while its own answer does not come";
  EXPECT_EQ(std::ranges::count(kinds_sent(), K::StopFueling), 0);
  answer_own(bs::DispenserState{kAnswerPouring});
  for (int i = 0; i < 2 * kReleaseAskSpacing; ++i) {
    tick(static_cast<std::uint32_t>(10 * (i + 1)), static_cast<std::uint32_t>(125 * (i + 1)));
    status(kAnswerPouring);
  }
  EXPECT_EQ(std::ranges::count(kinds_sent(), K::StopFueling), 0) << "the sale's pour was stopped";
  ASSERT_TRUE(find_order(order_id).has_value());
  EXPECT_EQ(link("n-1"), order_id);
  EXPECT_EQ(last_payload("FuelingStartRefused"), "");
}

// A totaliser may lag behind the pour it made: its own answer not past the arming, after the
// disarm of a preset whose answer never came, is no proof the pump never took the preset. The
// pump's figures of its last pour are asked for before the release; a pour they show since the
// arming holds the order while the totaliser is read again, and it is the sale's once the
// totaliser moves past the arming. Figures of no pour, or a totaliser that stands at the arming
// over the settled span (the figures another pour's), release it as before.
TEST_F(FuelingAnswers, AnUnansweredPresetIsNotReleasedOnATotaliserLaggingBehindItsPour) {
  struct LaggingCase {
    std::string label;
    bs::ReadTransaction figures;  // the pump's record of its last pour
    std::uint64_t total_later;    // the totaliser on the reads after it
    bool billed;                  // the order closes at the record's figures
    bool billed_before = false;   // a pour of the very same figures billed on the nozzle before
  };
  const bs::ReadTransaction poured{records::TransactionPresetKind::Volume, 9, 1, 300, 3750, 12500};
  const std::vector<LaggingCase> cases{
      {"the sale's pour, the totaliser catching up", poured, kAnswerTotal + 300, true},
      {"no pour", bs::ReadTransaction{}, kAnswerTotal, false},
      {"another pour's, the totaliser standing at the arming", poured, kAnswerTotal, false},
      {"the sale's pour, of the figures of the one billed before", poured, kAnswerTotal + 300, true, true},
      {"the pour billed before, the totaliser standing at the arming", poured, kAnswerTotal, false, true},
  };
  for (const auto protocol : {DispenserProtocolType::Shelf, DispenserProtocolType::Genuine}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(types::enum_name(protocol)) + ": " + c.label);
      forget_orders();
      fueling_nozzles(ctx_.app().state).set({});
      put_dispenser(protocol);
      if (c.billed_before) {
        station_.exec(
            "INSERT INTO fueling_order (id, title, d_created, d_move, order_item_id, nozzle_id, preset_volume, "
            "preset_amount, volume, amount, preset_type, fueling_type, created_at, updated_at) VALUES ('f-before', "
            "'Pour', '2025-12-31T23:00:00+00:00', '2025-12-31T23:01:00+00:00', 'i-before', 'n-1', 3.0, 0.0, 3.0, "
            "3750.0, 'Volume', 'Regular', '2025-12-31T23:00:00+00:00', '2025-12-31T23:01:00+00:00')");
      }
      const auto order_id = start_pour("3");
      for (int i = 0; i < kNozzleAnswerStatuses; ++i) status(kAnswerLifted);  // the preset's answer never came
      ASSERT_TRUE(inquire_until_disarmed());
      events();
      if (protocol == DispenserProtocolType::Genuine) answer_own(bs::WriteVolumePreset{});
      // The pump took the preset and poured 3 l on it; its totaliser still gives the count before.
      answer_own(bs::ReadTotal{kAnswerTotal, 0});
      // The pump answers as it is asked, its totaliser at `total_later` from now on.
      bool closed = false;
      for (int i = 0; i < 4 * kNozzleAnswerStatuses && find_order(order_id) && !closed; ++i) {
        sender_->clear();
        answer_clock_moves(std::chrono::seconds(1));
        status(kAnswerIdleDown);
        for (const auto kind : kinds_sent()) {
          if (kind == K::ReadTransaction) answer(c.figures);
          if (kind == K::ReadTotal) answer(bs::ReadTotal{c.total_later, 0});
          if (kind == K::ReadFueling) tick(c.figures.volume, c.figures.amount);
        }
        const auto order = find_order(order_id);
        closed = order && pour_of(*order).d_move.has_value();
      }
      if (c.billed) {
        ASSERT_TRUE(closed) << "the pour the pump made on the preset is the sale's";
        EXPECT_EQ(pour_of(active(order_id)).volume, dec("3"));
        EXPECT_EQ(pour_of(active(order_id)).amount, dec("3750"));
        EXPECT_EQ(last_payload("FuelingStartRefused"), "");
      } else {
        EXPECT_FALSE(find_order(order_id).has_value()) << "released once nothing shows a pour";
        EXPECT_EQ(last_payload("FuelingStartRefused"),
                  R"({"FuelingStartRefused":{"nozzle_id":"n-1","order_id":")" + order_id + R"("}})");
      }
    }
  }
}

TEST_F(FuelingAnswers, APourWithoutAnOrderIsAdoptedOrRelinked) {
  put_dispenser(DispenserProtocolType::BlueSky);
  status(kAnswerPouring);
  events();
  tick(0, 0);  // nothing poured yet: dropped
  EXPECT_TRUE(ctx_.active_orders().copy().empty());
  tick(250, 3125);
  EXPECT_EQ(events(), (std::vector<std::string>{"DispenserSerial", "DispenserSerial", "Dispenser", "ActiveOrder",
                                                "ActiveOrder"}));
  const auto orders = ctx_.active_orders().copy();
  ASSERT_EQ(orders.size(), 1u);
  const auto adopted = *orders[0].id;
  EXPECT_EQ(link("n-1"), adopted);
  EXPECT_EQ(pour_of(orders[0]).preset_volume, dec("999.99"));
  EXPECT_EQ(pour_of(orders[0]).volume, dec("2.5"));
  EXPECT_EQ(stored_pour(), "2.5 3125 open");

  // The link lost (a restart, say): the next tick finds the pour's order again.
  ctx_.dispensers().write("d-1").value()->nozzles[0].fueling_order_id.reset();
  tick(300, 3750);
  EXPECT_EQ(link("n-1"), adopted);
  EXPECT_EQ(ctx_.active_orders().copy().size(), 1u);
  EXPECT_EQ(stored_pour(), "3 3750 open");
}

TEST_F(FuelingAnswers, CardReadsAtThePumpAreCheckedAgainstStateAndDates) {
  put_dispenser(DispenserProtocolType::BlueSky);
  dorvant::testing::rows::client("c1")
      .name("Fleet")
      .login("fleet")
      .password("x")
      .stamped(kAnswerStamp)
      .insert(*station_.store());
  const auto now = station_.clock().now_utc();
  struct CardReadCase {
    std::string label;
    std::string state;
    types::UtcTime d_begin, d_end;
    bool deleted;
    std::string reason;  // empty: CardRead
  };
  const std::vector<CardReadCase> cases{
      {"valid until now", "Ready", now - 24h, now, false, ""},
      {"pouring card", "Pour", now - 24h, now + 24h, false, ""},
      {"expired a second ago", "Ready", now - 24h, now - 1s, false, "card_expired"},
      {"not yet active", "Ready", now + 1s, now + 24h, false, "card_not_yet_active"},
      {"blocked outside dates", "Blocked", now + 1h, now - 1h, false, "card_blocked"},
      {"deleted", "Ready", now - 24h, now + 24h, true, "card_not_found"},
  };
  for (const auto& c : cases) {
    station_.exec("DELETE FROM cards");
    auto card = dorvant::testing::rows::card("card").name("card").client("c1").hw_id("000000FF").state(c.state);
    card.row.d_begin = c.d_begin;
    card.row.d_end = c.d_end;
    card.stamped(kAnswerStamp);
    if (c.deleted) card.deleted("2026-01-02T00:00:00+00:00");
    card.insert(*station_.store());
    station_.desktop().clear();
    answer(bs::ReadCardId{255});
    if (c.reason.empty()) {
      EXPECT_NE(last_payload("CardRead"), "") << c.label;
    } else {
      EXPECT_EQ(last_payload("CardReadError"),
                R"({"CardReadError":{"hw_id":"000000FF","reason":")" + c.reason + R"("}})")
          << c.label;
    }
  }
  EXPECT_EQ(card_hw_id(0), "00000000");
  EXPECT_EQ(card_hw_id(0x1A2B), "00001A2B");
}

TEST_F(FuelingAnswers, AFailedCompletionIsRetriedUntilItHolds) {
  put_dispenser(DispenserProtocolType::Azt);
  const auto order_id = start_pour();
  answer(bs::WriteVolumePreset{});  // acknowledged: its start goes
  status(kAnswerPouring);
  station_.exec(
      "CREATE TRIGGER refuse_order_update BEFORE UPDATE ON orders BEGIN SELECT RAISE(ABORT, 'disk busy'); END");
  status(kAnswerLifted);
  tick(800, 10000);  // the pour's last figures; its record, asked for, closes it
  answer(bs::ReadTransaction{records::TransactionPresetKind::Volume, 0, 1, 800, 10000, 1250});
  EXPECT_EQ(pending_fueling_completions(ctx_), (std::vector<std::string>{order_id}));
  EXPECT_EQ(stored_pour(), "8 10000 open");  // the close rolled back whole: the running figures only
  EXPECT_EQ(pour_of(active(order_id)).volume, dec("8"));

  station_.exec("DROP TRIGGER refuse_order_update");
  status(kAnswerLifted);  // too soon: the retry waits a second
  EXPECT_EQ(stored_pour(), "8 10000 open");
  station_.clock().advance(1s);
  events();
  status(kAnswerLifted);
  EXPECT_EQ(stored_pour(), "8 10000 moved");
  EXPECT_TRUE(pending_fueling_completions(ctx_).empty());
  EXPECT_EQ(events(), (std::vector<std::string>{"ActiveOrder"}));
}

TEST_F(FuelingAnswers, EntryRulesAndShortAnswers) {
  put_dispenser(DispenserProtocolType::Shelf);
  // Sh answers and unknown dispensers only stamp the activity.
  handle_dispenser_response(ctx_, {{1, false, "n-1", "d-1"}, records::ShAnswer{records::sh::CommandOk{}}}, services_);
  handle_dispenser_response(ctx_, {{1, false, "n-1", "d-9"}, records::BsAnswer{bs::ReadTotal{1, 2}}}, services_);
  EXPECT_TRUE(events().empty());
  EXPECT_FALSE(ctx_.dispensers().get("d-1")->selected_nozzle_id.has_value());

  // Any answer selects its nozzle; an idle poll of another nozzle of a Shelf pump is ignored.
  answer(bs::StopFueling{});
  EXPECT_EQ(ctx_.dispensers().get("d-1")->selected_nozzle_id, "n-1");
  auto lifted = kAnswerLifted;
  status(lifted);
  status(kAnswerIdleDown, "n-2");
  EXPECT_EQ(ctx_.dispensers().get("d-1")->fueling_state, lifted);
  EXPECT_EQ(ctx_.dispensers().get("d-1")->selected_nozzle_id, "n-1");
  auto authorized = kAnswerIdleDown;
  authorized.authorized = true;
  status(authorized, "n-2");
  EXPECT_EQ(ctx_.dispensers().get("d-1")->selected_nozzle_id, "n-2");
  // n-2 put back idle: its own status no longer has it in use, so n-1's statuses below are the
  // pump's (an idle status of a nozzle is the pump's state only while no other nozzle is in use).
  status(kAnswerIdleDown, "n-2");
  events();

  // Error codes: a known one is kept, an unknown one clears; a clean status clears and publishes.
  struct ErrorCodeCase {
    std::uint8_t code;
    std::optional<records::DispenserErrorCode> error;
  };
  for (const auto& c : std::vector<ErrorCodeCase>{{32, records::DispenserErrorCode::E32GunUpEnterMenu},
                                                  {0, std::nullopt},
                                                  {33, std::nullopt},
                                                  {1, records::DispenserErrorCode::E01Sensor}}) {
    answer(bs::ReadErrorCode{c.code});
    EXPECT_EQ(ctx_.dispensers().get("d-1")->error, c.error) << int(c.code);
    EXPECT_EQ(events(), (std::vector<std::string>{"Dispenser"}));
  }
  sender_->clear();
  auto broken = kAnswerIdleDown;
  broken.is_error = true;
  broken.card = true;
  status(broken);
  EXPECT_EQ(sender_->kinds(), (std::vector<K>{K::ReadErrorCode}));  // the card is read on the next poll
  status(kAnswerIdleDown);
  EXPECT_EQ(sender_->kinds(), (std::vector<K>{K::ReadErrorCode, K::ReadCardId}));
  EXPECT_FALSE(ctx_.dispensers().get("d-1")->error.has_value());
  EXPECT_EQ(events(), (std::vector<std::string>{"DispenserSerial", "Dispenser", "DispenserSerial"}));

  // The keyboard preset flag is reset before the answer is published.
  sender_->clear();
  answer(bs::ReadKBPreset{records::PresetType::Volume, 1000});
  EXPECT_EQ(sender_->kinds(), (std::vector<K>{K::ResetKbPresetFlag}));
  EXPECT_EQ(events(), (std::vector<std::string>{"DispenserSerial"}));
}

// After a restart an order may still hold a pour the pump has since finished, or never began.
// The pump's figures are the order's only when something proves it: figures in the line from
// before the stop, a totaliser moved past the reading stored when the order was armed, or the
// pump's figures of its last pour showing a pour no sale was billed; a pump that delivers carries
// the pour on. Anything else is an older sale's, and the order is released once the pump's
// figures of its last pour show no pour, its preset taken off the pump (or started, when its
// own-transaction pump holds its preset).
TEST_F(FuelingAnswers, APourOpenAtStartUpIsReadBackStartedOrReleased) {
  struct RestoredPourCase {
    std::string label;
    DispenserProtocolType protocol;
    std::uint32_t recorded;  // hundredths written into the order before the restart
    bool armed_total;        // the order stored the totaliser when it was armed
    DispenserFuelingState state;
    std::vector<K> first;                // sent on the first status
    std::optional<std::uint64_t> total;  // the totaliser the pump answers then
    std::vector<K> second;               // sent on the next status
    std::optional<std::pair<std::uint32_t, std::uint32_t>> reading;
    std::string pour;     // "" when the order is released
    std::vector<K> then;  // sent on the status after the reading
  };
  DispenserFuelingState authorized = kAnswerLifted;
  authorized.authorized = true;
  const std::vector<RestoredPourCase> cases{
      {"figures from before the stop: the totaliser first, then read back",
       DispenserProtocolType::Genuine,
       150,
       true,
       kAnswerLifted,
       {K::ReadTotal},
       kAnswerTotal + 400,
       {K::ReadFueling},
       std::pair<std::uint32_t, std::uint32_t>{400, 50},
       "4 50 moved",
       {}},
      {"the totaliser moved: read back",
       DispenserProtocolType::Sanki,
       0,
       true,
       kAnswerLifted,
       {K::ReadTotal},
       kAnswerTotal + 400,
       {K::ReadFueling},
       std::pair<std::uint32_t, std::uint32_t>{400, 5000},
       "4 5000 moved",
       {}},
      {"the totaliser stood still, the display at no pour: released, the preset set to zero",
       DispenserProtocolType::BlueSky,
       0,
       true,
       kAnswerLifted,
       {K::ReadTotal},
       kAnswerTotal,
       {K::ReadFueling},
       std::pair<std::uint32_t, std::uint32_t>{0, 0},
       "",
       {K::PresetVolume}},
      {"no totaliser stored: the preset never reached the pump, its last pour is not asked, any preset left set "
       "to zero",
       DispenserProtocolType::Azt,
       0,
       false,
       kAnswerIdleDown,
       {K::PresetVolume},
       std::nullopt,
       {},
       std::nullopt,
       "",
       {}},
      {"no figures, litres recorded: the totaliser asked first, stays open",
       DispenserProtocolType::Shelf,
       150,
       true,
       kAnswerLifted,
       {K::ReadTotal},
       std::nullopt,
       {},
       std::nullopt,
       "1.5 19 open",
       {}},
      {"preset held: the lost start",
       DispenserProtocolType::Sanki,
       0,
       true,
       authorized,
       {K::ReadTotal},
       kAnswerTotal,
       {K::StartFueling},
       std::nullopt,
       "0 0 open",
       {}},
      {"still pouring: the ticks carry on",
       DispenserProtocolType::Azt,
       150,
       true,
       kAnswerPouring,
       {},
       std::nullopt,
       {K::ReadFueling},
       std::nullopt,
       "1.5 19 open",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    forget_orders();
    put_dispenser(c.protocol);
    const auto order_id = start_pour("4");
    // Its start went out before the restart, as for any pour these cases read back.
    station_.exec("INSERT INTO fueling_order_start_sent SELECT fueling_order_id, created_at FROM fueling_order_arming");
    if (!c.armed_total) station_.exec("DELETE FROM fueling_order_arming");
    if (c.recorded != 0) {
      auto applied = apply_fueling_reading(ctx_.active_orders(), 1, order_id, c.recorded, 19, "test", ClosedPour::Drop);
      ASSERT_TRUE(applied && repositories::update_fueling_order(*station_.store(), applied->fueling_order,
                                                                station_.clock().now_utc()));
    }
    // The restart: a fresh dispenser entry with only the link restored, nothing kept in memory.
    fueling_nozzles(ctx_.app().state).set({});
    put_dispenser(c.protocol);
    ctx_.dispensers().write("d-1").value()->nozzles[0].fueling_order_id = order_id;
    note_pours_to_recover(ctx_.app(), ctx_.active_orders().copy());
    const auto to_recover = pours_to_recover(ctx_);
    EXPECT_NE(std::ranges::find(to_recover, order_id), to_recover.end());

    status(c.state);
    EXPECT_EQ(sender_->kinds_to(1), c.first);
    sender_->clear();
    if (c.total) answer(bs::ReadTotal{*c.total, 0});
    if (find_order(order_id)) {
      status(c.state);
      EXPECT_EQ(sender_->kinds(), c.second);
    }
    if (c.reading) tick(c.reading->first, c.reading->second);
    if (!c.then.empty() && find_order(order_id)) {
      sender_->clear();
      status(c.state);
      EXPECT_EQ(sender_->kinds(), c.then);
    }
    if (c.pour.empty()) {
      EXPECT_FALSE(find_order(order_id).has_value()) << "released";
      EXPECT_EQ(station_.text("SELECT deleted_at IS NOT NULL FROM orders"), "1");
      EXPECT_EQ(link("n-1"), std::nullopt);
    } else {
      EXPECT_EQ(stored_pour(), c.pour);
    }
    sender_->clear();
  }

  // A pump that gives no totaliser proves nothing, its figures of its last pour those of the sale
  // billed there before: after ten statuses the order goes.
  forget_orders();
  put_dispenser(DispenserProtocolType::Azt);
  const auto billed = start_pour("1.2");
  answer(bs::WriteVolumePreset{});
  status(kAnswerLifted);
  answer(bs::ReadTotal{kAnswerTotal + 120, 0});
  answer(bs::ReadTransaction{records::TransactionPresetKind::None, 0, 1, 120, 1500, 1250});
  ASSERT_EQ(stored_pour(), "1.2 1500 moved");
  ctx_.active_orders().with(
      [&](auto& orders) { std::erase_if(orders, [&](const auto& o) { return o.id == billed; }); });
  status(kAnswerLifted);
  ASSERT_EQ(link("n-1"), std::nullopt);
  note_volume_total(ctx_, "n-1", kAnswerTotal + 120, true);
  const auto silent = start_pour("4");
  fueling_nozzles(ctx_.app().state).set({});
  put_dispenser(DispenserProtocolType::Azt);
  ctx_.dispensers().write("d-1").value()->nozzles[0].fueling_order_id = silent;
  note_pours_to_recover(ctx_.app(), ctx_.active_orders().copy());
  for (int i = 0; i < 12 && find_order(silent); ++i) {
    tick(120, 1500);  // the display's figures, the billed sale's: never taken
    status(kAnswerLifted);
  }
  EXPECT_FALSE(find_order(silent).has_value());
  EXPECT_EQ(station_.text("SELECT COUNT(*) FROM fueling_order WHERE volume <> '0'"), "1") << "the billed sale alone";
}

// A pour open across a restart whose pump gives its figures of its last pour before its totaliser
// is read back: figures that are not the last pour billed on the nozzle may still be billed (two
// pours keyed while the core was down, billed as one nobody sold, the figures the last of them).
// They show no pour until the totaliser stands past the arming: one that stands at it releases
// the sale, and one that moves past it bills the sale those figures. Before, the figures alone
// billed the sale a pour billed already.
TEST_F(FuelingAnswers, AfterARestartFiguresBeforeTheTotaliserWaitForIt) {
  for (const auto protocol : {DispenserProtocolType::Shelf, DispenserProtocolType::Sanki}) {
    for (const bool moved : {false, true}) {
      SCOPED_TRACE(std::string(types::enum_name(protocol)) + (moved ? ": the totaliser past the arming" : ""));
      forget_orders();
      fueling_nozzles(ctx_.app().state).set({});
      put_dispenser(protocol);
      // The pours nobody sold: 5 l billed as one, the pump's last of them 3 l.
      station_.exec(
          "INSERT INTO fueling_order (id, title, d_created, d_move, order_item_id, nozzle_id, preset_volume, "
          "preset_amount, volume, amount, preset_type, fueling_type, created_at, updated_at) VALUES ('f-before', "
          "'Pour', '2025-12-31T23:00:00+00:00', '2025-12-31T23:01:00+00:00', 'i-before', 'n-1', 5.0, 0.0, 5.0, "
          "6250.0, 'Volume', 'Regular', '2025-12-31T23:00:00+00:00', '2025-12-31T23:01:00+00:00')");
      const auto sale = start_pour("4");
      station_.exec(
          "INSERT INTO fueling_order_start_sent SELECT fueling_order_id, created_at FROM fueling_order_arming");
      // The restart: a fresh dispenser entry with only the link restored, nothing kept in memory.
      fueling_nozzles(ctx_.app().state).set({});
      put_dispenser(protocol);
      ctx_.dispensers().write("d-1").value()->nozzles[0].fueling_order_id = sale;
      note_pours_to_recover(ctx_.app(), ctx_.active_orders().copy());
      const bs::ReadTransaction last{records::TransactionPresetKind::None, 4, 1, 300, 3750, 1250};
      answer(last);
      const std::uint64_t total = moved ? kAnswerTotal + 300 : kAnswerTotal;
      for (int i = 0; i < 8 * kNozzleAnswerStatuses && find_order(sale) && !pour_of(active(sale)).d_move; ++i) {
        sender_->clear();
        answer_clock_moves(std::chrono::seconds(1));
        status(kAnswerIdleDown);
        for (const auto kind : kinds_sent()) {
          if (kind == K::ReadTotal) answer(bs::ReadTotal{total, 0});
          if (kind == K::ReadTransaction) answer(last);
          if (kind == K::ReadFueling) tick(last.volume, last.amount);
        }
      }
      if (moved) {
        ASSERT_TRUE(find_order(sale).has_value());
        EXPECT_EQ(pour_of(active(sale)).volume, dec("3"));
        EXPECT_TRUE(pour_of(active(sale)).d_move.has_value());
      } else {
        EXPECT_FALSE(find_order(sale).has_value()) << "released: the pump poured nothing for it";
        EXPECT_EQ(station_.text("SELECT COUNT(*) FROM fueling_order WHERE volume <> '0'"), "1")
            << "the pours nobody sold alone";
      }
    }
  }
}

// A pour open across a restart, its start gone out, whose pump answers its statuses and neither
// its totaliser nor its figures of its last pour (its answers late past their window, or dropped
// while its type is still unread): nothing shows it poured, and nothing shows it did not. The
// sale stays, asked on, and once the pump answers it bills its pour. Before, it was released
// after the figures' asks, and its pour was then found as one nobody sold.
TEST_F(FuelingAnswers, AfterARestartAPumpThatAnswersNothingReleasesNothing) {
  for (const auto protocol :
       {DispenserProtocolType::Azt, DispenserProtocolType::Sanki, DispenserProtocolType::Genuine}) {
    SCOPED_TRACE(std::string(types::enum_name(protocol)));
    forget_orders();
    fueling_nozzles(ctx_.app().state).set({});
    put_dispenser(protocol);
    const auto sale = start_pour("1.6");
    station_.exec("INSERT INTO fueling_order_start_sent SELECT fueling_order_id, created_at FROM fueling_order_arming");
    fueling_nozzles(ctx_.app().state).set({});
    put_dispenser(protocol);
    ctx_.dispensers().write("d-1").value()->nozzles[0].fueling_order_id = sale;
    note_pours_to_recover(ctx_.app(), ctx_.active_orders().copy());
    for (int i = 0; i < 6 * kRecoveryReadStatuses; ++i) {
      answer_clock_moves(std::chrono::seconds(1));
      status(kAnswerIdleDown);
    }
    ASSERT_TRUE(find_order(sale).has_value()) << "released on no answer";
    EXPECT_FALSE(pour_of(active(sale)).d_move.has_value());
    const bs::ReadTransaction record{records::TransactionPresetKind::None, 1, 1, 160, 2000, 1250};
    for (int i = 0; i < 4 * kRecoveryReadStatuses && find_order(sale) && !pour_of(active(sale)).d_move; ++i) {
      sender_->clear();
      answer_clock_moves(std::chrono::seconds(1));
      status(kAnswerIdleDown);
      for (const auto kind : kinds_sent()) {
        if (kind == K::ReadTotal) answer(bs::ReadTotal{kAnswerTotal + 160, 0});
        if (kind == K::ReadTransaction) answer(record);
        if (kind == K::ReadFueling) tick(record.volume, record.amount);
      }
    }
    ASSERT_TRUE(find_order(sale).has_value());
    EXPECT_EQ(pour_of(active(sale)).volume, dec("1.6"));
    EXPECT_TRUE(pour_of(active(sale)).d_move.has_value());
    EXPECT_EQ(station_.text("SELECT COUNT(*) FROM recovered_pour_orders"), "0") << "no pour nobody sold";
  }
}

// A sale armed at a count from before a pour keyed at the pump (the pour ended within one poll,
// the totaliser's answer after it lagging behind), its preset sent, and the core restarted before
// the sale's start went out. These pumps pour a sale only on the till's start: the pump's figures
// of its last pour, come before the totaliser, are the keyed pour's, not the sale's. The sale
// bills nothing of it; the totaliser past the arming is one recovered order, and the sale is
// armed again past it. Before, figures that were no pour billed on the nozzle were taken for the
// sale's own, and the sale billed the keyed pour. (BlueSky lets such a sale go instead.)
TEST_F(FuelingAnswers, AfterARestartAPourBeforeAnUnstartedSaleIsNotItsOwn) {
  DispenserFuelingState holding = kAnswerLifted;
  holding.authorized = true;
  for (const auto p : {DispenserProtocolType::Sanki, DispenserProtocolType::Azt, DispenserProtocolType::BlueSky}) {
    SCOPED_TRACE(std::string(types::enum_name(p)));
    forget_orders();
    station_.exec("DELETE FROM recovered_pour_orders");
    station_.exec("DELETE FROM nozzle_first_reading");
    put_dispenser(p);
    {
      auto lease = station_.store()->acquire();
      ASSERT_TRUE(repositories::keep_nozzle_first_reading(database::Conn(lease->db()), "n-1", kAnswerTotal,
                                                          station_.clock().now_utc()));
    }
    const auto sale = start_pour("2.4");
    fueling_nozzles(ctx_.app().state).set({});
    put_dispenser(p);
    ctx_.dispensers().write("d-1").value()->nozzles[0].fueling_order_id = sale;
    note_pours_to_recover(ctx_.app(), ctx_.active_orders().copy());

    status(holding);
    if (p == DispenserProtocolType::BlueSky) {
      tick(85, 1063);
    } else {
      answer(bs::ReadTransaction{records::TransactionPresetKind::None, 1, 1, 85, 1063, 1250});
    }
    for (int i = 0; i < 2 * kRecoveryReadStatuses && std::ranges::count(sender_->kinds(), K::StartFueling) == 0; ++i) {
      const auto asked = sender_->kinds();
      sender_->clear();
      if (std::ranges::count(asked, K::ReadTotal) != 0) answer(bs::ReadTotal{kAnswerTotal + 85, 0});
      status(holding);
    }
    EXPECT_EQ(station_.text("SELECT COALESCE(group_concat(printf('%g', f.volume), ' '), 'none') FROM fueling_order f "
                            "JOIN order_items i ON i.id = f.order_item_id WHERE i.order_id IN (SELECT order_id FROM "
                            "recovered_pour_orders)"),
              "0.85");
    if (p == DispenserProtocolType::BlueSky) {
      // It lets the sale go rather than start it anew.
      EXPECT_EQ(station_.text("SELECT deleted_at IS NOT NULL FROM orders WHERE id = '" + sale + "'"), "1");
      continue;
    }
    ASSERT_TRUE(find_order(sale).has_value()) << "the sale was let go";
    EXPECT_FALSE(pour_of(active(sale)).d_move.has_value()) << "the sale closed on the keyed pour";
    EXPECT_EQ(pour_of(active(sale)).volume, dec("0"));
    EXPECT_EQ(station_.text("SELECT MAX(volume_total) FROM fueling_order_arming WHERE fueling_order_id = '" +
                            *pour_of(active(sale)).id + "'"),
              std::to_string(kAnswerTotal + 85));
    EXPECT_EQ(std::ranges::count(sender_->kinds(), K::StartFueling), 1) << "the sale is not started past it";
  }
}

// A pour can begin and end between two polls (an Azt pump shows only the preset and the finished
// status, neither of them a delivery). A totaliser asked for before it and answered while it ran,
// or the reading the sale was armed at, is then no figure after that pour: the next sale is
// armed only at a reading taken once no pour could run, so a restart neither bills the paid sale
// again to the next one nor loses what the next one poured.
TEST_F(FuelingAnswers, AReadingTakenWhileAPourMayRunNeverArmsTheNextSale) {
  struct UnseenPourCase {
    std::string label;
    std::string paid_litres;              // the paid sale (its record differs from case to case)
    std::uint32_t paid;                   // the same in hundredths
    std::optional<std::uint32_t> poured;  // what the next sale poured before the restart
  };
  const std::vector<UnseenPourCase> cases{
      {"the next sale did not pour: released", "2", 200, std::nullopt},
      {"the next sale poured 1.5 litres: billed", "2.4", 240, 150},
  };
  const auto pour_text = [&](const std::string& order_id) {
    return station_.text(
        "SELECT printf('%g %g ', volume, amount) || CASE WHEN d_move IS NULL THEN 'open' ELSE "
        "'moved' END FROM fueling_order WHERE id = '" +
        *pour_of(active(order_id)).id + "'");
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    forget_orders();
    put_dispenser(DispenserProtocolType::Azt);
    const auto paid = start_pour(c.paid_litres);
    EXPECT_EQ(armed_at(paid), std::to_string(kAnswerTotal));
    answer(bs::WriteVolumePreset{});              // the pump starts on the acknowledgement
    status(kAnswerLifted);                        // the pour's finished status: no delivery shown
    answer(bs::ReadTotal{kAnswerTotal + 80, 0});  // asked for before the pour, read while it ran
    EXPECT_EQ(current_volume_total(ctx_, "n-1"), std::nullopt);
    const std::uint32_t paid_amount = c.paid * 125 / 10;
    answer(bs::ReadTransaction{records::TransactionPresetKind::None, 0, 1, c.paid, paid_amount, 1250});
    EXPECT_EQ(pour_text(paid), c.paid_litres + " " + std::to_string(paid_amount) + " moved");
    EXPECT_EQ(current_volume_total(ctx_, "n-1"), std::nullopt) << "no reading since the pour";
    ctx_.active_orders().with(
        [&](auto& orders) { std::erase_if(orders, [&](const auto& o) { return o.id == paid; }); });
    status(kAnswerLifted);  // paid: the nozzle lets the order go
    ASSERT_EQ(link("n-1"), std::nullopt);

    // The next sale's preset waits for a reading taken now, and is armed at it.
    const auto next = start_pour("4");
    EXPECT_EQ(armed_at(next), "none");
    answer(bs::ReadTotal{kAnswerTotal + c.paid, 0});
    EXPECT_EQ(sender_->kinds(), (std::vector<K>{K::PresetVolume}));
    EXPECT_EQ(armed_at(next), std::to_string(kAnswerTotal + c.paid));
    answer(bs::WriteVolumePreset{});
    sender_->clear();

    // The restart: nothing kept in memory, the next sale's link restored.
    put_dispenser(DispenserProtocolType::Azt);
    fueling_nozzles(ctx_.app().state).set({});
    ctx_.dispensers().write("d-1").value()->nozzles[0].fueling_order_id = next;
    note_pours_to_recover(ctx_.app(), ctx_.active_orders().copy());
    status(kAnswerLifted);
    EXPECT_EQ(sender_->kinds(), (std::vector<K>{K::ReadTotal}));
    sender_->clear();
    answer(bs::ReadTotal{kAnswerTotal + c.paid + c.poured.value_or(0), 0});
    status(kAnswerLifted);
    if (c.poured) {
      // An Azt pump's own record of the pour is asked for first: it carries the amount charged.
      EXPECT_EQ(sender_->kinds(), (std::vector<K>{K::ReadTransaction}));
      answer(bs::ReadTransaction{records::TransactionPresetKind::None, 0, 1, *c.poured, *c.poured * 125 / 10, 1250});
      EXPECT_EQ(pour_text(next), "1.5 1875 moved");
    } else {
      // The pump's figures of its last pour are read first: the paid sale's record, the last pour
      // billed on the nozzle, shows no pour since the arming.
      EXPECT_EQ(sender_->kinds(), (std::vector<K>{K::ReadTransaction}));
      answer(bs::ReadTransaction{records::TransactionPresetKind::None, 0, 1, c.paid, paid_amount, 1250});
      status(kAnswerLifted);
      EXPECT_FALSE(find_order(next).has_value()) << "released";
    }
    EXPECT_EQ(station_.text("SELECT COUNT(*) FROM fueling_order WHERE printf('%g', volume) = '" + c.paid_litres + "'"),
              "1")
        << "the paid sale is billed once";
    sender_->clear();
  }
}

// A pump that runs a preset on the lift loses its order's limit when the order is released
// (Genuine by a zero preset, Shelf by a stop), so a restored order is released there only when
// the pump, read after the decision, still shows no pour: a totaliser asked for then, and a
// further status. A pour shown before keeps the order and its limit. The disarm goes before the
// order leaves the till's list, so no later sale's preset can come before it.
TEST_F(FuelingAnswers, ARestoredOrderIsReleasedFromAPumpThatPoursOnTheLiftOnlyOnAFreshStatus) {
  struct LiftReleaseCase {
    DispenserProtocolType protocol;
    bool armed_total;
    K disarm;
  };
  const std::vector<LiftReleaseCase> cases{{DispenserProtocolType::Genuine, true, K::PresetVolume},
                                           {DispenserProtocolType::Genuine, false, K::PresetVolume},
                                           {DispenserProtocolType::Shelf, true, K::StopFueling}};
  for (const bool pours_meanwhile : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(types::enum_name(c.protocol)) + (c.armed_total ? ", armed" : ", no arming") +
                   (pours_meanwhile ? ", pours meanwhile" : ", stays idle"));
      forget_orders();
      put_dispenser(c.protocol);
      const auto order_id = start_pour("4");
      if (!c.armed_total) station_.exec("DELETE FROM fueling_order_arming");
      fueling_nozzles(ctx_.app().state).set({});
      put_dispenser(c.protocol);
      ctx_.dispensers().write("d-1").value()->nozzles[0].fueling_order_id = order_id;
      note_pours_to_recover(ctx_.app(), ctx_.active_orders().copy());
      if (c.armed_total) {
        status(kAnswerLifted);
        EXPECT_EQ(sender_->kinds(), (std::vector<K>{K::ReadTotal}));
        sender_->clear();
        answer(bs::ReadTotal{kAnswerTotal, 0});  // the totaliser stood still
      }
      // The decision: the pump's figures of its last pour are read (no pour) for an order that was
      // armed (one never armed cannot have poured), then the pump is read again before the order
      // goes.
      if (c.armed_total) {
        status(kAnswerLifted);
        EXPECT_EQ(sender_->kinds(), (std::vector<K>{K::ReadTransaction}));
        sender_->clear();
        answer(bs::ReadTransaction{records::TransactionPresetKind::None, 0, 1, 0, 0, 1250});
      }
      status(kAnswerLifted);
      EXPECT_EQ(sender_->kinds(), (std::vector<K>{K::ReadTotal}));
      sender_->clear();
      answer(bs::ReadTotal{kAnswerTotal, 0});
      if (pours_meanwhile) {
        status(kAnswerPouring);
        status(kAnswerPouring);
        EXPECT_EQ(std::ranges::count(sender_->kinds(), c.disarm), 0) << "the pouring pump kept its limit";
        EXPECT_TRUE(find_order(order_id).has_value());
        EXPECT_EQ(link("n-1"), order_id);
      } else {
        status(kAnswerLifted);
        EXPECT_TRUE(sender_->sent.empty());
        EXPECT_TRUE(find_order(order_id).has_value());
        // The disarm is on the line before the order leaves: a sale started on the nozzle from
        // then on sends its preset after it.
        std::vector<K> sent_at_deletion;
        OrderHooks hooks;
        hooks.on_deleted = [&](const database::DataStore&, const std::string&) {
          sent_at_deletion = sender_->kinds();
          return types::Result<void>{};
        };
        order_hooks().set(std::move(hooks));
        status(kAnswerLifted);
        order_hooks().set({});
        EXPECT_EQ(sent_at_deletion, (std::vector<K>{c.disarm}));
        EXPECT_EQ(sender_->kinds(), (std::vector<K>{c.disarm}));
        EXPECT_FALSE(find_order(order_id).has_value()) << "released";
        EXPECT_EQ(link("n-1"), std::nullopt);
      }
      sender_->clear();
    }
  }
}

// A preset is the pour's limit: a pump is started only on a preset it acknowledged. One it does
// not acknowledge goes once more to a default-protocol pump, started on a status only once the
// order's preset is acknowledged (the first acknowledgement may have come late and been dropped
// by the line); never to one that runs a preset on the lift, nor to one that starts on every
// acknowledgement. Left unacknowledged, its outcome is unknown: the pump is read, and the order
// goes with its holds (the page told) only once a totaliser read since shows the pump never poured
// for it; a pump with its own transaction that shows the preset held gets its start.
TEST_F(FuelingAnswers, APresetThePumpDoesNotAcknowledgeStartsNothingAndIsRefused) {
  struct UnacknowledgedPresetCase {
    DispenserProtocolType protocol;
    bool sent_again;
  };
  const std::vector<UnacknowledgedPresetCase> cases{
      {DispenserProtocolType::BlueSky, true},  {DispenserProtocolType::Korvane, true},
      {DispenserProtocolType::Sanki, false},   {DispenserProtocolType::Azt, false},
      {DispenserProtocolType::Genuine, false}, {DispenserProtocolType::Shelf, false}};
  const station::PortMessage preset{1, {K::PresetVolume, 300, 1250}};
  // Beside them the totaliser is read now and then, against the one the order stored at arming.
  const auto sent_but_totals = [&] {
    auto sent = sender_->sent;
    std::erase_if(sent, [](const auto& m) { return m.command.kind == K::ReadTotal; });
    return sent;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(types::enum_name(c.protocol)));
    forget_orders();
    put_dispenser(c.protocol);
    const auto order_id = start_pour("3");
    for (int i = 0; i + 1 < kNozzleAnswerStatuses; ++i) status(kAnswerLifted);
    EXPECT_TRUE(sender_->kinds_to(1).empty());
    status(kAnswerLifted);
    if (c.sent_again) {
      EXPECT_EQ(sent_but_totals(), (std::vector<station::PortMessage>{preset}));
      EXPECT_TRUE(find_order(order_id).has_value());
      sender_->clear();
      for (int i = 0; i + 1 < kNozzleAnswerStatuses; ++i) status(kAnswerLifted);
      EXPECT_TRUE(sender_->sent.empty());
      EXPECT_TRUE(find_order(order_id).has_value());
      events();
      status(kAnswerLifted);
    }
    EXPECT_TRUE(find_order(order_id).has_value()) << "released before the pump was read";
    EXPECT_EQ(last_payload("FuelingStartRefused"), "");
    ASSERT_TRUE(answer_inquiry(kAnswerLifted, kAnswerTotal, [&] { return !find_order(order_id).has_value(); }));
    EXPECT_EQ(std::ranges::count(sender_->kinds(), K::StartFueling), 0);
    EXPECT_EQ(std::ranges::count(sender_->sent, preset), 0) << "the preset went a further time";
    EXPECT_FALSE(find_order(order_id).has_value());
    EXPECT_EQ(last_payload("FuelingStartRefused"),
              R"({"FuelingStartRefused":{"nozzle_id":"n-1","order_id":")" + order_id + R"("}})");
    EXPECT_EQ(link("n-1"), std::nullopt);
    events();
  }

  // A pump with its own transaction that shows the preset held (its totaliser at the arming) took
  // it: the start its lost acknowledgement never scheduled goes now, and the sale stays.
  for (const auto protocol : {DispenserProtocolType::Sanki, DispenserProtocolType::Azt}) {
    SCOPED_TRACE(std::string(types::enum_name(protocol)) + ", the preset held");
    forget_orders();
    put_dispenser(protocol);
    const auto held = start_pour("3");
    for (int i = 0; i < kNozzleAnswerStatuses; ++i) status(kAnswerLifted);
    auto authorized = kAnswerLifted;
    authorized.authorized = true;
    ASSERT_TRUE(answer_inquiry(authorized, kAnswerTotal,
                               [&] { return std::ranges::count(sender_->kinds(), K::StartFueling) == 1; }));
    EXPECT_TRUE(find_order(held).has_value());
    EXPECT_EQ(link("n-1"), held);
    EXPECT_EQ(last_payload("FuelingStartRefused"), "");
    sender_->clear();
    events();
  }

  // The acknowledgement of the preset sent again starts the pump, and the sale goes on.
  forget_orders();
  put_dispenser(DispenserProtocolType::BlueSky);
  const auto order_id = start_pour("3");
  for (int i = 0; i < kNozzleAnswerStatuses; ++i) status(kAnswerLifted);
  EXPECT_EQ(sent_but_totals(), (std::vector<station::PortMessage>{preset}));
  sender_->clear();
  answer(bs::WriteVolumePreset{});
  status(kAnswerLifted);
  EXPECT_EQ(sender_->kinds(), (std::vector<K>{K::StartFueling}));
  for (int i = 0; i < 2 * kNozzleAnswerStatuses; ++i) status(kAnswerLifted);
  EXPECT_TRUE(find_order(order_id).has_value()) << "an acknowledged preset is never taken as refused";
  EXPECT_EQ(link("n-1"), order_id);
}

// A preset held for the totaliser goes out once the totaliser's reading and the sale's arming are
// stored. A slow commit (the disk busy, or another writer holding the store) keeps the answer
// path there while the port goes on polling: the statuses the pump gave meanwhile came before it
// had the preset, so they never count towards taking it as unacknowledged.
TEST_F(FuelingAnswers, StatusesGivenWhileAHeldPresetsArmingIsStoredNeverCountAgainstIt) {
  const auto sent_but_totals = [&] {
    auto sent = sender_->sent;
    std::erase_if(sent, [](const auto& m) { return m.command.kind == K::ReadTotal; });
    return sent;
  };
  for (const auto protocol : {DispenserProtocolType::BlueSky, DispenserProtocolType::Sanki,
                              DispenserProtocolType::Shelf, DispenserProtocolType::Azt}) {
    SCOPED_TRACE(std::string(types::enum_name(protocol)));
    forget_orders();
    // A dispenser not heard before: the time since the last protocol's answers is no silence of it.
    fueling_nozzles(ctx_.app().state).set({});
    last_answers(ctx_.app().state).set({});
    put_dispenser(protocol);
    note_volume_total(ctx_, "n-1", kAnswerTotal, false);
    const auto order_id = start_pour("3");
    // Another connection holds the store's write lock until 300 ms after `asked`: the arming's
    // commit waits for it. The statuses below were given from 5 to 150 ms after `asked`, one every
    // 5 ms (the line heard through), while it waited.
    auto lease = station_.store()->acquire();
    ASSERT_TRUE(lease) << types::fmt_app_error(lease.error());
    lease->db().exec("BEGIN IMMEDIATE");
    const auto asked = answer_clock_now();
    const auto held_from = std::chrono::steady_clock::now();
    std::thread writer([&] {
      std::this_thread::sleep_until(held_from + 300ms);
      answer_clock_moves(300ms);
      lease->db().exec("COMMIT");
    });
    answer(bs::ReadTotal{kAnswerTotal, 0});
    writer.join();
    EXPECT_EQ(sent_but_totals().size(), 1u) << "the held preset did not go out";
    sender_->clear();
    for (int i = 1; i <= 3 * kNozzleAnswerStatuses; ++i) {
      late_answer(bs::DispenserState{kAnswerLifted}, answer_clock_now() + kAnswerStep - (asked + i * 5ms));
    }
    EXPECT_TRUE(sent_but_totals().empty()) << "a status given while the arming was stored was counted";
    EXPECT_TRUE(find_order(order_id).has_value());
    EXPECT_EQ(last_payload("FuelingStartRefused"), "");
    EXPECT_FALSE(ctx_.dispensers().get("d-1")->pending_refused_preset.has_value()) << "the preset taken as refused";
    sender_->clear();
    events();
  }
}

// A busy answer path takes answers late, in a burst: statuses the pump gave before a preset (or
// the totaliser read a held preset waits for) went out say nothing of its answer, so they never
// count towards taking it as unacknowledged, whatever the station's clock did while they waited,
// and the settle window and its ceiling go by when the pump gave each answer, not by when the
// path took it.
TEST_F(FuelingAnswers, AnswersTakenLateAreJudgedByWhenThePumpGaveThem) {
  struct LateStatusCase {
    DispenserProtocolType protocol;
    bool total_current;        // false: the preset waits for the totaliser
    bool clock_ahead = false;  // the station's clock runs two hours on while the statuses wait one
  };
  // Beside them the totaliser is read now and then, as on any idle nozzle.
  const auto sent_but_totals = [&] {
    auto sent = sender_->sent;
    std::erase_if(sent, [](const auto& m) { return m.command.kind == K::ReadTotal; });
    return sent;
  };
  // The statuses were given an hour before the path takes them: before the request, however slow the run.
  const auto late_statuses = [&](bool clock_ahead) {
    if (clock_ahead) station_.clock().advance(2h);
    for (int i = 0; i < 3 * kNozzleAnswerStatuses; ++i) late_answer(bs::DispenserState{kAnswerLifted}, 1h);
  };
  for (const auto& c :
       {LateStatusCase{DispenserProtocolType::BlueSky, true}, LateStatusCase{DispenserProtocolType::Sanki, true},
        LateStatusCase{DispenserProtocolType::BlueSky, false}, LateStatusCase{DispenserProtocolType::Azt, true, true},
        LateStatusCase{DispenserProtocolType::BlueSky, false, true}}) {
    SCOPED_TRACE(std::string(types::enum_name(c.protocol)) + (c.total_current ? "" : ", preset held") +
                 (c.clock_ahead ? ", the station's clock ahead" : ""));
    forget_orders();
    put_dispenser(c.protocol);
    if (!c.total_current) note_volume_total(ctx_, "n-1", kAnswerTotal, false);
    const auto order_id = start_pour("3");
    late_statuses(c.clock_ahead);
    EXPECT_TRUE(sent_but_totals().empty()) << "a status older than the request was counted";
    EXPECT_TRUE(find_order(order_id).has_value());
    EXPECT_EQ(last_payload("FuelingStartRefused"), "");
    if (!c.total_current) {
      // The late statuses leave the pump's own time without an answer since the one before them: a
      // silence, after which a reading arms the held preset only on a status given since.
      status(kAnswerLifted);
      sender_->clear();
      answer(bs::ReadTotal{kAnswerTotal, 0});
      EXPECT_EQ(sender_->kinds(), (std::vector<K>{K::PresetVolume}));
      sender_->clear();
      late_statuses(c.clock_ahead);
      EXPECT_TRUE(sent_but_totals().empty()) << "a status older than the held preset was counted";
    }
    answer(bs::WriteVolumePreset{});
    status(kAnswerLifted);
    EXPECT_EQ(std::ranges::count(sender_->kinds(), K::StartFueling), 1);
    EXPECT_EQ(link("n-1"), order_id);
    sender_->clear();
    events();
  }

  // The pump stopped at 4.2 l (t = 0). The path is starved: at 3 s it takes a status the pump gave
  // at 0.1 s, at 6 s a reading from 0.2 s; neither is two quiet seconds, nor five with the same
  // counters. The reading the pump gives at 6 s is, and closes the pour.
  forget_orders();
  put_dispenser(DispenserProtocolType::BlueSky);
  const auto order_id = start_pour();
  tick(420, 5250);
  ASSERT_TRUE(ctx_.dispensers().get("d-1")->settling.has_value());
  station_.clock().advance(3s);
  late_answer(bs::DispenserState{kAnswerLifted}, 2900ms);
  EXPECT_FALSE(pour_of(active(order_id)).d_move.has_value()) << "closed on the ceiling by a status from 0.1 s";
  station_.clock().advance(3s);
  late_answer(bs::ReadFuelingData{420, 5250}, 5800ms);
  EXPECT_FALSE(pour_of(active(order_id)).d_move.has_value()) << "closed by a reading from 0.2 s";
  EXPECT_TRUE(ctx_.dispensers().get("d-1")->settling.has_value());
  tick(420, 5250);
  EXPECT_TRUE(pour_of(active(order_id)).d_move.has_value());
  EXPECT_EQ(stored_pour(), "4.2 5250 moved");
}

// On Sanki and Azt every preset acknowledgement schedules a start by itself. One that comes after
// its order was refused or closed, or while the nozzle's next order still holds its preset back,
// and a start that falls due once the order is gone, never start the pump.
TEST_F(FuelingAnswers, ALateAcknowledgementStartsNoPumpWithoutItsLiveOrder) {
  std::vector<std::function<void()>> due;  // the scheduled starts, run when the test says
  services_.run_later = [&](std::chrono::milliseconds, std::function<void()> task) { due.push_back(std::move(task)); };
  const auto run_due = [&] {
    for (auto& task : std::exchange(due, {})) task();
  };
  const auto starts = [&] { return std::ranges::count(sender_->kinds(), K::StartFueling); };
  for (const auto protocol : {DispenserProtocolType::Sanki, DispenserProtocolType::Azt}) {
    SCOPED_TRACE(std::string(types::enum_name(protocol)));

    // No acknowledgement in time, released once its pump's totaliser shows it never poured; then
    // the acknowledgement.
    forget_orders();
    put_dispenser(protocol);
    const auto refused = start_pour("3");
    for (int i = 0; i < kNozzleAnswerStatuses; ++i) status(kAnswerLifted);
    ASSERT_TRUE(answer_inquiry(kAnswerLifted, kAnswerTotal, [&] { return !find_order(refused).has_value(); }));
    answer(bs::WriteVolumePreset{});
    run_due();
    EXPECT_EQ(starts(), 0) << "refused order";

    // Acknowledged, then closed by the till before the start fell due.
    forget_orders();
    put_dispenser(protocol);
    const auto closed = start_pour("3");
    answer(bs::WriteVolumePreset{});
    ASSERT_EQ(due.size(), 1u);
    ASSERT_TRUE(close_fueling(ctx_, closed));
    run_due();
    EXPECT_EQ(starts(), 0) << "closed order";

    // The closed order's acknowledgement again, while the next order waits for the totaliser:
    // not the next order's, whose own acknowledgement then starts the pump.
    status(kAnswerLifted);
    const auto next = start_pour("3");
    answer(bs::WriteVolumePreset{});
    run_due();
    EXPECT_EQ(starts(), 0) << "the next order's preset was not sent yet";
    answer(bs::ReadTotal{kAnswerTotal, 0});
    EXPECT_EQ(sender_->kinds(), (std::vector<K>{K::PresetVolume}));
    answer(bs::WriteVolumePreset{});
    run_due();
    EXPECT_EQ(starts(), 1) << "the live order's acknowledgement";
    EXPECT_EQ(link("n-1"), next);
    sender_->clear();
  }
}

// The read at the end of a pour may be lost (a late answer): the pour is read again on every
// status until its figures have come.
TEST_F(FuelingAnswers, APourWhoseEndWasNotReadIsReadAgain) {
  for (const auto protocol : {DispenserProtocolType::BlueSky, DispenserProtocolType::Shelf,
                              DispenserProtocolType::Sanki, DispenserProtocolType::Genuine}) {
    SCOPED_TRACE(std::string(types::enum_name(protocol)));
    forget_orders();
    put_dispenser(protocol);
    const auto order_id = start_pour("3");
    answer(bs::WriteVolumePreset{});
    status(kAnswerLifted);  // the nozzle lifted: the start goes out (BlueSky pours a sale only on it)
    status(kAnswerPouring);
    tick(100, 1250);
    status(kAnswerLifted);  // the stored state delivered: the end is read
    sender_->clear();
    status(kAnswerLifted);  // ... but that reading never came
    status(kAnswerLifted);
    EXPECT_EQ(std::ranges::count(sender_->kinds(), K::ReadFueling), 2);
    tick(300, 3750);
    if (protocol == DispenserProtocolType::BlueSky) {
      EXPECT_TRUE(ctx_.dispensers().get("d-1")->settling.has_value());  // the settle window takes over
    } else if (protocol == DispenserProtocolType::Shelf) {
      answer(bs::ReadTransaction{records::TransactionPresetKind::Volume, 4, 2, 300, 3750, 1250});
      EXPECT_EQ(stored_pour(), "3 3750 moved");
    } else {
      EXPECT_EQ(stored_pour(), "3 3750 moved");
    }
    sender_->clear();
    if (protocol != DispenserProtocolType::BlueSky) {
      status(kAnswerLifted);  // read: nothing more to ask
      EXPECT_EQ(std::ranges::count(sender_->kinds(), K::ReadFueling), 0);
    }
  }
}

// A record the pump gave before the sale's pour (none, vol=0) is held for the totaliser; the
// reading asked with it goes unanswered, and the next one comes after the pour, past the arming.
// Before, that reading made the held record the sale's own: the sale closed at 0 l and its pour
// was then found unbilled and billed as an order nobody sold. Now the record cannot be the move's
// (it shows nothing), so it is dropped and the pour's own record closes
// the sale.
TEST_F(FuelingAnswers, AHeldRecordThatCannotBeTheMoveIsNotTheSalesPour) {
  for (const auto protocol :
       {DispenserProtocolType::Azt, DispenserProtocolType::Shelf, DispenserProtocolType::Genuine}) {
    SCOPED_TRACE(std::string(types::enum_name(protocol)));
    forget_orders();
    put_dispenser(protocol);
    start_pour("1.4");
    answer(bs::WriteVolumePreset{});
    answer(bs::ReadTransaction{records::TransactionPresetKind::Volume, 0, 1, 0, 0, 1250});
    EXPECT_EQ(stored_pour(), "0 0 open");
    sender_->clear();
    answer(bs::ReadTotal{kAnswerTotal + 140, 0});
    EXPECT_EQ(stored_pour(), "0 0 open") << "closed on a record from before its pour";
    status(kAnswerLifted);
    EXPECT_GE(
        std::ranges::count(sender_->kinds(), K::ReadTransaction) + std::ranges::count(sender_->kinds(), K::ReadFueling),
        1)
        << "the pour's own figures not asked for";
    answer(bs::ReadTransaction{records::TransactionPresetKind::Volume, 0, 2, 140, 1750, 1250});
    EXPECT_EQ(stored_pour(), "1.4 1750 moved");
  }
}

// A pour keyed at the pump and ended between two answers of a slow line, and a sale started on
// the reading from before it: the answer of an exchange the port began before the sale's preset
// was handed to it shows the totaliser past the arming. The pump had not had the preset when it
// gave it, on any pump: the move is a pour before the sale, billed on its own, and the sale is
// armed again past it. The same reading from an exchange begun after the preset went out is the
// sale's own pour on a pump that runs a preset by itself (Shelf, Genuine).
TEST_F(FuelingAnswers, AMoveInAnAnswerFromBeforeThePresetIsNotTheSales) {
  // The pump read idle at kAnswerTotal, nothing sold there yet: the count every pour is billed to.
  DispenserProtocolType protocol{};
  const auto first_reading = [&] {
    station_.exec("DELETE FROM recovered_pour_orders");
    station_.exec("DELETE FROM nozzle_first_reading");
    forget_orders();
    put_dispenser(protocol);
    auto lease = station_.store()->acquire();
    ASSERT_TRUE(repositories::keep_nozzle_first_reading(database::Conn(lease->db()), "n-1", kAnswerTotal,
                                                        station_.clock().now_utc()));
  };
  for (const auto p : {DispenserProtocolType::Shelf, DispenserProtocolType::Genuine, DispenserProtocolType::Azt,
                       DispenserProtocolType::Sanki, DispenserProtocolType::BlueSky}) {
    protocol = p;
    SCOPED_TRACE(std::string(types::enum_name(protocol)));
    first_reading();
    const auto sale = start_pour("4");
    ASSERT_EQ(armed_at(sale), std::to_string(kAnswerTotal));
    answer_asked(bs::ReadTotal{kAnswerTotal + 156, 0}, 3 * kAnswerStep);
    EXPECT_EQ(armed_at(sale), std::to_string(kAnswerTotal + 156)) << "the sale is not armed past the pour before it";
    EXPECT_EQ(recovered_litres(), "1.56");
    EXPECT_FALSE(pour_of(active(sale)).d_move.has_value());
  }
  for (const auto p : {DispenserProtocolType::Shelf, DispenserProtocolType::Genuine}) {
    protocol = p;
    SCOPED_TRACE(std::string(types::enum_name(protocol)) + ": asked after the preset");
    first_reading();
    const auto sale = start_pour("4");
    answer_asked(bs::ReadTotal{kAnswerTotal + 156, 0}, kAnswerStep / 2);
    EXPECT_EQ(armed_at(sale), std::to_string(kAnswerTotal));
    EXPECT_EQ(recovered_litres(), "none");
  }
}

// So too on a pump that pours a sale only on the station's start (Sanki, Azt), for an answer that
// came before the start reached the pump: the start follows the preset's acknowledgement and waits
// in the port's queue behind the reads handed to it before, so a read sent after the start was
// handed may still go out before it. Only once the line has carried a start since it was handed
// may the move be the sale's pour.
TEST_F(FuelingAnswers, AMoveInAnAnswerFromBeforeTheStartWentOutIsNotTheSales) {
  struct StartCase {
    std::string label;
    std::chrono::nanoseconds no_start_for;  // before the answer, as its port task stamped it
    bool before_the_start;
  };
  // The start is handed one answer step before the totaliser's answer comes.
  const std::vector<StartCase> cases{
      {"no start on the line since before it was handed", 3 * kAnswerStep, true},
      {"a start on the line since it was handed", kAnswerStep / 2, false},
      {"an answer that tells nothing of the line's starts", std::chrono::nanoseconds{0}, false},
  };
  for (const auto protocol : {DispenserProtocolType::Sanki, DispenserProtocolType::Azt}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(types::enum_name(protocol)) + ": " + c.label);
      station_.exec("DELETE FROM recovered_pour_orders");
      station_.exec("DELETE FROM nozzle_first_reading");
      forget_orders();
      fueling_nozzles(ctx_.app().state).set({});
      put_dispenser(protocol);
      {
        auto lease = station_.store()->acquire();
        ASSERT_TRUE(repositories::keep_nozzle_first_reading(database::Conn(lease->db()), "n-1", kAnswerTotal,
                                                            station_.clock().now_utc()));
      }
      const auto sale = start_pour("4");
      answer(bs::WriteVolumePreset{});
      ASSERT_EQ(std::ranges::count(sender_->kinds(), K::StartFueling), 1) << "the start is handed to the line";
      answer_starts_quiet(bs::ReadTotal{kAnswerTotal + 324, 0}, c.no_start_for);
      if (c.before_the_start) {
        EXPECT_EQ(armed_at(sale), std::to_string(kAnswerTotal + 324)) << "the sale is armed past the pour before it";
        EXPECT_EQ(recovered_litres(), "3.24");
      } else {
        EXPECT_EQ(armed_at(sale), std::to_string(kAnswerTotal));
        EXPECT_EQ(recovered_litres(), "none");
      }
      EXPECT_FALSE(pour_of(active(sale)).d_move.has_value());
    }
  }
}

// The till closing a paid order leaves the nozzle's link behind; the next pour begun at the
// pump is the nozzle's own, adopted as a new order.
TEST_F(FuelingAnswers, APourAfterThePaidOrderLeftIsAdopted) {
  put_dispenser(DispenserProtocolType::Sanki);
  const auto paid = start_pour("2");
  answer(bs::WriteVolumePreset{});
  status(kAnswerPouring);
  status(kAnswerLifted);
  tick(200, 2500);
  ASSERT_TRUE(pour_of(active(paid)).d_move.has_value());
  ctx_.active_orders().with([&](auto& orders) { std::erase_if(orders, [&](const auto& o) { return o.id == paid; }); });
  ASSERT_EQ(link("n-1"), paid);

  status(kAnswerPouring);
  tick(150, 1875);
  const auto adopted = link("n-1");
  ASSERT_TRUE(adopted.has_value());
  EXPECT_NE(*adopted, paid);
  EXPECT_EQ(pour_of(active(*adopted)).volume, dec("1.5"));
}

// A Shelf pump's readings carry the volume at the price; its transaction record carries the
// sale's amount (an amount preset sells at the preset): the record closes the pour. Without a
// record after a few readings, the reading does.
TEST_F(FuelingAnswers, AShelfPourClosesOnThePumpsRecord) {
  put_dispenser(DispenserProtocolType::Shelf);
  const auto order_id = start_pour("3");
  answer(bs::WriteAmountPreset{});
  status(kAnswerPouring);
  status(kAnswerLifted);
  sender_->clear();
  tick(258, 32250);
  EXPECT_EQ(sender_->kinds(), (std::vector<K>{K::ReadTransaction}));
  EXPECT_EQ(stored_pour(), "2.58 32250 open");
  answer(bs::ReadTransaction{records::TransactionPresetKind::Amount, 9, 2, 258, 32300, 12500});
  EXPECT_EQ(stored_pour(), "2.58 32300 moved");
  EXPECT_EQ(pour_of(active(order_id)).amount, dec("32300"));

  forget_orders();
  put_dispenser(DispenserProtocolType::Shelf);
  const auto unrecorded = start_pour("3");
  answer(bs::WriteVolumePreset{});
  status(kAnswerPouring);
  status(kAnswerLifted);
  for (int i = 0; i < 4; ++i) tick(300, 3750);
  EXPECT_EQ(stored_pour(), "3 3750 moved");
  EXPECT_TRUE(pour_of(active(unrecorded)).d_move.has_value());

  // n-2 answers on its own address, armed with a preset of its own (or out of its holder, or in
  // error), while n-1 pours: its status is not the dispenser's, so n-1's next reading is no end
  // of the pour, and no record is asked for mid-way. n-1's own status showing it stopped is.
  auto armed = kAnswerIdleDown;
  armed.authorized = true;
  auto broken = kAnswerIdleDown;
  broken.is_error = true;
  for (const auto& other : {armed, kAnswerLifted, broken}) {
    forget_orders();
    put_dispenser(DispenserProtocolType::Shelf);
    const auto pouring = start_pour("3");
    answer(bs::WriteVolumePreset{});
    status(kAnswerPouring);
    status(other, "n-2");
    EXPECT_EQ(ctx_.dispensers().get("d-1")->fueling_state, kAnswerPouring);
    sender_->clear();
    tick(120, 1500);
    EXPECT_EQ(sender_->kinds(), (std::vector<K>{}));
    EXPECT_EQ(stored_pour(), "1.2 1500 open");
    status(kAnswerLifted);
    tick(300, 3750);
    EXPECT_EQ(sender_->kinds(), (std::vector<K>{K::ReadFueling, K::ReadTransaction}));
    answer(bs::ReadTransaction{records::TransactionPresetKind::Volume, 9, 2, 300, 3750, 12500});
    EXPECT_EQ(stored_pour(), "3 3750 moved");
    EXPECT_TRUE(pour_of(active(pouring)).d_move.has_value());
  }
  // n-1 unheard since n-2's status before (its address fallen silent mid-pour): n-2's status is
  // taken again, or n-2's own pour could never be seen to end.
  status(kAnswerPouring);
  status(armed, "n-2");
  EXPECT_EQ(ctx_.dispensers().get("d-1")->fueling_state, kAnswerPouring);
  status(armed, "n-2");
  EXPECT_EQ(ctx_.dispensers().get("d-1")->fueling_state, armed);
}

// The till ends a pour that never started: the pump is told to stop, and its preset is taken
// off it, so that nothing pours for the order: a Shelf pump takes it back on the stop, a Genuine
// pump (no stop in its protocol) gets a zero preset, and the others, which keep a preset across a
// stop, get the zero preset after it.
TEST_F(FuelingAnswers, TheTillsCloseOfAnUnpouredSaleStopsOrDisarmsItsPump) {
  struct TillCloseCase {
    DispenserProtocolType protocol;
    std::vector<station::DispenserCommand> sent;
  };
  const station::DispenserCommand stop{K::StopFueling};
  const station::DispenserCommand zero{K::PresetVolume, 0, 0};
  for (const auto& c : std::vector<TillCloseCase>{{DispenserProtocolType::BlueSky, {stop, zero}},
                                                  {DispenserProtocolType::Shelf, {stop}},
                                                  {DispenserProtocolType::Sanki, {stop, zero}},
                                                  {DispenserProtocolType::Azt, {stop, zero}},
                                                  {DispenserProtocolType::Genuine, {zero}}}) {
    SCOPED_TRACE(std::string(types::enum_name(c.protocol)));
    forget_orders();
    put_dispenser(c.protocol);
    const auto order_id = start_pour("3");
    answer(bs::WriteVolumePreset{});
    sender_->clear();
    const auto closed = close_fueling(ctx_, order_id);
    ASSERT_TRUE(closed) << types::fmt_app_error(closed.error());
    std::vector<station::DispenserCommand> sent;
    for (const auto& s : sender_->sent) sent.push_back(s.command);
    EXPECT_EQ(sent, c.sent);
    EXPECT_EQ(link("n-1"), std::nullopt);
    EXPECT_EQ(stored_pour(), "0 0 moved");
  }
  // Delivering: refused, nothing sent.
  forget_orders();
  put_dispenser(DispenserProtocolType::BlueSky);
  const auto pouring = start_pour("3");
  status(kAnswerPouring);
  sender_->clear();
  const auto refused = close_fueling(ctx_, pouring);
  ASSERT_FALSE(refused);
  EXPECT_EQ(types::fmt_app_error(refused.error()), "dispenser_error.dispenser_is_fueling");
  EXPECT_TRUE(sender_->sent.empty());
}

// A pour begun and ended at the pump while the station did not hear it (no pouring status came)
// is billed from the pump's own figures only when its totaliser proves nobody billed it: the
// totaliser stands past the paid sale's arming reading plus its pour by exactly the volume of the
// pump's last pour. What the pump still shows of the paid sale never becomes an order.
class FuelingUnheardPours : public FuelingAnswers, public ::testing::WithParamInterface<DispenserProtocolType> {
 protected:
  bool numbered() const { return GetParam() == DispenserProtocolType::Sanki; }
  bool default_pump() const { return GetParam() == DispenserProtocolType::BlueSky; }
  void record(std::uint8_t snr, std::uint32_t volume, std::uint32_t amount) {
    answer(bs::ReadTransaction{records::TransactionPresetKind::None, numbered() ? snr : std::uint8_t{0}, 1, volume,
                               amount, 1250});
  }
  // A 2-litre sale armed at kAnswerTotal, poured, closed with the pump's record and paid.
  std::string paid_sale() {
    const auto id = start_pour("2");
    answer(bs::WriteVolumePreset{});
    status(kAnswerLifted);  // the nozzle lifted: the start goes out (BlueSky pours a sale only on it)
    status(kAnswerPouring);
    tick(100, 1250);
    status(kAnswerLifted);
    tick(200, 2500);
    if (default_pump()) {
      station_.clock().advance(5s);
      tick(200, 2500);
    } else {
      record(7, 200, 2500);
    }
    EXPECT_EQ(stored_pour(), "2 2500 moved");
    ctx_.active_orders().with([&](auto& orders) { std::erase_if(orders, [&](const auto& o) { return o.id == id; }); });
    status(kAnswerLifted);  // the nozzle lets the paid order go
    EXPECT_EQ(link("n-1"), std::nullopt);
    sender_->clear();
    return id;
  }
  // Idle statuses until the nozzle's totaliser is asked for (a nozzle without an order has it
  // read every kNozzleAnswerStatuses statuses).
  bool totaliser_asked() {
    for (int i = 0; i <= kNozzleAnswerStatuses; ++i) {
      status(kAnswerLifted);
      if (std::ranges::count(sender_->kinds(), K::ReadTotal) != 0) return true;
    }
    return false;
  }
  std::size_t orders() { return ctx_.active_orders().copy().size(); }
  std::string count(const std::string& table) { return station_.text("SELECT COUNT(*) FROM " + table); }
};

TEST_P(FuelingUnheardPours, AreBilledOnlyWhenTheTotaliserProvesThem) {
  put_dispenser(GetParam());
  paid_sale();
  const K figures = default_pump() ? K::ReadFueling : K::ReadTransaction;

  // Nothing unbilled: the paid sale's own record, late and repeated, and the totaliser that
  // stands where that sale left it.
  station::testing::LogCapture log(kUsecasesTarget);
  if (!default_pump()) {
    record(7, 200, 2500);
    record(7, 200, 2500);
  }
  ASSERT_TRUE(totaliser_asked());
  sender_->clear();
  answer(bs::ReadTotal{kAnswerTotal + 200, 0});
  EXPECT_EQ(orders(), 0u);
  EXPECT_TRUE(sender_->kinds().empty()) << "a billed totaliser asks for no figures";

  // A 1.5-litre pour the station did not hear. A record of it (a pump with a finished status
  // reads it by itself) makes the totaliser kept for arming stale until it is read again.
  if (!default_pump()) {
    record(8, 150, 1875);
    EXPECT_EQ(current_volume_total(ctx_, "n-1"), std::nullopt);
    EXPECT_EQ(sender_->kinds(), (std::vector<K>{K::ReadTotal}));
    sender_->clear();
    answer(bs::ReadTotal{kAnswerTotal + 350, 0});
  } else {
    ASSERT_TRUE(totaliser_asked());
    sender_->clear();
    answer(bs::ReadTotal{kAnswerTotal + 350, 0});
    EXPECT_EQ(sender_->kinds(), (std::vector<K>{figures}));
    EXPECT_EQ(orders(), 0u) << "no order before the pump's figures";
    tick(150, 1875);
  }
  EXPECT_EQ(current_volume_total(ctx_, "n-1"), kAnswerTotal + 350);
  ASSERT_EQ(orders(), 1u);
  const auto adopted = ctx_.active_orders().copy().back();
  EXPECT_TRUE(pour_of(adopted).d_move.has_value());
  EXPECT_EQ(pour_of(adopted).volume, dec("1.5"));
  EXPECT_EQ(pour_of(adopted).amount, dec("1875"));
  EXPECT_EQ(pour_of(adopted).preset_volume, dec("999.99"));
  EXPECT_TRUE(adopted.payments.empty());
  EXPECT_EQ(link("n-1"), std::nullopt) << "the nozzle stays free for the next sale";
  EXPECT_EQ(station_.text("SELECT volume_total FROM fueling_order_arming WHERE fueling_order_id = '" +
                          *pour_of(adopted).id + "'"),
            std::to_string(kAnswerTotal + 200));
  const auto found = std::string(
                         "warning finished pour found at the pump without an order (addr=1, nozzle=n-1, "
                         "vol=150, amount=1875): the pump's totaliser proves it unbilled, adopted as order ") +
                     *adopted.id;
  EXPECT_EQ(std::ranges::count(log.lines(), found), 1);

  // Its record and totaliser again, before and after the till took it: it is billed once.
  if (!default_pump()) record(8, 150, 1875);
  answer(bs::ReadTotal{kAnswerTotal + 350, 0});
  ctx_.active_orders().set({});
  if (!default_pump()) record(8, 150, 1875);
  ASSERT_TRUE(totaliser_asked());
  answer(bs::ReadTotal{kAnswerTotal + 350, 0});
  EXPECT_EQ(count("orders"), "2");

  // A totaliser past the billed pours by more than the pump's last pour (pours in a row while the
  // station heard nothing): the difference is billed once, at the nozzle's price, and said so.
  ASSERT_TRUE(totaliser_asked());
  sender_->clear();
  station_.desktop().clear();
  answer(bs::ReadTotal{kAnswerTotal + 600, 0});
  EXPECT_EQ(sender_->kinds(), (std::vector<K>{figures}));
  if (default_pump()) {
    tick(100, 1250);
  } else {
    record(9, 100, 1250);
  }
  ASSERT_EQ(count("orders"), "3");
  const auto recovered = ctx_.active_orders().copy().back();
  EXPECT_TRUE(pour_of(recovered).d_move.has_value());
  EXPECT_EQ(pour_of(recovered).volume, dec("2.5"));
  EXPECT_EQ(pour_of(recovered).amount, dec("31.25"));
  EXPECT_EQ(recovered.summ, dec("31.25"));
  EXPECT_EQ(recovered.comment, std::string(kRecoveredPourNote));
  EXPECT_EQ(station_.text("SELECT group_concat(order_id, ' ') FROM (SELECT order_id FROM recovered_pour_orders "
                          "ORDER BY rowid)"),
            *adopted.id + " " + *recovered.id)
      << "the core marks the orders it made for recovered pours, and no other";
  EXPECT_TRUE(recovered.payments.empty());
  EXPECT_EQ(link("n-1"), std::nullopt);
  EXPECT_EQ(station_.text("SELECT volume_total FROM fueling_order_arming WHERE fueling_order_id = '" +
                          *pour_of(recovered).id + "'"),
            std::to_string(kAnswerTotal + 350));
  EXPECT_NE(last_payload("PourRecovered").find("\"order_id\":\"" + *recovered.id + "\""), std::string::npos)
      << last_payload("PourRecovered");
  const auto unmatched = std::string(
                             "warning pours found at the pump without an order (addr=1, nozzle=n-1): its totaliser "
                             "stands 250 past the billed pours, its last pour shows vol=100; billed at the nozzle's "
                             "price as order ") +
                         *recovered.id;
  EXPECT_EQ(std::ranges::count(log.lines(), unmatched), 1);
  // The same reading and the last pour's record again, the till's list reloaded: billed once.
  if (!default_pump()) record(9, 100, 1250);
  ctx_.active_orders().set({});
  ASSERT_TRUE(totaliser_asked());
  answer(bs::ReadTotal{kAnswerTotal + 600, 0});
  if (!default_pump()) record(9, 100, 1250);
  ASSERT_TRUE(totaliser_asked());
  answer(bs::ReadTotal{kAnswerTotal + 600, 0});
  EXPECT_EQ(count("orders"), "3");

  // A pump that gives no figures of its last pour: after kRecordAsks asks its totaliser alone tells.
  for (int ask = 0; ask < 3; ++ask) {
    ASSERT_TRUE(totaliser_asked());
    sender_->clear();
    answer(bs::ReadTotal{kAnswerTotal + 720, 0});
    EXPECT_EQ(sender_->kinds(), (std::vector<K>{figures})) << "ask " << ask;
    EXPECT_EQ(count("orders"), "3");
  }
  ASSERT_TRUE(totaliser_asked());
  answer(bs::ReadTotal{kAnswerTotal + 720, 0});
  ASSERT_EQ(count("orders"), "4");
  EXPECT_EQ(pour_of(ctx_.active_orders().copy().back()).volume, dec("1.2"));
}

// Readings the pump gave before the core asked for the figures of its last pour (an answer path
// running late takes them one after another) are no sign the figures went unanswered: the ask
// stands, and the pour is billed from the figures when they come, at the pump's amount. Before,
// each such reading counted as an unanswered ask, and three of them billed the pour from the
// totaliser alone at the nozzle's price.
TEST_P(FuelingUnheardPours, ReadingsGivenBeforeTheFiguresWereAskedForLeaveTheAskStanding) {
  put_dispenser(GetParam());
  paid_sale();
  const K figures = default_pump() ? K::ReadFueling : K::ReadTransaction;
  ASSERT_TRUE(totaliser_asked());
  sender_->clear();
  answer(bs::ReadTotal{kAnswerTotal + 350, 0});
  EXPECT_EQ(sender_->kinds(), (std::vector<K>{figures}));
  sender_->clear();
  for (int i = 0; i < 2 * kRecordAsks; ++i) late_answer(bs::ReadTotal{kAnswerTotal + 350, 0}, 60s);
  EXPECT_TRUE(std::ranges::count(sender_->kinds(), figures) == 0) << "the figures asked for again";
  EXPECT_EQ(orders(), 0u) << "billed before the figures came";
  if (default_pump())
    tick(150, 1880);
  else
    record(8, 150, 1880);
  ASSERT_EQ(orders(), 1u);
  const auto adopted = ctx_.active_orders().copy().back();
  EXPECT_EQ(pour_of(adopted).volume, dec("1.5"));
  EXPECT_EQ(pour_of(adopted).amount, dec("1880")) << "not the pump's own amount";

  // Readings given after the ask still count: a pump that never gives figures is billed from its
  // totaliser after kRecordAsks of them.
  ASSERT_TRUE(totaliser_asked());
  sender_->clear();
  answer(bs::ReadTotal{kAnswerTotal + 470, 0});
  for (int ask = 1; ask < kRecordAsks; ++ask) {
    ASSERT_TRUE(totaliser_asked());
    answer(bs::ReadTotal{kAnswerTotal + 470, 0});
  }
  EXPECT_EQ(std::ranges::count(sender_->kinds(), figures), kRecordAsks);
  ASSERT_TRUE(totaliser_asked());
  answer(bs::ReadTotal{kAnswerTotal + 470, 0});
  ASSERT_EQ(orders(), 2u);
  EXPECT_EQ(pour_of(ctx_.active_orders().copy().back()).volume, dec("1.2"));
}

INSTANTIATE_TEST_SUITE_P(Protocols, FuelingUnheardPours,
                         ::testing::Values(DispenserProtocolType::BlueSky, DispenserProtocolType::Sanki,
                                           DispenserProtocolType::Shelf, DispenserProtocolType::Azt,
                                           DispenserProtocolType::Genuine),
                         [](const auto& info) { return std::string(types::enum_name(info.param)); });

TEST(FuelingAnswerRules, StartAndOwnershipPredicates) {
  records::OrderEntity order;
  order.id = "o-1";
  order.fueling_order_item_id = "i-1";
  records::OrderItemEntity line;
  line.id = "i-1";
  line.fueling_order = records::FuelingOrderEntity{};
  line.fueling_order->nozzle_id = "n-1";
  order.items.push_back(line);
  const std::vector<records::OrderEntity> orders{order};

  struct StartRuleCase {
    std::string label;
    DispenserFuelingState state;
    bool settling;
    std::optional<std::string> link, stopped;
    bool start;
  };
  const std::vector<StartRuleCase> cases{
      {"lifted idle", kAnswerLifted, false, "o-1", std::nullopt, true},
      {"nozzle down", kAnswerIdleDown, false, "o-1", std::nullopt, false},
      {"delivering", kAnswerPouring, false, "o-1", std::nullopt, false},
      {"settling", kAnswerLifted, true, "o-1", std::nullopt, false},
      {"stopped by the operator", kAnswerLifted, false, "o-1", "o-1", false},
      {"another order stopped", kAnswerLifted, false, "o-1", "o-2", true},
      {"no link", kAnswerLifted, false, std::nullopt, std::nullopt, false},
      {"order gone", kAnswerLifted, false, "o-9", std::nullopt, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(should_send_start(c.state, c.settling, orders, c.link, c.stopped), c.start) << c.label;
  }
  auto poured = orders;
  poured[0].items[0].fueling_order->volume = dec("0.01");
  EXPECT_FALSE(should_send_start(kAnswerLifted, false, poured, "o-1", std::nullopt));
  EXPECT_FALSE(fueling_not_started(poured[0]));
  EXPECT_TRUE(order_not_started(order));

  using Kind = NozzleOrderMatch::Kind;
  EXPECT_EQ(find_order_holding_nozzle(kAnswerPouring, 0, 0, "n-1", orders, std::nullopt).kind, Kind::NotPouring);
  EXPECT_EQ(find_order_holding_nozzle(kAnswerLifted, 5, 5, "n-1", orders, std::nullopt).kind, Kind::NotPouring);
  EXPECT_EQ(find_order_holding_nozzle(kAnswerPouring, 5, 5, "n-1", orders, std::nullopt).order_id, "o-1");
  EXPECT_EQ(find_order_holding_nozzle(kAnswerPouring, 5, 5, "n-1", orders, "o-1").kind, Kind::NotFound);
  EXPECT_EQ(find_order_holding_nozzle(kAnswerPouring, 5, 5, "n-2", orders, std::nullopt).kind, Kind::NotFound);

  const auto t0 = *types::UtcTime::from_unix(1'780'000'000);
  const records::SettlingState window{t0 + 5s, t0, 1, 1};
  EXPECT_FALSE(settle_quiet_for_2s(window, t0 + 1999ms));
  EXPECT_TRUE(settle_quiet_for_2s(window, t0 + 2000ms));
  EXPECT_EQ(litres_of_counter(1234), dec("12.34"));
  EXPECT_EQ(litres_of_counter(1230).to_string(), "12.3");
  EXPECT_EQ(litres_of_counter(1200).to_string(), "12");
}

// A Genuine-like pump on an idle nozzle as the answer path sees it: each totaliser and record the
// core asks for is answered as the pump stands (its count, the figures of its last pour).
class FuelingIdlePump : public FuelingAnswers {
 protected:
  std::uint64_t pump_total = kAnswerTotal;
  std::uint32_t pump_figures = 0;
  bool figures_given = true;
  // What the totaliser answers in the pump's place while set (a stale or lagging answer).
  std::optional<std::uint64_t> total_answered;
  DispenserFuelingState idle_state = kAnswerLifted;  // the status an idle nozzle answers

  void record(std::uint32_t volume) {
    answer(bs::ReadTransaction{records::TransactionPresetKind::None, 0, 1, volume, volume * 125 / 10, 1250});
  }
  void answer_total() { answer(bs::ReadTotal{total_answered.value_or(pump_total), 0}); }
  // `n` idle statuses, each totaliser and record asked for answered.
  void idle(int n) {
    for (int i = 0; i < n; ++i) {
      sender_->clear();
      status(idle_state);
      for (int round = 0; round < 4; ++round) {
        const auto sent = sender_->kinds();
        sender_->clear();
        for (const auto k : sent) {
          if (k == K::ReadTotal) answer_total();
          if (k == K::ReadTransaction && figures_given) record(pump_figures);
        }
      }
    }
  }
  bool preset_held() {
    return fueling_nozzles(ctx_.app().state).with([](const auto& nozzles) {
      const auto it = nozzles.find("n-1");
      return it != nozzles.end() && it->second.armed && it->second.armed->held_preset.has_value();
    });
  }
  // What a sale's start asked for (the pump's figures of its last pour, where they were read
  // before; else its totaliser), then what the answer path asks for, answered until the preset goes.
  void arm() {
    if (!preset_held()) return;
    if (to_check()) {
      if (figures_given) record(pump_figures);
    } else {
      answer_total();
    }
    for (int i = 0; i < 3 * kNozzleAnswerStatuses && preset_held(); ++i) idle(1);
  }
  bool to_check() {
    return fueling_nozzles(ctx_.app().state).with([](const auto& nozzles) {
      const auto it = nozzles.find("n-1");
      return it != nozzles.end() && it->second.armed && it->second.armed->checked_total.has_value();
    });
  }
  // A sale poured and closed from its readings, then paid and let go; the counter then stands at
  // `counter`, else past the pour.
  void sale(const std::string& litres, std::uint32_t volume, std::optional<std::uint64_t> counter) {
    const auto id = start_pour(litres);
    arm();
    answer(bs::WriteVolumePreset{});
    status(kAnswerPouring);
    tick(volume / 2, volume * 125 / 20);
    status(kAnswerLifted);
    tick(volume, volume * 125 / 10);
    pump_total = counter.value_or(pump_total + volume);
    pump_figures = volume;
    if (figures_given) record(volume);
    ctx_.active_orders().with([&](auto& orders) { std::erase_if(orders, [&](const auto& o) { return o.id == id; }); });
    idle(1);
  }
  // A core that starts with `protocol`'s pump idle at kAnswerTotal.
  void begin(DispenserProtocolType protocol) {
    for (const char* table :
         {"recovered_pour_orders", "nozzle_totaliser_readings", "nozzle_last_pour_figures", "nozzle_first_reading"})
      station_.exec(std::string("DELETE FROM ") + table);
    fueling_nozzles(ctx_.app().state).with([](auto& nozzles) { nozzles.clear(); });
    last_answers(ctx_.app().state).with([](auto& answers) { answers.clear(); });
    previous_pours(ctx_.app().state).with([](auto& pours) { pours.clear(); });
    kept_pour_records(ctx_.app().state).with([](auto& records) { records.clear(); });
    forget_orders();
    put_dispenser(protocol);
    auto lease = station_.store()->acquire();
    ASSERT_TRUE(repositories::keep_nozzle_first_reading(database::Conn(lease->db()), "n-1", kAnswerTotal,
                                                        station_.clock().now_utc()));
    pump_total = kAnswerTotal;
    pump_figures = 0;
    figures_given = true;
    total_answered.reset();
  }
};

// The counter set under an open sale (a counter replaced): the sale pours across the counter's new
// start, closes from its readings, and the readings below the record's reach begin a new series
// once confirmed, the pump giving no figures of its last pour meanwhile. Those figures, the sale's
// own, come only after a silence, or after a restart, and differ from the ones read before the
// sale. They show a pour that ended since, but it ran across the counter's new start: no count of
// the new series bounds it, so no reading of that series is stale for it, and the next sale is
// armed at the count once the figures are read again. Before, the figures' pour was taken to lie
// wholly past the series' first count, the reading was stale for ever, and the next sale was
// refused.
TEST_F(FuelingIdlePump, FiguresOfAPourAcrossTheCountersNewStartMakeNoReadingStale) {
  for (const bool restart : {false, true}) {
    SCOPED_TRACE(restart ? "the figures read after a restart" : "the figures read after a silence");
    ASSERT_NO_FATAL_FAILURE(begin(DispenserProtocolType::Genuine));
    sale("2", 200, std::nullopt);
    idle(12);
    ASSERT_EQ(current_volume_total(ctx_, "n-1"), kAnswerTotal + 200);
    figures_given = false;
    sale("3", 300, 150);
    // Readings of 150 for over kTotaliserConfirmTime on a line heard all the while.
    for (int i = 0; i < 1200; ++i) {
      if (i % 100 == 0) station_.clock().advance(500ms);
      idle(1);
    }
    ASSERT_EQ(current_volume_total(ctx_, "n-1"), 150u) << "the new count is not confirmed";
    figures_given = true;
    if (restart) {
      fueling_nozzles(ctx_.app().state).with([](auto& nozzles) { nozzles.clear(); });
      last_answers(ctx_.app().state).with([](auto& answers) { answers.clear(); });
    } else {
      answer_clock_moves(3s);
      station_.clock().advance(3s);
    }
    idle(2 * kNozzleAnswerStatuses);
    EXPECT_EQ(current_volume_total(ctx_, "n-1"), 150u) << "the count is taken for stale";
    const auto next = start_pour("1");
    arm();
    EXPECT_EQ(armed_at(next), "150");
  }
}

// A pour keyed at the pump begins and ends between two answers on the line's regular cycle (no
// status shows it, no answer is late), and the totaliser then answers the count from before it.
// A sale started now is not armed at that count: the pump's figures of its last pour are read
// first, show the keyed pour, and the reading short of it is stale. The pour is one recovered
// order once the totaliser reads past it, and the sale is armed there. Before, Genuine and Shelf,
// which pour a preset on the lift, armed the sale at the stale count and billed it the keyed pour;
// Azt pours only on the till's start and billed the move on its own either way. The same where one
// status showed the pour begun (no figures of it yet) and its end fell between two answers: the
// figures read last are no longer the ones the count stands at, and before, the sale's start
// armed at the stale count without reading them again.
TEST_F(FuelingIdlePump, APourBetweenTwoAnswersIsNotTheNextSales) {
  for (const bool shown_begun : {false, true}) {
    for (const auto& [protocol, name] :
         {std::pair{DispenserProtocolType::Genuine, "Genuine"}, std::pair{DispenserProtocolType::Shelf, "Shelf"},
          std::pair{DispenserProtocolType::Azt, "Azt"}}) {
      SCOPED_TRACE(std::string(name) + (shown_begun ? ", the pour shown begun" : ", no status showing the pour"));
      ASSERT_NO_FATAL_FAILURE(begin(protocol));
      idle_state = kAnswerIdleDown;
      sale("2", 200, std::nullopt);
      idle(12);
      ASSERT_EQ(current_volume_total(ctx_, "n-1"), kAnswerTotal + 200);
      // 0.85 l keyed at the pump; the totaliser lags behind it twice.
      if (shown_begun) {
        status(kAnswerPouring);
        tick(0, 0);
      }
      total_answered = pump_total;
      pump_total += 85;
      pump_figures = 85;
      idle(kNozzleAnswerStatuses);
      // Where the figures were read idle since (Genuine asks for them after a pour shown), the
      // stale count is found stale before the sale.
      if (!shown_begun) {
        ASSERT_EQ(current_volume_total(ctx_, "n-1"), kAnswerTotal + 200) << "the stale count stands as current";
      }
      const auto next = start_pour("2");
      if (!shown_begun) {
        EXPECT_TRUE(to_check()) << "the sale's start asks for the figures first";
      }
      if (to_check()) record(pump_figures);
      idle(kNozzleAnswerStatuses);
      EXPECT_TRUE(preset_held()) << "the sale is armed while the totaliser answers short of the keyed pour";
      total_answered.reset();
      arm();
      EXPECT_EQ(armed_at(next), std::to_string(kAnswerTotal + 285));
      const auto recovered = station_.text(
          "SELECT COALESCE(group_concat(printf('%g', f.volume), ' '), 'none') FROM fueling_order f JOIN order_items i "
          "ON i.id = f.order_item_id WHERE i.order_id IN (SELECT order_id FROM recovered_pour_orders)");
      EXPECT_EQ(recovered, "0.85") << "the keyed pour is one recovered order";
    }
  }
}

// A pour keyed at the pump that the core hears only once a sale's preset waits for the totaliser
// (the core starved as the pour ran: its answers taken late, the sale started before it read
// them): the pump shows the pour running, then idle, and its totaliser answers the count from
// before it. The pump has not had the sale's preset, so the pour shown is nobody's sale's, and a
// reading short of it is stale: the sale is armed past it, and it is one recovered order. Before,
// on a nozzle whose figures of its last pour had not been read yet, the shown pour counted for
// nothing (a sale was on the nozzle), the sale was armed at the stale count and, killed before it
// poured, was billed the keyed pour after the restart (the fuel explorer's Genuine 1).
TEST_F(FuelingIdlePump, APourShownWhileASalesPresetWaitsArmsItPastThatPour) {
  for (const auto& [protocol, name] :
       {std::pair{DispenserProtocolType::Genuine, "Genuine"}, std::pair{DispenserProtocolType::Shelf, "Shelf"},
        std::pair{DispenserProtocolType::Azt, "Azt"}}) {
    SCOPED_TRACE(name);
    ASSERT_NO_FATAL_FAILURE(begin(protocol));
    idle_state = kAnswerIdleDown;
    figures_given = false;  // a new pump: no figures of a last pour read yet
    idle(2);
    ASSERT_EQ(current_volume_total(ctx_, "n-1"), kAnswerTotal);
    // The core starved: an answer late by a silence's length, and the sale started before the
    // answers that show the keyed pour are read.
    answer_clock_moves(2s);
    const auto next = start_pour("2.6");
    ASSERT_TRUE(preset_held()) << "the sale's preset goes with no current reading";
    status(kAnswerPouring);
    tick(78, 78 * 125 / 10);
    status(kAnswerIdleDown);
    tick(85, 85 * 125 / 10);
    pump_total += 85;
    pump_figures = 85;
    figures_given = true;
    // Its totaliser twice as it stood before the pour.
    total_answered = kAnswerTotal;
    idle(kNozzleAnswerStatuses);
    EXPECT_TRUE(preset_held()) << "the sale is armed while the totaliser answers short of the keyed pour";
    total_answered.reset();
    arm();
    EXPECT_EQ(armed_at(next), std::to_string(kAnswerTotal + 85));
    const auto recovered = station_.text(
        "SELECT COALESCE(group_concat(printf('%g', f.volume), ' '), 'none') FROM fueling_order f JOIN order_items i "
        "ON i.id = f.order_item_id WHERE i.order_id IN (SELECT order_id FROM recovered_pour_orders)");
    EXPECT_EQ(recovered, "0.85") << "the keyed pour is one recovered order";
  }
}

// The counter set far on (a counter replaced) and its count confirmed, a new series of the record
// begun there, and the pump's figures asked for to tell what began it but not given before a
// pour keyed at the pump moves the count on (the line silent meanwhile, say). The figures then
// given are that pour's: it is billed, as one recovered order. Before, the reading past the
// series' count was held as the series' own beginning still to decide, the figures (not that
// whole reading) decided it as no pour, and the keyed pour was never billed.
TEST_F(FuelingIdlePump, APourPastANewSeriesStillToDecideIsBilled) {
  for (const auto& [protocol, name] :
       {std::pair{DispenserProtocolType::Genuine, "Genuine"}, std::pair{DispenserProtocolType::Shelf, "Shelf"},
        std::pair{DispenserProtocolType::Azt, "Azt"}}) {
    SCOPED_TRACE(name);
    ASSERT_NO_FATAL_FAILURE(begin(protocol));
    idle_state = kAnswerIdleDown;
    sale("2", 200, std::nullopt);
    idle(12);
    figures_given = false;
    pump_total += 4'530'000;
    const auto series_begun = [&] {
      return station_.text("SELECT COUNT(*) FROM nozzle_totaliser_readings WHERE series > 0") != "0";
    };
    for (int i = 0; i < 2000 && !series_begun(); ++i) {
      if (i % 20 == 0) station_.clock().advance(500ms);
      status(idle_state);
      answer_total();
    }
    ASSERT_TRUE(series_begun()) << "the new count is never confirmed";
    pump_total += 236;
    pump_figures = 236;
    figures_given = true;
    idle(4 * kNozzleAnswerStatuses);
    const auto recovered = station_.text(
        "SELECT COALESCE(group_concat(printf('%g', f.volume), ' '), 'none') FROM fueling_order f JOIN order_items i "
        "ON i.id = f.order_item_id WHERE i.order_id IN (SELECT order_id FROM recovered_pour_orders)");
    EXPECT_EQ(recovered, "2.36") << "the keyed pour is one recovered order";
  }
}

}  // namespace
}  // namespace dorvant::usecases

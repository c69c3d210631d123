// EV charging over random schedules of the charging service's faults, against the real core (a
// headless runner) and the service's fake: starts answered late, lost or refused ("connector
// charging", "Preparing"), its lists lagging, stops sent twice, late or early, meter values out of
// order, the event stream dropped, the core killed (and started again with the 10-minute rule's
// clock run fast), and the operator's close, stop or deletion at any moment. After each schedule
// the service ends every session it took (a taken start whose car never came begins then), the
// till hears every end again, the operator stops what is left, the core restarts once more, and
// the books must hold: every kWh the service delivered for a till order billed once at the line's
// price, no order open without a session behind it.
//
//   bash scripts/explore.sh ev --schedules 200 --keep-going     # more seeds than the suite plays

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tools/support/ev_station.hpp"
#include "tools/support/fault_schedule.hpp"

namespace dorvant::headless {
namespace {

using namespace std::chrono_literals;
namespace explore = dorvant::testing::explore;
using dorvant::testing::csms_transaction_json;
using dorvant::testing::EvStation;
using dorvant::testing::json_text_of;

// How the service answers the first attempt of a remote start.
enum class EvxStart {
  Accept,         // taken, answered at once
  Hold,           // taken, the answer kept back until released (or the till's time-out)
  LostCharging,   // taken and begun at once, the answer lost (504); a repeat is refused "connector charging"
  LostPreparing,  // taken, the car plugged in, the answer lost; a repeat is refused "… (Preparing)"
  LostUntaken,    // lost before the charger took it; a repeat is accepted
  Refused,        // refused, not taken
};
constexpr const char* kEvxStartWords[] = {"accepted",
                                          "answered only when released",
                                          "taken and begun, its answer lost",
                                          "taken with the car plugged in, its answer lost",
                                          "lost before the charger took it",
                                          "refused"};

// One session the service took for a till order.
struct EvxSession {
  int id = 0;
  std::string order;
  bool begun = false;
  bool ended = false;
  bool abandoned = false;  // taken, never begun: the car never came
  int wh = 0;              // delivered so far
  int last_meter = 0;      // the last meter value sent
  enum class Listed { None, Running, Ended } listed = Listed::None;
};

// The charging service's side of the one charger ("CP-1", connector 1), answering the till's
// requests from its state. Its handlers run on the fake's thread; the scene reads and changes the
// state under `mutex`, and never calls the fake while holding it.
struct EvxService {
  std::mutex mutex;
  std::vector<EvxSession> sessions;
  int next_id = 4711;
  bool lag = false;  // the lists show what they showed when the lag began
  EvxStart next_start = EvxStart::Accept;
  bool plugged = false;              // a taken session waits with the car plugged in: Preparing
  std::map<std::string, int> tries;  // remote-start attempts per order
  std::vector<std::string> pushes;   // events the scene is to send, in order
  std::vector<int> stops;            // transactions the till asked to stop

  EvxSession* pending() {
    for (auto& s : sessions)
      if (!s.begun && !s.abandoned) return &s;
    return nullptr;
  }
  EvxSession* running() {
    for (auto& s : sessions)
      if (s.begun && !s.ended) return &s;
    return nullptr;
  }
  EvxSession* of_order(const std::string& order) {
    for (auto& s : sessions)
      if (s.order == order && !s.abandoned) return &s;
    return nullptr;
  }
  std::string connector_status() {
    if (running()) return "Charging";
    if (pending() && plugged) return "Preparing";
    return "Available";
  }
  void relist(EvxSession& s) const {
    if (lag) return;
    s.listed = s.begun ? (s.ended ? EvxSession::Listed::Ended : EvxSession::Listed::Running) : EvxSession::Listed::None;
  }
  void relist_all() {
    for (auto& s : sessions) relist(s);
  }
  void begin(EvxSession& s, bool event_lost) {
    s.begun = true;
    relist(s);
    if (!event_lost) pushes.push_back(evx_started(s));
  }

  static std::string evx_started(const EvxSession& s) {
    return R"({"type":"TransactionStarted","data":{"charge_point_id":"CP-1","connector_id":1,"transaction_id":)" +
           std::to_string(s.id) + R"(,"external_order_id":")" + s.order + R"("}})";
  }
  static std::string evx_meter(const EvxSession& s, int wh) {
    return R"({"type":"MeterValuesReceived","data":{"charge_point_id":"CP-1","connector_id":1,"transaction_id":)" +
           std::to_string(s.id) + R"(,"energy_consumed_wh":)" + std::to_string(wh) +
           R"(,"power_w":22000,"soc":48,"external_order_id":")" + s.order + R"("}})";
  }
  static std::string evx_stopped(const EvxSession& s) {
    return R"({"type":"TransactionStopped","data":{"charge_point_id":"CP-1","connector_id":1,"transaction_id":)" +
           std::to_string(s.id) + R"(,"energy_consumed_kwh":)" + std::to_string(s.wh / 1000) + "." +
           std::to_string(1000 + s.wh % 1000).substr(1) + R"(,"total_cost":null,"external_order_id":")" + s.order +
           R"("}})";
  }
  static std::string listed_json(const EvxSession& s) {
    std::string extra = R"(,"external_order_id":")" + s.order + "\"";
    if (s.listed == EvxSession::Listed::Ended)
      extra += R"(,"stopped_at":"2026-06-01T10:00:00Z","energy_consumed_wh":)" + std::to_string(s.wh) +
               R"(,"meter_stop":)" + std::to_string(s.wh);
    return csms_transaction_json(s.id, extra);
  }

  static fakes::CsmsAnswer command_reply(const char* status, const std::string& message = "") {
    const std::string said = message.empty() ? "null" : "\"" + message + "\"";
    return {200, std::string(R"({"success":true,"data":{"status":")") + status + R"(","message":)" + said +
                     R"(},"error":null})"};
  }

  fakes::CsmsAnswer remote_start(const fakes::CsmsRequest& request) {
    std::lock_guard lock(mutex);
    const auto at = request.body.find(R"("external_order_id":")");
    const auto order = at == std::string::npos ? std::string() : request.body.substr(at + 21, 36);
    const std::string id = order.substr(0, order.find('"'));
    const int attempt = ++tries[id];
    if (auto* same = of_order(id)) {
      // A repeat of a start the charger took.
      return command_reply("Rejected", same->begun ? "connector charging" : "Connector 1 is not available (Preparing)");
    }
    if (running() || pending()) return command_reply("Rejected", "Connector 1 is not available (Charging)");
    const auto take = [&] {
      sessions.push_back(EvxSession{next_id++, id});
      return &sessions.back();
    };
    const fakes::CsmsAnswer lost{504, "Gateway Timeout"};
    if (attempt > 1) {
      take();
      return command_reply("Accepted");
    }
    switch (next_start) {
      case EvxStart::Accept:
        take();
        return command_reply("Accepted");
      case EvxStart::Hold: {
        take();
        auto held = command_reply("Accepted");
        held.hold = true;
        return held;
      }
      case EvxStart::LostCharging:
        begin(*take(), false);
        return lost;
      case EvxStart::LostPreparing:
        take();
        plugged = true;
        return lost;
      case EvxStart::LostUntaken:
        return lost;
      case EvxStart::Refused:
        break;
    }
    return command_reply("Rejected", "Connector 1 is not available (Faulted)");
  }

  fakes::CsmsAnswer stop(const fakes::CsmsRequest& request) {
    std::lock_guard lock(mutex);
    int transaction = 0;
    if (const auto at = request.target.find("/transactions/"); at != std::string::npos) {
      transaction = std::atoi(request.target.c_str() + at + 14);
    } else if (const auto key = request.body.find("transaction_id\":"); key != std::string::npos) {
      transaction = std::atoi(request.body.c_str() + key + 16);
    }
    stops.push_back(transaction);
    return command_reply("Accepted");
  }

  fakes::CsmsAnswer charge_point() {
    std::lock_guard lock(mutex);
    return {200, R"({"success":true,"data":{"id":"CP-1","identity":"CP-1","status":"Available","is_online":true,)"
                 R"("connectors":[{"id":1,"connector_id":1,"status":")" +
                     connector_status() + R"("}]}})"};
  }

  fakes::CsmsAnswer active_transaction() {
    std::lock_guard lock(mutex);
    for (const auto& s : sessions)
      if (s.listed == EvxSession::Listed::Running) return {200, R"({"success":true,"data":)" + listed_json(s) + "}"};
    return {200, R"({"success":true,"data":null})"};
  }

  fakes::CsmsAnswer transactions() {
    std::lock_guard lock(mutex);
    std::string items;
    int count = 0;
    for (const auto& s : sessions) {
      if (s.listed == EvxSession::Listed::None) continue;
      items += (count++ ? "," : "") + listed_json(s);
    }
    return {200, R"({"items":[)" + items + R"(],"total":)" + std::to_string(count) +
                     R"(,"page":1,"limit":100,"total_pages":1})"};
  }

  void install(fakes::CsmsServer& csms) {
    csms.route("POST", "/api/v1/charge-points/*/remote-start", [this](const auto& r) { return remote_start(r); });
    csms.route("POST", "/api/v1/charge-points/*/remote-stop", [this](const auto& r) { return stop(r); });
    csms.route("POST", "/api/v1/transactions/*/force-stop", [this](const auto& r) { return stop(r); });
    csms.route("GET", "/api/v1/charge-points/CP-1", [this](const auto&) { return charge_point(); });
    csms.route("GET", "/api/v1/charge-points/*/transactions/active",
               [this](const auto&) { return active_transaction(); });
    csms.route("GET", "/api/v1/transactions", [this](const auto&) { return transactions(); });
  }
};

// The steps a schedule is drawn from.
explore::Step evx_draw_step(explore::Draw& d) {
  switch (d.below(15)) {
    case 0:
    case 1: {
      const auto kind = d.below(6);
      const auto plugged = d.below(2);
      const auto preset = d.chance(1, 3) ? 5 : 30;
      return {"start", kind, plugged, preset,
              std::string("the till starts a charge (") + std::to_string(preset) + " kWh) on a start " +
                  kEvxStartWords[kind] + (plugged ? ", the car plugged in" : "")};
    }
    case 2:
      return {"release", 0, 0, 0, "the service answers the held start"};
    case 3: {
      const auto lost = d.chance(1, 4);
      return {"begin", lost, 0, 0,
              std::string("the session of the taken start begins") + (lost ? ", its TransactionStarted lost" : "")};
    }
    case 4:
    case 5: {
      const auto wh = 100 * d.between(5, 30);
      return {"meter", wh, 0, 0, "the session delivers " + std::to_string(wh) + " Wh more (a meter value)"};
    }
    case 6:
      return {"old_meter", 0, 0, 0, "an older meter value arrives after a newer one"};
    case 7:
      return {"end", 0, 0, 0, "the service ends the session (or the car never came)"};
    case 8:
      return {"repeat_end", 0, 0, 0, "the service sends the last session's end again, and a meter value after it"};
    case 9:
      return {"stop", 0, 0, 0, "the operator stops the charge"};
    case 10:
      return {"close", 0, 0, 0, "the operator closes the newest open order in cash"};
    case 11:
      return {"delete", 0, 0, 0, "the administrator deletes the newest open order"};
    case 12:
      return d.chance(1, 2) ? explore::Step{"drop", 0, 0, 0, "the event stream drops and stays silent"}
                            : explore::Step{"back", 0, 0, 0, "the event stream comes back"};
    case 13:
      return d.chance(1, 2) ? explore::Step{"lag", 0, 0, 0, "the service's lists lag behind its sessions"}
                            : explore::Step{"catch_up", 0, 0, 0, "the service's lists catch up"};
    default: {
      const auto fast = d.chance(1, 3);
      return {
          "kill", fast, 0, 0,
          std::string("the core is killed and started again") + (fast ? ", the 10-minute rule's clock run fast" : "")};
    }
  }
}

explore::Schedule evx_draw(explore::Draw& d) {
  explore::Schedule s;
  for (int i = 0, n = static_cast<int>(d.between(4, 10)); i < n; ++i) s.push_back(evx_draw_step(d));
  return s;
}

// One play: a fresh folder, service and core.
class EvxScene {
 public:
  EvxScene() : station_(csms_) { service_.install(csms_); }

  std::string set_up() { return station_.start_connected(csms_); }

  // The step's work; an empty text, else what went wrong (a state never reached).
  std::string apply(const explore::Step& step) {
    auto failed = apply_step(step);
    if (failed.empty()) flush();
    return failed;
  }

  // With DORVANT_EXPLORE_KEEP_LOGS=<folder>, a broken play's runner logs are copied there; run
  // with DORVANT_TEST_RUNNER_LOG=info or debug to have them.
  void keep_logs() const {
    const char* into = std::getenv("DORVANT_EXPLORE_KEEP_LOGS");
    if (!into || !*into) return;
    if (const auto kept = station_.keep_logs(into); !kept.empty())
      std::printf("[explore] the runner's logs of the broken play: %s\n", kept.c_str());
  }

  std::string settle() {
    if (auto failed = release(); !failed.empty()) return failed;
    if (silent_) {
      if (auto failed = stream_back(); !failed.empty()) return failed;
    }
    {
      std::lock_guard lock(service_.mutex);
      service_.lag = false;
      for (auto& s : service_.sessions) {
        if (s.abandoned || s.ended) continue;
        if (!s.begun) {
          service_.begin(s, false);
          s.wh += 1500;
          s.last_meter = s.wh;
          service_.pushes.push_back(EvxService::evx_meter(s, s.wh));
        } else {
          s.wh += 500;
        }
        s.ended = true;
      }
      service_.relist_all();
    }
    flush();
    if (auto failed = hear_every_end(); !failed.empty()) return failed;
    // What the till still holds open, the operator stops (a charge without a session ends at 0).
    for (int i = 0; i < 3 && !open_lines().empty(); ++i) (void)station_.runner().call("ev_stop_charging", stop_args());
    flush();
    if (auto failed = restart(); !failed.empty()) return failed;
    return hear_every_end();
  }

  explore::Verdict check() {
    int delivered = 0;
    std::vector<EvxSession> sessions;
    {
      std::lock_guard lock(service_.mutex);
      sessions = service_.sessions;
    }
    for (const auto& s : sessions) {
      if (!s.begun || s.wh == 0) continue;
      const auto billed = station_.stored(
          "SELECT COUNT(*) || ' ' || CAST(ROUND(SUM(fo.volume) * 1000) AS INTEGER) || ' ' || "
          "CAST(ROUND(SUM(fo.amount) * 100) AS INTEGER) FROM fueling_order fo JOIN order_items i ON i.id = "
          "fo.order_item_id JOIN orders o ON o.id = i.order_id WHERE o.deleted_at IS NULL AND i.deleted_at IS NULL AND "
          "fo.d_move IS NOT NULL AND fo.csms_transaction_id = " +
          std::to_string(s.id));
      // One line, and one more only for an order of its own that bills what the session delivered
      // past an order closed before its end came (its comment names that order).
      const auto rest = station_.stored(
          "SELECT COUNT(*) FROM fueling_order fo JOIN order_items i ON i.id = fo.order_item_id JOIN orders o ON o.id = "
          "i.order_id WHERE o.deleted_at IS NULL AND i.deleted_at IS NULL AND fo.d_move IS NOT NULL AND "
          "fo.csms_transaction_id = " +
          std::to_string(s.id) +
          " AND EXISTS (SELECT 1 FROM fueling_order f2 JOIN order_items i2 ON i2.id = f2.order_item_id JOIN orders o2 "
          "ON o2.id = i2.order_id WHERE f2.csms_transaction_id = fo.csms_transaction_id AND i2.order_id <> i.order_id "
          "AND o2.d_move IS NOT NULL AND instr(COALESCE(o.comment, ''), i2.order_id) > 0)");
      const auto want = (rest == "1" ? "2 " : "1 ") + std::to_string(s.wh) + " " + std::to_string(s.wh * 150);
      // Written off by the administrator: its order was deleted after the till billed the
      // service's own end of it, and nothing bills it since.
      if (billed.empty() && written_off_.contains(s.id)) continue;
      delivered += s.wh;
      if (billed != want) {
        return explore::broke("every kWh delivered for a till order billed once at the line's price",
                              "session " + std::to_string(s.id) + " of order " + s.order + " delivered " +
                                  std::to_string(s.wh) + " Wh; the books hold (lines, Wh, amount ×100) \"" + billed +
                                  "\", not \"" + want + "\"");
      }
    }
    const auto total = station_.stored(
        "SELECT COALESCE(CAST(ROUND(SUM(fo.volume) * 1000) AS INTEGER), 0) FROM fueling_order fo JOIN order_items i ON "
        "i.id = fo.order_item_id JOIN orders o ON o.id = i.order_id WHERE o.deleted_at IS NULL AND i.deleted_at IS "
        "NULL");
    if (total != std::to_string(delivered))
      return explore::broke("the books bill no energy the service did not deliver",
                            "the service delivered " + std::to_string(delivered) + " Wh; the books hold " + total);
    if (const auto open = open_lines(); !open.empty())
      return explore::broke("no order open without a session behind it",
                            "order " + open + " still has an open charge after every session ended");
    const auto off = station_.stored(
        "SELECT o.id FROM orders o WHERE o.deleted_at IS NULL AND CAST(ROUND(o.summ * 100) AS INTEGER) <> "
        "(SELECT COALESCE(CAST(ROUND(SUM(fo.amount) * 100) AS INTEGER), 0) FROM fueling_order fo JOIN order_items i ON "
        "i.id = fo.order_item_id WHERE i.order_id = o.id AND i.deleted_at IS NULL) LIMIT 1");
    if (!off.empty())
      return explore::broke("each order's total is its charges' amounts", "order " + off + " is off its lines");
    return explore::held();
  }

 private:
  std::string apply_step(const explore::Step& step) {
    const auto& k = step.kind;
    if (k == "start") return start(static_cast<EvxStart>(step.a), step.b != 0, step.c);
    if (k == "release") return release();
    if (k == "begin") {
      std::lock_guard lock(service_.mutex);
      if (auto* s = service_.pending()) service_.begin(*s, step.a != 0);
      return "";
    }
    if (k == "meter" || k == "old_meter") {
      std::lock_guard lock(service_.mutex);
      auto* s = service_.running();
      if (!s) return "";
      if (k == "meter") {
        s->wh += static_cast<int>(step.a);
        s->last_meter = s->wh;
        service_.pushes.push_back(EvxService::evx_meter(*s, s->wh));
      } else if (s->last_meter >= 200) {
        service_.pushes.push_back(EvxService::evx_meter(*s, s->last_meter - 100));
      }
      return "";
    }
    if (k == "end") {
      std::lock_guard lock(service_.mutex);
      if (auto* s = service_.running()) {
        s->ended = true;
        service_.relist(*s);
        service_.pushes.push_back(EvxService::evx_stopped(*s));
      } else if (auto* p = service_.pending()) {
        p->abandoned = true;
        service_.plugged = false;
      }
      return "";
    }
    if (k == "repeat_end") {
      std::lock_guard lock(service_.mutex);
      for (auto it = service_.sessions.rbegin(); it != service_.sessions.rend(); ++it) {
        if (!it->ended) continue;
        service_.pushes.push_back(EvxService::evx_stopped(*it));
        service_.pushes.push_back(EvxService::evx_meter(*it, it->wh + 1000));
        break;
      }
      return "";
    }
    if (k == "stop") {
      (void)station_.runner().call("ev_stop_charging", stop_args());
      return "";
    }
    if (k == "close" || k == "delete") {
      const auto order = station_.stored(
          "SELECT id FROM orders WHERE deleted_at IS NULL AND d_move IS NULL ORDER BY rowid DESC LIMIT 1");
      if (order.empty()) return "";
      if (k == "close") {
        (void)station_.runner().call("close_active_order", station_.close_args(order));
      } else {
        (void)station_.runner().call("delete_order", R"({"params":{"id":")" + order + R"("}})");
        note_written_off(order);
      }
      return "";
    }
    if (k == "drop") return silent_ ? "" : stream_silent();
    if (k == "back") return silent_ ? stream_back() : "";
    if (k == "lag" || k == "catch_up") {
      std::lock_guard lock(service_.mutex);
      service_.lag = k == "lag";
      if (!service_.lag) service_.relist_all();
      return "";
    }
    if (k == "kill") {
      fast_ = fast_ || step.a != 0;
      return restart();
    }
    return "";
  }

  std::string start(EvxStart how, bool plugged, std::int64_t preset) {
    if (held_start_) return "";
    const auto path = "/api/v1/charge-points/CP-1/remote-start";
    const auto before = csms_.requests_to("POST", path).size();
    {
      std::lock_guard lock(service_.mutex);
      service_.next_start = how;
      if (!service_.pending()) service_.plugged = plugged;
    }
    const auto id = station_.runner().send("ev_start_charging", station_.start_args(std::to_string(preset)));
    if (!station_.wait_until([&] { return csms_.requests_to("POST", path).size() > before; }))
      return "the remote start never reached the service";
    if (how == EvxStart::Hold) {
      held_start_ = id;
      return "";
    }
    if (!station_.runner().answered(id)) return "the start never answered";
    return "";
  }

  std::string release() {
    if (!held_start_) return "";
    csms_.hold_commands(false);
    const auto id = *held_start_;
    held_start_.reset();
    if (!station_.runner().answered(id)) return "the released start never answered";
    return "";
  }

  std::string stream_silent() {
    const auto before = csms_.connections();
    csms_.set_silent(true);
    csms_.drop_streams();
    silent_ = true;
    if (!station_.wait_until([&] { return csms_.connections() > before; }))
      return "the listener never reconnected to the silent stream";
    return "";
  }

  std::string stream_back() {
    const auto before = csms_.connections();
    csms_.set_silent(false);
    csms_.drop_streams();
    silent_ = false;
    if (!station_.wait_until([&] { return csms_.connections() > before && csms_.open_streams() == 1; }))
      return "the listener never came back";
    return "";
  }

  std::string restart() {
    station_.kill();
    held_start_.reset();
    const auto before = csms_.connections();
    std::map<std::string, std::string> env;
    if (fast_) env["DORVANT_TEST_EV_START_WAIT_MS"] = "0";
    if (!station_.start(env)) return "the core did not start again";
    if (!csms_.wait_until([&] { return csms_.connections() > before && (silent_ || csms_.open_streams() == 1); }))
      return "the listener never reconnected after the restart";
    return "";
  }

  // Sends what the service has to say; those sent while the stream is silent are lost.
  void flush() {
    std::vector<std::string> out;
    {
      std::lock_guard lock(service_.mutex);
      // The stops the till asked for: a running session ends; a taken one the car never reached
      // is dropped.
      for (const int transaction : service_.stops) {
        for (auto& s : service_.sessions) {
          if (s.id != transaction || s.ended) continue;
          if (s.begun) {
            s.ended = true;
            service_.relist(s);
            service_.pushes.push_back(EvxService::evx_stopped(s));
          }
        }
      }
      service_.stops.clear();
      out.swap(service_.pushes);
    }
    for (const auto& text : out) csms_.push(text);
  }

  // Every ended session's end sent once more, and each heard by the till (its work done).
  std::string hear_every_end() {
    std::vector<std::string> ends;
    {
      std::lock_guard lock(service_.mutex);
      for (const auto& s : service_.sessions)
        if (s.begun && s.ended) ends.push_back(EvxService::evx_stopped(s));
    }
    (void)station_.runner().wait_event([](const types::Json&) { return false; }, 0s);
    for (const auto& text : ends) csms_.push(text);
    for (std::size_t heard = 0; heard < ends.size(); ++heard) {
      const auto event = station_.runner().wait_event(
          [](const types::Json& e) { return json_text_of(e.find("type")) == "TransactionStopped"; }, 60s);
      if (event.is_null()) return "the till never heard a session's end";
    }
    return "";
  }

  // The administrator may delete any order; one whose charge the till billed at the service's own
  // end (the session over at the service, the line's figure its delivery) writes that charge off,
  // and the check holds nothing against it. A deletion that found the session still running (the
  // till's guess, or its end not heard yet) writes nothing off: what it delivered is billed still.
  void note_written_off(const std::string& order) {
    if (station_.stored("SELECT deleted_at IS NOT NULL FROM orders WHERE id = '" + order + "'") != "1") return;
    std::vector<EvxSession> ended;
    {
      std::lock_guard lock(service_.mutex);
      for (const auto& s : service_.sessions)
        if (s.order == order && s.begun && s.ended) ended.push_back(s);
    }
    for (const auto& s : ended) {
      const auto line = station_.stored(
          "SELECT CAST(ROUND(fo.volume * 1000) AS INTEGER) FROM fueling_order fo JOIN order_items i ON i.id = "
          "fo.order_item_id WHERE i.order_id = '" +
          order + "' AND fo.d_move IS NOT NULL AND fo.csms_transaction_id = " + std::to_string(s.id));
      if (line == std::to_string(s.wh)) written_off_.insert(s.id);
    }
  }

  // An order of the books with a charge still open; empty when none.
  std::string open_lines() const {
    return station_.stored(
        "SELECT o.id FROM fueling_order fo JOIN order_items i ON i.id = fo.order_item_id JOIN orders o ON o.id = "
        "i.order_id WHERE o.deleted_at IS NULL AND i.deleted_at IS NULL AND fo.d_move IS NULL LIMIT 1");
  }

  std::string stop_args() const { return R"({"params":{"dispenser_id":")" + station_.dispenser_id() + R"("}})"; }

  fakes::CsmsServer csms_;
  EvxService service_;
  EvStation station_;
  std::optional<std::string> held_start_;
  std::set<int> written_off_;  // sessions whose billed order the administrator deleted
  bool silent_ = false;
  bool fast_ = false;
};

explore::Explorer ev_explorer() {
  return explore::Explorer{"ev", evx_draw,
                           [](const explore::Schedule& schedule) {
                             EvxScene scene;
                             if (auto failed = scene.set_up(); !failed.empty())
                               return explore::broke("the station comes up", failed);
                             for (const auto& step : schedule) {
                               if (auto failed = scene.apply(step); !failed.empty())
                                 return explore::broke("each step's state is reached", step.words + ": " + failed);
                             }
                             auto verdict = scene.settle();
                             auto checked =
                                 verdict.empty() ? scene.check() : explore::broke("the schedule settles", verdict);
                             if (!checked.held) scene.keep_logs();
                             return checked;
                           },
                           14};
}

// Seeds past the suite's own (scripts/explore.sh ev --seed N): 1 to 2000 hold. Seeds 617, 786 and
// 929 found a charge the recovery finished on the till's own figures while the service's lists
// lagged behind a session that ran on, its end heard later and not billed; that end now bills it
// (EvChargeTill.AChargeTheRecoveryFinishedOnItsOwnFiguresIsBilledAtTheServicesEnd), and when the
// order was closed at those figures first, what the session delivered past them is billed once as
// an order of its own (EvChargeTill.TheRestOfAChargeClosedAtTheRecoverysGuessIsBilledOnceOnItsOwn).
// Seed 10761 (of 10700-10799) found the same guess on an order the administrator deleted before
// the session's end came (the start's answer lost, the core restarted with the lists lagging): the
// end of a deleted order was dropped, and the 0.5 kWh it delivered went unbilled. What such a
// session delivered is billed once as an order of its own now, heard live or by the recovery
// (EvChargeTill.TheChargeOfAnOrderDeletedAfterTheRecoverysGuessIsBilledOnceOnItsOwn).
// Seeds 17450-21449 (4 000 plays, one core) broke on 18711 and 21018 only, both on the check, not
// the core: the administrator deleted an open order whose charge the till had billed at the
// service's own end (heard live, or read by a restart's recovery), and the check still asked for
// its energy. The administrator may delete any order, and one billed at the session's own end
// writes that charge off; only a deletion that found the session still running (the till's guess,
// or its end not heard yet) leaves its energy to be billed, as it is. The check holds nothing
// against a charge so written off (note_written_off), and both seeds hold. Seeds 21450-27249
// after it (5 800 plays, one core): none broke. Seeds 27250-30549 (3 300 plays, one core): none
// broke. Seeds 30550-32549 (2 000 plays, one core): none broke. Seeds 32550-34549 (2 000 plays,
// one play a core on two cores): none broke. Seeds 34550-36549 (2 000 plays beside some twenty
// other explorers) broke on 35895 only (1 of 3 replays): a start refused "Preparing" and rolled
// back, its session begun after all as the core stopped. The order of its own that session gets
// was written, and the core stopped before it was tied to the session: after the start the
// session's events found no order tied to it and had another made, and the first stayed open with
// no session behind it. The order is made and tied in one write now
// (EvChargeTill.ASessionBegunAfterItsChargeEndedHasOneOrderOfItsOwnWhateverStopsBetween, which
// failed before), and 35895 holds (12 of 12 replays); 35550-37549 after it (2 000 plays): none
// broke.
// Seeds 44550-49549 (5 000 plays beside some twenty other explorers on fifteen cores): none broke.
// Seeds 49550-51549 (2 000 plays beside eleven other explorers on fifteen cores): none broke.
TEST(EvExplorer, EveryDeliveredKwhIsBilledOnceOverRandomSchedules) { explore::expect_holds(ev_explorer()); }

}  // namespace
}  // namespace dorvant::headless

// Random schedules of the central server's faults against two or three real tills (headless
// runners on folders of their own, paired to the fake central server over TLS), under both
// conflict policies of the server (the last change wins, or an older change is refused with the
// server's row). A schedule mixes the tills' own work (edits of units, card top-ups, sales left
// open with lines, closes, comments on closed sales) with the peer's faults: sessions dropped,
// acknowledgements held back while the till goes on, a full sync at any moment (during the other
// steps), a till killed or stopped and started again, a burst of edits while a full sync pulls
// the other till's newer copy. The server brings each till its own pushes back on a pull, as the
// central server does.
//
// After the schedule has settled, and again after every till has been started once more:
// every till and the server hold the same rows; no till edit is lost; each till's stock, card
// balances and open sale totals are what its own records add up to, and the comments it set on
// its closed sales stand.

#include <gtest/gtest.h>
#include <signal.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fakes/sync_server.hpp"
#include "tools/support/fault_schedule.hpp"
#include "tools/support/sync_till.hpp"

namespace dorvant::headless {
namespace sync_explore {

using namespace std::chrono_literals;
using types::Json;
namespace explore = dorvant::testing::explore;

using dorvant::testing::kSyncTillPatience;
using dorvant::testing::sync_figure;
using dorvant::testing::sync_text;
using dorvant::testing::sync_wait;
using SxTill = dorvant::testing::SyncRunnerTill;

constexpr auto kSxPatience = kSyncTillPatience;
constexpr auto kSxQuiet = 12s;  // quiet so long and still unlike the server: it stays so

// What one till made and did, as the checks need it.
struct SxBooks {
  std::string unit, product, card;
  std::vector<std::string> open_sales, closed_sales;
  std::map<std::string, std::string> comments;  // closed sale → the last comment set
};

class SxScene {
 public:
  SxScene(int tills, bool reject_older) : server_(dorvant::testing::make_dir(tmp_, "server")) {
    server_.send_own_rows_back();
    if (reject_older) server_.reject_older_changes();
    for (int i = 1; i <= tills; ++i) tills_.push_back(std::make_unique<SxTill>(tmp_, i, server_));
    books_.resize(static_cast<std::size_t>(tills));
  }
  ~SxScene() { server_.release_push_acks(); }

  // Every till paired and connected, each with a unit, a sold product, a card and an open shift,
  // and a unit of till 1 that every till edits; empty, else what failed.
  std::string set_up() {
    for (auto& till : tills_) {
      if (!till->start()) return "till " + std::to_string(till->number()) + " did not start";
      const auto code = "CODE-" + std::to_string(till->number());
      server_.issue_setup_code(code, till->device());
      const auto paired =
          till->call("sync_setup_by_code", R"({"serverUrl":")" + server_.base_url() + R"(","code":")" + code + R"("})");
      if (sync_text(paired, "device_id") != till->device()) return "pairing: " + types::write_json(paired);
      if (!sync_wait([&] { return till->sync_state() == "Connected"; }))
        return "never connected: " + till->sync_state();
    }
    // Pairing folds the tills' seed administrators into one: every till holds the same one
    // before each signs in again.
    std::string admins;
    if (!sync_wait([&] {
          std::set<std::string> ids;
          bool one_each = true;
          admins.clear();
          for (auto& till : tills_) {
            const auto live = till->rows("SELECT id FROM users WHERE username = 'admin' AND deleted_at IS NULL");
            ids.insert(live.begin(), live.end());
            one_each = one_each && live.size() == 1;
            admins += " " + std::to_string(live.size());
          }
          return one_each && ids.size() == 1;
        }))
      return "the administrators never folded into one:" + admins;
    for (auto& till : tills_)
      if (!till->sign_in()) return "till " + std::to_string(till->number()) + " refused the administrator";
    for (auto& till : tills_) {
      auto& b = books(*till);
      const auto n = std::to_string(till->number());
      b.unit = id_of(till->data("save_unit", R"({"params":{"id":null,"name":"unit-)" + n + R"(","short_name":"u"}})"));
      const auto group =
          id_of(till->data("save_group", R"({"params":{"id":null,"group_type":"Product","mark_id":null,"name":"Shop )" +
                                             n + R"(","parent_id":null,"discount_ids":[]}})"));
      b.product = id_of(till->data("save_product", R"({"params":{"id":null,"name":"Water )" + n +
                                                       R"(","short_name":"W","product_type":"Product",)"
                                                       R"("unit_id":")" +
                                                       b.unit + R"(","bar_code":"47800009000)" + n +
                                                       R"(","article":"SX-)" + n + R"(","group_id":")" + group +
                                                       R"(","discount_ids":[],"tax_ids":[],"image_paths":[]}})"));
      if (b.unit.empty() || group.empty() || b.product.empty()) return "catalogue of till " + n;
      if (till->outcome("save_price",
                        R"({"params":{"product_id":")" + b.product +
                            R"(","price_type":"Sale","value":"700","start_time":"2020-01-01T00:00:00Z"}})") != "ok")
        return "price of till " + n;
      b.card = id_of(
          till->data("save_card", R"({"params":{"device_id":"","name":"Card )" + n + R"(","hw_id":"0000AA0)" + n +
                                      R"(","balance":"0","reserved":"0","d_begin":"2026-01-01T00:00:00Z",)"
                                      R"("d_end":"2030-01-01T00:00:00Z","state":"Ready","comment":"","created_at":"x",)"
                                      R"("updated_at":"x","version":1}})"));
      if (b.card.empty()) return "card of till " + n;
      if (const auto shift = till->outcome("open_shift", R"({"params":{"data":[]}})"); shift != "ok")
        return "shift of till " + n + ": " + shift;
    }
    shared_unit_ = books_.front().unit;
    for (std::size_t i = 0; i < tills_.size(); ++i) names_[books_[i].unit] = {};
    // Every till holds every unit before the schedule starts.
    if (!sync_wait([&] {
          for (auto& till : tills_)
            for (const auto& b : books_)
              if (till->value("SELECT COUNT(*) FROM units WHERE id = '" + b.unit + "'") != "1") return false;
          return true;
        }))
      return "the units never reached every till";
    return "";
  }

  void apply(const explore::Step& step) {
    auto& till = *tills_.at(static_cast<std::size_t>(step.a) % tills_.size());
    if (step.kind == "drop") {
      server_.drop_sessions();
      return;
    }
    if (!till.running() && !till.start()) {
      ADD_FAILURE() << "till " << till.number() << " did not start again";
      return;
    }
    auto& b = books(till);
    if (step.kind == "edit") {
      edit_unit(till, step.b == 0 ? b.unit : shared_unit_);
    } else if (step.kind == "topup") {
      topup(till, step.b);
    } else if (step.kind == "sale") {
      const auto order = till.data("add_sale_order", R"({"params":{"id":null}})");
      if (!order.as_string()) return;
      b.open_sales.push_back(*order.as_string());
      add_line(till, step.b);
    } else if (step.kind == "line") {
      add_line(till, step.b);
    } else if (step.kind == "close") {
      if (b.open_sales.empty()) return;
      const auto order = b.open_sales.front();
      const auto summ = till.value("SELECT summ FROM orders WHERE id = '" + order + "'");
      const auto closed =
          till.outcome("close_active_order", R"({"params":{"order_id":")" + order +
                                                 R"(","payments":[{"payment_type":"Cash",)"
                                                 R"("card_id":null,"summ":")" +
                                                 summ + R"(","delivery":0,"transaction":"","ticket":"","data":""}]}})");
      if (closed != "ok") return;
      b.open_sales.erase(b.open_sales.begin());
      b.closed_sales.push_back(order);
    } else if (step.kind == "comment") {
      if (b.closed_sales.empty()) return;
      const auto& order = b.closed_sales.back();
      const auto text = "comment " + std::to_string(++seq_);
      if (till.outcome("update_order_comment",
                       R"({"params":{"order_id":")" + order + R"(","comment":")" + text + R"("}})") == "ok")
        b.comments[order] = text;
    } else if (step.kind == "force") {
      (void)till.outcome("sync_force");  // the full sync runs beside the steps after it
    } else if (step.kind == "kill") {
      till.kill();
      if (!till.start()) ADD_FAILURE() << "till " << till.number() << " did not start after the kill";
    } else if (step.kind == "restart") {
      till.stop();
      if (!till.start()) ADD_FAILURE() << "till " << till.number() << " did not start again";
    } else if (step.kind == "late") {
      // The till's push is carried out, its acknowledgement held while the till goes on.
      const auto held = server_.held_push_acks();
      server_.hold_push_acks();
      edit_unit(till, b.unit);
      (void)till.outcome("sync_force");
      (void)sync_wait([&] { return server_.held_push_acks() > held; }, 20s);
      topup(till, step.b);
      edit_unit(till, shared_unit_);
      server_.release_push_acks();
    } else if (step.kind == "burst") {
      // Another till's newer copy of the shared unit waits on the server; this till pulls it in a
      // full sync while it edits that unit again and again.
      auto& other = *tills_.at(static_cast<std::size_t>(step.a + 1) % tills_.size());
      if (other.running()) edit_unit(other, shared_unit_);
      std::set<std::string> ids{till.send("sync_force", "{}")};
      std::vector<std::pair<std::string, std::string>> sent;
      for (int i = 0; i < step.b; ++i) {
        const auto name = "unit burst " + std::to_string(++seq_);
        const auto id = till.send("save_unit", unit_args(shared_unit_, name));
        ids.insert(id);
        sent.emplace_back(id, name);
      }
      // The runner carries out commands side by side: any of the edits it took may be its last.
      const auto answered = till.answers(ids);
      std::set<std::string> taken;
      for (const auto& [id, name] : sent)
        if (const auto it = answered.find(id);
            it != answered.end() && dorvant::testing::reply_outcome(it->second) == "ok")
          taken.insert(name);
      if (!taken.empty()) names_[shared_unit_][till.number()] = taken;
    }
  }

  // Every till up, and the tills and the server settled on the same rows; then the checks.
  explore::Verdict settle_and_check(const std::string& when) {
    server_.release_push_acks();
    for (auto& till : tills_)
      if (!till->running() && !till->start())
        return explore::broke("every till starts", "till " + std::to_string(till->number()) + " " + when);
    // Settled: every till connected with nothing to send, and the rows the same everywhere. Quiet
    // (connected, nothing to send, nothing more pushed) for kSxQuiet and still unlike the server,
    // a till will stay so.
    std::string differences;
    std::optional<std::chrono::steady_clock::time_point> quiet_since;
    std::size_t pushes = 0;
    const bool settled = sync_wait(
        [&] {
          for (auto& till : tills_)
            if (till->sync_state() != "Connected" || till->pending() != "0") {
              differences =
                  "till " + std::to_string(till->number()) + " " + till->sync_state() + ", pending " + till->pending();
              quiet_since.reset();
              return false;
            }
          differences = compare_with_server();
          const auto now = std::chrono::steady_clock::now();
          if (const auto pushed = server_.received("PUSH").size(); !quiet_since || pushed != pushes) {
            quiet_since = now;
            pushes = pushed;
          }
          return differences.empty() || now - *quiet_since > kSxQuiet;
        },
        kSxPatience);
    if (!settled || !differences.empty())
      return explore::broke("every till equals the server", when + ": " + differences);
    return check_books(when);
  }

  explore::Verdict restart_all_and_check() {
    for (auto& till : tills_) till->stop();
    for (auto& till : tills_)
      if (!till->start()) return explore::broke("every till starts", "till " + std::to_string(till->number()));
    return settle_and_check("after one more restart");
  }

 private:
  static std::string id_of(const Json& row) { return sync_text(row, "id"); }
  SxBooks& books(const SxTill& till) { return books_.at(static_cast<std::size_t>(till.number() - 1)); }

  static std::string unit_args(const std::string& id, const std::string& name) {
    return R"({"params":{"id":")" + id + R"(","name":")" + name + R"(","short_name":"u"}})";
  }
  void edit_unit(SxTill& till, const std::string& unit) {
    const auto name = "unit " + std::to_string(++seq_) + " by " + std::to_string(till.number());
    if (sync_text(till.data("save_unit", unit_args(unit, name)), "name") == name) names_[unit][till.number()] = {name};
  }
  void topup(SxTill& till, std::int64_t amount) {
    (void)till.outcome("topup_card", R"({"params":{"card_id":")" + books(till).card + R"(","amount":")" +
                                         std::to_string(amount) + R"(","comment":"top-up"}})");
  }
  void add_line(SxTill& till, std::int64_t count) {
    auto& b = books(till);
    if (b.open_sales.empty()) return;
    (void)till.outcome("add_item_to_order", R"({"params":{"order_id":")" + b.open_sales.back() + R"(","product_id":")" +
                                                b.product + R"(","count":)" + std::to_string(count) + "}}");
  }

  // The rows the scene made, as the server holds them and as each till does: "" when all agree.
  std::string compare_with_server() {
    struct Kind {
      std::string type, table, fields;  // fields: the till's columns, "|"-joined in the query
      std::vector<std::string> keys;    // the same in the server's row
    };
    const std::vector<Kind> kinds = {
        {"units", "units", "name", {"name"}},
        {"products", "products", "name", {"name"}},
        {"cards", "cards", "balance", {"balance"}},
        {"orders", "orders", "summ || '|' || IFNULL(comment, '')", {"summ", "comment"}},
    };
    std::set<std::string> made;
    for (const auto& b : books_) {
      made.insert({b.unit, b.product, b.card});
      made.insert(b.open_sales.begin(), b.open_sales.end());
      made.insert(b.closed_sales.begin(), b.closed_sales.end());
    }
    for (const auto& kind : kinds) {
      const auto on_server = server_.stored(kind.type);
      for (const auto& [id, row] : on_server) {
        if (!made.contains(id)) continue;
        std::string theirs;
        for (std::size_t k = 0; k < kind.keys.size(); ++k) {
          auto v = sync_text(row.data, kind.keys[k]);
          if (kind.keys[k] == "summ" || kind.keys[k] == "balance") v = sync_figure(v);
          theirs += (k ? "|" : "") + v;
        }
        for (auto& till : tills_) {
          auto mine = till->value("SELECT " + kind.fields + " FROM " + kind.table + " WHERE id = '" + id + "'");
          if (kind.keys.front() == "summ" || kind.keys.front() == "balance") {
            const auto bar = mine.find('|');
            mine = sync_figure(mine.substr(0, bar)) + (bar == std::string::npos ? "" : mine.substr(bar));
          }
          if (mine != theirs)
            return kind.type + " " + id + ": server '" + theirs + "', till " + std::to_string(till->number()) + " '" +
                   mine + "'";
        }
      }
      for (const auto& id : made) {
        if (id.empty()) continue;
        for (auto& till : tills_)
          if (!on_server.contains(id) &&
              till->value("SELECT COUNT(*) FROM " + kind.table + " WHERE id = '" + id + "'") == "1")
            return kind.type + " " + id + " of till " + std::to_string(till->number()) + " never reached the server";
      }
    }
    return "";
  }

  explore::Verdict check_books(const std::string& when) {
    const auto on_server = server_.stored("units");
    for (const auto& [unit, by_till] : names_) {
      const auto it = on_server.find(unit);
      const auto name = it == on_server.end() ? std::string() : sync_text(it->second.data, "name");
      if (by_till.empty()) continue;
      bool one_of_the_last = false;
      std::string last;
      for (const auto& [till, edits] : by_till)
        for (const auto& edit : edits) {
          one_of_the_last = one_of_the_last || edit == name;
          last += (last.empty() ? "'" : ", '") + edit + "'";
        }
      if (!one_of_the_last)
        return explore::broke("no till edit lost", when + ": unit " + unit + " is '" + name +
                                                       "' on the server, the tills' last edits were " + last);
    }
    for (auto& till : tills_) {
      const auto& b = books(*till);
      const auto n = std::to_string(till->number());
      const auto stock = till->rows(
          "SELECT p.id, p.balance, (SELECT COALESCE(SUM(CASE WHEN o.order_type IN ('Income', 'Returns') THEN i.count "
          "ELSE -i.count END), 0) FROM order_items i JOIN orders o ON o.id = i.order_id WHERE i.product_id = p.id AND "
          "o.deleted_at IS NULL AND i.deleted_at IS NULL AND (o.order_type <> 'Income' OR o.d_move IS NOT NULL)) "
          "FROM products p WHERE p.deleted_at IS NULL");
      for (const auto& row : stock) {
        const auto first = row.find('|');
        const auto second = row.find('|', first + 1);
        const auto stored = sync_figure(row.substr(first + 1, second - first - 1));
        const auto counted = sync_figure(row.substr(second + 1));
        if (stored != counted)
          return explore::broke("stock equals the lines", when + ": till " + n + " product " + row.substr(0, first) +
                                                              " holds " + stored + ", its lines count " + counted);
      }
      const auto balance = sync_figure(till->value("SELECT balance FROM cards WHERE id = '" + b.card + "'"));
      const auto topped = sync_figure(till->value(
          "SELECT COALESCE(SUM(CAST(amount AS REAL)), 0) FROM card_topups WHERE card_id = '" + b.card + "'"));
      if (balance != topped)
        return explore::broke("card balance equals its top-ups", when + ": till " + n + " card " + b.card + " holds " +
                                                                     balance + ", its top-ups " + topped);
      for (const auto& order : b.open_sales) {
        const auto summ = sync_figure(till->value("SELECT summ FROM orders WHERE id = '" + order + "'"));
        const auto lines = sync_figure(till->value(
            "SELECT COALESCE(SUM(CAST(count AS REAL) * CAST(price AS REAL) - CAST(discount AS REAL)), 0) FROM "
            "order_items WHERE order_id = '" +
            order + "' AND deleted_at IS NULL"));
        if (summ != lines)
          return explore::broke("an open sale's total equals its lines",
                                when + ": till " + n + " sale " + order + " holds " + summ + ", its lines " + lines);
      }
      for (const auto& [order, comment] : b.comments) {
        const auto stored = till->value("SELECT IFNULL(comment, '') FROM orders WHERE id = '" + order + "'");
        if (stored != comment)
          return explore::broke(
              "a comment on a closed sale stands",
              when + ": till " + n + " sale " + order + " holds '" + stored + "', set '" + comment + "'");
      }
    }
    return explore::held();
  }

  dorvant::testing::TempDir tmp_;
  fakes::SyncServer server_;
  std::vector<std::unique_ptr<SxTill>> tills_;
  std::vector<SxBooks> books_;
  std::string shared_unit_;
  // unit → till → what its last edit may be (one name; any of a burst's, sent side by side)
  std::map<std::string, std::map<int, std::set<std::string>>> names_;
  int seq_ = 0;
};

// The first step says how many tills and which policy; it is kept by every cut-down.
explore::Step sx_step(explore::Draw& d, int tills) {
  const auto till = d.below(tills);
  const auto t = std::to_string(till + 1);
  switch (d.below(13)) {
    case 0:
    case 1: {
      const auto shared = d.below(2);
      return {"edit", till, shared, 0, "till " + t + " edits " + (shared ? "the shared unit" : "its own unit")};
    }
    case 2: {
      const auto amount = d.between(1, 50) * 100;
      return {"topup", till, amount, 0, "till " + t + " tops its card up by " + std::to_string(amount)};
    }
    case 3: {
      const auto count = d.between(1, 4);
      return {"sale", till, count, 0, "till " + t + " opens a sale with " + std::to_string(count) + " pieces"};
    }
    case 4: {
      const auto count = d.between(1, 4);
      return {"line", till, count, 0, "till " + t + " adds " + std::to_string(count) + " pieces to its open sale"};
    }
    case 5:
      return {"close", till, 0, 0, "till " + t + " closes its oldest open sale in cash"};
    case 6:
      return {"comment", till, 0, 0, "till " + t + " comments its last closed sale"};
    case 7:
    case 8:
      return {"force", till, 0, 0, "till " + t + " starts a full sync"};
    case 9:
      return {"drop", 0, 0, 0, "the server drops every session"};
    case 10:
      return d.chance(1, 2) ? explore::Step{"kill", till, 0, 0, "till " + t + " is killed and started again"}
                            : explore::Step{"restart", till, 0, 0, "till " + t + " is stopped and started again"};
    case 11: {
      const auto amount = d.between(1, 50) * 100;
      return {"late", till, amount, 0,
              "the server holds its acknowledgements while till " + t + " edits, syncs and tops up by " +
                  std::to_string(amount)};
    }
    default: {
      const auto edits = d.between(5, 30);
      return {"burst", till, edits, 0,
              "another till edits the shared unit, then till " + t + " edits it " + std::to_string(edits) +
                  " times during a full sync"};
    }
  }
}

explore::Explorer sync_explorer() {
  return {"sync",
          [](explore::Draw& d) {
            explore::Schedule s;
            const auto tills = d.chance(1, 3) ? 3 : 2;
            const auto reject = d.chance(1, 2) ? 1 : 0;
            s.push_back({"scene", tills, reject, 0,
                         std::to_string(tills) + " tills, the server " +
                             (reject ? "refusing changes older than its row" : "taking the last change")});
            for (int i = 0, n = static_cast<int>(d.between(5, 12)); i < n; ++i)
              s.push_back(sx_step(d, static_cast<int>(tills)));
            return s;
          },
          [](const explore::Schedule& s) {
            int tills = 2;
            bool reject = false;
            if (!s.empty() && s.front().kind == "scene") {
              tills = static_cast<int>(s.front().a);
              reject = s.front().b != 0;
            }
            SxScene scene(tills, reject);
            if (const auto failed = scene.set_up(); !failed.empty()) return explore::broke("the scene sets up", failed);
            for (const auto& step : s)
              if (step.kind != "scene") scene.apply(step);
            if (auto verdict = scene.settle_and_check("after the schedule"); !verdict.held) return verdict;
            return scene.restart_all_and_check();
          },
          3};
}

// Seeds past the suite's own (scripts/explore.sh sync --seed N): 1 to 563 and 5000 to 5239 hold.
// Seed 5176 once broke on a busy machine: the third till could not open its shift while the three
// set up ("opened_shift_errror"), another till's open shift having reached it through the server
// first. A till's open shift is now the one it opened (headless/sync_shifts_test.cpp). Seeds
// 11550-11874 (325 plays, one core): none broke. Seeds 11875-12124 (250 plays, one core): none
// broke. Seeds 12125-12324 (200 plays, one play a core on three cores): none broke.
// Seeds 13425-13924 (500 plays beside some twenty other explorers on fifteen cores): none broke.
// Seeds 13925-14074 (150 plays beside eleven other explorers on fifteen cores): none broke.
TEST(SyncExplorer, TillsAndServerAgreeAndTheTillsBooksHoldOverRandomSchedules) {
  explore::expect_holds(sync_explorer());
}

}  // namespace sync_explore
}  // namespace dorvant::headless

// Random schedules of the accounting receiver's faults played against the core's own sender loop
// (its pass, its verdict writer and its reader of the next batch, on a real station file): batches
// held past the request's time-out, 401/429/503 answers with Retry-After, rejected rows, the
// account, the address and the switch changed while a batch travels, documents and prices changed
// or deleted while their batch travels, unreadable payloads beside good rows, and the loop killed
// mid-send. After each schedule has settled (and once more after a restart), the receiver holds
// every document as it stands at the till (cancelled when deleted), each content accepted once,
// each price's renewals in rising `seq`, and no request reached an account after the settings
// named another. The back-off waits are skipped by moving the sender's clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <tuple>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fakes/integration_receiver.hpp"
#include "records/integration_records.hpp"
#include "repositories/integration/document_snapshot_repository.hpp"
#include "repositories/integration/integration_settings_repository.hpp"
#include "repositories/integration/outbox_repository.hpp"
#include "shared/types/time_format.hpp"
#include "shared/types/time_parse.hpp"
#include "support/migrated_store.hpp"
#include "tools/support/fault_schedule.hpp"
#include "usecases/integration/document_checksum.hpp"
#include "usecases/integration/integration_usecases.hpp"
#include "usecases/integration/sender_task.hpp"

namespace dorvant::testing {
namespace {

namespace ex = explore;
namespace repo = repositories;
using namespace std::chrono_literals;

constexpr int kExplorerDocuments = 3;
constexpr int kExplorerPrices = 3;

database::KeystoreKey explorer_key() {
  database::KeystoreKey key{};
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i * 7 + 1);
  return key;
}

// What the till holds of one sale document.
struct TillDocument {
  int version = 0;  // 0: never posted
  bool deleted = false;
  std::string checksum;
};

class IntegrationScene {
 public:
  IntegrationScene() {
    receivers_[0] = std::make_unique<fakes::IntegrationReceiver>("acc", "pw");
    receivers_[1] = std::make_unique<fakes::IntegrationReceiver>("acc2", "pw2");
    save(0, true);
    start();
    // The loop's first cycle reconciles the day once; the schedule begins after it.
    wait_for([&] { return repo::load_integration_settings(station_.store())->last_reconcile_at.has_value(); }, 10s);
  }
  ~IntegrationScene() {
    for (auto& r : receivers_) r->withhold_event_answers(false);
    task_.reset();
  }

  void apply(const ex::Step& step) {
    if (step.kind == "price") renew_price(static_cast<int>(step.a));
    if (step.kind == "post") post_document(static_cast<int>(step.a));
    if (step.kind == "delete") delete_document(static_cast<int>(step.a));
    if (step.kind == "bulk") queue_bulk(static_cast<int>(step.a));
    if (step.kind == "fail") fail(static_cast<int>(step.a), step.b);
    if (step.kind == "reject") current().reject_next_events(static_cast<std::size_t>(step.a), "нет такой позиции");
    if (step.kind == "expire") current().expire_tokens();
    if (step.kind == "broken") queue_broken(step.a != 0);
    if (step.kind == "hold") hold(step);
    if (step.kind == "account") {
      // Between requests: no batch of the old account is on its way.
      wait_for([&] { return due_rows() == 0 || repo::load_integration_settings(station_.store())->paused_reason; },
               20s);
      switch_account();
    }
    // The step's own sends answered before the next step (a queue filled at once goes on meanwhile).
    if (step.kind != "bulk" && step.kind != "hold") wait_for([&] { return quiet(); }, 10s);
  }

  bool quiet() {
    return due_rows() == 0 || repo::load_integration_settings(station_.store())->paused_reason.has_value();
  }

  // Every due row answered, backed-off rows brought due by moving the clock, rejected rows and a
  // pause retried once as the operator would; then the loop restarted and settled once more.
  ex::Verdict settle_and_check() {
    for (auto& r : receivers_) r->withhold_event_answers(false);
    if (!settle(true)) return ex::broke("the outbox settles", outbox_words());
    if (auto v = check(); !v.held) return v;
    restart();
    if (!settle(false)) return ex::broke("the outbox settles after a restart", outbox_words());
    return check();
  }

 private:
  fakes::IntegrationReceiver& current() { return *receivers_[static_cast<std::size_t>(current_)]; }

  void start() { task_ = std::make_unique<usecases::IntegrationSenderTask>(station_.handle(), clock_, 20ms, 4s); }
  void restart() {
    task_.reset();
    start();
  }
  void wake() {
    if (task_) task_->wake();
  }

  void save(int receiver, bool enabled) {
    records::SaveIntegrationSettingsDTO dto;
    dto.enabled = enabled;
    dto.base_url = receivers_[static_cast<std::size_t>(receiver)]->base_url();
    dto.username = receiver == 0 ? "acc" : "acc2";
    dto.password = records::SecretText(receiver == 0 ? "pw" : "pw2");
    dto.doc_types = {"sale"};
    ASSERT_TRUE(usecases::save_integration_settings(station_.store(), dto, clock_));
    if (receiver != current_) {
      // The events each account took while the settings named it, in the order of the switches.
      tenures_.emplace_back(current_, tenure_start_, current().events().size());
      tenure_start_ = receivers_[static_cast<std::size_t>(receiver)]->events().size();
    }
    // From here on the other account takes nothing new.
    for (int i = 0; i < 2; ++i) {
      const auto& r = *receivers_[static_cast<std::size_t>(i)];
      watching_[i] = i != receiver || !enabled;
      watched_[i] = r.count("events") + r.count("login");
    }
    current_ = receiver;
    wake();
  }

  // Requests the receiver no longer named by the settings took since they moved away.
  std::string stray_requests() {
    for (int i = 0; i < 2; ++i) {
      if (!watching_[i]) continue;
      const auto& r = *receivers_[static_cast<std::size_t>(i)];
      const auto now = r.count("events") + r.count("login");
      if (now != watched_[i])
        return "the account the settings left (" + std::string(i == 0 ? "acc" : "acc2") + ") took " +
               std::to_string(now - watched_[i]) + " more requests";
    }
    return {};
  }

  void note_strays() {
    if (auto stray = stray_requests(); !stray.empty()) strays_.push_back(stray);
  }
  void switch_account() {
    note_strays();
    save(1 - current_, true);
  }

  void renew_price(int n) {
    const std::string id = "price-" + std::to_string(n);
    const std::string value = "v" + std::to_string(++price_values_);
    types::Json payload = types::Json::object();
    payload.set("price", types::Json(value));
    ASSERT_TRUE(repo::enqueue_integration_event(station_.store(), id, repo::IntegrationEventType::PriceChanged, payload,
                                                clock_.now_utc()));
    prices_[id] = value;
    value_owner_[value] = id;
    wake();
  }

  void post_document(int n) {
    const std::string id = "sale-" + std::to_string(n);
    auto& till = documents_[id];
    if (till.deleted) return;
    ++till.version;
    records::Document document;
    document.id = id;
    document.type = "sale";
    document.posted_at = "2025-03-01T09:00:00Z";
    document.items.resize(1);
    document.items[0].quantity = till.version;
    document.amount = 10.0 * till.version;
    document.checksum = usecases::document_checksum(document);
    till.checksum = document.checksum;
    ASSERT_TRUE(repo::save_document_snapshot(station_.store(), document, false, std::nullopt, clock_.now_utc()));
    ASSERT_TRUE(repo::enqueue_document_event(station_.store(), id, repo::IntegrationEventType::DocumentPosted,
                                             clock_.now_utc()));
    wake();
  }

  void delete_document(int n) {
    const std::string id = "sale-" + std::to_string(n);
    auto& till = documents_[id];
    if (till.version == 0 || till.deleted) return;
    till.deleted = true;
    ASSERT_TRUE(
        repo::set_snapshot_status(station_.store(), id, types::rfc3339_utc(clock_.now_utc()), clock_.now_utc()));
    ASSERT_TRUE(repo::enqueue_document_event(station_.store(), id, repo::IntegrationEventType::DocumentCancelled,
                                             clock_.now_utc()));
    wake();
  }

  void queue_bulk(int count) {
    for (int i = 0; i < count; ++i) {
      const std::string id = "bulk-" + std::to_string(++bulk_);
      types::Json payload = types::Json::object();
      payload.set("price", types::Json("b" + std::to_string(bulk_)));
      ASSERT_TRUE(repo::enqueue_integration_event(station_.store(), id, repo::IntegrationEventType::PriceChanged,
                                                  payload, clock_.now_utc()));
      prices_[id] = "b" + std::to_string(bulk_);
      value_owner_[prices_[id]] = id;
    }
    wake();
  }

  // A row whose stored payload no reader takes: bytes that are not UTF-8, or a repeated member.
  void queue_broken(bool not_utf8) {
    const std::string id = "broken-" + std::to_string(++broken_);
    // Stored as it is in one insert: the sender never sees the row with other figures.
    const std::string stored = not_utf8 ? std::string("{\"price\":\"\x80\xff\"}") : R"({"price":"1","price":"2"})";
    ASSERT_TRUE(repo::insert_outbox_row(station_.store(), id, repo::IntegrationEventType::PriceChanged, stored, false,
                                        clock_.now_utc()));
    broken_ids_.insert(id);
    wake();
  }

  void fail(int status, std::int64_t retry_after) {
    std::vector<std::pair<std::string, std::string>> headers;
    if (status != 401) headers.emplace_back("Retry-After", std::to_string(retry_after));
    const std::string body = status == 401   ? R"({"code":"token_expired","message":"токен истёк"})"
                             : status == 429 ? R"({"code":"too_many_requests","message":"не так часто"})"
                                             : R"({"code":"maintenance","message":"работы"})";
    current().fail_next("events", status, body, headers);
  }

  std::int64_t due_rows() {
    return station_.number("SELECT COUNT(*) FROM integration_outbox WHERE status = 'pending' AND next_attempt_at <= '" +
                           types::rfc3339_utc(clock_.now_utc()) + "'");
  }

  // The receiver keeps the answer to the next batch while `during` happens; `past_timeout` waits for
  // the sender to give up on it first. Without due rows nothing is held.
  void hold(const ex::Step& step) {
    if (repo::load_integration_settings(station_.store())->paused_reason) return;
    auto& r = current();
    const auto before = r.events().size();
    r.withhold_event_answers(true);
    // A price or a sale renewed, changed or deleted during the hold is queued into the held batch.
    const int subject = 1 + static_cast<int>(step.c % (step.a == 0 ? kExplorerPrices : kExplorerDocuments));
    if (step.a == 0) renew_price(subject);
    if (step.a == 1 || step.a == 2) post_document(subject);
    if (due_rows() == 0) {
      r.withhold_event_answers(false);
      return;
    }
    // Each row's attempts before the batch goes: on a busy machine the sender may give up on it
    // before its rows are known here, so the count it is held against is this one.
    std::map<std::string, std::int64_t> attempts_before;
    const auto listed =
        station_.text("SELECT COALESCE(group_concat(event_id || ':' || attempts, ','), '') FROM integration_outbox");
    for (std::size_t at = 0; at < listed.size();) {
      const auto end = std::min(listed.find(',', at), listed.size());
      const auto row = listed.substr(at, end - at);
      if (const auto colon = row.rfind(':'); colon != std::string::npos)
        attempts_before[row.substr(0, colon)] = std::stoll(row.substr(colon + 1));
      at = end + 1;
    }
    wake();
    // Taken and held, or not sent at all (answered by a failure told beforehand, or paused).
    const auto taken = [&] { return r.events().size() > before; };
    wait_for(
        [&] { return taken() || due_rows() == 0 || repo::load_integration_settings(station_.store())->paused_reason; },
        20s);
    if (!taken()) {
      r.withhold_event_answers(false);
      return;
    }
    // The held batch's rows, by the event ids the receiver took.
    const auto events = r.events();
    std::string ids;
    std::int64_t attempts = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
      if (i < before) continue;
      ids += (ids.empty() ? "'" : ",'") + events[i].id + "'";
      if (const auto it = attempts_before.find(events[i].id); it != attempts_before.end()) attempts += it->second;
    }
    const std::string attempts_sql =
        "SELECT COALESCE(SUM(attempts), 0) FROM integration_outbox WHERE event_id IN (" + ids + ")";
    const auto answered = [&] { return station_.number(attempts_sql) > attempts; };
    if (step.b == 1) {
      // Past the time-out: the sender gives up on the batch and backs its rows off.
      EXPECT_TRUE(wait_for(answered, 30s)) << "the sender never gave up on a held batch";
      // Given up, the sender goes straight on with the rows still due, under the settings its pass
      // reads as it begins: what follows waits until that batch is on its way (taken and held)
      // or nothing is due, so a save is never made in the moment a pass has read the old ones.
      const auto given_up = r.events().size();
      wait_for(
          [&] {
            return r.events().size() > given_up || due_rows() == 0 ||
                   repo::load_integration_settings(station_.store())->paused_reason.has_value();
          },
          20s);
    }
    switch (step.a) {
      case 0:
        renew_price(subject);
        break;
      case 1:
        post_document(subject);
        break;
      case 2:
        delete_document(subject);
        break;
      case 3:
        switch_account();
        break;
      case 4: {
        // Switched off while the batch travels: nothing more goes out until it is on again.
        note_strays();
        save(current_, false);
        r.withhold_event_answers(false);
        wait_for(answered, 20s);
        note_strays();
        save(current_, true);
        return;
      }
      case 5: {
        // Killed mid-send: the loop's request is cut short and a new loop starts.
        task_.reset();
        r.withhold_event_answers(false);
        start();
        return;
      }
      default:
        break;
    }
    r.withhold_event_answers(false);
    wake();
  }

  bool wait_for(const std::function<bool()>& done, std::chrono::seconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }

  bool settle(bool retrying) {
    int retries = retrying ? 4 : 0;
    // Rejections told but not yet spent would meet the retried rows.
    for (auto& r : receivers_) r->reject_next_events(0, "");
    const auto until = std::chrono::steady_clock::now() + 60s;
    for (;;) {
      if (std::chrono::steady_clock::now() > until) return false;
      wake();
      // The loop answers what is due (or stops at a pause).
      wait_for(
          [&] {
            return due_rows() == 0 || repo::load_integration_settings(station_.store())->paused_reason.has_value();
          },
          20s);
      const auto settings = repo::load_integration_settings(station_.store());
      const bool paused = settings && settings->paused_reason.has_value();
      const auto failed = station_.number(
          "SELECT COUNT(*) FROM integration_outbox WHERE status IN ('rejected', 'error') AND document_id NOT LIKE "
          "'broken-%'");
      if ((paused || failed > 0) && retries > 0) {
        --retries;
        EXPECT_TRUE(usecases::retry_failed_rows_and_resume(station_.store(), clock_.now_utc()));
        continue;
      }
      if (paused) return false;
      const auto next = station_.text("SELECT MIN(next_attempt_at) FROM integration_outbox WHERE status = 'pending'");
      if (next == "<null>") return true;
      const auto at = types::parse_rfc3339(next);
      if (at && *at > clock_.now_utc())
        clock_.advance(std::chrono::duration_cast<std::chrono::seconds>(*at - clock_.now_utc()) + 1s);
      if (!at) return false;
    }
  }

  std::string outbox_words() {
    const auto settings = repo::load_integration_settings(station_.store());
    return "at " + types::rfc3339_utc(clock_.now_utc()) +
           (settings && settings->paused_reason ? ", paused (" + *settings->paused_reason + ")" : std::string()) +
           ": " +
           station_.text(
               "SELECT coalesce(group_concat(id || ' ' || document_id || ' ' || event || ' ' || status || ' ' || "
               "next_attempt_at || ' ' || "
               "coalesce(last_error, '-'), '; '), 'every row sent') FROM integration_outbox WHERE status <> 'sent'");
  }

  // What the receivers accepted, each with its receiver, in the order they took it: account by
  // account, as the settings named them.
  std::vector<std::pair<int, fakes::ReceivedEvent>> accepted() {
    auto tenures = tenures_;
    tenures.emplace_back(current_, tenure_start_, current().events().size());
    std::vector<std::pair<int, fakes::ReceivedEvent>> out;
    for (const auto& [receiver, from, to] : tenures) {
      const auto events = receivers_[static_cast<std::size_t>(receiver)]->events();
      for (std::size_t i = from; i < to && i < events.size(); ++i)
        if (events[i].verdict == "accepted") out.emplace_back(receiver, events[i]);
    }
    return out;
  }

  static std::string text_at(const types::Json& data, const char* outer, const char* inner = nullptr) {
    const auto* v = data.find(outer);
    if (v != nullptr && inner != nullptr) v = v->find(inner);
    return v != nullptr && v->as_string() ? *v->as_string() : std::string();
  }

  ex::Verdict check() {
    for (const auto& stray : strays_) return ex::broke("no request under an account the settings left", stray);
    if (auto stray = stray_requests(); !stray.empty())
      return ex::broke("no request under an account the settings left", stray);
    // A payload no reader takes is its own row's error, in words; every other row is sent.
    for (const auto& id : broken_ids_) {
      const auto row = station_.text(
          "SELECT status || ':' || coalesce(last_error, '') FROM integration_outbox WHERE "
          "document_id = '" +
          id + "'");
      if (!row.starts_with("error:") || row.size() <= 6)
        return ex::broke("an unreadable payload is its row's error", id + " ends " + row);
    }
    records::IntegrationOutboxQueryDTO query;
    query.page = 1;
    query.per_page = 50;
    if (auto page = usecases::list_outbox(station_.store(), query); !page)
      return ex::broke("the outbox list reads", types::fmt_app_error(page.error()));
    const auto unsent = station_.number(
        "SELECT COUNT(*) FROM integration_outbox WHERE status NOT IN ('sent', 'superseded') AND document_id NOT LIKE "
        "'broken-%'");
    if (unsent != 0) return ex::broke("every row is delivered", outbox_words());

    // What the receiver ends holding: the last content it accepted for each document.
    std::map<std::string, fakes::ReceivedEvent> held;
    std::map<std::string, std::int64_t> last_seq;
    std::set<std::tuple<int, std::string, std::string>> contents;
    for (const auto& [receiver, e] : accepted()) {
      std::string id, content;
      if (e.type == "document.posted") {
        id = text_at(e.data, "document", "id");
        content = text_at(e.data, "document", "checksum");
      } else if (e.type == "document.cancelled") {
        id = text_at(e.data, "document_id");
        content = "cancelled";
      } else {
        continue;
      }
      // A cancellation taken again changes nothing the receiver holds; a content posted twice would.
      if (e.type == "document.posted" && !contents.insert({receiver, id, content}).second)
        return ex::broke("each content accepted once", id + " " + content + " accepted twice by one account");
      held[id] = e;
    }
    for (const auto& [id, till] : documents_) {
      if (till.version == 0) continue;
      const auto it = held.find(id);
      if (till.deleted) {
        if (it != held.end() && it->second.type != "document.cancelled")
          return ex::broke("the receiver holds a deleted sale as cancelled",
                           id + " held as " + it->second.type + " (seq " + std::to_string(it->second.seq) + ")");
        continue;
      }
      if (it == held.end() || it->second.type != "document.posted" ||
          text_at(it->second.data, "document", "checksum") != till.checksum)
        return ex::broke(
            "the receiver holds each sale as it stands",
            id + " stands at " + till.checksum + ", held: " +
                (it == held.end() ? std::string("nothing")
                                  : it->second.type + " " + text_at(it->second.data, "document", "checksum")));
    }
    // Prices: the last accepted value is the till's, and each renewal went out with a higher seq.
    std::map<std::string, std::pair<std::string, std::int64_t>> price_held;
    std::map<std::pair<int, std::string>, std::pair<std::string, std::int64_t>> price_at;  // by account
    for (const auto& [receiver, e] : accepted()) {
      const std::string id = e.type == "price.changed" ? price_document(e) : std::string();
      if (id.empty()) continue;
      const auto key = std::pair(receiver, id);
      if (auto it = price_at.find(key);
          it != price_at.end() && it->second.second >= e.seq && it->second.first != text_at(e.data, "price"))
        return ex::broke("a renewal takes a higher seq",
                         id + ": " + it->second.first + " at seq " + std::to_string(it->second.second) + ", then " +
                             text_at(e.data, "price") + " at seq " + std::to_string(e.seq));
      price_held[id] = {text_at(e.data, "price"), e.seq};
      price_at[key] = price_held[id];
    }
    for (const auto& [id, value] : prices_) {
      const auto it = price_held.find(id);
      if (it == price_held.end() || it->second.first != value)
        return ex::broke(
            "the receiver holds each price as it stands",
            id + " stands at " + value + ", held: " + (it == price_held.end() ? "nothing" : it->second.first));
    }
    return ex::held();
  }

  // The price event's document, by its value (each value is queued once, for one document).
  std::string price_document(const fakes::ReceivedEvent& e) {
    const auto it = value_owner_.find(text_at(e.data, "price"));
    return it != value_owner_.end() ? it->second : std::string();
  }

  MigratedStore station_{explorer_key()};
  types::ManualClock clock_{*types::parse_rfc3339("2025-03-01T10:00:00Z")};
  std::unique_ptr<fakes::IntegrationReceiver> receivers_[2];
  std::unique_ptr<usecases::IntegrationSenderTask> task_;
  int current_ = 0;
  std::vector<std::tuple<int, std::size_t, std::size_t>> tenures_;
  std::size_t tenure_start_ = 0;
  std::uint64_t watched_[2] = {0, 0};
  bool watching_[2] = {false, false};
  std::vector<std::string> strays_;
  std::map<std::string, TillDocument> documents_;
  std::map<std::string, std::string> prices_;
  std::map<std::string, std::string> value_owner_;
  std::set<std::string> broken_ids_;
  int price_values_ = 0, bulk_ = 0, broken_ = 0;
};

ex::Step integration_step(ex::Draw& d) {
  const auto doc = d.between(1, kExplorerDocuments);
  switch (d.below(12)) {
    case 0:
    case 1:
      return {"post", doc, 0, 0, "sale-" + std::to_string(doc) + " posted (or changed)"};
    case 2:
      return {"delete", doc, 0, 0, "sale-" + std::to_string(doc) + " deleted"};
    case 3: {
      const auto p = d.between(1, kExplorerPrices);
      return {"price", p, 0, 0, "price-" + std::to_string(p) + " renewed"};
    }
    case 4: {
      const auto n = d.between(95, 260);
      return {"bulk", n, 0, 0, std::to_string(n) + " prices queued at once"};
    }
    case 5: {
      static const std::vector<std::int64_t> statuses{401, 429, 503};
      const auto status = d.pick(statuses);
      const auto after = d.between(1, 30);
      return {"fail", status, after, 0,
              "the next batch answered " + std::to_string(status) +
                  (status == 401 ? std::string() : " (Retry-After " + std::to_string(after) + ")")};
    }
    case 6: {
      const auto n = d.between(1, 3);
      return {"reject", n, 0, 0, "the receiver rejects the next " + std::to_string(n) + " rows"};
    }
    case 7:
      return {"expire", 0, 0, 0, "the receiver expires its tokens"};
    case 8: {
      const bool utf8 = d.chance(1, 2);
      return {"broken", utf8 ? 1 : 0, 0, 0,
              utf8 ? "a row whose payload is not UTF-8" : "a row whose payload repeats a member"};
    }
    case 9:
      return {"account", 0, 0, 0, "the account and address switched to the other receiver"};
    default: {
      static const char* during[] = {"a price renewed",
                                     "a sale changed",
                                     "a sale deleted",
                                     "the account switched",
                                     "the sending switched off and on",
                                     "the core killed"};
      const auto what = d.below(6);
      const auto past = d.chance(1, 3) ? 1 : 0;
      const auto target = d.between(0, 5);
      std::string words = "the receiver holds the next batch" + std::string(past ? " past the time-out" : "") +
                          (what <= 2 ? " with the subject queued in it" : "") + " while " + during[what];
      if (what <= 2)
        words += " (" + std::string(what == 0 ? "price-" : "sale-") +
                 std::to_string(1 + target % (what == 0 ? kExplorerPrices : kExplorerDocuments)) + ")";
      return {"hold", what, past, target, words};
    }
  }
}

const ex::Explorer& integration_explorer() {
  static const ex::Explorer explorer{"integration",
                                     [](ex::Draw& d) {
                                       ex::Schedule s;
                                       for (int i = 0, n = 4 + static_cast<int>(d.below(7)); i < n; ++i)
                                         s.push_back(integration_step(d));
                                       return s;
                                     },
                                     [](const ex::Schedule& s) {
                                       IntegrationScene scene;
                                       for (const auto& step : s) scene.apply(step);
                                       return scene.settle_and_check();
                                     },
                                     6};
  return explorer;
}

// Seeds past the suite's own (scripts/explore.sh integration --seed N): 1 to 2100 hold. Seed 1641
// found a price renewed while its batch travelled, that batch rejected, the renewal taken but its
// answer lost past the time-out, then the failed rows retried: the rejected row went back and
// price-3's old figures went out after the renewal, at a lower seq, and the receiver ended holding
// them (IntegrationSenderTest.APriceRenewedWhileItsRejectedBatchTravelsIsNeverSentOldAfterARetry):
// a retry now supersedes a failed row whose document has a later row of the same event. Seeds 378,
// 409, 543, 668, 806, 866 and 1159 found a sale rejected, changed and retried whose one content the
// receiver took twice under two rows (IntegrationSenderTest.
// ARejectedSaleChangedAndRetriedReachesTheReceiverOnceAsItStands). Seeds 736 and 1183 broke on some
// plays only, an account switched past a held batch's time-out in the moment the sender's next
// pass had read the old settings: the switch now waits until that batch is on its way. Seeds
// 17860-20859 (3 000 plays, one core): none broke. Seeds 20860-22859 (2 000 plays, one core):
// none broke. Seeds 22860-24859 (2 000 plays, one play a core on three cores): none broke.
// Seeds 34860-39359 (4 500 plays beside some twenty other explorers on fifteen cores): none broke.
// Seeds 39360-41259 (1 900 plays beside eleven other explorers on fifteen cores): none broke.
TEST(IntegrationExplorer, EveryDocumentReachesTheReceiverOnceAsItStands) { ex::expect_holds(integration_explorer()); }

}  // namespace
}  // namespace dorvant::testing

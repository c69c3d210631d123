// The sync engine against the fake central server over TLS: full upload, paged pull with cursors,
// batched push, remap, live changes, refused authentication, back-off, and two tills converging.

#include "peers/sync_ws/sync_engine.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <algorithm>
#include <mutex>

#include "entity/json/row_samples.hpp"
#include "fakes/sync_server.hpp"
#include "peers/sync_ws/engine_slot.hpp"
#include "repositories/settings/device_config_repository.hpp"
#include "shared/host/app_handle.hpp"
#include "support/migrated_store.hpp"
#include "support/rows.hpp"
#include "sync/change_record.hpp"
#include "sync/cursor.hpp"
#include "peers/sync_ws/engine_control.hpp"
#include "usecases/catalogue/product_usecases.hpp"
#include "usecases/sync/sync_engine_stores.hpp"
#include "sync/queue.hpp"
#include "sync/engine_state.hpp"
#include "sync/session_steps.hpp"

namespace dorvant::sync_ws {
namespace {

using types::Json;
namespace samples = entity::json::testing;

class EngineEventDesktop final : public host::Desktop {
 public:
  void emit(std::string_view event, std::string_view payload) override {
    std::lock_guard lock(mutex_);
    events_.emplace_back(std::string(event), std::string(payload));
  }
  bool set_title(std::string_view, std::string_view, std::string&) override { return true; }
  std::vector<std::string> windows() override { return {"main"}; }
  void show_message(std::string_view, std::string_view) override {}

  // Payloads of one event, in order.
  std::vector<Json> payloads(std::string_view event) const {
    std::lock_guard lock(mutex_);
    std::vector<Json> out;
    for (const auto& [name, payload] : events_)
      if (name == event) out.push_back(*types::parse_json(payload));
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> events_;
};

database::KeystoreKey engine_test_key() {
  database::KeystoreKey key{};
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return key;
}

// One till: a migrated store with a keystore, its application handle and its engine.
class EngineTill {
 public:
  EngineTill(const fakes::SyncServer& server, std::string device_uuid)
      : station_(engine_test_key()), server_(server), device_uuid_(std::move(device_uuid)) {
    app_.state.manage(station_.handle());
    app_.desktop = &desktop_;
    app_.data_dir = station_.folder();
    auto config = repositories::load_device_config(station_.store());
    config->device_uuid = device_uuid_;
    config->device_token = "token-" + device_uuid_;
    config->is_registered = true;
    EXPECT_TRUE(repositories::save_device_config(station_.store(), *config));
  }
  ~EngineTill() { stop(); }
  EngineTill(const EngineTill&) = delete;
  EngineTill& operator=(const EngineTill&) = delete;

  EngineSettings settings() const {
    EngineSettings s;
    s.server_url = server_.base_url();
    s.device_uuid = device_uuid_;
    s.api_key = "token-" + device_uuid_;
    s.ws.extra_ca_file = server_.ca_file();
    s.push_interval = std::chrono::milliseconds(100);
    return s;
  }

  SyncEngine& start(EngineSettings s) {
    stop();
    engine_ = SyncEngine::create(std::move(s), station_.handle(), usecases::sync_engine_stores(station_.store(), app_),
                                 &app_);
    engine_->start();
    return *engine_;
  }
  SyncEngine& start() { return start(settings()); }

  // An engine put into the application's slot (as the sync commands do) and started there.
  std::shared_ptr<SyncEngine> install(EngineSettings s) {
    auto engine = SyncEngine::create(std::move(s), station_.handle(),
                                     usecases::sync_engine_stores(station_.store(), app_), &app_);
    install_sync_engine(app_, engine, OldEngineStop::Plain);
    return engine;
  }
  host::AppHandle& app() { return app_; }

  void stop() {
    if (!engine_) return;
    engine_->stop();
    EXPECT_TRUE(engine_->wait_stopped(std::chrono::seconds(20)));
    engine_.reset();
  }

  bool wait_state(sync::SyncState::Kind kind) const {
    return server_.wait_until([&] { return engine_ && engine_->state().kind == kind; });
  }
  // Waits for the first full sync to finish.
  bool wait_finished(std::size_t count = 1) const {
    return server_.wait_until([&] { return desktop_.payloads("sync:finished").size() >= count; });
  }

  std::int64_t number(const std::string& sql) const { return std::stoll(station_.text(sql)); }
  std::string text(const std::string& sql) const { return station_.text(sql); }
  void exec(const std::string& sql) const { station_.exec(sql); }
  const database::DataStore& store() const { return station_.store(); }
  const EngineEventDesktop& events() const { return desktop_; }
  SyncEngine* engine() const { return engine_.get(); }

  void mark_uploaded() const {
    auto lease = station_.store().acquire();
    ASSERT_TRUE(lease);
    ASSERT_TRUE(sync::mark_full_push_done(lease->db()));
    lease->db().exec("DELETE FROM sync_queue; DELETE FROM _pending_row_push; DELETE FROM _pending_discount_link_push");
  }

  void queue(const std::string& type, const std::string& id, std::int64_t version) const {
    auto lease = station_.store().acquire();
    ASSERT_TRUE(lease);
    auto queued = sync::queue_row_change(lease->db(), type, id, version);
    ASSERT_TRUE(queued) << queued.error().text();
  }

 private:
  dorvant::testing::MigratedStore station_;
  const fakes::SyncServer& server_;
  std::string device_uuid_;
  EngineEventDesktop desktop_;
  host::AppHandle app_;
  std::shared_ptr<SyncEngine> engine_;
};

Json mark_row(const std::string& id, const std::string& name) {
  Json data = *types::parse_json(samples::k_marks_json);
  data.set("id", Json(id));
  data.set("name", Json(name));
  return data;
}

std::vector<std::uint64_t> progress_done(const EngineEventDesktop& events, std::string_view phase) {
  std::vector<std::uint64_t> out;
  for (const auto& p : events.payloads("sync:progress"))
    if (*p.find("phase")->as_string() == phase) out.push_back(*p.find("done")->as_u64());
  return out;
}

// A moved sale of `count` of the product, its stock moved as the till's own writes move it, and
// the order and its line queued for the server.
void sell(const EngineTill& till, const std::string& order, const std::string& product, std::string_view count) {
  namespace rows = dorvant::testing::rows;
  rows::order(order)
      .moved("2026-12-17T09:00:00Z")
      .line(rows::line(order + "-line", order, product).count(count))
      .insert(till.store());
  ASSERT_TRUE(usecases::calc_all_product_balance(till.store()));
  till.queue("orders", order, 1);
  till.queue("order_items", order + "-line", 1);
}

// The stored stock of a product and what its counted lines add up to ("none" without the row).
std::string stock(const EngineTill& till, const std::string& product) {
  return till.text("SELECT IFNULL((SELECT printf('%g', balance) FROM products WHERE id = '" + product + "'), 'none')");
}
std::string lines_say(const EngineTill& till, const std::string& product) {
  return till.text(
      "SELECT printf('%g', COALESCE(SUM(CASE WHEN o.order_type IN ('Income', 'Returns') THEN i.count ELSE -i.count "
      "END), 0)) FROM order_items i JOIN orders o ON o.id = i.order_id WHERE i.product_id = '" +
      product + "' AND o.deleted_at IS NULL AND i.deleted_at IS NULL");
}

TEST(SyncWsAddress, UrlsAndLoopbackHosts) {
  struct UrlCase {
    std::string url;
    bool ok;
    bool tls;
    std::string host, port, target;
  };
  const std::vector<UrlCase> urls = {
      {"wss://h.example/api/v1/ws/sync", true, true, "h.example", "443", "/api/v1/ws/sync"},
      {"ws://127.0.0.1:8080/x?y=1", true, false, "127.0.0.1", "8080", "/x?y=1"},
      {"wss://[::1]:9/", true, true, "::1", "9", "/"},
      {"wss://h", true, true, "h", "443", "/"},
      {"https://h/api", false, false, "", "", ""},
      {"wss:///path", false, false, "", "", ""},
  };
  for (const auto& c : urls) {
    auto ep = parse_ws_url(c.url);
    ASSERT_EQ(ep.has_value(), c.ok) << c.url;
    if (!ep) continue;
    EXPECT_EQ(ep->tls, c.tls) << c.url;
    EXPECT_EQ(ep->host, c.host) << c.url;
    EXPECT_EQ(ep->port, c.port) << c.url;
    EXPECT_EQ(ep->target, c.target) << c.url;
  }
  for (const auto* host : {"localhost", "LOCALHOST", "127.0.0.1", "127.8.0.2", "::1", "[::1]"})
    EXPECT_TRUE(is_loopback_host(host)) << host;
  for (const auto* host : {"10.0.0.1", "example.com", "localhost.example.com", "::2"})
    EXPECT_FALSE(is_loopback_host(host)) << host;

  // A plain socket to another host is refused before any connection is tried.
  auto plain = WsChannel::connect("ws://192.0.2.1/api/v1/ws/sync", WsClientOptions{});
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.error().text(), "plain ws:// is allowed only to a loopback host, not 192.0.2.1");
}

TEST(SyncWsTransport, CertificatesAreVerified) {
  dorvant::testing::TempDir folder;
  fakes::SyncServer server(folder.path());
  const std::string url = "wss://127.0.0.1:" + std::to_string(server.port()) + "/api/v1/ws/sync";
  // Without the test CA the server's certificate is not trusted.
  auto untrusted = WsChannel::connect(url, WsClientOptions{});
  ASSERT_FALSE(untrusted);
  EXPECT_NE(untrusted.error().text().find("certificate verify failed"), std::string::npos) << untrusted.error().text();

  WsClientOptions trusted;
  trusted.extra_ca_file = server.ca_file();
  auto channel = WsChannel::connect(url, trusted);
  ASSERT_TRUE(channel) << channel.error().text();
  ASSERT_TRUE((*channel)->send_text(R"({"type":"PING"})"));
  auto pong = (*channel)->read_message();
  ASSERT_TRUE(pong) << pong.error().text();
  EXPECT_EQ(pong->kind, sync::ServerMessageKind::Pong);
  // Nothing more comes: the wait times out and the read stays usable.
  EXPECT_EQ((*channel)->next_frame(std::chrono::milliseconds(50)).kind, WsFrame::Kind::Timeout);
  ASSERT_TRUE((*channel)->send_text(R"({"type":"HELLO"})"));
  auto error = (*channel)->read_message();
  ASSERT_TRUE(error) << error.error().text();
  EXPECT_EQ(error->kind, sync::ServerMessageKind::Error);
  server.drop_sessions();
  auto ended = (*channel)->read_message();
  ASSERT_FALSE(ended);
  EXPECT_TRUE(ended.error().text() == "Stream ended" || ended.error().text().starts_with("Read error: "))
      << ended.error().text();
}

TEST(SyncEngineSession, FirstSessionUploadsEverythingWithProgress) {
  dorvant::testing::TempDir folder;
  fakes::SyncServer server(folder.path());
  EngineTill till(server, "till-full");
  const auto users = till.number("SELECT COUNT(*) FROM users");
  const auto products = till.number("SELECT COUNT(*) FROM products");
  till.start();
  ASSERT_TRUE(till.wait_finished());
  ASSERT_TRUE(till.wait_state(sync::SyncState::Kind::Connected));

  EXPECT_EQ(static_cast<std::int64_t>(server.stored("users").size()), users);
  EXPECT_EQ(static_cast<std::int64_t>(server.stored("products").size()), products);
  EXPECT_EQ(till.number("SELECT COUNT(*) FROM sync_status WHERE entity_type = '__full_push_done__'"), 1);
  EXPECT_TRUE(server.wait_until([&] { return till.number("SELECT COUNT(*) FROM sync_queue") == 0; }));

  // Scan progress climbs to the total; the push reports from 0 to all.
  const auto scan = progress_done(till.events(), "scan");
  ASSERT_GE(scan.size(), 3u);
  EXPECT_EQ(scan.front(), 0u);
  EXPECT_TRUE(std::is_sorted(scan.begin(), scan.end()));
  const auto push = progress_done(till.events(), "push");
  ASSERT_GE(push.size(), 2u);
  EXPECT_EQ(push.front(), 0u);
  EXPECT_EQ(push.back(), scan.back());
  const auto pull = progress_done(till.events(), "pull");
  ASSERT_EQ(pull.size(), 24u);
  EXPECT_EQ(pull.back(), 23u);

  // AUTH, the company profile, SUBSCRIBE, then the state and a flag-only "sync:auth".
  const auto auth = server.received("AUTH");
  ASSERT_EQ(auth.size(), 1u);
  const auto auth_json = *types::parse_json(auth.front());
  EXPECT_EQ(*auth_json.find("payload")->find("api_key")->as_string(), "token-till-full");
  EXPECT_EQ(types::to_json_text(*auth_json.find("payload")->find("capabilities")), R"(["foreign_id_remap"])");
  const auto subscribe = *types::parse_json(server.received("SUBSCRIBE").front());
  EXPECT_EQ(subscribe.find("payload")->find("entity_types")->as_array()->size(), 23u);
  const auto auth_event = till.events().payloads("sync:auth");
  ASSERT_EQ(auth_event.size(), 1u);
  EXPECT_EQ(types::to_json_text(auth_event.front()),
            R"({"company_id":"company-1","device_id":"server-till-full","token_rotated":false})");
  EXPECT_EQ(till.engine()->device_id(), "server-till-full");
  EXPECT_EQ(till.text("SELECT company_name FROM device_config"), "Fake Company");
  const auto status = till.engine()->status();
  EXPECT_EQ(status.state, "Connected");
  EXPECT_EQ(status.company_id, "company-1");

  // A later session uploads nothing again.
  server.drop_sessions();
  ASSERT_TRUE(server.wait_until([&] { return server.sessions_opened() >= 2; }));
  ASSERT_TRUE(till.wait_finished(2));
  const auto finished = till.events().payloads("sync:finished");
  EXPECT_EQ(*finished.back().find("pushed")->as_u64(), 0u);
}

TEST(SyncEngineSession, PushGoesInBatchesOfFiveHundred) {
  dorvant::testing::TempDir folder;
  fakes::SyncServer server(folder.path());
  EngineTill till(server, "till-push");
  till.mark_uploaded();
  {
    auto lease = till.store().acquire();
    ASSERT_TRUE(lease);
    lease->db().exec("BEGIN");
    for (int i = 0; i < 1234; ++i) {
      const std::string id = "mk-" + std::to_string(i);
      ASSERT_TRUE(sync::enqueue_sync_change(lease->db(), "marks", id, "upsert", mark_row(id, "Mark"), 1));
    }
    lease->db().exec("COMMIT");
  }
  till.start();
  ASSERT_TRUE(till.wait_finished());
  const auto sizes = server.push_sizes();
  ASSERT_GE(sizes.size(), 3u);
  EXPECT_EQ(std::vector<std::size_t>(sizes.begin(), sizes.begin() + 3), (std::vector<std::size_t>{500, 500, 234}));
  EXPECT_EQ(progress_done(till.events(), "push"), (std::vector<std::uint64_t>{0, 500, 1000, 1234}));
  EXPECT_EQ(server.stored("marks").size(), 1234u);
  EXPECT_EQ(till.number("SELECT COUNT(*) FROM sync_queue"), 0);
}

TEST(SyncEngineSession, PullPagesAndKeepsItsCursor) {
  dorvant::testing::TempDir folder;
  fakes::SyncServer server(folder.path());
  EngineTill till(server, "till-pull");
  till.mark_uploaded();
  for (int i = 0; i < 250; ++i) {
    const std::string id = "srv-mark-" + std::to_string(i);
    server.put_item("marks", id, mark_row(id, "Server mark " + std::to_string(i)));
  }
  till.start();
  ASSERT_TRUE(till.wait_finished());
  EXPECT_EQ(till.number("SELECT COUNT(*) FROM marks WHERE id LIKE 'srv-mark-%'"), 250);
  std::vector<std::string> marks_requests;
  for (const auto& text : server.received("SYNC_REQUEST"))
    if (text.find("\"marks\"") != std::string::npos) marks_requests.push_back(text);
  ASSERT_EQ(marks_requests.size(), 3u);
  EXPECT_EQ(marks_requests[0], R"({"type":"SYNC_REQUEST","payload":{"entity_type":"marks","limit":100}})");
  EXPECT_NE(marks_requests[1].find(R"("since":"00000000000000000100")"), std::string::npos) << marks_requests[1];
  EXPECT_NE(marks_requests[2].find(R"("since":"00000000000000000200")"), std::string::npos) << marks_requests[2];
  EXPECT_EQ(till.text("SELECT last_cursor FROM sync_status WHERE entity_type = 'marks'"), "00000000000000000250");
  const auto complete = till.events().payloads("sync:complete");
  ASSERT_FALSE(complete.empty());
  EXPECT_EQ(types::to_json_text(complete.back()), R"({"entity_types":["marks"]})");

  // The next engine starts the pull where this one stopped.
  till.stop();
  server.put_item("marks", "srv-mark-late", mark_row("srv-mark-late", "Late"));
  till.start();
  ASSERT_TRUE(till.wait_finished(2));
  EXPECT_EQ(till.number("SELECT COUNT(*) FROM marks WHERE id = 'srv-mark-late'"), 1);
  const auto requests = server.received("SYNC_REQUEST");
  std::size_t from_cursor = 0;
  for (const auto& text : requests)
    if (text.find(R"("entity_type":"marks","since":"00000000000000000250","limit":100)") != std::string::npos)
      ++from_cursor;
  EXPECT_EQ(from_cursor, 1u) << ::testing::PrintToString(requests);
}

TEST(SyncEngineSession, RemapRewritesTheChildRows) {
  dorvant::testing::TempDir folder;
  fakes::SyncServer server(folder.path());
  EngineTill till(server, "till-remap");
  const std::string unit = till.text("SELECT unit_id FROM products WHERE deleted_at IS NULL ORDER BY id LIMIT 1");
  const auto children = till.number("SELECT COUNT(*) FROM products WHERE unit_id = '" + unit + "'");
  ASSERT_GT(children, 0);
  // The unit alone goes out: the server knows it under another id.
  till.mark_uploaded();
  till.queue("units", unit, 1);
  server.remap_next("units", unit, "srv-unit-1");
  till.start();
  ASSERT_TRUE(till.wait_finished());
  EXPECT_EQ(till.number("SELECT COUNT(*) FROM products WHERE unit_id = '" + unit + "'"), 0);
  EXPECT_EQ(till.number("SELECT COUNT(*) FROM products WHERE unit_id = 'srv-unit-1'"), children);
  // The till's own row gave way; the server's copy came back under its id.
  EXPECT_EQ(till.number("SELECT COUNT(*) FROM units WHERE id = '" + unit + "'"), 0);
  EXPECT_EQ(till.number("SELECT COUNT(*) FROM units WHERE id = 'srv-unit-1'"), 1);
  EXPECT_EQ(server.stored("units").count(unit), 0u);
}

// Before, the server's copy of a rejected price was written but raised no "price.changed": the
// accounting system never learnt the price the till sells at from then on.
TEST(SyncEngineSession, ARejectedPriceTakesTheServersCopyAndItsPriceEvent) {
  dorvant::testing::TempDir folder;
  fakes::SyncServer server(folder.path());
  EngineTill till(server, "till-reject");
  till.mark_uploaded();
  till.exec("INSERT OR REPLACE INTO integration_settings (id, enabled, updated_at) VALUES (1, 1, '2026-01-01')");
  namespace rows = dorvant::testing::rows;
  rows::product("rej-p").name("Rejected").device("till-reject").insert(till.store());
  rows::price("rej-price", "rej-p").value("100").device("till-reject").insert(till.store());
  till.queue("prices", "rej-price", 1);
  Json server_copy = *types::parse_json(samples::k_prices_json);
  server_copy.set("id", Json("rej-price"));
  server_copy.set("product_id", Json("rej-p"));
  server_copy.set("device_id", Json("till-reject"));
  server_copy.set("value", Json("150"));
  server.reject_next("prices", "rej-price", server_copy);
  till.start();
  ASSERT_TRUE(till.wait_finished());
  EXPECT_EQ(server.rejected_changes(), 1u);
  EXPECT_EQ(till.number("SELECT COUNT(*) FROM prices WHERE id = 'rej-price' AND value = 150"), 1);
  EXPECT_EQ(till.number("SELECT COUNT(*) FROM integration_outbox WHERE event = 'price.changed' AND document_id = "
                        "'rej-price' AND status = 'pending'"),
            1);
  const auto conflicts = till.events().payloads("sync:conflict");
  ASSERT_EQ(conflicts.size(), 1u);
  EXPECT_EQ(*conflicts.front().find("entity_id")->as_string(), "rej-price");
  EXPECT_EQ(till.number("SELECT COUNT(*) FROM sync_queue"), 0);
}

// Before, the children pushed in the batch of their remapped parent kept its old id on the
// server: the till re-pointed its own rows and queued nothing.
TEST(SyncEngineSession, ChildrenPushedWithTheirRemappedParentReachTheServerWithTheNewId) {
  dorvant::testing::TempDir folder;
  fakes::SyncServer server(folder.path());
  EngineTill till(server, "till-remap-children");
  const std::string unit = till.text("SELECT unit_id FROM products WHERE deleted_at IS NULL ORDER BY id LIMIT 1");
  till.mark_uploaded();
  till.queue("units", unit, 1);
  const auto products = till.text("SELECT group_concat(id, ' ') FROM products WHERE unit_id = '" + unit + "'");
  std::vector<std::string> children;
  for (std::size_t at = 0; at < products.size();) {
    const auto end = std::min(products.find(' ', at), products.size());
    children.push_back(products.substr(at, end - at));
    till.queue("products", children.back(), 1);
    at = end + 1;
  }
  ASSERT_FALSE(children.empty());
  server.remap_next("units", unit, "srv-unit-2");
  till.start();
  ASSERT_TRUE(till.wait_finished());
  ASSERT_TRUE(server.wait_until([&] {
    const auto stored = server.stored("products");
    return std::all_of(children.begin(), children.end(), [&](const std::string& id) {
      return stored.contains(id) && *stored.at(id).data.find("unit_id")->as_string() == "srv-unit-2";
    });
  }));
  EXPECT_TRUE(server.wait_until([&] { return till.number("SELECT COUNT(*) FROM sync_queue") == 0; }));
}

Json broken_product(const std::string& id) {
  Json data = *types::parse_json(samples::k_products_json);
  data.set("id", Json(id));
  data.set("article", Json("broken-" + id));
  data.set("bar_code", Json("broken-" + id));
  data.set("product_type", Json(5));  // no product type: never applies
  return data;
}

// Before, a page of items that all failed to apply was asked for again without end (360 requests
// in 20 s): the full sync never finished, later types were never pulled and nothing local was
// pushed. A server repeating a page held the till the same way.
TEST(SyncEngineSession, APullStuckOnAPageGivesWayToTheRestOfTheSync) {
  dorvant::testing::TempDir folder;
  fakes::SyncServer server(folder.path());
  EngineTill till(server, "till-stuck");
  till.mark_uploaded();
  for (int i = 0; i < 120; ++i)
    server.put_item("products", "bad-" + std::to_string(i), broken_product(std::to_string(i)));
  server.put_item("prices", "later-price", [] {
    Json price = *types::parse_json(samples::k_prices_json);
    price.set("id", Json("later-price"));
    return price;
  }());
  for (int i = 0; i < 3; ++i)
    server.put_item("marks", "rep-" + std::to_string(i), mark_row("rep-" + std::to_string(i), "R"));
  server.repeat_first_page("marks");
  till.start();
  ASSERT_TRUE(till.wait_finished());
  ASSERT_TRUE(till.wait_state(sync::SyncState::Kind::Connected));
  std::size_t product_requests = 0;
  std::size_t mark_requests = 0;
  for (const auto& text : server.received("SYNC_REQUEST")) {
    if (text.find(R"("entity_type":"products")") != std::string::npos) ++product_requests;
    if (text.find(R"("entity_type":"marks")") != std::string::npos) ++mark_requests;
  }
  EXPECT_EQ(product_requests, 2u);
  EXPECT_EQ(mark_requests, 2u);
  EXPECT_EQ(till.number("SELECT COUNT(*) FROM prices WHERE id = 'later-price'"), 1) << "a later type was pulled";
  EXPECT_EQ(till.number("SELECT COUNT(*) FROM marks WHERE id LIKE 'rep-%'"), 3);

  // Local changes go out meanwhile.
  dorvant::testing::rows::mark("local-mark").name("Local").device("till").insert(till.store());
  till.queue("marks", "local-mark", 1);
  EXPECT_TRUE(server.wait_until([&] { return server.stored("marks").contains("local-mark"); }));
}

// Before, the attempt counter went back to 0 only after a clean end: a session that worked and
// then dropped left the count growing, so the second drop waited 4 s and the fifth 30 s.
TEST(SyncEngineRunLoop, ADropAfterAWorkingSessionStartsTheBackOffAgain) {
  dorvant::testing::TempDir folder;
  fakes::SyncServer server(folder.path());
  EngineTill till(server, "till-drops");
  till.mark_uploaded();
  types::ManualClock clock;
  types::ManualSleeper sleeper(clock);
  auto settings = till.settings();
  settings.backoff_sleeper = &sleeper;
  auto& engine = till.start(settings);
  for (std::size_t drop = 1; drop <= 4; ++drop) {
    ASSERT_TRUE(server.wait_until([&] {
      return server.open_sessions() == 1 && engine.state().kind == sync::SyncState::Kind::Connected &&
             till.events().payloads("sync:finished").size() >= drop;
    })) << drop;
    server.drop_sessions();
    ASSERT_TRUE(server.wait_until([&] { return sleeper.sleeps().size() >= drop; })) << drop;
  }
  const auto sleeps = sleeper.sleeps();
  std::vector<std::int64_t> seconds;
  for (std::size_t i = 0; i < 4; ++i)
    seconds.push_back(std::chrono::duration_cast<std::chrono::seconds>(sleeps[i]).count());
  EXPECT_EQ(seconds, (std::vector<std::int64_t>{2, 2, 2, 2}));
}

TEST(SyncEngineSession, LiveChangesFromAnotherDeviceAreApplied) {
  dorvant::testing::TempDir folder;
  fakes::SyncServer server(folder.path());
  EngineTill till(server, "till-live");
  till.mark_uploaded();
  till.start();
  ASSERT_TRUE(till.wait_finished());
  ASSERT_TRUE(till.wait_state(sync::SyncState::Kind::Connected));
  server.send_change("marks", "live-mark", mark_row("live-mark", "From elsewhere"));
  ASSERT_TRUE(server.wait_until([&] { return till.number("SELECT COUNT(*) FROM marks WHERE id = 'live-mark'") == 1; }));
  EXPECT_EQ(till.text("SELECT name FROM marks WHERE id = 'live-mark'"), "From elsewhere");
  ASSERT_TRUE(server.wait_until([&] { return !server.received("CHANGE_ACK").empty(); }));
  EXPECT_EQ(server.received("CHANGE_ACK").front(), R"({"type":"CHANGE_ACK","payload":{"entity_id":"live-mark"}})");
  const auto changes = till.events().payloads("sync:change");
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(types::to_json_text(changes.front()),
            R"({"action":"upsert","entity_id":"live-mark","entity_type":"marks"})");

  // The till's own change coming back is acknowledged and not applied.
  server.send_change("marks", "own-mark", mark_row("own-mark", "Mine"), "server-till-live");
  ASSERT_TRUE(server.wait_until([&] { return server.received("CHANGE_ACK").size() == 2; }));
  EXPECT_EQ(till.number("SELECT COUNT(*) FROM marks WHERE id = 'own-mark'"), 0);

  // A local change goes out with the next push tick.
  till.exec("UPDATE marks SET name = 'Renamed', version = version + 1 WHERE id = 'live-mark'");
  till.queue("marks", "live-mark", 4);
  ASSERT_TRUE(server.wait_until([&] {
    auto rows = server.stored("marks");
    return rows.contains("live-mark") && *rows["live-mark"].data.find("name")->as_string() == "Renamed";
  }));
}

// Before, the PONG of the PING sent just before a push was taken for the push's answer
// ("Unexpected response to PUSH: Pong"): the batch stayed queued and the next push sent it
// again, so the server applied it twice.
TEST(SyncEngineSession, APongBeforeThePushAckAnswersThePingAndTheBatchGoesOnce) {
  dorvant::testing::TempDir folder;
  fakes::SyncServer server(folder.path());
  server.pong_before_next_push_ack();
  EngineTill till(server, "till-pong");
  till.mark_uploaded();
  auto settings = till.settings();
  settings.ping_interval = settings.push_interval;  // a PING before every push
  till.start(settings);
  ASSERT_TRUE(till.wait_finished());
  for (const std::string id : {"pong-mark-1", "pong-mark-2"}) {
    const auto pings = server.received("PING").size();
    ASSERT_TRUE(server.wait_until([&] { return server.received("PING").size() > pings; })) << id;
    dorvant::testing::rows::mark(id).name("Pong").device("till").insert(till.store());
    till.queue("marks", id, 1);
    ASSERT_TRUE(server.wait_until([&] {
      return server.stored("marks").contains(id) && till.number("SELECT COUNT(*) FROM sync_queue") == 0;
    })) << id;
    EXPECT_EQ(server.times_pushed("marks", id), 1u) << id;
  }
  EXPECT_EQ(till.engine()->state().kind, sync::SyncState::Kind::Connected);
}

TEST(SyncEngineSession, RefusedAuthenticationStopsTheEngine) {
  struct RefusalCase {
    std::string message;
    bool forgets;
  };
  const std::vector<RefusalCase> cases = {
      {"Unknown API key", true},
      {"rejected: Unknown API key for device", true},
      {"unknown api key", false},
      {"Device blocked", false},
  };
  for (const auto& c : cases) {
    dorvant::testing::TempDir folder;
    fakes::SyncServer server(folder.path());
    server.refuse_auth(std::pair{std::string("AUTH_FAILED"), c.message});
    EngineTill till(server, "till-refused");
    auto& engine = till.start();
    ASSERT_TRUE(engine.wait_stopped(std::chrono::seconds(20))) << c.message;
    EXPECT_EQ(server.sessions_opened(), 1u) << c.message;  // no reconnect
    EXPECT_EQ(till.text("SELECT device_token IS NULL FROM device_config"), c.forgets ? "1" : "0") << c.message;
    EXPECT_EQ(till.text("SELECT is_registered FROM device_config"), c.forgets ? "0" : "1") << c.message;
    EXPECT_EQ(till.events().payloads("sync:pairing-lost").size(), c.forgets ? 1u : 0u) << c.message;
    const auto states = till.events().payloads("sync:status");
    std::vector<std::string> labels;
    for (const auto& s : states) labels.push_back(*s.find("state")->as_string());
    EXPECT_EQ(labels, (std::vector<std::string>{"Connecting", "Authenticating", "Failed", "Disconnected"}))
        << c.message;
  }
}

TEST(SyncEngineSession, RotatedTokenIsStoredSealed) {
  dorvant::testing::TempDir folder;
  fakes::SyncServer server(folder.path());
  server.rotate_token_once("fresh-token");
  EngineTill till(server, "till-rotate");
  till.mark_uploaded();
  till.start();
  ASSERT_TRUE(till.wait_finished());
  auto config = repositories::load_device_config(till.store());
  ASSERT_TRUE(config);
  EXPECT_EQ(config->device_token, "fresh-token");
  EXPECT_EQ(till.number("SELECT instr(device_token, 'fresh-token') FROM device_config"), 0);
  const auto auth = till.events().payloads("sync:auth");
  ASSERT_EQ(auth.size(), 1u);
  EXPECT_EQ(types::to_json_text(*auth.front().find("token_rotated")), "true");
  EXPECT_EQ(types::to_json_text(auth.front()).find("fresh-token"), std::string::npos);
}

TEST(SyncEngineRunLoop, BackOffDoublesUpToThirtySeconds) {
  std::uint16_t closed_port = 0;
  {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor probe(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    closed_port = probe.local_endpoint().port();
  }
  dorvant::testing::TempDir folder;
  fakes::SyncServer server(folder.path());
  EngineTill till(server, "till-backoff");
  types::ManualClock clock;
  types::ManualSleeper sleeper(clock);
  auto settings = till.settings();
  settings.server_url = "https://127.0.0.1:" + std::to_string(closed_port);
  settings.backoff_sleeper = &sleeper;
  auto& engine = till.start(settings);
  ASSERT_TRUE(server.wait_until([&] { return sleeper.sleeps().size() >= 7; }));
  engine.stop();
  ASSERT_TRUE(engine.wait_stopped(std::chrono::seconds(20)));
  const auto sleeps = sleeper.sleeps();
  std::vector<std::int64_t> seconds;
  for (std::size_t i = 0; i < 7; ++i)
    seconds.push_back(std::chrono::duration_cast<std::chrono::seconds>(sleeps[i]).count());
  EXPECT_EQ(seconds, (std::vector<std::int64_t>{2, 4, 8, 16, 30, 30, 30}));
  EXPECT_EQ(engine.state().kind, sync::SyncState::Kind::Disconnected);
}

// Before, the engine's thread was detached and nothing waited for it when the core ended.
TEST(SyncEngineShutdown, TheSlotsEngineIsStoppedAndJoinedAndNoLaterEngineStarts) {
  dorvant::testing::TempDir folder;
  fakes::SyncServer server(folder.path());
  EngineTill till(server, "till-end");
  auto engine = till.install(till.settings());
  ASSERT_TRUE(server.wait_until([&] { return engine->state().kind == sync::SyncState::Kind::Connected; }));

  ASSERT_TRUE(sync_ws::shutdown_sync_engine(till.app(), std::chrono::seconds(20)));
  EXPECT_TRUE(engine->wait_stopped(std::chrono::milliseconds(0))) << "the thread has ended";
  EXPECT_FALSE(engine->running());
  EXPECT_EQ(engine->state().kind, sync::SyncState::Kind::Disconnected);
  EXPECT_TRUE(server.wait_until([&] { return server.sessions_closed_by_client() == 1; }));

  // A pairing command that finishes during the end starts no engine.
  auto late = till.install(till.settings());
  EXPECT_FALSE(late->running());
  EXPECT_EQ(current_sync_engine(till.app()), engine);
  EXPECT_TRUE(sync_ws::shutdown_sync_engine(till.app(), std::chrono::seconds(20)));
}

// A stop cuts the network waits short: here the TLS handshake with a server that accepted the
// connection and never answers, which would otherwise last the whole connect timeout.
TEST(SyncEngineShutdown, AStopEndsAWaitForAServerThatNeverAnswers) {
  dorvant::testing::TempDir folder;
  fakes::SyncServer server(folder.path());
  boost::asio::io_context silent_io;
  boost::asio::ip::tcp::acceptor silent(silent_io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  EngineTill till(server, "till-silent");
  auto s = till.settings();
  s.server_url = "https://127.0.0.1:" + std::to_string(silent.local_endpoint().port());
  s.ws.connect_timeout = std::chrono::minutes(10);
  auto& engine = till.start(std::move(s));
  ASSERT_TRUE(server.wait_until([&] { return engine.state().kind == sync::SyncState::Kind::Connecting; }));
  EXPECT_TRUE(engine.shutdown(std::chrono::seconds(60)));
  EXPECT_EQ(engine.state().kind, sync::SyncState::Kind::Disconnected);
}

// Before, the full sync of a till that had made a product and sold it while offline pulled its
// own product row back (with the stock it had when the row was queued) and wrote that over the
// stock its lines had moved: -3 became 0.
TEST(SyncEngineSession, AProductRowComingBackToItsTillLeavesTheStockItsLinesCount) {
  dorvant::testing::TempDir folder;
  fakes::SyncServer server(folder.path());
  server.send_own_rows_back();
  EngineTill till(server, "till-echo");
  till.mark_uploaded();
  dorvant::testing::rows::product("echo-p").device("till-echo").insert(till.store());
  till.queue("products", "echo-p", 1);
  sell(till, "echo-sale", "echo-p", "3");
  ASSERT_EQ(stock(till, "echo-p"), "-3");
  till.start();
  ASSERT_TRUE(till.wait_finished());
  ASSERT_TRUE(server.wait_until([&] { return till.number("SELECT COUNT(*) FROM sync_queue") == 0; }));
  // A later session pulls it all back again from the start.
  till.exec("DELETE FROM sync_status WHERE entity_type = 'products'");
  server.drop_sessions();
  ASSERT_TRUE(till.wait_finished(2));
  EXPECT_EQ(stock(till, "echo-p"), "-3");
  EXPECT_EQ(lines_say(till, "echo-p"), "-3");
  EXPECT_TRUE(server.stored("products").contains("echo-p"));
  EXPECT_TRUE(server.stored("order_items").contains("echo-sale-line"));
}

// Two tills of the same seed on one server, both started.
class SyncEngineTwoTills : public ::testing::Test {
 protected:
  SyncEngineTwoTills() {
    first.start();
    second.start();
  }

  dorvant::testing::TempDir folder;
  fakes::SyncServer server{folder.path()};
  EngineTill first{server, "till-one"};
  EngineTill second{server, "till-two"};

  // Both through their first full sync and listening.
  bool listening() const {
    return first.wait_finished() && second.wait_finished() && first.wait_state(sync::SyncState::Kind::Connected) &&
           second.wait_state(sync::SyncState::Kind::Connected);
  }
};

TEST_F(SyncEngineTwoTills, AUserMadeOnOneTillReachesTheOtherAndBack) {
  ASSERT_TRUE(listening());

  const std::string role = first.text("SELECT id FROM roles ORDER BY name LIMIT 1");
  // A user row as an older program wrote it (its creation time without a zone): SQL.
  first.exec(
      "INSERT INTO users (id, username, password, phone_number, full_name, device_id, created_at, updated_at, "
      "version) VALUES ('u-shared', 'cashier7', '$argon2id$v=19$m=19456,t=2,p=1$c2FsdA$aGFzaA', '+998', 'Cashier "
      "Seven', 'till-one', '2026-12-17 09:00:00', '2026-12-17T09:00:00+00:00', 1);"
      "INSERT INTO user_to_role (user_id, role_id) VALUES ('u-shared', '" +
      role + "')");
  first.queue("users", "u-shared", 1);
  ASSERT_TRUE(server.wait_until([&] {
    return second.number("SELECT COUNT(*) FROM users WHERE id = 'u-shared'") == 1 &&
           second.number("SELECT COUNT(*) FROM user_to_role WHERE user_id = 'u-shared'") == 1;
  }));
  EXPECT_EQ(second.text("SELECT full_name FROM users WHERE id = 'u-shared'"), "Cashier Seven");
  // A user's roles travel by name: each till links the user to its own role of that name, whose
  // id is the till's own.
  EXPECT_EQ(second.text("SELECT group_concat(r.name) FROM user_to_role l JOIN roles r ON r.id = l.role_id WHERE "
                        "l.user_id = 'u-shared'"),
            first.text("SELECT name FROM roles WHERE id = '" + role + "'"));

  second.exec("UPDATE users SET full_name = 'Cashier Eight', version = 2 WHERE id = 'u-shared'");
  second.queue("users", "u-shared", 2);
  ASSERT_TRUE(server.wait_until(
      [&] { return first.text("SELECT full_name FROM users WHERE id = 'u-shared'") == "Cashier Eight"; }));
}

// Before, an empty bar code was unique like any other: the second product without one could not
// be stored on the other till ("INSERT FAIL … UNIQUE"), and each till kept only its own.
TEST_F(SyncEngineTwoTills, ProductsWithoutABarCodeMadeOnTwoTillsReachBoth) {
  ASSERT_TRUE(listening());

  namespace rows = dorvant::testing::rows;
  rows::product("no-code-one").bar_code("").article("NC-1").device("till-one").insert(first.store());
  first.queue("products", "no-code-one", 1);
  rows::product("no-code-two").bar_code("").article("NC-2").device("till-two").insert(second.store());
  second.queue("products", "no-code-two", 1);
  const std::string both =
      "SELECT COUNT(*) FROM products WHERE id IN ('no-code-one', 'no-code-two') AND bar_code = '' AND deleted_at IS "
      "NULL";
  ASSERT_TRUE(server.wait_until([&] {
    return first.number(both) == 2 && second.number(both) == 2 &&
           first.number("SELECT COUNT(*) FROM sync_queue") == 0 &&
           second.number("SELECT COUNT(*) FROM sync_queue") == 0;
  })) << first.number(both)
      << " / " << second.number(both);
  EXPECT_EQ(server.stored("products").count("no-code-one") + server.stored("products").count("no-code-two"), 2u);
}

// Before, an empty article was unique like any other: a second product without one, from the
// other till or from the server, failed on the index and was skipped for good.
TEST_F(SyncEngineTwoTills, ProductsWithoutAnArticleFromBothTillsAndTheServerReachBoth) {
  ASSERT_TRUE(listening());

  namespace rows = dorvant::testing::rows;
  rows::product("no-art-one").article("").bar_code("NA-1").device("till-one").insert(first.store());
  first.queue("products", "no-art-one", 1);
  rows::product("no-art-two").article("").bar_code("NA-2").device("till-two").insert(second.store());
  second.queue("products", "no-art-two", 1);
  Json from_server = *types::parse_json(samples::k_products_json);
  from_server.set("id", Json("no-art-server"));
  from_server.set("article", Json(""));
  from_server.set("bar_code", Json("NA-3"));
  from_server.set("unit_id", Json(first.text("SELECT unit_id FROM products WHERE id = 'no-art-one'")));
  from_server.set("group_id", Json(first.text("SELECT group_id FROM products WHERE id = 'no-art-one'")));
  server.send_change("products", "no-art-server", from_server, "server");
  const std::string all =
      "SELECT COUNT(*) FROM products WHERE id IN ('no-art-one', 'no-art-two', 'no-art-server') AND article = '' AND "
      "deleted_at IS NULL";
  ASSERT_TRUE(server.wait_until([&] {
    return first.number(all) == 3 && second.number(all) == 3 && first.number("SELECT COUNT(*) FROM sync_queue") == 0 &&
           second.number("SELECT COUNT(*) FROM sync_queue") == 0;
  })) << first.number(all)
      << " / " << second.number(all);
  const auto stored = server.stored("products");
  EXPECT_EQ(stored.count("no-art-one") + stored.count("no-art-two") + stored.count("no-art-server"), 3u);
}

// Before, a product row from the other till wrote that till's stock over this one's: an edit
// made offline before the sales reached it, or the kept product of a shared-code merge, left the
// tills at different figures where the lines (the same on both) said one.
TEST_F(SyncEngineTwoTills, AReceivedProductRowLeavesEachTillTheStockItsLinesCount) {
  ASSERT_TRUE(listening());
  namespace rows = dorvant::testing::rows;
  const auto settled = [&] {
    return first.number("SELECT COUNT(*) FROM sync_queue") == 0 &&
           second.number("SELECT COUNT(*) FROM sync_queue") == 0;
  };

  // A rename made offline on the second till, before the first till's sales reached it.
  rows::product("stale-p").device("till-one").insert(first.store());
  first.queue("products", "stale-p", 1);
  ASSERT_TRUE(server.wait_until([&] { return stock(second, "stale-p") == "0"; }));
  second.stop();
  sell(first, "stale-sale", "stale-p", "3");
  ASSERT_TRUE(server.wait_until([&] { return server.stored("order_items").contains("stale-sale-line"); }));
  second.exec("UPDATE products SET name = 'Renamed offline', version = 2 WHERE id = 'stale-p'");
  second.queue("products", "stale-p", 2);
  // Two products of one bar code, made and sold on each till while the second is offline.
  rows::product("merge-a").bar_code("bc-merge").device("till-one").insert(first.store());
  first.queue("products", "merge-a", 1);
  sell(first, "merge-sale-a", "merge-a", "2");
  rows::product("merge-b").bar_code("bc-merge").device("till-two").insert(second.store());
  second.queue("products", "merge-b", 1);
  sell(second, "merge-sale-b", "merge-b", "3");
  second.start();

  ASSERT_TRUE(server.wait_until([&] {
    return first.text("SELECT name FROM products WHERE id = 'stale-p'") == "Renamed offline" &&
           stock(second, "stale-p") == "-3" && stock(first, "merge-a") == "-5" && stock(second, "merge-a") == "-5" &&
           settled();
  })) << "stale: "
      << stock(first, "stale-p") << " / " << stock(second, "stale-p") << "; merged: " << stock(first, "merge-a")
      << " / " << stock(second, "merge-a");
  for (const EngineTill* till : {&first, &second}) {
    EXPECT_EQ(stock(*till, "stale-p"), "-3");
    EXPECT_EQ(lines_say(*till, "stale-p"), "-3");
    EXPECT_EQ(lines_say(*till, "merge-a"), "-5");
    EXPECT_EQ(till->number("SELECT COUNT(*) FROM products WHERE bar_code = 'bc-merge' AND deleted_at IS NULL"), 1);
  }
  // The server's rows are a copy: kept while the pointer into them is read.
  const auto stored_products = server.stored("products");
  EXPECT_EQ(*stored_products.at("stale-p").data.find("name")->as_string(), "Renamed offline");
  const Json* merged_into = stored_products.at("merge-b").data.find("merged_into_id");
  ASSERT_NE(merged_into, nullptr);
  EXPECT_EQ(types::to_json_text(*merged_into), R"("merge-a")");
}

// Before, a live change that waited in the inbox (held while a pull ran) was applied after the
// push that followed, even when that push carried the till's own newer edit of the row: the
// server kept the edit and the till wrote the older change over it. Now the held change waits
// for the server's verdict on the edit, and applies only when the server refuses the edit
// without its own row.
TEST(SyncSessionSteps, AChangeHeldBeforeTheTillsOwnEditWentWaitsForTheVerdictOnIt) {
  struct HeldCase {
    std::string what;
    bool refused;
    std::string ends_with;
  };
  const std::vector<HeldCase> cases = {
      {"the server takes the till's edit", false, "Mine"},
      {"the server refuses it without its row", true, "Theirs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dorvant::testing::TempDir folder;
    fakes::SyncServer server(folder.path());
    EngineTill till(server, "till-held");
    till.mark_uploaded();
    dorvant::testing::rows::mark("held-mark").name("Ours").insert(till.store());
    server.put_item("marks", "held-mark", mark_row("held-mark", "Ours"), "server-till-held");
    if (c.refused) server.reject_next("marks", "held-mark", Json());

    WsClientOptions options;
    options.extra_ca_file = server.ca_file();
    auto channel = WsChannel::connect(sync::sync_ws_url(server.base_url()), options);
    ASSERT_TRUE(channel) << channel.error().text();
    auto lease = till.store().acquire();
    ASSERT_TRUE(lease);
    ASSERT_TRUE((*channel)->send_text(
        sync::serialize_client_message(sync::client_auth("till-held", "token-till-held", "machine"))));
    ASSERT_EQ((*channel)->read_message()->kind, sync::ServerMessageKind::AuthOk);
    ASSERT_TRUE((*channel)->send_text(sync::serialize_client_message(sync::SubscribePayload{"company-1", {"marks"}})));
    ASSERT_EQ((*channel)->read_message()->kind, sync::ServerMessageKind::Subscribed);
    sync::SyncSession session{lease->db(), **channel, {}, "server-till-held", {}, {}, {}};

    // The other till's edit arrives while a pull waits for its page, and is held.
    server.send_change("marks", "held-mark", mark_row("held-mark", "Theirs"));
    ASSERT_TRUE(sync::pull_entity_type(session, "units"));
    ASSERT_EQ(session.inbox.size(), 1u);
    // The till's own edit, saved meanwhile, goes with the next push.
    lease->db().exec("UPDATE marks SET name = 'Mine', version = 2 WHERE id = 'held-mark'");
    ASSERT_TRUE(sync::queue_row_change(lease->db(), "marks", "held-mark", 2));
    ASSERT_TRUE(sync::push_pending_changes(session));
    // The inbox settled as the engine settles it.
    while (!session.inbox.empty()) {
      const auto held = *session.inbox.front().get<sync::ChangePayload>();
      session.inbox.pop_front();
      ASSERT_TRUE(sync::handle_change(session, held));
    }

    EXPECT_EQ(till.text("SELECT name FROM marks WHERE id = 'held-mark'"), c.ends_with);
    EXPECT_EQ(*server.stored("marks").at("held-mark").data.find("name")->as_string(), c.ends_with);
    EXPECT_EQ(till.number("SELECT COUNT(*) FROM sync_queue"), 0);
  }
}

// Before, a change the server sent while the till's own change of the row was on its way was
// dropped, the till's change assumed to come after it; when the server then refused the till's
// change without sending its row, the till kept the refused value until the next full sync.
TEST(SyncEngineSession, AChangeThatCameWhileTheTillsOwnWasOnItsWayAppliesWhenTheServerRefusesThatOne) {
  dorvant::testing::TempDir folder;
  fakes::SyncServer server(folder.path());
  EngineTill till(server, "till-lost");
  till.mark_uploaded();
  till.start();
  ASSERT_TRUE(till.wait_finished());
  ASSERT_TRUE(till.wait_state(sync::SyncState::Kind::Connected));
  // Pushed by the listening session: no pull follows that would bring the server's row.
  server.lose_next_to_change("marks", "lost-mark", mark_row("lost-mark", "Theirs"));
  for (const std::string id : {"lost-mark", "kept-mark"}) {
    dorvant::testing::rows::mark(id).name("Ours").device("till").insert(till.store());
    till.queue("marks", id, 1);
  }
  ASSERT_TRUE(server.wait_until([&] {
    return till.number("SELECT COUNT(*) FROM sync_queue") == 0 &&
           till.text("SELECT name FROM marks WHERE id = 'lost-mark'") == "Theirs";
  })) << till.text("SELECT name FROM marks WHERE id = 'lost-mark'");
  EXPECT_EQ(server.rejected_changes(), 1u);
  const auto stored = server.stored("marks");
  EXPECT_EQ(*stored.at("lost-mark").data.find("name")->as_string(), "Theirs");
  EXPECT_EQ(*stored.at("kept-mark").data.find("name")->as_string(), "Ours");
  EXPECT_EQ(till.text("SELECT name FROM marks WHERE id = 'kept-mark'"), "Ours");
  EXPECT_EQ(till.events().payloads("sync:conflict").size(), 1u);
}

}  // namespace
}  // namespace dorvant::sync_ws

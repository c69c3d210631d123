/*
 * Runs a sync server on loopback over TLS: plain HTTP requests get pairing answers, and WebSocket
 * upgrades become sessions that authenticate, pull pages and push changes. One io thread runs all
 * the sessions, while the public methods are called from outside and meet it in State, under one
 * mutex. Methods that arrange a behaviour write a flag or table entry there, which a session
 * consults when the matching message comes. Work that touches a session's queue or socket is
 * posted to the io thread. Stored rows carry positions from one rising counter, and these serve as
 * the cursors for paging.
 */
#include "fakes/sync_server.hpp"

#include "fakes/test_certificates.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <deque>
#include <fstream>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace dorvant::fakes {
namespace {

namespace fake_net = boost::asio;
namespace fake_beast = boost::beast;
namespace fake_http = boost::beast::http;
namespace fake_ws = boost::beast::websocket;
using FakeTcp = boost::asio::ip::tcp;
using types::Json;

// The envelope shared by the messages in both directions: a type and a payload.
std::string message_text(std::string_view type, Json payload) {
  Json m = Json::object();
  m.set("type", Json(std::string(type)));
  m.set("payload", std::move(payload));
  return types::to_json_text(m);
}

// A missing member and one that is not a string both read as empty text, so callers need no
// separate check.
std::string text_member(const Json& object, std::string_view key) {
  const Json* v = object.find(key);
  return v != nullptr && v->as_string() != nullptr ? *v->as_string() : std::string();
}

constexpr std::string_view kPongText = R"({"type":"PONG","payload":null})";

// Pads to 20 digits, the most a 64-bit number can have, so that comparing the texts gives the same
// order as comparing the numbers: 42 becomes eighteen zeros and 42, and sorts before 100.
std::string position_text(std::uint64_t position) {
  std::string digits = std::to_string(position);
  return std::string(20 - std::min<std::size_t>(digits.size(), 20), '0') + digits;
}

}  // namespace

class FakeSyncSession;

struct SyncServer::State {
  // Held by pointer so that the destructor can destroy it, with its pending handlers, while the
  // rest of State still exists.
  std::unique_ptr<fake_net::io_context> io = std::make_unique<fake_net::io_context>();
  fake_net::ssl::context tls{fake_net::ssl::context::tls_server};
  std::unique_ptr<FakeTcp::acceptor> acceptor;
  std::filesystem::path ca_file;
  std::uint16_t port = 0;
  std::thread thread;

  // Guards the fields below. The io thread takes it while handling a message, the public methods
  // while arranging or reading; the helper functions of State expect it to be held already.
  mutable std::mutex mutex;
  // Entity type, then entity id, to the row. Deleted rows stay, marked by deleted_at.
  std::map<std::string, std::map<std::string, SyncServerRow>> rows;
  // Shared by all entity types. It starts at 1, so a cursor of 0 lies before the first row.
  std::uint64_t next_position = 1;
  // Code and message for AUTH_ERROR. It stays in force until refuse_auth replaces or clears it.
  std::optional<std::pair<std::string, std::string>> refusal;
  std::optional<std::string> rotated_token;
  // The three tables below are keyed by entity type and id. An entry is used up by the first
  // pushed change it decides.
  std::map<std::pair<std::string, std::string>, std::string> remaps;
  std::map<std::pair<std::string, std::string>, Json> rejections;
  std::map<std::pair<std::string, std::string>, Json> lost_to_changes;
  std::set<std::string> repeated_pages;
  bool reject_older = false;
  bool pong_before_push_ack = false;
  bool own_rows_back = false;
  bool hold_acks = false;
  std::size_t held_acks = 0;  // PUSH_ACKs held so far, over every session
  // One entry per PUSH: the number of changes it carried, whatever their verdicts.
  std::vector<std::size_t> push_sizes;
  // Attempts per row, counted before the verdict and under the id the device sent.
  std::map<std::pair<std::string, std::string>, std::size_t> pushed_rows;
  std::size_t rejected = 0;
  // Raw message texts by type, in order of arrival. Pairing requests are kept under REDEEM and
  // CLAIM.
  std::map<std::string, std::vector<std::string>> received;
  std::size_t sessions_opened = 0;
  std::size_t closed_by_client = 0;
  // Weak, so the list does not keep a finished session alive; live_sessions drops the expired
  // entries.
  std::vector<std::weak_ptr<FakeSyncSession>> sessions;
  // Pairing: setup code or device uuid → (device id, sync mode); token → device id.
  std::map<std::string, std::pair<std::string, std::string>> setup_codes;
  std::map<std::string, std::pair<std::string, std::string>> claims;
  std::map<std::string, std::string> paired_tokens;

  // The answer of a redeemed code or a claim; the device's token is remembered for AUTH.
  std::string pairing_answer(const std::string& device_id, const std::string& sync_mode) {
    // Built from the device id, so pairing the same device again yields the same token: device d1
    // gets token-d1.
    const std::string token = "token-" + device_id;
    paired_tokens[token] = device_id;
    Json p = Json::object();
    p.set("device_id", Json(device_id));
    p.set("device_token", Json(token));
    p.set("company_id", Json("company-1"));
    p.set("company_name", Json("Fake Company"));
    p.set("department_id", Json("department-1"));
    p.set("department_name", Json("Fake Department"));
    if (!sync_mode.empty()) p.set("sync_mode", Json(sync_mode));
    return types::to_json_text(p);
  }

  // A rewritten row moves to a new position, which is how a device that already pulled it gets it
  // again. With next_position at 8, a row at 3 moves to 8, and a pull from cursor 5 now includes
  // it. The caller holds the mutex.
  void store_row(const std::string& type, const std::string& id, Json data, std::int64_t version,
                 std::optional<std::string> deleted_at, const std::string& origin) {
    auto& row = rows[type][id];
    row.data = std::move(data);
    row.version = version;
    row.deleted_at = std::move(deleted_at);
    row.position = next_position++;
    row.origin_device_id = origin;
  }

  std::vector<std::shared_ptr<FakeSyncSession>> live_sessions();
  void accept_next();
};

// One client connection, from TLS handshake to its end. Each pending operation's handler holds a
// shared pointer to the session, so it lives while something is outstanding and goes away when no
// handler starts another operation. It must therefore be created by make_shared before start is
// called. Its queue and flags have no lock of their own, since the handlers run on the single io
// thread.
class FakeSyncSession : public std::enable_shared_from_this<FakeSyncSession> {
 public:
  FakeSyncSession(FakeTcp::socket socket, SyncServer::State& state)
      : state_(state), ws_(std::move(socket), state.tls) {}

  void start() {
    ws_.next_layer().async_handshake(fake_net::ssl::stream_base::server,
                                     [self = shared_from_this()](const fake_beast::error_code& ec) {
                                       if (!ec) self->read_request();
                                     });
  }

  // Queues a text frame (io thread only).
  void send(std::string text) {
    outbox_.push_back(std::move(text));
    // The front text stays queued until its write is finished, so a size of 1 means nothing is
    // being written. With more queued, the running write's handler goes on to the next; a
    // WebSocket stream allows one write at a time.
    if (outbox_.size() == 1) write_next();
  }

  // Cuts the TCP connection without a WebSocket close frame, so the client sees a sudden loss.
  // Pending reads and writes fail, and their handlers return without starting new ones. Errors are
  // ignored because the socket may be closed already.
  void close() {
    fake_beast::error_code ignored;
    fake_beast::get_lowest_layer(ws_).socket().shutdown(FakeTcp::socket::shutdown_both, ignored);
    fake_beast::get_lowest_layer(ws_).socket().close(ignored);
  }

  bool subscribed() const { return subscribed_; }
  const std::string& device_id() const { return device_id_; }

  // Sends the answers held back so far (io thread only).
  void release_held() {
    // The exchange leaves held_ empty before sending starts, and the texts keep their order.
    for (auto& text : std::exchange(held_, {})) send(std::move(text));
  }

 private:
  // The first request arrives as plain HTTP inside TLS, and whether it asks for an upgrade decides
  // what the connection becomes.
  void read_request() {
    fake_http::async_read(ws_.next_layer(), buffer_, request_,
                          [self = shared_from_this()](const fake_beast::error_code& ec, std::size_t) {
                            if (ec) return;
                            if (fake_ws::is_upgrade(self->request_))
                              self->accept_socket();
                            else
                              self->answer_http();
                          });
  }

  // A pairing request's answer: status and body (status 0: not a pairing request).
  std::pair<fake_http::status, std::string> pairing_http() {
    const auto target = request_.target();
    const bool redeem = target == "/api/v1/public/devices/redeem-token";
    if (request_.method() != fake_http::verb::post || (!redeem && target != "/api/v1/public/devices/claim-by-uuid"))
      return {fake_http::status::unknown, {}};
    auto body = types::parse_json(request_.body());
    // A body that does not parse gives an empty key and is looked up like any other. The two
    // requests differ in the member that carries the key, in the table searched and in the answer
    // to an unknown key: 404 for a code, 204 for a claim.
    const std::string key = body ? text_member(*body, redeem ? "token" : "device_uuid") : std::string();
    std::lock_guard lock(state_.mutex);
    // Recorded before the lookup, so failed attempts show in received as well.
    state_.received[redeem ? "REDEEM" : "CLAIM"].push_back(request_.body());
    auto& pending = redeem ? state_.setup_codes : state_.claims;
    const auto found = pending.find(key);
    if (found == pending.end())
      return redeem ? std::pair{fake_http::status::not_found, std::string("unknown code")}
                    : std::pair{fake_http::status::no_content, std::string()};
    auto answer = state_.pairing_answer(found->second.first, found->second.second);
    // Used once: the same code or claim sent again gets the answer for an unknown key. The erase
    // follows the answer because found points into the table.
    pending.erase(found);
    return {fake_http::status::ok, std::move(answer)};
  }

  void answer_http() {
    // The write refers to the response until it completes, so the handler holds a shared pointer
    // to it.
    auto response = std::make_shared<fake_http::response<fake_http::string_body>>();
    response->version(request_.version());
    // One request per connection: the handler closes the socket after the answer.
    response->keep_alive(false);
    // The unknown status means the request was not for pairing, and the other targets are tried.
    if (auto [status, body] = pairing_http(); status != fake_http::status::unknown) {
      response->result(status);
      response->set(fake_http::field::content_type, "application/json");
      response->body() = std::move(body);
    } else if (request_.target() == "/api/v1/companies/me") {
      response->result(fake_http::status::ok);
      response->set(fake_http::field::content_type, "application/json");
      response->body() = R"({"id":"company-1","name":"Fake Company","version":1,"has_logo_data":false})";
    } else {
      response->result(fake_http::status::not_found);
      response->body() = "not here";
    }
    response->prepare_payload();
    fake_http::async_write(
        ws_.next_layer(), *response,
        [self = shared_from_this(), response](const fake_beast::error_code&, std::size_t) { self->close(); });
  }

  void accept_socket() {
    // 256 MiB for one message; a larger one fails the read and ends the session.
    ws_.read_message_max(256u * 1024u * 1024u);
    // The upgrade request has already been read from the stream, so it is handed over here instead
    // of being awaited again.
    ws_.async_accept(request_, [self = shared_from_this()](const fake_beast::error_code& ec) {
      if (ec) return;
      {
        std::lock_guard lock(self->state_.mutex);
        // Counted after a successful upgrade, so connections that made a plain HTTP request do not
        // appear in the session counts.
        ++self->state_.sessions_opened;
        self->state_.sessions.push_back(self);
      }
      self->read_frame();
    });
  }

  void read_frame() {
    // async_read appends to the buffer; without this the next message would begin with the text of
    // the one before.
    buffer_.clear();
    ws_.async_read(buffer_, [self = shared_from_this()](const fake_beast::error_code& ec, std::size_t) {
      // This error means a proper WebSocket close. A connection lost or cut in another way ends
      // with a different error and is not counted.
      if (ec == fake_ws::error::closed) {
        std::lock_guard lock(self->state_.mutex);
        ++self->state_.closed_by_client;
      }
      if (ec) return;
      self->handle(fake_beast::buffers_to_string(self->buffer_.data()));
      // The next read starts after handle returns, so a session's messages are handled one at a
      // time in the order sent.
      self->read_frame();
    });
  }

  void write_next() {
    ws_.text(true);
    // The buffer refers to the front string without copying it. Appending to a deque does not move
    // existing elements, so send may queue more during the write.
    ws_.async_write(fake_net::buffer(outbox_.front()),
                    [self = shared_from_this()](const fake_beast::error_code& ec, std::size_t) {
                      if (ec) return;
                      self->outbox_.pop_front();
                      if (!self->outbox_.empty()) self->write_next();
                    });
  }

  // Works out the answer under the mutex and collects the texts in replies and broadcasts, then
  // sends them after the lock is released. The helpers auth_answer, page and push rely on that
  // lock and must not take it again.
  void handle(const std::string& text) {
    auto parsed = types::parse_json(text);
    if (!parsed || !parsed->is_object()) return send(error_text("bad_message", "not a JSON object"));
    const std::string type = text_member(*parsed, "type");
    const Json* found = parsed->find("payload");
    const Json payload = found != nullptr ? *found : Json();
    std::vector<std::string> replies;
    std::vector<std::pair<std::shared_ptr<FakeSyncSession>, std::string>> broadcasts;
    {
      std::lock_guard lock(state_.mutex);
      // Kept before the type is looked at, so unknown types are recorded too. Text that is not a
      // JSON object has already been answered and is not.
      state_.received[type].push_back(text);
      if (type == "AUTH") {
        replies.push_back(auth_answer(payload));
      } else if (type == "SUBSCRIBE") {
        subscribed_ = true;
        Json p = Json::object();
        p.set("company_id", Json(text_member(payload, "company_id")));
        const Json* types_list = payload.find("entity_types");
        p.set("entity_types", types_list != nullptr ? *types_list : Json::array());
        replies.push_back(message_text("SUBSCRIBED", std::move(p)));
      } else if (type == "SYNC_REQUEST") {
        replies.push_back(page(payload));
      } else if (type == "PUSH") {
        // PONGs held back go out ahead of this PUSH's answer, and at once even when the answer
        // itself is being held.
        for (; held_pongs_ > 0; --held_pongs_) replies.emplace_back(kPongText);
        std::vector<std::string> before_ack;
        auto ack = push(payload, broadcasts, before_ack);
        // What must precede the verdict goes to the same place as the PUSH_ACK, so holding the
        // answer keeps their order. Broadcasts to other sessions are not held.
        auto& into = state_.hold_acks ? held_ : replies;
        for (auto& r : before_ack) into.push_back(std::move(r));
        into.push_back(std::move(ack));
        if (state_.hold_acks) ++state_.held_acks;
      } else if (type == "PING") {
        // The count belongs to the session, so its PONGs wait for a PUSH on this same connection.
        if (state_.pong_before_push_ack)
          ++held_pongs_;
        else
          replies.emplace_back(kPongText);
      } else if (type != "SYNC_ACK" && type != "CHANGE_ACK") {
        replies.push_back(error_text("unknown_type", "unknown message " + type));
      }
    }
    for (auto& r : replies) send(std::move(r));
    for (auto& [session, change] : broadcasts) session->send(std::move(change));
  }

  static std::string error_text(std::string code, std::string message) {
    Json p = Json::object();
    p.set("code", Json(std::move(code)));
    p.set("message", Json(std::move(message)));
    return message_text("ERROR", std::move(p));
  }

  std::string auth_answer(const Json& payload) {
    // A refusal is an answer and nothing more: the connection stays open, and a later AUTH on it
    // can succeed once the refusal is cleared.
    if (state_.refusal) {
      Json p = Json::object();
      p.set("code", Json(state_.refusal->first));
      p.set("message", Json(state_.refusal->second));
      return message_text("AUTH_ERROR", std::move(p));
    }
    const auto paired = state_.paired_tokens.find(text_member(payload, "api_key"));
    // A token from pairing leads back to the id given there. Otherwise the id comes from the
    // device's uuid, u1 becoming server-u1, so the same device keeps its id when it connects
    // again.
    device_id_ =
        paired != state_.paired_tokens.end() ? paired->second : "server-" + text_member(payload, "device_uuid");
    Json p = Json::object();
    p.set("device_id", Json(device_id_));
    p.set("company_id", Json("company-1"));
    p.set("server_time", Json("2026-12-17T09:00:00Z"));
    // The exchange empties the field, so one AUTH_OK carries the new token and the following ones
    // do not.
    if (state_.rotated_token) p.set("new_token", Json(*std::exchange(state_.rotated_token, std::nullopt)));
    return message_text("AUTH_OK", std::move(p));
  }

  // Builds one page of rows that lie after the since cursor, oldest position first. The caller
  // holds the mutex.
  std::string page(const Json& payload) {
    const std::string type = text_member(payload, "entity_type");
    const bool repeat = state_.repeated_pages.contains(type);
    // The padded cursor is read in base 10, so its leading zeros do no harm, and missing text
    // gives 0, the very beginning. A repeated type ignores the cursor and gets its first page each
    // time.
    const std::uint64_t since = repeat ? 0 : std::strtoull(text_member(payload, "since").c_str(), nullptr, 10);
    const Json* limit_value = payload.find("limit");
    std::uint64_t limit = 100;
    if (limit_value != nullptr && limit_value->as_u64()) limit = *limit_value->as_u64();
    // Pointers into the stored rows instead of copies, valid because the mutex is held until the
    // page is built.
    std::vector<std::pair<std::uint64_t, std::pair<std::string, const SyncServerRow*>>> newer;
    // A device is not sent back what it pushed itself, unless told.
    for (const auto& [id, row] : state_.rows[type])
      if (row.position > since && (state_.own_rows_back || row.origin_device_id != device_id_))
        newer.push_back({row.position, {id, &row}});
    // The rows come out of the map in order of id, but a cursor works only if pages follow
    // position.
    std::sort(newer.begin(), newer.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Json items = Json::array();
    // An empty page hands back the cursor it was asked with, so the device loses no ground.
    std::uint64_t last = since;
    // With 250 rows at positions 1 to 250 and a limit of 100, three requests return 100, 100 and
    // 50 rows with cursors 100, 200 and 250, and has_more is true, true and false.
    for (std::size_t i = 0; i < newer.size() && i < limit; ++i) {
      const auto& [id, row] = newer[i].second;
      Json item = Json::object();
      item.set("id", Json(id));
      item.set("data", row->data);
      item.set("version", Json(row->version));
      item.set("updated_at", Json(position_text(row->position)));
      item.set("deleted_at", row->deleted_at ? Json(*row->deleted_at) : Json());
      item.set("origin_device_id", Json(row->origin_device_id));
      items.push_back(std::move(item));
      last = row->position;
    }
    Json p = Json::object();
    p.set("entity_type", Json(type));
    p.set("items", std::move(items));
    p.set("cursor", Json(position_text(last)));
    p.set("has_more", Json(repeat || newer.size() > limit));
    return message_text("SYNC_DATA", std::move(p));
  }

  // Decides each change in turn and returns one result per change, in the order sent. An arranged
  // loss to another device is checked first, then an arranged rejection, then the version rule;
  // what passes is stored, under a new id if a remap waits. The caller holds the mutex and sends
  // what is gathered in broadcasts and before_ack.
  std::string push(const Json& payload,
                   std::vector<std::pair<std::shared_ptr<FakeSyncSession>, std::string>>& broadcasts,
                   std::vector<std::string>& before_ack) {
    const Json* changes = payload.find("changes");
    Json results = Json::array();
    std::size_t count = 0;
    auto others = state_.live_sessions();
    for (const Json& change :
         changes != nullptr && changes->as_array() != nullptr ? *changes->as_array() : JsonArrayEmpty()) {
      ++count;
      const std::string type = text_member(change, "entity_type");
      std::string id = text_member(change, "entity_id");
      const bool deletion = text_member(change, "action") == "delete";
      const Json* data = change.find("data");
      const Json* version_value = change.find("version");
      // A change without a version counts as version 0.
      const std::int64_t version = version_value != nullptr && version_value->as_i64() ? *version_value->as_i64() : 0;
      Json result = Json::object();
      result.set("entity_type", Json(type));
      result.set("entity_id", Json(id));
      // Taken before a remap can change id, so the tables are searched by the id the device sent.
      const auto key = std::pair{type, id};
      ++state_.pushed_rows[key];
      // Empty means not rejected. A null value inside it means rejected with no row to show, so
      // server_data is left out of the result.
      std::optional<Json> server_row;
      if (auto lost = state_.lost_to_changes.find(key); lost != state_.lost_to_changes.end()) {
        // Another device's change of the row came first: this session hears of it before the
        // verdict, which carries no row.
        state_.store_row(type, id, lost->second, version + 1, std::nullopt, "device-elsewhere");
        Json live = Json::object();
        live.set("entity_type", Json(type));
        live.set("entity_id", Json(id));
        live.set("action", Json("upsert"));
        live.set("data", lost->second);
        live.set("version", Json(version + 1));
        // The position store_row has just given the row, so the live message and a later page show
        // the same value.
        live.set("updated_at", Json(position_text(state_.next_position - 1)));
        live.set("origin_device_id", Json("device-elsewhere"));
        before_ack.push_back(message_text("CHANGE", std::move(live)));
        // Erased after the last use of its data, and the next push of this row is judged normally.
        state_.lost_to_changes.erase(lost);
        ++state_.rejected;
        result.set("status", Json("rejected"));
        result.set("resolution", Json("server_wins"));
        results.push_back(std::move(result));
        continue;
      }
      if (auto rejected = state_.rejections.find(key); rejected != state_.rejections.end()) {
        server_row = std::move(rejected->second);
        state_.rejections.erase(rejected);
      } else if (state_.reject_older) {
        const auto& held = state_.rows[type];
        // A strictly lower version loses: against a stored 5, a pushed 4 is rejected and gets the
        // stored data back, while a pushed 5 is accepted.
        if (auto stored = held.find(id); stored != held.end() && version < stored->second.version)
          server_row = stored->second.data;
      }
      if (server_row) {
        ++state_.rejected;
        result.set("status", Json("rejected"));
        result.set("resolution", Json("server_wins"));
        if (!server_row->is_null()) result.set("server_data", std::move(*server_row));
        results.push_back(std::move(result));
        continue;
      }
      Json stored = data != nullptr ? *data : Json::object();
      if (auto remap = state_.remaps.find(key); remap != state_.remaps.end()) {
        result.set("status", Json("remapped"));
        result.set("remapped_to_id", Json(remap->second));
        id = remap->second;
        // The id inside the data has to follow the new one, or the row would contradict its own
        // key.
        stored.set("id", Json(id));
        state_.remaps.erase(remap);
      } else {
        result.set("status", Json("accepted"));
      }
      result.set("server_version", Json(version));
      const std::string updated_at = text_member(change, "updated_at");
      // A remapped row is the server's own copy, which every device pulls, this one included.
      const bool remapped = result.find("remapped_to_id") != nullptr;
      // A deletion keeps the row and sets deleted_at, so devices that pull later learn of it from
      // a page.
      state_.store_row(type, id, stored, version, deletion ? std::optional<std::string>(updated_at) : std::nullopt,
                       remapped ? std::string("server") : device_id_);
      results.push_back(std::move(result));
      Json live = Json::object();
      live.set("entity_type", Json(type));
      live.set("entity_id", Json(id));
      live.set("action", Json(deletion ? "delete" : "upsert"));
      live.set("data", stored);
      live.set("version", Json(version));
      live.set("updated_at", Json(updated_at));
      live.set("origin_device_id", Json(device_id_));
      const std::string live_text = message_text("CHANGE", std::move(live));
      // The sender learns the outcome from its PUSH_ACK; sessions that have not subscribed hear
      // nothing live.
      for (auto& other : others)
        if (other.get() != this && other->subscribed()) broadcasts.emplace_back(other, live_text);
    }
    state_.push_sizes.push_back(count);
    Json p = Json::object();
    p.set("changeset_id", Json(text_member(payload, "changeset_id")));
    p.set("results", std::move(results));
    return message_text("PUSH_ACK", std::move(p));
  }

  // Gives the loop in push a lasting empty array to refer to. Both sides of its conditional are
  // then references, so a real changes array is not copied.
  static const types::JsonArray& JsonArrayEmpty() {
    static const types::JsonArray empty;
    return empty;
  }

  // A plain reference, so State has to outlive the session; the server's destructor sees to that
  // by destroying the pending handlers first.
  SyncServer::State& state_;
  fake_ws::stream<fake_beast::ssl_stream<fake_beast::tcp_stream>> ws_;
  // Serves the HTTP request first and the WebSocket frames afterwards.
  fake_beast::flat_buffer buffer_;
  fake_http::request<fake_http::string_body> request_;
  std::deque<std::string> outbox_;
  std::size_t held_pongs_ = 0;     // PONGs that wait for the next PUSH
  std::vector<std::string> held_;  // PUSH_ACKs (and what goes before them) held back
  bool subscribed_ = false;
  std::string device_id_;
};

// Returns owning pointers, so a session cannot vanish while the caller uses the list. The caller
// holds the mutex. A session may still end between the purge and lock(), hence the second check.
std::vector<std::shared_ptr<FakeSyncSession>> SyncServer::State::live_sessions() {
  std::vector<std::shared_ptr<FakeSyncSession>> out;
  std::erase_if(sessions, [](const auto& w) { return w.expired(); });
  for (auto& w : sessions)
    if (auto s = w.lock()) out.push_back(std::move(s));
  return out;
}

void SyncServer::State::accept_next() {
  acceptor->async_accept([this](const fake_beast::error_code& ec, FakeTcp::socket socket) {
    // An accept error ends the chain, and no further connections are taken.
    if (ec) return;
    // As the till's end does: the bench measures the engine, not Nagle against delayed ACKs.
    fake_beast::error_code ignored;
    socket.set_option(FakeTcp::no_delay(true), ignored);
    // The pointer made here is temporary; the handshake handler started by start keeps the session
    // alive from then on.
    std::make_shared<FakeSyncSession>(std::move(socket), *this)->start();
    accept_next();
  });
}

SyncServer::SyncServer(const std::filesystem::path& folder) : state_(std::make_shared<State>()) {
  state_->ca_file = folder / "ca.pem";
  const auto pem = make_server_certificates(state_->ca_file);
  state_->tls.use_certificate_chain(fake_net::buffer(pem.cert));
  state_->tls.use_private_key(fake_net::buffer(pem.key), fake_net::ssl::context::pem);
  // Port 0 lets the system choose a free port, which is read back below.
  state_->acceptor =
      std::make_unique<FakeTcp::acceptor>(*state_->io, FakeTcp::endpoint(fake_net::ip::make_address("127.0.0.1"), 0));
  state_->port = state_->acceptor->local_endpoint().port();
  // An accept must be pending before the thread starts: run() returns as soon as there is no work.
  // After that each accept starts the next and keeps it running.
  state_->accept_next();
  state_->thread = std::thread([io = state_->io.get()] { io->run(); });
}

// The order matters. The thread is stopped and joined before anything it uses is destroyed, and
// the acceptor goes before the io context it belongs to. Destroying the context drops the pending
// handlers and with them the sessions, while State is still there. It also frees posted tasks that
// never ran: they hold shared pointers to State, which owns the context, and would otherwise keep
// both alive.
SyncServer::~SyncServer() {
  state_->io->stop();
  if (state_->thread.joinable()) state_->thread.join();
  state_->acceptor.reset();
  state_->io.reset();
}

std::string SyncServer::base_url() const { return "https://127.0.0.1:" + std::to_string(state_->port); }
std::uint16_t SyncServer::port() const { return state_->port; }
const std::filesystem::path& SyncServer::ca_file() const { return state_->ca_file; }

// No value lifts the refusal.
void SyncServer::refuse_auth(std::optional<std::pair<std::string, std::string>> code_and_message) {
  std::lock_guard lock(state_->mutex);
  state_->refusal = std::move(code_and_message);
}

void SyncServer::rotate_token_once(std::string token) {
  std::lock_guard lock(state_->mutex);
  state_->rotated_token = std::move(token);
}

void SyncServer::remap_next(const std::string& entity_type, const std::string& entity_id,
                            const std::string& server_id) {
  std::lock_guard lock(state_->mutex);
  // Arranging the same row again before it is pushed replaces the earlier id.
  state_->remaps[{entity_type, entity_id}] = server_id;
}

// A null server_data rejects the change without sending a row back.
void SyncServer::reject_next(const std::string& entity_type, const std::string& entity_id, Json server_data) {
  std::lock_guard lock(state_->mutex);
  state_->rejections[{entity_type, entity_id}] = std::move(server_data);
}

void SyncServer::lose_next_to_change(const std::string& entity_type, const std::string& entity_id, Json data) {
  std::lock_guard lock(state_->mutex);
  state_->lost_to_changes[{entity_type, entity_id}] = std::move(data);
}

void SyncServer::reject_older_changes() {
  std::lock_guard lock(state_->mutex);
  state_->reject_older = true;
}

void SyncServer::pong_before_next_push_ack() {
  std::lock_guard lock(state_->mutex);
  // The flag stays set: from now on PONGs wait for a PUSH on their session.
  state_->pong_before_push_ack = true;
}

void SyncServer::hold_push_acks() {
  std::lock_guard lock(state_->mutex);
  state_->hold_acks = true;
}

void SyncServer::release_push_acks() {
  {
    std::lock_guard lock(state_->mutex);
    state_->hold_acks = false;
  }
  // Held answers live in the sessions and go out through their queues, so the io thread has to
  // send them. The task owns a share of State and may run after this method returns.
  fake_net::post(*state_->io, [state = state_] {
    std::vector<std::shared_ptr<FakeSyncSession>> sessions;
    {
      std::lock_guard lock(state->mutex);
      sessions = state->live_sessions();
    }
    for (auto& s : sessions) s->release_held();
  });
}

// A running total that release_push_acks does not lower.
std::size_t SyncServer::held_push_acks() const {
  std::lock_guard lock(state_->mutex);
  return state_->held_acks;
}

void SyncServer::send_own_rows_back() {
  std::lock_guard lock(state_->mutex);
  state_->own_rows_back = true;
}

void SyncServer::repeat_first_page(const std::string& entity_type) {
  std::lock_guard lock(state_->mutex);
  state_->repeated_pages.insert(entity_type);
}

// Stores the row without telling connected devices, which find it on their next pull. Data without
// a version member is stored as version 1.
void SyncServer::put_item(const std::string& entity_type, const std::string& id, Json data,
                          const std::string& origin_device_id) {
  std::lock_guard lock(state_->mutex);
  const Json* version = data.find("version");
  const std::int64_t v = version != nullptr && version->as_i64() ? *version->as_i64() : 1;
  state_->store_row(entity_type, id, std::move(data), v, std::nullopt, origin_device_id);
}

void SyncServer::send_change(const std::string& entity_type, const std::string& id, Json data,
                             const std::string& origin_device_id) {
  // Stored before the message is posted, so a device that pulls on hearing of the change finds the
  // row. The data is copied here because the message needs it too.
  put_item(entity_type, id, data, origin_device_id);
  Json live = Json::object();
  live.set("entity_type", Json(entity_type));
  live.set("entity_id", Json(id));
  live.set("action", Json("upsert"));
  live.set("data", std::move(data));
  live.set("version", Json(std::int64_t{1}));
  live.set("updated_at", Json("2026-12-17T09:00:00Z"));
  live.set("origin_device_id", Json(origin_device_id));
  const std::string text = message_text("CHANGE", std::move(live));
  fake_net::post(*state_->io, [state = state_, text] {
    std::vector<std::shared_ptr<FakeSyncSession>> sessions;
    {
      std::lock_guard lock(state->mutex);
      sessions = state->live_sessions();
    }
    // Goes to all subscribed sessions, including one whose device id equals the given origin.
    for (auto& s : sessions)
      if (s->subscribed()) s->send(text);
  });
}

// Returns before the sockets are closed; a test that depends on the loss has to wait for it. These
// sessions do not count as closed by the client.
void SyncServer::drop_sessions() {
  fake_net::post(*state_->io, [state = state_] {
    std::vector<std::shared_ptr<FakeSyncSession>> sessions;
    {
      std::lock_guard lock(state->mutex);
      sessions = state->live_sessions();
    }
    for (auto& s : sessions) s->close();
  });
}

// An empty sync_mode leaves that member out of the pairing answer.
void SyncServer::issue_setup_code(const std::string& code, const std::string& device_id, const std::string& sync_mode) {
  std::lock_guard lock(state_->mutex);
  state_->setup_codes[code] = {device_id, sync_mode};
}

void SyncServer::claim_device(const std::string& device_uuid, const std::string& device_id,
                              const std::string& sync_mode) {
  std::lock_guard lock(state_->mutex);
  state_->claims[device_uuid] = {device_id, sync_mode};
}

// Returns a copy that later pushes do not change, with deleted rows included.
std::map<std::string, SyncServerRow> SyncServer::stored(const std::string& entity_type) const {
  std::lock_guard lock(state_->mutex);
  auto it = state_->rows.find(entity_type);
  return it == state_->rows.end() ? std::map<std::string, SyncServerRow>{} : it->second;
}

std::vector<std::size_t> SyncServer::push_sizes() const {
  std::lock_guard lock(state_->mutex);
  return state_->push_sizes;
}

// Ask with the id the device pushed: a remapped row is counted under its old id.
std::size_t SyncServer::times_pushed(const std::string& entity_type, const std::string& entity_id) const {
  std::lock_guard lock(state_->mutex);
  auto it = state_->pushed_rows.find({entity_type, entity_id});
  return it == state_->pushed_rows.end() ? 0 : it->second;
}

std::size_t SyncServer::rejected_changes() const {
  std::lock_guard lock(state_->mutex);
  return state_->rejected;
}

std::vector<std::string> SyncServer::received(const std::string& type) const {
  std::lock_guard lock(state_->mutex);
  auto it = state_->received.find(type);
  return it == state_->received.end() ? std::vector<std::string>{} : it->second;
}

std::size_t SyncServer::sessions_opened() const {
  std::lock_guard lock(state_->mutex);
  return state_->sessions_opened;
}

// Upgraded sessions that still exist, found by purging the expired ones first.
std::size_t SyncServer::open_sessions() const {
  std::lock_guard lock(state_->mutex);
  return state_->live_sessions().size();
}

std::size_t SyncServer::sessions_closed_by_client() const {
  std::lock_guard lock(state_->mutex);
  return state_->closed_by_client;
}

// Calls done without holding the mutex, which the getters above lock themselves. A limit of zero
// still checks once, through the final return.
bool SyncServer::wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

}  // namespace dorvant::fakes

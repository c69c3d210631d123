/*
 * Plays the receiving end of an event integration over HTTP on a loopback port: it issues bearer
 * tokens, judges batches of events, compares document lists and records what came in. One thread
 * accepts connections and starts a thread for each; that thread parses requests in serve and gets
 * its reply from State::answer, which runs entirely under the one mutex. The public methods take
 * the same mutex to script replies or copy out records, so a test may call them while requests are
 * being served. Scripted failures are used up before the regular handlers are reached, and the
 * /_control/ paths offer part of the scripting over HTTP.
 */
#include "fakes/integration_receiver.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <sys/socket.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <set>
#include <thread>

#include "shared/types/clock.hpp"
#include "shared/types/time_format.hpp"
#include "shared/types/time_parse.hpp"

namespace dorvant::fakes {

namespace {

namespace receiver_net = boost::asio;
namespace receiver_http = boost::beast::http;
using ReceiverTcp = boost::asio::ip::tcp;
using types::Json;

// Holds copies of all that serve needs, so the reply is written to the socket after the lock is
// released.
struct Reply {
  int status = 200;
  std::string body = "{}";
  std::vector<std::pair<std::string, std::string>> headers;
  bool withheld = false;  // a batch taken while answers are withheld: its answer waits
};

Reply json_reply(int status, const Json& body) { return Reply{status, types::to_json_text(body), {}}; }

Reply error_reply(int status, const std::string& code, const std::string& message) {
  Json body = Json::object();
  body.set("status", Json(std::to_string(status)));
  body.set("code", Json(code));
  body.set("message", Json(message));
  return json_reply(status, body);
}

// Accepts null so that lookups can be chained: text_member(body.find("period"), "from") gives null
// when the period is missing, when "from" is missing and when it is not a string.
const std::string* text_member(const Json* value, std::string_view key) {
  if (value == nullptr) return nullptr;
  const Json* member = value->find(key);
  return member == nullptr ? nullptr : member->as_string();
}

}  // namespace

// The threads use this object through plain pointers, so the receiver's destructor joins them all
// before letting it go.
struct IntegrationReceiver::State {
  struct CannedAnswer {
    int status = 500;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
  };

  // What the receiver believes about a document, from accepted events or hold_document; reconcile
  // compares the sender's list with it.
  struct HeldDocument {
    std::string checksum;
    std::string status;  // "posted" or "cancelled"
    std::string posted_at;
  };

  std::string username, password;
  receiver_net::io_context io;
  std::unique_ptr<ReceiverTcp::acceptor> acceptor;
  std::uint16_t port = 0;
  std::thread accept_thread;

  // Guards the fields that follow. It is not recursive, so code running under answer must not call
  // the receiver's public methods, which lock it again.
  mutable std::mutex mutex;
  // Keeps each descriptor open until the state is destroyed, so the destructor's shutdown cannot
  // hit a number that has been reused for something else.
  std::list<std::shared_ptr<ReceiverTcp::socket>> sockets;
  std::vector<std::thread> connections;
  bool stopping = false;

  std::string api = "korvane-integration";
  std::vector<std::string> versions{"1.0", "1.1"};
  std::vector<std::string> capabilities{"events", "reconcile"};
  std::optional<std::size_t> max_batch;
  std::size_t reject_count = 0;
  std::string reject_message;
  // Document id to message. Unlike reject_count, an entry is not used up: it applies to each new
  // event for that document.
  std::map<std::string, std::string> rejected_documents;
  // Keyed by the path without its /v1/ prefix, such as "events"; each matching request takes the
  // front answer.
  std::map<std::string, std::deque<CannedAnswer>> failures;
  std::uint64_t issued = 0;
  std::set<std::string> valid_tokens;
  std::set<std::string> expired_tokens;
  std::vector<std::string> logged_out;
  std::set<std::string> taken_event_ids;
  std::map<std::string, HeldDocument> held;
  std::vector<ReceivedRequest> requests;
  std::vector<ReceivedEvent> events;
  std::vector<std::size_t> batch_sizes;
  bool withhold_event_answers = false;
  std::condition_variable answers_released;

  // ---- answering (under the lock)

  std::optional<Reply> check_token(const ReceivedRequest& request) {
    const std::string auth = request.header("authorization");
    const std::string token = auth.starts_with("Bearer ") ? auth.substr(7) : std::string();
    // Expired tokens are kept in a set of their own so that a client can tell a token that ran out
    // from one that was never issued.
    if (expired_tokens.contains(token)) return error_reply(401, "token_expired", "token expired");
    if (!valid_tokens.contains(token)) return error_reply(401, "invalid_token", "unknown token");
    return std::nullopt;
  }

  Reply ping() {
    Json body = Json::object();
    body.set("api", Json(api));
    Json list = Json::array();
    for (const auto& v : versions) list.push_back(Json(v));
    body.set("api_versions", std::move(list));
    body.set("server_time", Json(types::rfc3339_utc(types::SystemClock::instance().now_utc())));
    Json caps = Json::array();
    for (const auto& c : capabilities) caps.push_back(Json(c));
    body.set("capabilities", std::move(caps));
    return json_reply(200, body);
  }

  Reply login(const Json& body) {
    if (text_member(&body, "login") == nullptr || *text_member(&body, "login") != username ||
        text_member(&body, "password") == nullptr || *text_member(&body, "password") != password)
      return error_reply(401, "invalid_credentials", "login or password is wrong");
    // The first login gets tok-1, the next tok-2; a new login leaves earlier tokens valid.
    const std::string token = "tok-" + std::to_string(++issued);
    valid_tokens.insert(token);
    Json answer = Json::object();
    answer.set("access_token", Json(token));
    answer.set("expires_in", Json(3600));
    return json_reply(200, answer);
  }

  // Two shapes are understood: {"document": {"id": "A"}} is tried first, then {"document_id":
  // "A"}.
  std::optional<std::string> event_document_id(const ReceivedEvent& event) const {
    if (const auto* id = text_member(event.data.find("document"), "id")) return *id;
    if (const auto* id = text_member(&event.data, "document_id")) return *id;
    return std::nullopt;
  }

  // Gives each event its own verdict inside a 200 reply; only a missing list or an oversized batch
  // fails the request as a whole. The order of the checks decides: duplicate, counted rejection,
  // rejection by document, accepted. State changes event by event, so an id repeated within one
  // batch is accepted first and a duplicate the second time.
  Reply take_events(const Json& body) {
    const Json* list = body.find("events");
    if (list == nullptr || list->as_array() == nullptr) return error_reply(400, "bad_request", "events missing");
    // Noted before the size check: with a limit of 2, a batch of 3 is refused but still leaves a 3
    // here, and none of its events is recorded.
    batch_sizes.push_back(list->as_array()->size());
    if (max_batch && list->as_array()->size() > *max_batch) return error_reply(413, "too_large", "batch too large");
    Json results = Json::array();
    for (const Json& item : *list->as_array()) {
      ReceivedEvent event;
      if (const auto* id = text_member(&item, "id")) event.id = *id;
      if (const Json* seq = item.find("seq"); seq != nullptr && seq->as_i64()) event.seq = *seq->as_i64();
      if (const auto* type = text_member(&item, "type")) event.type = *type;
      if (const auto* at = text_member(&item, "occurred_at")) event.occurred_at = *at;
      if (const Json* data = item.find("data")) event.data = *data;
      const auto document_id = event_document_id(event);
      std::string message;
      if (taken_event_ids.contains(event.id)) {
        event.verdict = "duplicate";
      } else if (reject_count > 0) {
        // Counts events, not batches. With a count of 2 and three new events, the first two are
        // rejected and the third goes on to the next check. Duplicates were sorted out above and
        // do not use it up.
        --reject_count;
        event.verdict = "rejected";
        message = reject_message;
      } else if (document_id && rejected_documents.contains(*document_id)) {
        event.verdict = "rejected";
        message = rejected_documents[*document_id];
      } else {
        event.verdict = "accepted";
        // Only accepted ids are remembered, so a rejected event that is sent again is judged
        // afresh and can be accepted.
        taken_event_ids.insert(event.id);
        if (event.type == "document.posted" && document_id) {
          const Json* document = event.data.find("document");
          HeldDocument held_document{"", "posted", ""};
          if (const auto* sum = text_member(document, "checksum")) held_document.checksum = *sum;
          if (const auto* at = text_member(document, "posted_at")) held_document.posted_at = *at;
          // Replaces the whole record, so a posted event for a cancelled document makes it posted
          // again.
          held[*document_id] = held_document;
        } else if (event.type == "document.cancelled" && document_id) {
          // Creates the record when the document was not held, so the cancellation is remembered
          // even without an earlier posting.
          auto& held_document = held[*document_id];
          held_document.status = "cancelled";
          held_document.checksum.clear();
        }
      }
      Json result = Json::object();
      result.set("event_id", Json(event.id));
      result.set("type", Json(event.type));
      result.set("document_id", document_id ? Json(*document_id) : Json());
      result.set("status", Json(event.verdict));
      result.set("message", Json(message));
      results.push_back(std::move(result));
      // Moved last, because the result above still reads the event. Rejected and duplicate events
      // are recorded too, with their verdict.
      events.push_back(std::move(event));
    }
    Json answer = Json::object();
    answer.set("results", std::move(results));
    return json_reply(200, answer);
  }

  // Sorts ids into three lists. Say A (checksum 1) and B are held as posted, and the sender lists
  // A with checksum 2 and C as posted: A is a mismatch, C is missing, and B is extra if it was
  // posted within the period.
  Reply reconcile(const Json& body) {
    if (std::find(capabilities.begin(), capabilities.end(), "reconcile") == capabilities.end())
      return error_reply(404, "not_found", "no reconciliation");
    const auto from =
        types::parse_rfc3339(text_member(body.find("period"), "from") ? *text_member(body.find("period"), "from") : "");
    const auto to =
        types::parse_rfc3339(text_member(body.find("period"), "to") ? *text_member(body.find("period"), "to") : "");
    Json missing = Json::array(), mismatch = Json::array(), extra = Json::array();
    std::set<std::string> sent;
    if (const Json* documents = body.find("documents"); documents != nullptr && documents->as_array() != nullptr) {
      for (const Json& doc : *documents->as_array()) {
        const std::string id = text_member(&doc, "id") ? *text_member(&doc, "id") : "";
        const std::string status = text_member(&doc, "status") ? *text_member(&doc, "status") : "";
        const std::string checksum = text_member(&doc, "checksum") ? *text_member(&doc, "checksum") : "";
        // Noted whatever the outcome, so a document reported as a mismatch is not reported as
        // extra as well.
        sent.insert(id);
        const auto found = held.find(id);
        if (status == "cancelled") {
          // A cancelled document that is not held here counts as agreement; only one held in
          // another state is a mismatch.
          if (found != held.end() && found->second.status != "cancelled") mismatch.push_back(Json(id));
        } else if (found == held.end()) {
          missing.push_back(Json(id));
        } else if (found->second.status != "posted" || found->second.checksum != checksum) {
          mismatch.push_back(Json(id));
        }
      }
    }
    for (const auto& [id, document] : held) {
      // Without both ends of the period no document can be called extra; missing and mismatch do
      // not depend on it.
      if (sent.contains(id) || document.status != "posted" || !from || !to) continue;
      const auto at = types::parse_rfc3339(document.posted_at);
      // The period includes its start and excludes its end, so with adjoining periods a document
      // posted exactly on the boundary belongs to the later one alone.
      if (at && *at >= *from && *at < *to) extra.push_back(Json(id));
    }
    Json answer = Json::object();
    answer.set("missing", std::move(missing));
    answer.set("mismatch", std::move(mismatch));
    answer.set("extra", std::move(extra));
    return json_reply(200, answer);
  }

  // Changes the fields directly because answer already holds the lock. These paths need no token,
  // and the request method is not looked at.
  Reply control(const std::string& what, const Json& body) {
    if (what == "events") {
      Json list = Json::array();
      for (const auto& event : events) {
        Json item = Json::object();
        item.set("id", Json(event.id));
        item.set("type", Json(event.type));
        item.set("verdict", Json(event.verdict));
        item.set("data", event.data);
        list.push_back(std::move(item));
      }
      return json_reply(200, list);
    }
    if (what == "bodies") {
      // The bodies of the event batches as they came, in order (a benchmark posts them again).
      Json list = Json::array();
      // Requests are recorded before they are judged, so batches that were refused or met a
      // scripted failure are included.
      for (const auto& request : requests)
        if (request.path == "/v1/events") list.push_back(Json(request.body));
      return json_reply(200, list);
    }
    if (what == "reject") {
      const Json* count = body.find("count");
      // A missing or unusable count means one event; a count of 0 ends a rejection still in force.
      reject_count = count && count->as_u64() ? *count->as_u64() : 1;
      reject_message = text_member(&body, "message") ? *text_member(&body, "message") : "rejected";
    } else if (what == "fail") {
      CannedAnswer canned;
      if (const Json* status = body.find("status"); status && status->as_i64())
        canned.status = static_cast<int>(*status->as_i64());
      if (const auto* text = text_member(&body, "body")) canned.body = *text;
      if (const auto* after = text_member(&body, "retry_after")) canned.headers.emplace_back("Retry-After", *after);
      const std::string path = text_member(&body, "path") ? *text_member(&body, "path") : "events";
      failures[path].push_back(canned);
    } else if (what == "expire-tokens") {
      expired_tokens.insert(valid_tokens.begin(), valid_tokens.end());
      valid_tokens.clear();
    } else if (what == "max-batch") {
      const Json* events_count = body.find("events");
      // A body without a usable number lifts the limit.
      max_batch =
          events_count && events_count->as_u64() ? std::optional<std::size_t>(*events_count->as_u64()) : std::nullopt;
    } else if (what == "capabilities") {
      // Cleared first: a body without a list leaves no capabilities, after which reconcile answers
      // 404.
      capabilities.clear();
      if (const Json* list = body.find("capabilities"); list && list->as_array())
        for (const auto& c : *list->as_array())
          if (c.as_string()) capabilities.push_back(*c.as_string());
    } else {
      return error_reply(404, "not_found", "unknown control");
    }
    return json_reply(200, Json::object());
  }

  Reply answer(const ReceivedRequest& request) {
    const std::lock_guard lock(mutex);
    // Recorded ahead of every check, so requests() also shows control calls and requests that are
    // refused.
    requests.push_back(request);
    // An empty body, usual for a GET, is read as null. One that does not parse becomes a default
    // Json, and it is left to the handler to refuse it.
    const auto body = types::parse_json(request.body.empty() ? "null" : request.body);
    const Json parsed = body ? *body : Json();
    if (request.path.starts_with("/_control/")) return control(request.path.substr(10), parsed);
    if (!request.path.starts_with("/v1/")) return error_reply(404, "not_found", "no such path");
    const std::string path = request.path.substr(4);
    // Comes before the method and token checks, so a failure can be scripted for ping and login as
    // well. A batch answered this way never reaches take_events: its events stay unknown and are
    // not duplicates when sent again.
    if (auto it = failures.find(path); it != failures.end() && !it->second.empty()) {
      CannedAnswer canned = std::move(it->second.front());
      it->second.pop_front();
      return Reply{canned.status, canned.body, canned.headers};
    }
    if (path == "ping" && request.method == "GET") return ping();
    if (path == "login" && request.method == "POST") return login(parsed);
    if (request.method != "POST") return error_reply(405, "method_not_allowed", "use POST");
    // Needs no valid token, so a client whose token has expired can log out too. The token is only
    // recorded; it is not withdrawn.
    if (path == "logout") {
      const std::string auth = request.header("authorization");
      logged_out.push_back(auth.starts_with("Bearer ") ? auth.substr(7) : auth);
      return json_reply(200, Json::object());
    }
    if (path != "events" && path != "reconcile") return error_reply(404, "", "");
    if (auto refused = check_token(request)) return *refused;
    if (path != "events") return reconcile(parsed);
    // Decided with the batch, under the same lock: a batch taken before the answers were
    // withheld is answered at once, however late its thread gets to write the answer.
    Reply taken = take_events(parsed);
    taken.withheld = withhold_event_answers;
    return taken;
  }

  // ---- serving

  void serve(const std::shared_ptr<ReceiverTcp::socket>& socket) {
    // Shared by all rounds: a read may already take in the start of the next request, which a
    // fresh buffer would lose.
    boost::beast::flat_buffer buffer;
    boost::system::error_code ec;
    for (;;) {
      // A parser handles a single message, so each round needs a new one. The limit is raised to
      // 256 MiB because Beast's default for request bodies is far smaller.
      receiver_http::request_parser<receiver_http::string_body> parser;
      parser.body_limit(256U * 1024U * 1024U);
      receiver_http::read(*socket, buffer, parser, ec);
      // Reached when the client closes, when the request is malformed, and when the destructor
      // shuts the socket down.
      if (ec) return;
      auto& in = parser.get();
      ReceivedRequest request;
      request.method = std::string(in.method_string());
      request.path = std::string(in.target());
      for (const auto& field : in) {
        std::string name(field.name_string());
        // HTTP header names ignore case; storing them in lower case lets check_token look up
        // "authorization" however the client wrote it. Of a repeated header the last value stays.
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        request.headers[name] = std::string(field.value());
      }
      request.body = in.body();
      const Reply reply = answer(request);
      if (reply.withheld) {
        std::unique_lock lock(mutex);
        // The wait releases the mutex, so other connections go on. The batch has already been
        // taken: a client that gives up and sends it again gets "duplicate" for the accepted
        // events. Testing stopping lets the destructor join this thread while answers are still
        // withheld.
        answers_released.wait(lock, [this] { return !withhold_event_answers || stopping; });
      }
      receiver_http::response<receiver_http::string_body> out{static_cast<receiver_http::status>(reply.status),
                                                              in.version()};
      out.set(receiver_http::field::content_type, "application/json");
      for (const auto& [name, value] : reply.headers) out.set(name, value);
      out.body() = reply.body;
      out.keep_alive(in.keep_alive());
      // Sets the Content-Length from the body, so it has to follow the assignment of the body.
      out.prepare_payload();
      receiver_http::write(*socket, out, ec);
      if (ec || !in.keep_alive()) return;
    }
  }

  void accept_loop() {
    for (;;) {
      auto socket = std::make_shared<ReceiverTcp::socket>(io);
      boost::system::error_code ec;
      acceptor->accept(*socket, ec);
      const std::lock_guard lock(mutex);
      // Checked under the lock under which the destructor sets it: a connection is either
      // registered in time to be shut down there or dropped here, and no thread starts unnoticed.
      if (ec || stopping) return;
      sockets.push_back(socket);
      connections.emplace_back([this, socket] { serve(socket); });
    }
  }
};

IntegrationReceiver::IntegrationReceiver(std::string username, std::string password)
    : state_(std::make_shared<State>()) {
  state_->username = std::move(username);
  state_->password = std::move(password);
  // Port 0 lets the system choose a free port, read back below. The acceptor listens from here on,
  // so clients can connect as soon as the constructor returns, even before the accept thread runs.
  state_->acceptor = std::make_unique<ReceiverTcp::acceptor>(
      state_->io, ReceiverTcp::endpoint(receiver_net::ip::make_address("127.0.0.1"), 0));
  state_->port = state_->acceptor->local_endpoint().port();
  state_->accept_thread = std::thread([state = state_.get()] { state->accept_loop(); });
}

IntegrationReceiver::~IntegrationReceiver() {
  std::vector<std::thread> connections;
  {
    const std::lock_guard lock(state_->mutex);
    // Set under the mutex so that a thread about to wait for the release of its answer cannot miss
    // the notification.
    state_->stopping = true;
    state_->answers_released.notify_all();
    // Shutting the descriptors down wakes the blocked accept and reads; the sockets themselves
    // are closed by their own threads' owners after the joins.
    ::shutdown(state_->acceptor->native_handle(), SHUT_RDWR);
    for (auto& socket : state_->sockets) ::shutdown(socket->native_handle(), SHUT_RDWR);
  }
  // Joined before the connection threads: once it has ended nobody adds to the list, so the list
  // taken below is complete.
  if (state_->accept_thread.joinable()) state_->accept_thread.join();
  {
    const std::lock_guard lock(state_->mutex);
    connections = std::move(state_->connections);
  }
  // Joined without holding the mutex, since a connection thread may still need it to finish its
  // request.
  for (auto& t : connections) t.join();
  boost::system::error_code ec;
  state_->acceptor->close(ec);
}

std::string IntegrationReceiver::base_url() const { return "http://127.0.0.1:" + std::to_string(state_->port); }
std::uint16_t IntegrationReceiver::port() const { return state_->port; }

// The capabilities do more than appear in the ping: without "reconcile" among them that path
// answers 404.
void IntegrationReceiver::set_ping(std::string api, std::vector<std::string> versions,
                                   std::vector<std::string> capabilities) {
  const std::lock_guard lock(state_->mutex);
  state_->api = std::move(api);
  state_->versions = std::move(versions);
  state_->capabilities = std::move(capabilities);
}

void IntegrationReceiver::set_max_batch(std::optional<std::size_t> events) {
  const std::lock_guard lock(state_->mutex);
  state_->max_batch = events;
}

// Sets the count anew; it does not add to what is left of an earlier one.
void IntegrationReceiver::reject_next_events(std::size_t count, std::string message) {
  const std::lock_guard lock(state_->mutex);
  state_->reject_count = count;
  state_->reject_message = std::move(message);
}

void IntegrationReceiver::reject_document(std::string document_id, std::string message) {
  const std::lock_guard lock(state_->mutex);
  state_->rejected_documents[std::move(document_id)] = std::move(message);
}

// The path comes without /v1/. The answers queue up behind those already waiting for it, so calls
// with 500 and then 503 are answered in that order.
void IntegrationReceiver::fail_next(std::string path, int status, std::string body,
                                    std::vector<std::pair<std::string, std::string>> headers, std::size_t times) {
  const std::lock_guard lock(state_->mutex);
  for (std::size_t i = 0; i < times; ++i) state_->failures[path].push_back(State::CannedAnswer{status, body, headers});
}

void IntegrationReceiver::expire_tokens() {
  const std::lock_guard lock(state_->mutex);
  state_->expired_tokens.insert(state_->valid_tokens.begin(), state_->valid_tokens.end());
  state_->valid_tokens.clear();
}

// Affects batches taken from now on, as each is marked when it is judged. Passing false wakes all
// the waiting connections at once.
void IntegrationReceiver::withhold_event_answers(bool withhold) {
  const std::lock_guard lock(state_->mutex);
  state_->withhold_event_answers = withhold;
  state_->answers_released.notify_all();
}

// Puts a document in place without any event, replacing an earlier record. For reconcile to report
// it as extra, the time must parse as RFC 3339 and the status be "posted".
void IntegrationReceiver::hold_document(std::string id, std::string checksum, std::string posted_at_utc,
                                        std::string status) {
  const std::lock_guard lock(state_->mutex);
  state_->held[std::move(id)] = State::HeldDocument{std::move(checksum), std::move(status), std::move(posted_at_utc)};
}

// Returns a copy made under the lock, so the caller can walk through it while further requests
// arrive.
std::vector<ReceivedRequest> IntegrationReceiver::requests() const {
  const std::lock_guard lock(state_->mutex);
  return state_->requests;
}

std::vector<ReceivedEvent> IntegrationReceiver::events() const {
  const std::lock_guard lock(state_->mutex);
  return state_->events;
}

std::vector<std::size_t> IntegrationReceiver::event_batch_sizes() const {
  const std::lock_guard lock(state_->mutex);
  return state_->batch_sizes;
}

// Matches the whole request target, so count("events") leaves out a target with a query; refused
// and failed requests count too.
std::size_t IntegrationReceiver::count(const std::string& path) const {
  const std::lock_guard lock(state_->mutex);
  return static_cast<std::size_t>(std::count_if(state_->requests.begin(), state_->requests.end(),
                                                [&](const ReceivedRequest& r) { return r.path == "/v1/" + path; }));
}

std::vector<std::string> IntegrationReceiver::logged_out_tokens() const {
  const std::lock_guard lock(state_->mutex);
  return state_->logged_out;
}

// Calls done without holding the mutex, so it may use the receiver's other methods. The last call
// after the deadline catches a condition that came true during the final sleep, and gives a
// deadline of zero one check.
bool IntegrationReceiver::wait_until(const std::function<bool()>& done, std::chrono::milliseconds deadline) const {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

}  // namespace dorvant::fakes

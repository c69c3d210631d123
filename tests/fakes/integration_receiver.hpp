#pragma once
// An Integration API receiver (version 1.1) of the tests' own, on a loopback port over plain HTTP
// (keep-alive): GET /v1/ping, POST /v1/login (one account; tokens "tok-1", "tok-2", ... valid an
// hour), /v1/logout, /v1/events (a verdict per event: duplicate for an id it has taken before,
// rejected as told, else accepted; documents it takes are held) and /v1/reconcile (missing,
// mismatch and extra against the held documents of the day). A batch above the size limit is
// answered 413; tokens can be expired (401 "token_expired"); any path can be told to fail.
//
//   fakes::IntegrationReceiver receiver;                  // account "acc" / "pw"
//   ... client against receiver.base_url() ...
//   receiver.wait_until([&] { return receiver.events().size() == 2; });
//
// The program form (dorvant-integration-receiver) takes the same behaviour through
// POST /_control/{reject,fail,expire-tokens,max-batch,hold,capabilities} and shows what it
// received at GET /_control/events (and the event batches' bodies as they came, a JSON array of
// texts, at GET /_control/bodies). Every member may be called from any thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shared/types/json.hpp"

namespace dorvant::fakes {

struct ReceivedRequest {
  std::string method;
  std::string path;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  std::string header(const std::string& lower_name) const {
    const auto it = headers.find(lower_name);
    return it == headers.end() ? std::string() : it->second;
  }
};

struct ReceivedEvent {
  std::string id;
  std::int64_t seq = 0;
  std::string type;
  std::string occurred_at;
  types::Json data;
  std::string verdict;  // "accepted", "duplicate" or "rejected"
};

class IntegrationReceiver {
 public:
  explicit IntegrationReceiver(std::string username = "acc", std::string password = "pw");
  ~IntegrationReceiver();
  IntegrationReceiver(const IntegrationReceiver&) = delete;
  IntegrationReceiver& operator=(const IntegrationReceiver&) = delete;

  // "http://127.0.0.1:<port>".
  std::string base_url() const;
  std::uint16_t port() const;

  // ---- behaviour
  // The ping answer's service name, versions and capabilities (default "korvane-integration",
  // ["1.0","1.1"], ["events","reconcile"]).
  void set_ping(std::string api, std::vector<std::string> versions, std::vector<std::string> capabilities);
  // Batches of more than `events` are answered 413 {"code":"too_large"}; 0 refuses every batch.
  void set_max_batch(std::optional<std::size_t> events);
  // The next `count` events are rejected with the message.
  void reject_next_events(std::size_t count, std::string message);
  // Events about this document (the document's id, or `document_id` of a cancellation) are
  // rejected with the message.
  void reject_document(std::string document_id, std::string message);
  // The next `times` requests to `path` ("events", "login", ...) get this answer instead.
  void fail_next(std::string path, int status, std::string body,
                 std::vector<std::pair<std::string, std::string>> headers = {}, std::size_t times = 1);
  // Every token issued so far answers 401 "token_expired" from now on.
  void expire_tokens();
  // While on, a batch of events is taken (its verdicts decided, its documents held) but the
  // answer waits until this is turned off again: a delivery whose answer never reaches the sender.
  // A batch taken before it was turned on is answered as ever.
  void withhold_event_answers(bool withhold);
  // A document held as if delivered earlier (checksum "" and status "cancelled" for a void one).
  void hold_document(std::string id, std::string checksum, std::string posted_at_utc, std::string status = "posted");

  // ---- what happened
  std::vector<ReceivedRequest> requests() const;
  std::vector<ReceivedEvent> events() const;
  std::vector<std::size_t> event_batch_sizes() const;
  std::size_t count(const std::string& path) const;
  std::vector<std::string> logged_out_tokens() const;
  // Waits (polling, bounded) until `done` holds; false when the deadline passed first.
  bool wait_until(const std::function<bool()>& done,
                  std::chrono::milliseconds deadline = std::chrono::seconds(60)) const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace dorvant::fakes

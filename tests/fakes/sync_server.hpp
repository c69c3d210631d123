#pragma once
// A central sync server of the tests' own, on a loopback port over TLS with a CA and server
// certificate made at start (EC P-256, the server valid for "localhost" and 127.0.0.1). It keeps
// the synchronised rows in memory and speaks the session's messages: AUTH (AUTH_OK, or AUTH_ERROR
// when told), SUBSCRIBE, SYNC_REQUEST (pages in push order, cursor = position, a device's own rows left out unless
// told), SYNC_ACK, PUSH (PUSH_ACK with accepted / rejected / remapped results as told, then a CHANGE to every other
// subscribed session), CHANGE_ACK, PING → PONG, and ERROR for anything else. Told so, it rejects a change older than
// the row it holds (a lower version) with its stored row, as a server that keeps the newest does,
// and it holds the PONG of a PING back until the next PUSH, sent just before its PUSH_ACK (a PING
// and a PUSH sent together, the PONG first). Plain HTTP on the same port answers GET /api/v1/companies/me,
// and pairs tills: POST /api/v1/public/devices/redeem-token (a setup code the test issued) and
// POST /api/v1/public/devices/claim-by-uuid (204 until the test claims the device, then 200). A device paired so
// authenticates under the device id it was given; any other token as "server-<device_uuid>".
//
//   fakes::SyncServer server(folder);                 // CA file: server.ca_file()
//   server.put_item("users", id, row_json);            // a row another device pushed earlier
//   server.remap_next("units", local_id, server_id);   // the next push of that row is remapped
//   server.repeat_first_page("marks");                  // a server stuck on one page
//   server.reject_older_changes();                      // the newest version stays, older ones rejected
//   server.lose_next_to_change("marks", id, theirs);    // CHANGE of theirs, then a rejection without a row
//   server.pong_before_next_push_ack();                 // PONG first, then PUSH_ACK
//   server.send_own_rows_back();                        // a pull brings back the device's own pushes
//   server.hold_push_acks(); … server.release_push_acks();  // acknowledgements late
//   ... engine against server.base_url() ...
//   server.wait_until([&] { return server.stored("users").size() == 2; });
//
// Every member may be called from any thread.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shared/types/json.hpp"

namespace dorvant::fakes {

struct SyncServerRow {
  types::Json data;
  std::int64_t version = 0;
  std::uint64_t position = 0;  // order of arrival: the pull cursor
  std::optional<std::string> deleted_at;
  std::string origin_device_id;
};

class SyncServer {
 public:
  // Starts listening; the certificates are written into `folder` (ca.pem).
  explicit SyncServer(const std::filesystem::path& folder);
  ~SyncServer();
  SyncServer(const SyncServer&) = delete;
  SyncServer& operator=(const SyncServer&) = delete;

  // "https://127.0.0.1:<port>".
  std::string base_url() const;
  std::uint16_t port() const;
  const std::filesystem::path& ca_file() const;

  // ---- behaviour

  // Every AUTH is answered AUTH_ERROR with these texts; none: AUTH_OK again.
  void refuse_auth(std::optional<std::pair<std::string, std::string>> code_and_message);
  // The AUTH_OK of the next session carries this rotated token.
  void rotate_token_once(std::string token);
  // The next pushed change of this row is answered "remapped" to `server_id` (stored under it).
  void remap_next(const std::string& entity_type, const std::string& entity_id, const std::string& server_id);
  // The next pushed change of this row is answered "rejected" with the server's copy `server_data`
  // (none when it is null).
  void reject_next(const std::string& entity_type, const std::string& entity_id, types::Json server_data);
  // The next pushed change of this row loses to another device's change `data`, which reached
  // the server first: stored, sent to the pushing session as a CHANGE just before the PUSH_ACK,
  // and the till's change answered "rejected" without any `server_data`.
  void lose_next_to_change(const std::string& entity_type, const std::string& entity_id, types::Json data);
  // From now on a pushed change whose version is lower than the stored row's is answered
  // "rejected" (resolution "server_wins") with the stored row as `server_data`, and not stored.
  void reject_older_changes();
  // From now on the PONG of a PING waits for the session's next PUSH and goes just before its
  // PUSH_ACK.
  void pong_before_next_push_ack();
  // From now on each PUSH is carried out (stored, sent on as CHANGE) but its PUSH_ACK waits in
  // its session until `release_push_acks` (a dropped session never sends it).
  void hold_push_acks();
  void release_push_acks();
  // From now on a pull brings a device its own pushed rows too, as every other row.
  void send_own_rows_back();
  // Every SYNC_REQUEST of this type is answered with its first page again, whatever its `since`,
  // and with has_more true (a server stuck on one page).
  void repeat_first_page(const std::string& entity_type);
  // Stores a row as if another device had pushed it (no CHANGE is sent).
  void put_item(const std::string& entity_type, const std::string& id, types::Json data,
                const std::string& origin_device_id = "device-elsewhere");
  // Stores a row and sends it as CHANGE to every subscribed session.
  void send_change(const std::string& entity_type, const std::string& id, types::Json data,
                   const std::string& origin_device_id = "device-elsewhere");
  // Closes every open session from the server's side.
  void drop_sessions();
  // A setup code redeemable once: the till is paired as `device_id` (token "token-<device_id>"); `sync_mode`
  // ("wipe", "merge" or empty) is sent as told.
  void issue_setup_code(const std::string& code, const std::string& device_id, const std::string& sync_mode = "");
  // The next claim of this device uuid is answered 200 with the credentials of `device_id`.
  void claim_device(const std::string& device_uuid, const std::string& device_id, const std::string& sync_mode = "");

  // ---- what happened

  std::map<std::string, SyncServerRow> stored(const std::string& entity_type) const;
  // Changes per PUSH, in arrival order.
  std::vector<std::size_t> push_sizes() const;
  // How many pushed changes named this row, over every PUSH (a change sent again counts again).
  std::size_t times_pushed(const std::string& entity_type, const std::string& entity_id) const;
  // How many pushed changes were answered "rejected".
  std::size_t rejected_changes() const;
  // PUSH_ACKs held back so far (`hold_push_acks`).
  std::size_t held_push_acks() const;
  // The client messages received, by type, in arrival order (compact JSON texts).
  std::vector<std::string> received(const std::string& type) const;
  std::size_t sessions_opened() const;
  std::size_t open_sessions() const;
  // Sessions the client ended with a close frame (not a dropped connection).
  std::size_t sessions_closed_by_client() const;
  // Polls `done` until it holds or the time is up; its last answer.
  bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(60)) const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace dorvant::fakes

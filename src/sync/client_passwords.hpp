#pragma once
// Client passwords across the sync boundary. This station keeps a client's password sealed with
// its keystore key, in its row and in its change records alike; the central server keeps it as
// entered. So the password is opened only when the PUSH message for the server is built, and a
// received client's password is sealed again before the row is stored. Both conversions need the
// key, which only the station holds: it installs them once the key is loaded at start-up, and
// they hold for the process. With none installed, a password passes as it stands.
//
//   sync::install_client_password_codec(repositories::client_password_codec(key));
//   auto json = sync::serialize_entity_by_id(db, "clients", id);   // "password" sealed
//   sync::open_client_password_for_server(change.data);           // the PUSH's copy opened

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shared/types/json.hpp"

namespace dorvant::sync {

struct ClientPasswordCodec {
  std::function<std::string(std::string_view)> open;  // the stored text → the text as entered
  std::function<std::string(std::string_view)> seal;  // the text as entered → the text to store
};

// Replaces the installed conversions (none: passwords pass unchanged). Safe to call while
// another thread converts: a conversion under way finishes with the codec it started with.
void install_client_password_codec(std::optional<ClientPasswordCodec> codec);

// The password as the central server receives it.
[[nodiscard]] std::string client_password_for_server(std::string_view stored);

// A client row's data as the server receives it: its text "password" opened (other data as it is).
void open_client_password_for_server(types::Json& data);

// A received password as the row keeps it.
[[nodiscard]] std::string client_password_for_storage(std::string_view received);

}  // namespace dorvant::sync

#pragma once
// What the sync and pairing commands keep of the central server in the device configuration: its
// address, the device token it rotates and the device id it assigned.
//
//   const auto server = resolve_server_url(store, given_url);        // given, stored or default
//   DORVANT_TRY(save_device_token(store, rotated));

#include <optional>
#include <string>
#include <string_view>

#include "database/data_store.hpp"
#include "shared/types/app_error.hpp"

namespace dorvant::usecases {

// The central server a new till talks to until it is told otherwise.
std::string default_server_url();

// The server of a set-up: the given URL, else the stored base URL, else the default; without the
// "/api/v1" ending. A configuration that cannot be read counts as none stored.
std::string resolve_server_url(const database::DataStore& store, const std::optional<std::string>& given);

// Stores the token the server rotated; the rest of the configuration stays.
[[nodiscard]] types::Result<void> save_device_token(const database::DataStore& store, std::string token);

// Stores the device id the server assigned; true when it changed (an unchanged id writes nothing).
[[nodiscard]] types::Result<bool> save_device_id(const database::DataStore& store, const std::string& device_id);

}  // namespace dorvant::usecases

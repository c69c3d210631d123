#pragma once
// Reading a command's arguments (one JSON member per key, read in value mode; a failure is the
// refusal text the call is rejected with) and the envelope of a result. Commands are written
// with src/adapters/ipc/command.hpp, which uses these.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "app/invocation.hpp"
#include "app/reply.hpp"
#include "app/router.hpp"
#include "shared/types/json_kinds.hpp"
#include "shared/types/record.hpp"

namespace dorvant::app {

namespace detail {
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
}  // namespace detail

// The value under `key` as T; an absent key gives none for an optional T.
template <class T>
std::expected<T, std::string> read_arg(Invocation& inv, std::string_view key) {
  if (inv.bytes_payload) return std::unexpected(invalid_args_text(inv.name, key, bytes_payload_text(inv.name, key)));
  const auto& args = inv.args();
  if (!args) return std::unexpected(invalid_args_text(inv.name, key, args.error().message));
  const types::Json* value = args->find(key);
  if (!value) {
    if constexpr (detail::is_optional<T>::value) {
      return T{};
    } else {
      return std::unexpected(invalid_args_text(inv.name, key, missing_key_text(inv.name, key)));
    }
  }
  auto read = types::read_json_value<T>(*value);
  if (!read) return std::unexpected(invalid_args_text(inv.name, key, read.error().message));
  return std::move(*read);
}

// The envelope of a result: its value under "data" (null for Result<void>), or its error.
template <class T>
Reply envelope(const types::Result<T>& result) {
  if (!result) return envelope_error(result.error());
  if constexpr (std::is_void_v<T>) {
    return envelope_ok_json("null");
  } else {
    return envelope_ok_json(types::write_json(*result));
  }
}

}  // namespace dorvant::app

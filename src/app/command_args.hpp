#pragma once
// Reading a command's arguments: one JSON member per key, read in value mode. A failure is
// the refusal text the call is rejected with.

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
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

// Registers a command that takes one record under `params`.
template <class T, class F>
void add_params_command(Router& router, std::string_view name, ReplyForm form, F handler) {
  router.add(name, CommandKind::Task, form, [handler = std::move(handler)](Invocation& inv) -> Reply {
    auto params = read_arg<T>(inv, "params");
    if (!params) return reject_text(params.error());
    return handler(inv, std::move(*params));
  });
}

// Registers a command that takes no JSON argument (the payload is never looked at).
template <class F>
void add_no_args_command(Router& router, std::string_view name, ReplyForm form, F handler) {
  router.add(name, CommandKind::Task, form, std::move(handler));
}

// Registers a command with flat keys, read in the order given; the first failure refuses.
template <class... Args, class F>
void add_flat_command(Router& router, std::string_view name, ReplyForm form,
                      std::array<std::string_view, sizeof...(Args)> keys, F handler,
                      CommandKind kind = CommandKind::Task) {
  router.add(name, kind, form, [keys, handler = std::move(handler)](Invocation& inv) -> Reply {
    std::optional<std::string> refusal;
    std::size_t i = 0;
    auto next = [&]<class A>(std::type_identity<A>) -> std::optional<A> {
      const std::string_view key = keys[i++];
      if (refusal) return std::nullopt;
      auto value = read_arg<A>(inv, key);
      if (!value) {
        refusal = std::move(value.error());
        return std::nullopt;
      }
      return std::optional<A>(std::move(*value));
    };
    // Braced initialisation evaluates the reads left to right.
    std::tuple<std::optional<Args>...> values{next(std::type_identity<Args>{})...};
    if (refusal) return reject_text(*refusal);
    return std::apply([&](auto&... v) { return handler(inv, std::move(*v)...); }, values);
  });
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

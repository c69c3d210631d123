#pragma once
// Reading a command's arguments (one JSON member per key, read in value mode; a failure is the
// refusal text the call is rejected with) and the envelope of a result. Commands are written
// with src/commands/command.hpp, which uses these.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "commands/invocation.hpp"
#include "commands/reply.hpp"
#include "commands/router.hpp"
#include "shared/types/json_kinds.hpp"
#include "shared/types/record.hpp"

namespace dorvant::commands {

namespace detail {
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
}  // namespace detail

// Text arguments have a length bound where their meaning gives none: a name, a note or an id
// of 16 MiB would be stored, queued for the server and written into the audit line. A text
// (at any depth of the value, a member name too) may hold kMaxArgumentTextBytes bytes; one under
// a member that holds a whole document (kDocumentArgumentKeys: an HTML receipt, the receipt and
// label templates) kMaxArgumentDocumentBytes. A longer one refuses the call like any unreadable
// argument: "invalid args `{key}` for command `{name}`: text of {n} bytes is longer than {bound}".
inline constexpr std::size_t kMaxArgumentTextBytes = std::size_t{64} << 10;
inline constexpr std::size_t kMaxArgumentDocumentBytes = std::size_t{4} << 20;
inline constexpr std::string_view kDocumentArgumentKeys[] = {"html_content", "htmlContent", "receipt_template_58mm",
                                                             "receipt_template_80mm", "label_template"};

// The reason `value` (the argument under `key`) is refused for an over-long text; none when
// every text is within its bound.
std::optional<std::string> over_long_argument_text(const types::Json& value, std::string_view key);

// The value under `key` as T; an absent key gives none for an optional T; a text longer than
// its bound refuses it (above). The error is the refusal text itself, byte for byte as the
// caller sees it, so it stays a text.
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
  if (auto too_long = over_long_argument_text(*value, key)) {
    return std::unexpected(invalid_args_text(inv.name, key, *too_long));
  }
  auto read = types::read_json_value<T>(*value);
  if (!read) return std::unexpected(invalid_args_text(inv.name, key, read.error().message));
  return std::move(*read);
}

namespace detail {

// Room for the text of a long list, guessed from a few of its elements, so that the text is
// not moved again and again while it grows (room reserved beyond the text is never touched).
template <class T>
void reserve_json_room(std::string&, const T&) {}
template <class E>
void reserve_json_room(std::string& out, const std::vector<E>& list) {
  constexpr std::size_t kSampled = 4;
  if (list.size() < 64) return;
  std::string sample;
  types::JsonWriter writer(sample);
  for (std::size_t i = 0; i < kSampled; ++i) types::write_json(writer, list[i * (list.size() - 1) / (kSampled - 1)]);
  out.reserve(out.size() + (sample.size() / kSampled + 1) * list.size() / 8 * 9 + 64);
}

}  // namespace detail

// The envelope of a result: its value under "data" (null for Result<void>), or its error.
template <class T>
Reply envelope(const types::Result<T>& result) {
  if (!result) return envelope_error(result.error());
  if constexpr (std::is_void_v<T>) {
    return envelope_ok_json("null");
  } else {
    // Written straight into the envelope: a long list is not copied once more.
    std::string out(kEnvelopeOkHead);
    detail::reserve_json_room(out, *result);
    types::JsonWriter writer(out);
    types::write_json(writer, *result);
    out += kEnvelopeOkTail;
    return Reply{true, std::move(out)};
  }
}

}  // namespace dorvant::commands

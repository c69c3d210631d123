#pragma once
// Enums: declared once beside the enum, they read, write and print by variant name.
//
//   enum class PaymentType { Unknown, Cash, CashlessCard };
//   DORVANT_ENUM(PaymentType, Unknown, Cash, CashlessCard)
//
// A variant whose JSON name differs from its name (written "upsert", printed Upsert):
//
//   constexpr auto dorvant_enum(std::type_identity<SyncAction>) {
//     using dorvant::types::variant;
//     return dorvant::types::enum_def<SyncAction>("SyncAction",
//         variant(SyncAction::Upsert, "Upsert", "upsert"), variant(SyncAction::Delete, "Delete", "delete"));
//   }
//
// JSON: read from "Name" or {"Name":null}, written "Name". Errors: "unknown variant `s`,
// expected `A` or `B`" (one of ... for more), "invalid value: map, expected map with a single
// key", "invalid type: <found>, expected unit" for a non-null value under the key; any other
// kind: "invalid type: <found>, expected string or map" (from a text: "expected value").

#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "shared/types/record.hpp"

namespace dorvant::types {

template <class E>
struct EnumVariant {
  E value;
  std::string_view name;       // the variant name: diagnostic form and column text
  std::string_view json_name;  // the name in JSON
};

template <class E>
constexpr EnumVariant<E> variant(E value, std::string_view name, std::string_view json_name = {}) {
  return EnumVariant<E>{value, name, json_name.empty() ? name : json_name};
}

template <class E, std::size_t N>
struct EnumDef {
  std::string_view name;
  std::array<E, N> values;
  std::array<std::string_view, N> names;
  std::array<std::string_view, N> json_names;
};

template <class E, class... V>
constexpr EnumDef<E, sizeof...(V)> enum_def(std::string_view name, V... variants) {
  static_assert((std::is_same_v<V, EnumVariant<E>> && ...), "variants of another enum");
  return EnumDef<E, sizeof...(V)>{name, {variants.value...}, {variants.name...}, {variants.json_name...}};
}

template <class E>
concept DeclaredEnum = std::is_enum_v<E> && requires {
  dorvant_enum(std::type_identity<E>{});
};

template <DeclaredEnum E>
inline constexpr auto kEnumDef = dorvant_enum(std::type_identity<E>{});

// The variant name (diagnostic form, column text); empty for an undeclared value.
template <DeclaredEnum E>
constexpr std::string_view enum_name(E value) {
  for (std::size_t i = 0; i < kEnumDef<E>.values.size(); ++i) {
    if (kEnumDef<E>.values[i] == value) return kEnumDef<E>.names[i];
  }
  return {};
}

template <DeclaredEnum E>
constexpr std::string_view enum_json_name(E value) {
  for (std::size_t i = 0; i < kEnumDef<E>.values.size(); ++i) {
    if (kEnumDef<E>.values[i] == value) return kEnumDef<E>.json_names[i];
  }
  return {};
}

// The variant of a JSON name, matched exactly.
template <DeclaredEnum E>
constexpr std::optional<E> enum_from_json_name(std::string_view text) {
  for (std::size_t i = 0; i < kEnumDef<E>.values.size(); ++i) {
    if (kEnumDef<E>.json_names[i] == text) return kEnumDef<E>.values[i];
  }
  return std::nullopt;
}

// Column text parser: the variant named exactly, else "Invalid <Type>: " + text.
template <DeclaredEnum E>
std::expected<E, std::string> parse_enum_text(std::string_view text) {
  for (std::size_t i = 0; i < kEnumDef<E>.values.size(); ++i) {
    if (kEnumDef<E>.names[i] == text) return kEnumDef<E>.values[i];
  }
  std::string message = "Invalid ";
  message.append(kEnumDef<E>.name).append(": ").append(text);
  return std::unexpected(std::move(message));
}

// Row readers: the variant a column text names, else `fallback` (a stored text that is no
// variant name never fails a read).
template <DeclaredEnum E>
E parse_enum_or(std::string_view text, E fallback) {
  auto parsed = parse_enum_text<E>(text);
  return parsed ? *parsed : fallback;
}

namespace detail {

// Reads a variant name in either form; `index` is its position in `json_names`.
JsonStatus read_variant(JsonReader& r, const std::string_view* json_names, std::size_t count, std::size_t& index);

}  // namespace detail

template <DeclaredEnum E>
struct FieldKind<E> {
  static JsonStatus read(JsonReader& r, E& out, FieldOpts) {
    std::size_t i = 0;
    DORVANT_JSON_TRY(detail::read_variant(r, kEnumDef<E>.json_names.data(), kEnumDef<E>.json_names.size(), i));
    out = kEnumDef<E>.values[i];
    return {};
  }
  static void write(JsonWriter& w, E v, FieldOpts) { w.string(enum_json_name(v)); }
  static Json to_value(E v, FieldOpts) { return Json(enum_json_name(v)); }
  static void debug(std::string& out, E v, FieldOpts) { out += enum_name(v); }
};

}  // namespace dorvant::types

#define DORVANT_VARIANT(v) ::dorvant::types::variant(Self::v, #v)

// Declares an enum from its variant names, in declared order.
#define DORVANT_ENUM(Type, ...)                                                                        \
  [[maybe_unused]] constexpr auto dorvant_enum(std::type_identity<Type>) {                             \
    using Self [[maybe_unused]] = Type;                                                                \
    return ::dorvant::types::enum_def<Type>(#Type, DORVANT_PP_FOR_EACH(DORVANT_VARIANT, __VA_ARGS__)); \
  }

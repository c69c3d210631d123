#pragma once
// Records: a struct declares its fields once, beside the struct, and gets its object reader,
// array reader, writer, value form and diagnostic form from that one declaration.
//
//   struct MarkDTO {
//     std::optional<std::string> id;
//     std::string name;
//   };
//   DORVANT_RECORD(MarkDTO, id, name)
//
// With per-field options, name each field with DORVANT_FIELD and chain its options:
//
//   DORVANT_RECORD_FIELDS(ClientDTO,
//       DORVANT_FIELD(id),
//       DORVANT_FIELD(password).secret(),             // diagnostic form prints ***
//       DORVANT_FIELD(token).secret(SecretMask::Quoted),  // ... prints "***"
//       DORVANT_FIELD(pin).written_as_null(),         // read as usual, always written as null
//       DORVANT_FIELD(summ).as_number(),              // decimal written as a JSON number
//       DORVANT_FIELD(full_tank).with_default(),      // absent: keeps the struct's initial value
//       DORVANT_FIELD(page).as_usize(),               // 64-bit count named "usize" in errors
//       DORVANT_FIELD(energy_consumed_kwh).alias("energy_kwh"))
//
// A record whose type name differs from its declared name (a table row `Model` read as
// "struct Model") or whose key differs from the member uses the function form directly:
//
//   constexpr auto dorvant_record(std::type_identity<Model>) {
//     return dorvant::types::record_def<Model>("Model", dorvant::types::field("id", &Model::id));
//   }
//
// Records that hold each other (a client its cards, a card its client): the first declared holds
// a list, or an optional list, of the later one, declared ahead (`struct CardEntity;`); the later
// one holds the first as a value or a std::optional. No wrapper is needed.
//
// The declaration must stand in the namespace of the struct (it is found by argument-dependent
// lookup). Reading rules: an object is read by key (unknown keys skipped, the first bad value
// stops, then the first missing required field in declared order is named; optional fields
// absent or null are none; defaulted fields keep their initial value when absent, null there
// fails); an array by position ("invalid length N, expected struct X with M elements"); any
// other value fails with "invalid type: <found>, expected struct X".

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "shared/types/json_decimal.hpp"
#include "shared/types/json_kinds.hpp"
#include "shared/types/json_time.hpp"

namespace dorvant::types {

template <class T, class M>
struct FieldDef {
  using Owner = T;
  using Member = M;

  std::string_view key;
  M T::*member;
  FieldOpts opts{};
  bool defaulted = false;
  bool null_written = false;
  std::string_view alias_key{};

  // A secret text: the diagnostic form shows the mask (Some(mask) when optional), never the text.
  constexpr FieldDef secret(SecretMask mask = SecretMask::Bare) const {
    return with([mask](FieldDef& f) { f.opts.mask = mask; });
  }
  // The writer and the value form give null whatever the field holds; reading is unchanged.
  constexpr FieldDef written_as_null() const {
    return with([](FieldDef& f) { f.null_written = true; });
  }
  constexpr FieldDef as_number() const {
    return with([](FieldDef& f) { f.opts.number_form = true; });
  }
  constexpr FieldDef as_usize() const {
    return with([](FieldDef& f) { f.opts.usize = true; });
  }
  constexpr FieldDef with_default() const {
    return with([](FieldDef& f) { f.defaulted = true; });
  }
  constexpr FieldDef alias(std::string_view k) const {
    return with([k](FieldDef& f) { f.alias_key = k; });
  }

 private:
  template <class F>
  constexpr FieldDef with(F change) const {
    FieldDef copy = *this;
    change(copy);
    return copy;
  }
};

template <class T, class M>
constexpr FieldDef<T, M> field(std::string_view key, M T::*member) {
  return FieldDef<T, M>{key, member};
}

template <class T, class... Fs>
struct RecordDef {
  std::string_view name;
  std::tuple<Fs...> fields;
};

template <class T, class... Fs>
constexpr RecordDef<T, Fs...> record_def(std::string_view name, Fs... fields) {
  static_assert((std::is_same_v<typename Fs::Owner, T> && ...), "every field must belong to the record");
  return RecordDef<T, Fs...>{name, std::tuple<Fs...>{fields...}};
}

template <class T>
concept Record = std::is_class_v<T> && requires {
  dorvant_record(std::type_identity<T>{});
};

namespace detail {

JsonError record_type_error(JsonReader& r, JsonToken found, std::string_view name);
JsonError record_length_error(std::size_t n, std::string_view name, std::size_t fields);
void sort_members(JsonObject& members);

}  // namespace detail

// The codec of a record: reading, writing, value and diagnostic forms from its declaration.
template <class T>
struct RecordCodec {
  static constexpr auto kDef = dorvant_record(std::type_identity<T>{});
  static constexpr std::size_t N = std::tuple_size_v<decltype(kDef.fields)>;

  // Defined below the class, not inline: a record named with DORVANT_RECORD_CODEC has them
  // compiled once, in the unit that names it with DORVANT_RECORD_CODEC_INSTANCE.
  static JsonStatus read(JsonReader& r, T& out, FieldOpts);
  static void write(JsonWriter& w, const T& v, FieldOpts);
  static Json to_value(const T& v, FieldOpts);
  static void debug(std::string& out, const T& v, FieldOpts);

 private:
  template <class F>
  using kind_of = FieldKind<typename F::Member>;
  template <class F>
  static constexpr bool required(const F& f) {
    return !f.defaulted && !optional_kind<typename F::Member>();
  }

  using ReadFn = JsonStatus (*)(JsonReader&, T&);
  template <std::size_t I>
  static JsonStatus read_nth(JsonReader& r, T& out) {
    constexpr const auto& f = std::get<I>(kDef.fields);
    return kind_of<std::remove_cvref_t<decltype(f)>>::read(r, out.*(f.member), f.opts);
  }

  template <std::size_t... I>
  static constexpr auto make_table(std::index_sequence<I...>) {
    struct Table {
      std::array<ReadFn, N> read;
      std::array<std::string_view, N> key;
      std::array<std::string_view, N> alias;
      std::array<bool, N> required;
      std::array<bool, N> defaulted;
    };
    return Table{{&read_nth<I>...},
                 {std::get<I>(kDef.fields).key...},
                 {std::get<I>(kDef.fields).alias_key...},
                 {required(std::get<I>(kDef.fields))...},
                 {std::get<I>(kDef.fields).defaulted...}};
  }
  // The field table, made where the reader needs it (a member's initializer would instantiate every
  // field's reader wherever the class is named).
  static const auto& table() {
    static constexpr auto kTable = make_table(std::make_index_sequence<N>{});
    return kTable;
  }

  // The field a key names, N when none; fields usually come in declared order, so the search
  // starts after the last field found.
  static std::size_t find(std::string_view key, std::size_t hint) {
    const auto& t = table();
    for (std::size_t k = 0; k < N; ++k) {
      std::size_t i = hint + k;
      if (i >= N) i -= N;
      if (t.key[i] == key || (!t.alias[i].empty() && t.alias[i] == key)) return i;
    }
    return N;
  }

  static JsonStatus read_object(JsonReader& r, T& out) {
    std::size_t hint = 0;
    return read_members<N>(
        r,
        [&hint](std::string_view key) {
          const std::size_t i = find(key, hint);
          if (i < N) hint = i + 1;
          return i;
        },
        [&](std::size_t i) { return table().read[i](r, out); }, [](std::size_t i) { return table().key[i]; },
        [](std::size_t i) { return table().required[i]; });
  }

  static JsonStatus read_array(JsonReader& r, T& out) {
    return read_elements<N>(
        r, [&](std::size_t i) { return table().read[i](r, out); }, [](std::size_t i) { return table().defaulted[i]; },
        [](std::size_t i) { return detail::record_length_error(i, kDef.name, N); });
  }

  // Each member's key as written, with its colon and the comma before it (none for the first):
  // made once, so a record is written without looking at its keys again.
  static const std::array<std::string, N>& written_keys() {
    static const std::array<std::string, N> keys = [] {
      std::array<std::string, N> out;
      std::size_t i = 0;
      std::apply(
          [&](const auto&... f) {
            (
                [&](std::string_view key) {
                  auto& written = out[i];
                  if (i++ > 0) written += ',';
                  append_json_string(written, key);
                  written += ':';
                }(f.key),
                ...);
          },
          kDef.fields);
      return out;
    }();
    return keys;
  }

  template <class F>
  static void write_member(JsonWriter& w, const T& v, const F& f, const std::string& key) {
    w.raw(key);
    if (f.null_written) {
      w.null();
    } else {
      kind_of<F>::write(w, v.*(f.member), f.opts);
    }
  }

  template <class F>
  static void value_member(JsonObject& members, const T& v, const F& f) {
    Json value = f.null_written ? Json() : kind_of<F>::to_value(v.*(f.member), f.opts);
    members.push_back(JsonMember{std::string(f.key), std::move(value)});
  }

  template <class F>
  static void debug_member(std::string& out, const T& v, const F& f, bool& first) {
    if (!first) out += ", ";
    first = false;
    out += f.key;
    out += ": ";
    kind_of<F>::debug(out, v.*(f.member), f.opts);
  }
};

template <Record T>
struct FieldKind<T> : RecordCodec<T> {};

template <class T>
JsonStatus RecordCodec<T>::read(JsonReader& r, T& out, FieldOpts) {
  auto token = r.peek();
  if (!token) return std::unexpected(std::move(token.error()));
  if (*token == JsonToken::Object) return read_object(r, out);
  if (*token == JsonToken::Array) return read_array(r, out);
  return std::unexpected(detail::record_type_error(r, *token, kDef.name));
}

template <class T>
void RecordCodec<T>::write(JsonWriter& w, const T& v, FieldOpts) {
  w.begin_object();
  if constexpr (N > 0) {
    const auto& keys = written_keys();
    std::size_t i = 0;
    std::apply([&](const auto&... f) { (write_member(w, v, f, keys[i++]), ...); }, kDef.fields);
  }
  w.end_object();
}

template <class T>
Json RecordCodec<T>::to_value(const T& v, FieldOpts) {
  JsonObject members;
  members.reserve(N);
  std::apply([&](const auto&... f) { (value_member(members, v, f), ...); }, kDef.fields);
  detail::sort_members(members);
  return Json(std::move(members));
}

template <class T>
void RecordCodec<T>::debug(std::string& out, const T& v, FieldOpts) {
  out += kDef.name;
  if constexpr (N > 0) {
    out += " { ";
    bool first = true;
    std::apply([&](const auto&... f) { (debug_member(out, v, f, first), ...); }, kDef.fields);
    out += " }";
  }
}

}  // namespace dorvant::types

// ---- Declaration macros ----

#define DORVANT_PP_PARENS ()
#define DORVANT_PP_EXPAND(...) \
  DORVANT_PP_EXPAND4(DORVANT_PP_EXPAND4(DORVANT_PP_EXPAND4(DORVANT_PP_EXPAND4(__VA_ARGS__))))
#define DORVANT_PP_EXPAND4(...) \
  DORVANT_PP_EXPAND3(DORVANT_PP_EXPAND3(DORVANT_PP_EXPAND3(DORVANT_PP_EXPAND3(__VA_ARGS__))))
#define DORVANT_PP_EXPAND3(...) \
  DORVANT_PP_EXPAND2(DORVANT_PP_EXPAND2(DORVANT_PP_EXPAND2(DORVANT_PP_EXPAND2(__VA_ARGS__))))
#define DORVANT_PP_EXPAND2(...) \
  DORVANT_PP_EXPAND1(DORVANT_PP_EXPAND1(DORVANT_PP_EXPAND1(DORVANT_PP_EXPAND1(__VA_ARGS__))))
#define DORVANT_PP_EXPAND1(...) __VA_ARGS__
// DORVANT_PP_FOR_EACH(m, a, b, c) gives m(a), m(b), m(c)
#define DORVANT_PP_FOR_EACH(macro, ...) __VA_OPT__(DORVANT_PP_EXPAND(DORVANT_PP_FOR_EACH_HELPER(macro, __VA_ARGS__)))
#define DORVANT_PP_FOR_EACH_HELPER(macro, a1, ...) \
  macro(a1) __VA_OPT__(, DORVANT_PP_FOR_EACH_AGAIN DORVANT_PP_PARENS(macro, __VA_ARGS__))
#define DORVANT_PP_FOR_EACH_AGAIN() DORVANT_PP_FOR_EACH_HELPER

// One field of the record being declared, keyed by its member name.
#define DORVANT_FIELD(member) ::dorvant::types::field(#member, &Self::member)

// Declares a record from fields given with DORVANT_FIELD (options allowed).
#define DORVANT_RECORD_FIELDS(Type, ...)                                         \
  [[maybe_unused]] constexpr auto dorvant_record(std::type_identity<Type>) {     \
    using Self [[maybe_unused]] = Type;                                          \
    return ::dorvant::types::record_def<Type>(#Type __VA_OPT__(, ) __VA_ARGS__); \
  }

// Declares a record from its member names, in declared order.
#define DORVANT_RECORD(Type, ...) DORVANT_RECORD_FIELDS(Type, DORVANT_PP_FOR_EACH(DORVANT_FIELD, __VA_ARGS__))

// A record's codec (reader, writer, value and diagnostic forms) compiled once: its header names it
// with DORVANT_RECORD_CODEC after the record (and the records it holds) are declared, and one .cpp
// of its library with DORVANT_RECORD_CODEC_INSTANCE; every other unit calls that one. At global
// scope, with the record's qualified name:
//
//   DORVANT_RECORD_CODEC(dorvant::records::MarkDTO);           // records/catalogue_records.hpp
//   DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::MarkDTO);  // records/catalogue_records.cpp
#define DORVANT_RECORD_CODEC(Type) extern template struct ::dorvant::types::RecordCodec<Type>
#define DORVANT_RECORD_CODEC_INSTANCE(Type) template struct ::dorvant::types::RecordCodec<Type>

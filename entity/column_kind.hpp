#pragma once
// The words a table declaration is written in: each column spec names the row record's field
// type, the declared column type and the flags. Everything else follows from them.

#include <cstdint>
#include <optional>
#include <string>

#include "database/statement_schema.hpp"

namespace dorvant::entity {

using database::DateTime;
using database::Decimal;
using database::DeclType;

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class T>
struct value_of {
  using type = T;
};
template <class T>
struct value_of<std::optional<T>> {
  using type = T;
};

template <class T, DeclType Decl, bool Unique = false>
struct ColumnSpec {
  using type = T;                                 // the row record's field type
  using value_type = typename value_of<T>::type;  // without the optional
  static constexpr DeclType decl = Decl;
  static constexpr bool nullable = is_optional<T>::value;
  static constexpr bool unique = Unique;
};

namespace col {
template <class T>
using Opt = std::optional<T>;

using Text = ColumnSpec<std::string, DeclType::Text>;
using OptText = ColumnSpec<Opt<std::string>, DeclType::Text>;
using UniqueText = ColumnSpec<std::string, DeclType::Text, true>;
using OptUniqueText = ColumnSpec<Opt<std::string>, DeclType::Text, true>;
using LongText = ColumnSpec<std::string, DeclType::LongText>;
using OptLongText = ColumnSpec<Opt<std::string>, DeclType::LongText>;
using OptI8 = ColumnSpec<Opt<std::int8_t>, DeclType::TinyInteger>;
using OptU8 = ColumnSpec<Opt<std::uint8_t>, DeclType::TinyUnsigned>;
using I32 = ColumnSpec<std::int32_t, DeclType::Integer>;
using OptI32 = ColumnSpec<Opt<std::int32_t>, DeclType::Integer>;
using I64 = ColumnSpec<std::int64_t, DeclType::BigInteger>;
using Bool = ColumnSpec<bool, DeclType::Boolean>;
using Double = ColumnSpec<double, DeclType::Double>;
using OptDouble = ColumnSpec<Opt<double>, DeclType::Double>;
using Dec = ColumnSpec<Decimal, DeclType::Decimal>;
using OptDec = ColumnSpec<Opt<Decimal>, DeclType::Decimal>;
using Time = ColumnSpec<DateTime, DeclType::TimestampTz>;
using OptTime = ColumnSpec<Opt<DateTime>, DeclType::TimestampTz>;
}  // namespace col

template <class Spec>
constexpr database::ColumnInfo column_info(std::string_view name) {
  return {
      name, database::FieldCodec<typename Spec::value_type>::kind, {Spec::decl, Spec::nullable, Spec::unique, false}};
}

}  // namespace dorvant::entity

#pragma once
// One declaration per table. A table module lists its columns once, as an X-macro of
// C(column, spec) entries (for `marks`: C(id, Text) C(name, Text) C(deleted_at, OptText) ...),
// and hands it to DORVANT_ENTITY(marks, COLUMNS, natural_key, Column::id);
// and gets from it, in its namespace: `Model` (the row record, one field per column in
// declared order, compared field by field), `Column` (the column enumeration), `Entity` (table
// name, fields, column infos, key), `table` (the statement layer's description), `column_name`,
// `column_def`, `all_columns` and `ActiveModel` (entity/active_model.hpp).

#include <array>
#include <cstddef>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "entity/column_kind.hpp"
#include "database/statement_exec.hpp"

namespace dorvant::entity {

// One field of a row record: the member and its column spec.
template <auto Member, class Spec>
struct Field {
  static constexpr auto member = Member;
  using spec = Spec;
  using type = typename Spec::type;
};

template <class First, class... Fs>
struct FieldList {
  using type = std::tuple<Fs...>;
};

enum class KeyKind { natural_key, auto_increment };

template <class E>
class ActiveModel;

template <class Column, class... Cs>
constexpr std::array<std::size_t, sizeof...(Cs)> key_positions(Cs... cs) {
  return {static_cast<std::size_t>(cs)...};
}

// Concept of a declared table.
template <class E>
concept EntityType = requires {
  typename E::Model;
  typename E::Column;
  typename E::Fields;
  E::info;
};

template <class E>
inline constexpr std::size_t column_count = std::tuple_size_v<typename E::Fields>;

template <class E, std::size_t I>
using field_at = std::tuple_element_t<I, typename E::Fields>;

// Calls f(std::integral_constant<std::size_t, I>{}) for the field at run-time position i.
template <class E, class F>
constexpr decltype(auto) visit_field(std::size_t i, F&& f) {
  return [&]<std::size_t... I>(std::index_sequence<I...>)->decltype(auto) {
    using R = decltype(f(std::integral_constant<std::size_t, 0>{}));
    if constexpr (std::is_void_v<R>) {
      ((i == I ? (f(std::integral_constant<std::size_t, I>{}), true) : false) || ...);
    } else {
      R out{};
      ((i == I ? (out = f(std::integral_constant<std::size_t, I>{}), true) : false) || ...);
      return out;
    }
  }
  (std::make_index_sequence<column_count<E>>{});
}

// The value of one column of a row record, as a value of the column's kind.
template <EntityType E>
database::Value get(const typename E::Model& model, typename E::Column column) {
  return visit_field<E>(static_cast<std::size_t>(column),
                        [&](auto i) { return database::Value(model.*field_at<E, decltype(i)::value>::member); });
}

// Reads row records of E from the rows of one statement, each column looked up by name once
// (prefix followed by the column name), and again if SQLite prepared the statement anew at its
// first step (a schema change since it was cached): its columns may then stand elsewhere.
template <EntityType E>
class RowReader {
 public:
  RowReader(const database::Rows& rows, std::string_view prefix) : names_(&prefixed_names(prefix)) { resolve(rows); }

  // The row record of the current row, or the first column's failure in declared order.
  [[nodiscard]] database::DbResult<typename E::Model> read(const database::Rows& rows) const {
    resolve(rows);
    typename E::Model model;
    std::optional<database::DbError> error;
    read_fields(rows.stmt(), model, error, std::make_index_sequence<column_count<E>>{});
    if (error) return std::unexpected(std::move(*error));
    return model;
  }

  // True when the column at the key's first position is NULL or missing (no joined row).
  bool key_is_null(const database::Rows& rows) const {
    resolve(rows);
    const int i = index_[E::info.key[0]];
    return i < 0 || database::column_is_null(rows.stmt(), i);
  }

 private:
  using Names = std::array<std::string, column_count<E>>;

  // The column names under a prefix ("", "A_", "B_"), made once for the program's life.
  static const Names& prefixed_names(std::string_view prefix) {
    static std::mutex lock;
    static std::map<std::string, Names, std::less<>> made;  // a node stays where it was made
    const std::lock_guard guard(lock);
    auto at = made.find(prefix);
    if (at == made.end()) {
      Names names;
      for (std::size_t i = 0; i < column_count<E>; ++i)
        names[i] = std::string(prefix) + std::string(E::info.columns[i].name);
      at = made.emplace(std::string(prefix), std::move(names)).first;
    }
    return at->second;
  }

  template <std::size_t... I>
  void read_fields(sqlite3_stmt* stmt, typename E::Model& model, std::optional<database::DbError>& error,
                   std::index_sequence<I...>) const {
    (read_field<I>(stmt, model, error) && ...);
  }

  template <std::size_t I>
  bool read_field(sqlite3_stmt* stmt, typename E::Model& model, std::optional<database::DbError>& error) const {
    using F = field_at<E, I>;
    auto v = database::FieldReader<typename F::type>::read(stmt, index_[I], (*names_)[I]);
    if (!v) {
      error = std::move(v.error());
      return false;
    }
    model.*F::member = std::move(*v);
    return true;
  }

  void resolve(const database::Rows& rows) const {
    const int layout = rows.layout();
    if (layout == layout_) return;
    const auto& columns = rows.column_names();
    // The columns usually stand in declared order, one after another: each is looked for where
    // the one before it ended first.
    std::size_t next = 0;
    for (std::size_t i = 0; i < column_count<E>; ++i) {
      const std::string_view name = (*names_)[i];
      std::size_t at = next < columns.size() && columns[next] == name ? next : columns.size();
      for (std::size_t c = 0; at == columns.size() && c < columns.size(); ++c)
        if (columns[c] == name) at = c;
      index_[i] = at == columns.size() ? -1 : static_cast<int>(at);
      if (at != columns.size()) next = at + 1;
    }
    layout_ = layout;
  }

  const Names* names_;
  mutable std::array<int, column_count<E>> index_{};
  mutable int layout_ = -1;
};

// Reads the current row of `rows` as a row record of E (a one-off: looks the names up again).
template <EntityType E>
[[nodiscard]] database::DbResult<typename E::Model> read_row(const database::Rows& rows, std::string_view prefix = "") {
  return RowReader<E>(rows, prefix).read(rows);
}

}  // namespace dorvant::entity

// --- the declaration macro

#define DORVANT_ENTITY_FIELD(name, spec) ::dorvant::entity::col::spec::type name{};
#define DORVANT_ENTITY_ENUMERATOR(name, spec) name,
#define DORVANT_ENTITY_INFO(name, spec) ::dorvant::entity::column_info<::dorvant::entity::col::spec>(#name),
#define DORVANT_ENTITY_FIELDTYPE(name, spec) , ::dorvant::entity::Field<&Model::name, ::dorvant::entity::col::spec>

#define DORVANT_ENTITY(TABLE, COLUMNS, KEY_KIND, ...)                                                         \
  struct Model {                                                                                              \
    COLUMNS(DORVANT_ENTITY_FIELD)                                                                             \
    bool operator==(const Model&) const = default;                                                            \
  };                                                                                                          \
  enum class Column : std::size_t { COLUMNS(DORVANT_ENTITY_ENUMERATOR) };                                     \
  inline constexpr ::dorvant::database::ColumnInfo column_infos[] = {COLUMNS(DORVANT_ENTITY_INFO)};           \
  inline constexpr auto primary_key = ::dorvant::entity::key_positions<Column>(__VA_ARGS__);                  \
  struct Entity {                                                                                             \
    using Model = TABLE::Model;                                                                               \
    using Column = TABLE::Column;                                                                             \
    using Fields = ::dorvant::entity::FieldList<void COLUMNS(DORVANT_ENTITY_FIELDTYPE)>::type;                \
    static constexpr std::string_view name = #TABLE;                                                          \
    static constexpr bool auto_increment =                                                                    \
        ::dorvant::entity::KeyKind::KEY_KIND == ::dorvant::entity::KeyKind::auto_increment;                   \
    static constexpr ::dorvant::database::TableInfo info{name, column_infos, primary_key, auto_increment};    \
  };                                                                                                          \
  inline constexpr const ::dorvant::database::TableInfo& table = Entity::info;                                \
  using ActiveModel = ::dorvant::entity::ActiveModel<Entity>;                                                 \
  constexpr std::string_view column_name(Column c) { return column_infos[static_cast<std::size_t>(c)].name; } \
  constexpr ::dorvant::database::ColumnDef column_def(Column c) {                                             \
    return column_infos[static_cast<std::size_t>(c)].def;                                                     \
  }                                                                                                           \
  inline ::dorvant::database::ColumnRef ref(Column c) {                                                       \
    return ::dorvant::database::ColumnRef(table, static_cast<std::size_t>(c));                                \
  }                                                                                                           \
  constexpr auto all_columns() {                                                                              \
    std::array<Column, std::size(column_infos)> out{};                                                        \
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<Column>(i);                             \
    return out;                                                                                               \
  }

// The columns most synchronised tables end with.
#define DORVANT_SYNC_STAMPS(C) \
  C(device_id, Text)           \
  C(created_at, Text)          \
  C(updated_at, Text)          \
  C(deleted_at, OptText)       \
  C(version, I64)

#pragma once
// Reading and writing rows of a declared table through the statement layer: insert (one or
// many change-tracking forms), update by key, select into row records, and selections of a
// table together with a related one under the prefixes "A_" and "B_".

#include <bitset>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "entity/active_model.hpp"
#include "entity/relation.hpp"

namespace dorvant::entity {

using database::Conn;
using database::DbResult;
using database::Value;

// The current time in the form the row stamps `created_at` / `updated_at` are written in.
std::string row_stamp_now();

// What an insert reports: the key of the new row.
struct InsertResult {
  std::vector<Value> key;
};

namespace detail {

template <class E>
using Mask = std::bitset<column_count<E>>;

template <class E>
Mask<E> present_mask(const ActiveModel<E>& am) {
  Mask<E> m;
  for (std::size_t i = 0; i < column_count<E>; ++i) m[i] = am.present(i);
  return m;
}

template <class E>
std::vector<std::size_t> positions(const Mask<E>& mask) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < column_count<E>; ++i)
    if (mask[i]) out.push_back(i);
  return out;
}

// INSERT text for a set of columns and a row count, kept once built.
template <class E>
const std::string& insert_sql(const Mask<E>& mask, std::size_t rows) {
  static std::mutex lock;
  static std::unordered_map<std::string, std::string> built;
  const std::string key = mask.to_string() + "#" + std::to_string(rows);
  std::lock_guard guard(lock);
  auto it = built.find(key);
  if (it == built.end()) {
    const auto cols = positions<E>(mask);
    std::vector<std::vector<Value>> placeholder_rows(rows, std::vector<Value>(cols.size()));
    auto stmt = database::insert_statement(E::info, cols, placeholder_rows);
    it = built.emplace(key, stmt ? std::move(stmt->sql) : std::string()).first;
  }
  return it->second;
}

// Binds the present fields of one form from parameter `first` on; the next free parameter.
template <class E>
[[nodiscard]] DbResult<int> bind_present(const Conn& conn, sqlite3_stmt* stmt, const ActiveModel<E>& am, int first) {
  int next = first;
  bool ok = true;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((ok = ok && (!am.present(I) || database::bind_field(stmt, next++, am.values().*field_at<E, I>::member) == 0)),
     ...);
  }
  (std::make_index_sequence<column_count<E>>{});
  if (!ok) return std::unexpected(database::last_error(conn));
  return next;
}

// Fills the creation and change stamps of a new row that the caller left not set, so the
// schema's literal defaults never reach a row the program creates.
template <class E>
void stamp_new_row(ActiveModel<E>& am, std::string& now) {
  static constexpr std::array<std::optional<std::size_t>, 2> stamps{E::info.find("created_at"),
                                                                    E::info.find("updated_at")};
  for (const auto& i : stamps) {
    if (!i || E::info.columns[*i].kind != database::ValueKind::Text) continue;
    const auto c = static_cast<typename E::Column>(*i);
    if (am.state(c) != SlotState::NotSet) continue;
    if (now.empty()) now = row_stamp_now();
    // A stamp column holds text and `now` is text: the set cannot be refused.
    (void)am.set(c, Value(now));
  }
}

template <class E>
database::Condition key_condition(const std::vector<Value>& key) {
  std::vector<database::Condition> parts;
  for (std::size_t k = 0; k < E::info.key.size() && k < key.size(); ++k)
    parts.push_back(database::eq(database::ColumnRef(E::info, E::info.key[k]), key[k]));
  return parts.size() == 1 ? std::move(parts[0]) : database::all_of(std::move(parts));
}

// The new row's key: from the form, or the row id the database assigned.
template <class E>
[[nodiscard]] DbResult<InsertResult> inserted_key(const Conn& conn, const ActiveModel<E>& am) {
  if (auto key = am.key_value()) return InsertResult{std::move(*key)};
  if constexpr (E::auto_increment) {
    const auto id = database::last_insert_rowid(conn);
    if (id < INT32_MIN || id > INT32_MAX) return std::unexpected(database::last_insert_id_error());
    return InsertResult{{Value(static_cast<std::int32_t>(id))}};
  } else {
    return std::unexpected(database::last_insert_id_error());
  }
}

}  // namespace detail

// Inserts one row: every set or unchanged slot, in declared order; not-set slots are left to
// the table's defaults (creation and change stamps are filled with the current time).
template <class E>
[[nodiscard]] DbResult<InsertResult> insert(const Conn& conn, ActiveModel<E> am) {
  std::string now;
  detail::stamp_new_row(am, now);
  const auto mask = detail::present_mask(am);
  auto rows = DORVANT_TRY(database::prepare(conn, detail::insert_sql<E>(mask, 1)));
  DORVANT_TRY(detail::bind_present(conn, rows.stmt(), am, 1));
  DORVANT_TRY(rows.next());
  return detail::inserted_key(conn, am);
}

// Selects rows of E into row records.
template <class E>
[[nodiscard]] DbResult<std::vector<typename E::Model>> fetch_all(const Conn& conn, const database::Select& select) {
  const auto built = DORVANT_TRY(select.build());
  auto rows = DORVANT_TRY(database::run(conn, built));
  const RowReader<E> reader(rows, "");
  std::vector<typename E::Model> out;
  for (;;) {
    if (!DORVANT_TRY(rows.next())) return out;
    out.push_back(DORVANT_TRY(reader.read(rows)));
  }
}

namespace detail {

// Prepares a statement text and binds `values` to its parameters in order (without copies: they
// must outlive the rows).
[[nodiscard]] inline DbResult<database::Rows> run_text(const Conn& conn, const std::string& sql,
                                                       const std::vector<Value>& values) {
  auto rows = DORVANT_TRY(database::prepare(conn, sql));
  for (std::size_t i = 0; i < values.size(); ++i)
    if (database::bind_value(rows.stmt(), static_cast<int>(i + 1), values[i]) != 0)
      return std::unexpected(database::last_error(conn));
  return rows;
}

// Every row of E the rows give.
template <class E>
[[nodiscard]] DbResult<std::vector<typename E::Model>> read_all(database::Rows& rows) {
  const RowReader<E> reader(rows, "");
  std::vector<typename E::Model> out;
  while (DORVANT_TRY(rows.next())) out.push_back(DORVANT_TRY(reader.read(rows)));
  return out;
}

}  // namespace detail

// A statement whose only values are the `count` values of one IN list (the rows of some ids):
// `make()` builds it the first time this thread asks for `shape` (a number the caller gives each
// form of its statement) and `count` at this place in the code (`Site`, a type of the caller's
// own), and only its text is kept and given again after that. Nullptr when the statement built
// binds other values than the list's.
template <class Site, class Make>
[[nodiscard]] DbResult<const std::string*> in_list_text(std::size_t shape, std::size_t count, const Make& make) {
  thread_local std::unordered_map<std::size_t, std::unordered_map<std::size_t, std::string>> texts;
  auto& of_shape = texts[shape];
  if (const auto at = of_shape.find(count); at != of_shape.end()) return &at->second;
  auto built = DORVANT_TRY(make());
  if (built.binds.size() != count) return nullptr;
  return &of_shape.emplace(count, std::move(built.sql)).first->second;
}

// The rows of E whose `column` is one of `values`, in the order of `order` (when given), as
// fetch_all of that SELECT gives them; the text is built once per thread and number of values.
template <class E>
[[nodiscard]] DbResult<std::vector<typename E::Model>> fetch_where_in(
    const Conn& conn, typename E::Column column, const std::vector<Value>& values,
    std::optional<std::pair<typename E::Column, database::Order>> order = std::nullopt) {
  const auto select = [&] {
    database::Select out(E::info);
    out.where(database::is_in(database::ColumnRef(E::info, static_cast<std::size_t>(column)), values));
    if (order) out.order_by(database::ColumnRef(E::info, static_cast<std::size_t>(order->first)), order->second);
    return out;
  };
  // One kept text per column, order and count.
  struct Site {};
  const std::size_t shape =
      static_cast<std::size_t>(column) * (2 * column_count<E> + 1) +
      (order ? 1 + static_cast<std::size_t>(order->first) * 2 + (order->second == database::Order::Desc ? 1 : 0) : 0);
  const std::string* text = nullptr;
  if (!values.empty()) text = DORVANT_TRY(in_list_text<Site>(shape, values.size(), [&] { return select().build(); }));
  if (!text) return fetch_all<E>(conn, select());
  auto rows = DORVANT_TRY(detail::run_text(conn, *text, values));
  return detail::read_all<E>(rows);
}

// The first selected row, if any.
template <class E>
[[nodiscard]] DbResult<std::optional<typename E::Model>> fetch_one(const Conn& conn, database::Select select) {
  select.limit(1);
  auto all = DORVANT_TRY(fetch_all<E>(conn, select));
  if (all.empty()) return std::optional<typename E::Model>();
  return std::optional<typename E::Model>(std::move(all.front()));
}

// The row with this key (one value per key column), if any.
template <class E>
[[nodiscard]] DbResult<std::optional<typename E::Model>> find_by_key(const Conn& conn, const std::vector<Value>& key) {
  if (key.size() != E::info.key.size())
    return std::unexpected(database::faulty_request_error("key value does not fit the key"));
  const auto select = [&] {
    database::Select out(E::info);
    out.where(detail::key_condition<E>(key));
    out.limit(1);
    return out;
  };
  // The text is the table's alone (every value is bound): built once, at the first call. Its
  // parameters are the key's values, then the limit of one row.
  static const std::optional<std::string> text = [&]() -> std::optional<std::string> {
    auto built = select().build();
    if (!built || built->binds.size() != key.size() + 1) return std::nullopt;
    return std::move(built->sql);
  }();
  if (!text) return fetch_one<E>(conn, select());
  auto rows = DORVANT_TRY(database::prepare(conn, *text));
  int next = 1;
  for (const auto& value : key)
    if (database::bind_value(rows.stmt(), next++, value) != 0) return std::unexpected(database::last_error(conn));
  if (database::bind_value(rows.stmt(), next, Value(std::int64_t{1})) != 0)
    return std::unexpected(database::last_error(conn));
  const RowReader<E> reader(rows, "");
  if (!DORVANT_TRY(rows.next())) return std::optional<typename E::Model>();
  return std::optional<typename E::Model>(DORVANT_TRY(reader.read(rows)));
}

// Inserts one row and reads it back as stored.
template <class E>
[[nodiscard]] DbResult<typename E::Model> insert_and_fetch(const Conn& conn, ActiveModel<E> am) {
  const auto inserted = DORVANT_TRY(insert(conn, std::move(am)));
  auto row = DORVANT_TRY(find_by_key<E>(conn, inserted.key));
  if (!row) return std::unexpected(database::inserted_item_not_found_error());
  return std::move(*row);
}

// Inserts several rows in one statement. Every form must have the same columns present;
// otherwise nothing is written.
template <class E>
[[nodiscard]] DbResult<void> insert_many(const Conn& conn, std::vector<ActiveModel<E>> forms) {
  if (forms.empty()) return {};
  std::string now;
  for (auto& f : forms) detail::stamp_new_row(f, now);
  const auto mask = detail::present_mask(forms.front());
  for (const auto& f : forms)
    if (detail::present_mask(f) != mask)
      return std::unexpected(database::faulty_request_error("insert rows differ in their columns"));
  auto rows = DORVANT_TRY(database::prepare(conn, detail::insert_sql<E>(mask, forms.size())));
  int next = 1;
  for (const auto& f : forms) next = DORVANT_TRY(detail::bind_present(conn, rows.stmt(), f, next));
  DORVANT_TRY(rows.next());
  return {};
}

// Updates the row the key slots address: only set slots that are not key columns are written.
// Returns the number of rows changed (0 when no slot is set). A form without its key is refused.
template <class E>
[[nodiscard]] DbResult<std::int64_t> update(const Conn& conn, const ActiveModel<E>& am) {
  const auto key = am.key_value();
  if (!key) return std::unexpected(database::faulty_request_error("update without a key value"));
  std::vector<std::pair<std::size_t, Value>> sets;
  for (std::size_t i = 0; i < column_count<E>; ++i) {
    const auto c = static_cast<typename E::Column>(i);
    bool is_key = false;
    for (const auto k : E::info.key) is_key = is_key || k == i;
    if (!is_key && am.state(c) == SlotState::Set) sets.emplace_back(i, get<E>(am.values(), c));
  }
  if (sets.empty()) return 0;
  return database::execute(conn,
                           DORVANT_TRY(database::update_statement(E::info, sets, detail::key_condition<E>(*key))));
}

// Deletes the row with this key; the number of rows removed.
template <class E>
[[nodiscard]] DbResult<std::int64_t> delete_by_key(const Conn& conn, const std::vector<Value>& key) {
  if (key.size() != E::info.key.size())
    return std::unexpected(database::faulty_request_error("key value does not fit the key"));
  return database::execute(conn, DORVANT_TRY(database::delete_statement(E::info, detail::key_condition<E>(key))));
}

// --- related rows

// SELECT of A under "A_" with B left-joined along `relation` under "B_". The relation must go
// between A and B, in either direction.
template <class A, class B>
[[nodiscard]] DbResult<database::Select> select_also_related(const RelationDef& relation) {
  database::Select select(A::info, "A_");
  if (relation.from_table == A::name && relation.to_table == B::name) {
    select.join(database::JoinKind::Left, B::info, database::ColumnRef::named(A::info, relation.from_col),
                database::ColumnRef::named(B::info, relation.to_col), "B_");
  } else if (relation.to_table == A::name && relation.from_table == B::name) {
    select.join(database::JoinKind::Left, B::info, database::ColumnRef::named(A::info, relation.to_col),
                database::ColumnRef::named(B::info, relation.from_col), "B_");
  } else {
    return std::unexpected(database::faulty_request_error("relation does not join these tables"));
  }
  return select;
}

// Each row of A with its related row of B, or with none when the join found no row.
template <class A, class B>
[[nodiscard]] DbResult<std::vector<std::pair<typename A::Model, std::optional<typename B::Model>>>> fetch_also_related(
    const Conn& conn, const database::Select& select) {
  const auto built = DORVANT_TRY(select.build());
  auto rows = DORVANT_TRY(database::run(conn, built));
  const RowReader<A> a(rows, "A_");
  const RowReader<B> b(rows, "B_");
  std::vector<std::pair<typename A::Model, std::optional<typename B::Model>>> out;
  for (;;) {
    if (!DORVANT_TRY(rows.next())) return out;
    auto left = DORVANT_TRY(a.read(rows));
    std::optional<typename B::Model> right;
    if (!b.key_is_null(rows)) right = DORVANT_TRY(b.read(rows));
    out.emplace_back(std::move(left), std::move(right));
  }
}

// The rows of T related to one row of S along a join path (through its link table, if any).
template <class S, class T>
[[nodiscard]] DbResult<std::vector<typename T::Model>> find_related(const Conn& conn, const JoinPath& path,
                                                                    const typename S::Model& start,
                                                                    const database::TableInfo* link = nullptr) {
  const auto& first = path.via ? *path.via : path.target;
  const auto start_col = S::info.find(first.from_col);
  if (first.from_table != S::name || !start_col || path.target.to_table != T::name)
    return std::unexpected(database::faulty_request_error("join path does not start at this table"));
  const Value key = get<S>(start, static_cast<typename S::Column>(*start_col));
  database::Select select(T::info);
  if (!path.via) {
    select.where(database::eq(database::ColumnRef::named(T::info, path.target.to_col), key));
  } else {
    if (!link || link->name != path.via->to_table)
      return std::unexpected(database::faulty_request_error("join path needs its link table"));
    select.join(database::JoinKind::Inner, *link, database::ColumnRef::named(*link, path.target.from_col),
                database::ColumnRef::named(T::info, path.target.to_col));
    select.where(database::eq(database::ColumnRef::named(*link, path.via->to_col), key));
  }
  return fetch_all<T>(conn, select);
}

}  // namespace dorvant::entity

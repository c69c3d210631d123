/*
 * Stores and loads units, marks, taxes and groups, and turns their rows into records. Single and
 * list reads go through the `rows::` helpers, lookups by many ids through `for_id_chunks`, and
 * both end in a `*_from_model` conversion. Groups take a longer path, `build_groups`, which reads
 * the marks and linked discounts of the whole list in batches before it assembles the records. A
 * save starts from `save_form`, puts the DTO's fields over it and hands the form to
 * `sync::save_and_queue_change` in the caller's transaction. A group save also replaces the
 * group's discount links, but requeuing the affected discounts is a separate call,
 * `requeue_linked_discounts`.
 */
#include "repositories/catalogue/reference_repository.hpp"

#include <SQLiteCpp/Database.h>

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "entity/crud.hpp"
#include "entity/discount_to_group.hpp"
#include "entity/discounts.hpp"
#include "database/statement.hpp"
#include "repositories/catalogue/catalogue_errors.hpp"
#include "repositories/db_result.hpp"
#include "repositories/soft_delete_rows.hpp"
#include "shared/types/ids.hpp"
#include "shared/types/json.hpp"

namespace dorvant::repositories {

namespace units = entity::units;
namespace marks = entity::marks;
namespace taxes = entity::taxes;
namespace groups = entity::groups;
namespace links = entity::discount_to_group;
namespace discounts = entity::discounts;
using database::Value;
using records::DiscountEntity;
using records::GroupEntity;
using records::MarkEntity;
using records::TaxEntity;
using records::UnitEntity;

namespace {

// The column is looked up by its text name in the entity's info, so generic code can address a
// column such as `id` without knowing the entity's own column enum.
template <class E>
database::ColumnRef column(std::string_view name) {
  return database::ColumnRef::named(E::info, name);
}

// The distinct ids of the list, in first-seen order.
std::vector<std::string> distinct_ids(std::span<const std::string> ids) {
  std::vector<std::string> out;
  out.reserve(ids.size());
  // The keys are views into the caller's strings, so `ids` must stay unchanged while this runs.
  // For b, a, b the second b is already in `seen`, and the result is b, a.
  std::unordered_map<std::string_view, bool> seen;
  for (const auto& id : ids)
    if (seen.emplace(id, true).second) out.push_back(id);
  return out;
}

// Runs `read` on each chunk of at most kIdChunk distinct ids.
template <class Read>
Result<void> for_id_chunks(std::span<const std::string> ids, Read&& read) {
  // Repeats are dropped over the whole list before it is cut. An id standing in two chunks would
  // otherwise have its rows read twice.
  const auto unique = distinct_ids(ids);
  // An empty list never calls `read` and succeeds, so a reader can count on at least one id per
  // chunk. With 2 * kIdChunk + 1 distinct ids there are three calls, the last with a single id.
  for (std::size_t first = 0; first < unique.size(); first += kIdChunk) {
    const auto last = std::min(unique.size(), first + kIdChunk);
    std::vector<Value> chunk;
    chunk.reserve(last - first);
    for (std::size_t i = first; i < last; ++i) chunk.emplace_back(unique[i]);
    // The first chunk that fails ends the loop, and its error becomes the result.
    DORVANT_TRY(read(std::move(chunk)));
  }
  return {};
}

// The rows of these ids, soft-deleted ones included, since the select filters on `id` alone. An id
// without a row is simply absent and no order is requested, so callers must match rows by their
// `id` and not by position in `ids`.
template <class E>
Result<std::vector<typename E::Model>> fetch_rows_by_ids(const database::Conn& conn, std::span<const std::string> ids) {
  std::vector<typename E::Model> out;
  DORVANT_TRY(for_id_chunks(ids, [&](std::vector<Value>&& chunk) -> Result<void> {
    database::Select select(E::info);
    select.where(database::is_in(column<E>("id"), std::move(chunk)));
    auto rows = DORVANT_TRY(from_db(entity::fetch_all<E>(conn, select)));
    std::ranges::move(rows, std::back_inserter(out));
    return {};
  }));
  return out;
}

// Takes the rows by value so that each one can be moved into `convert`. The output keeps their
// order and has one element per row.
template <class Out, class Rows, class Convert>
std::vector<Out> convert_all(Rows rows, Convert convert) {
  std::vector<Out> out;
  out.reserve(rows.size());
  for (auto& row : rows) out.push_back(convert(std::move(row)));
  return out;
}

// The form of a save: a new row with a fresh id, or the stored row (any) made live again.
template <class E>
Result<entity::ActiveModel<E>> save_form(SQLite::Database& tx, const std::optional<std::string>& id) {
  using C = typename E::Column;
  // Without an id the form holds nothing but the new key, so the caller has to put the remaining
  // fields of the row itself.
  if (!id) {
    entity::ActiveModel<E> form;
    form.template put<C::id>(types::uuid_v4());
    return form;
  }
  // The lookup ignores liveness, so a soft-deleted row can be saved again. An id that matches no
  // row is refused and not inserted under that id.
  auto stored = DORVANT_TRY(rows::find_row<E>(database::Conn(tx), *id, Liveness::Any));
  if (!stored) return std::unexpected(err_nothing_updated());
  // Starting from the stored model carries over the columns that the caller does not put, such as
  // `created_at`. Clearing `deleted_at` is what makes a soft-deleted row live again.
  auto form = entity::ActiveModel<E>::from_model(std::move(*stored));
  form.template put<C::deleted_at>(std::nullopt);
  return form;
}

// Deletes by primary key whatever the row's `deleted_at`, and queues no change record.
template <class E>
Result<std::int64_t> delete_permanently(const database::Conn& conn, std::string_view id) {
  return from_db(entity::delete_by_key<E>(conn, {Value(id)}));
}

// The group records of these rows, their marks and discounts read in batches.
Result<std::vector<GroupEntity>> build_groups(const database::Conn& conn, std::vector<GroupRow> rows) {
  // The ids are gathered first because the loop at the end moves the rows' fields away. `mark_ids`
  // may hold repeats when groups share a mark; `for_id_chunks` drops them.
  std::vector<std::string> group_ids;
  std::vector<std::string> mark_ids;
  for (const auto& row : rows) {
    group_ids.push_back(row.id);
    if (row.mark_id) mark_ids.push_back(*row.mark_id);
  }
  // Only groups with at least one linked discount come back, each once. The others are missing
  // from `discounts_of` and keep an empty discount list below.
  auto linked = DORVANT_TRY(find_group_discounts(conn, group_ids));
  std::unordered_map<std::string, std::vector<DiscountEntity>> discounts_of;
  for (auto& g : linked) discounts_of.emplace(std::move(g.group_id), std::move(g.discounts));
  std::unordered_map<std::string, MarkEntity> live_marks;
  for (auto& mark : DORVANT_TRY(fetch_rows_by_ids<marks::Entity>(conn, mark_ids))) {
    // A soft-deleted mark is left out, so its group gets no mark. The linked discounts have no
    // such filter and are attached even when soft-deleted.
    if (mark.deleted_at) continue;
    // The key is copied before the mark is moved. With both in the one `emplace` call, the move
    // could run first and leave an empty key.
    auto id = mark.id;
    live_marks.emplace(std::move(id), mark_from_model(std::move(mark)));
  }

  std::vector<GroupEntity> out;
  out.reserve(rows.size());
  for (auto& row : rows) {
    GroupEntity g;
    if (row.mark_id) {
      // Copied and not moved, because several groups can point to the same mark.
      if (auto it = live_marks.find(*row.mark_id); it != live_marks.end()) g.mark = it->second;
    }
    if (auto it = discounts_of.find(row.id); it != discounts_of.end()) g.discounts = it->second;
    g.group_type = group_type_from_text(row.group_type);
    g.name = std::move(row.name);
    g.parent_id = std::move(row.parent_id);
    g.device_id = std::move(row.device_id);
    g.created_at = std::move(row.created_at);
    g.updated_at = std::move(row.updated_at);
    g.deleted_at = std::move(row.deleted_at);
    g.version = row.version;
    // The id is moved last, since the discount lookup above still needs it.
    g.id = std::move(row.id);
    out.push_back(std::move(g));
  }
  return out;
}

}  // namespace

types::AppError err_unit_not_found() { return types::AppError::DBDataNotFound(error_codes::kUnitNotFound); }
types::AppError err_mark_not_found() { return types::AppError::DBDataNotFound(error_codes::kMarkNotFound); }
types::AppError err_tax_not_found() { return types::AppError::DBDataNotFound(error_codes::kTaxNotFound); }
types::AppError err_group_not_found() { return types::AppError::DBDataNotFound(error_codes::kGroupNotFound); }
// Raised by `save_form` when a save names an id without a row. It is a Database error and not
// DBDataNotFound, so callers that branch on the kind of error see it differently from the four
// above.
types::AppError err_nothing_updated() { return types::AppError::Database("None of the records are updated"); }

// ---- Rows to records

UnitEntity unit_from_model(UnitRow row) {
  UnitEntity u;
  u.id = std::move(row.id);
  u.name = std::move(row.name);
  u.short_name = std::move(row.short_name);
  u.device_id = std::move(row.device_id);
  u.created_at = std::move(row.created_at);
  u.updated_at = std::move(row.updated_at);
  u.deleted_at = std::move(row.deleted_at);
  u.version = row.version;
  return u;
}

MarkEntity mark_from_model(MarkRow row) {
  MarkEntity m;
  m.id = std::move(row.id);
  m.name = std::move(row.name);
  m.device_id = std::move(row.device_id);
  m.created_at = std::move(row.created_at);
  m.updated_at = std::move(row.updated_at);
  m.deleted_at = std::move(row.deleted_at);
  m.version = row.version;
  return m;
}

TaxEntity tax_from_model(TaxRow row) {
  TaxEntity t;
  t.id = std::move(row.id);
  t.name = std::move(row.name);
  t.short_name = std::move(row.short_name);
  t.rate = row.rate;
  t.is_inclusive = row.is_inclusive;
  t.d_begin = row.d_begin;
  // An order type text that cannot be parsed reads as Income instead of failing the load. The
  // fallback for a linked discount is Sale.
  t.order_type = types::parse_enum_or(row.order_type, records::OrderType::Income);
  t.device_id = std::move(row.device_id);
  t.created_at = std::move(row.created_at);
  t.updated_at = std::move(row.updated_at);
  t.deleted_at = std::move(row.deleted_at);
  t.version = row.version;
  return t;
}

records::DiscountEntity linked_discount_from_model(entity::discounts::Model row) {
  using records::DiscountEntity;
  DiscountEntity d;
  d.id = std::move(row.id);
  d.name = std::move(row.name);
  // Texts that cannot be parsed fall back to Price, Money and Percent here, so one odd row does
  // not fail the whole list.
  d.discount_type = types::parse_enum_or(row.discount_type, records::DiscountType::Price);
  d.discount_bound_type = types::parse_enum_or(row.discount_bound_type, records::DiscountBoundType::Money);
  d.discount_unit_type = types::parse_enum_or(row.discount_unit_type, records::DiscountUnitType::Percent);
  // The product type has no fallback: a null column and an unknown text both leave the field
  // empty.
  if (row.product_type) {
    if (auto t = types::parse_enum_text<records::ProductType>(*row.product_type)) d.product_type = *t;
  }
  d.bound = row.bound;
  d.value = row.value;
  d.order_type = types::parse_enum_or(row.order_type, records::OrderType::Sale);
  if (row.order_types) {
    // `order_types` is a JSON array of names held as text. Text that does not parse, or is not an
    // array, gives an empty list, and entries that are not strings or not known names are passed
    // over. An array of one known name, one unknown name and a number thus yields one entry.
    if (auto list = types::parse_json(*row.order_types); list && list->as_array()) {
      for (const auto& item : *list->as_array()) {
        if (const auto* name = item.as_string()) {
          if (auto t = types::parse_enum_text<records::OrderType>(*name)) d.order_types.push_back(*t);
        }
      }
    }
  }
  d.only_above_bound = row.only_above_bound;
  d.device_id = std::move(row.device_id);
  d.created_at = std::move(row.created_at);
  d.updated_at = std::move(row.updated_at);
  d.deleted_at = std::move(row.deleted_at);
  d.version = row.version;
  return d;
}

// Unknown text reads as No.
records::GroupType group_type_from_text(std::string_view text) {
  return types::parse_enum_or(text, records::GroupType::No);
}

// Wraps the row in a list of one so that a single group follows the same rules as a list,
// including the skipped soft-deleted mark. `build_groups` returns one record per row, so `front()`
// has an element.
Result<GroupEntity> group_from_model(const database::Conn& conn, GroupRow row) {
  std::vector<GroupRow> one;
  one.push_back(std::move(row));
  auto built = DORVANT_TRY(build_groups(conn, std::move(one)));
  return std::move(built.front());
}

// ---- Reads

Result<std::vector<UnitEntity>> list_units(const database::Conn& conn, Liveness which) {
  return convert_all<UnitEntity>(DORVANT_TRY(rows::list_rows<units::Entity>(conn, which)), unit_from_model);
}

Result<std::vector<MarkEntity>> list_marks(const database::Conn& conn, Liveness which) {
  return convert_all<MarkEntity>(DORVANT_TRY(rows::list_rows<marks::Entity>(conn, which)), mark_from_model);
}

Result<std::vector<TaxEntity>> list_taxes(const database::Conn& conn, Liveness which) {
  return convert_all<TaxEntity>(DORVANT_TRY(rows::list_rows<taxes::Entity>(conn, which)), tax_from_model);
}

Result<std::vector<GroupEntity>> list_groups(const database::Conn& conn, Liveness which) {
  // `which` selects the groups only. It does not reach the marks and discounts, which follow the
  // rules of `build_groups`.
  return build_groups(conn, DORVANT_TRY(rows::list_rows<groups::Entity>(conn, which)));
}

// The `find_*_row` functions report a missing row as an empty optional and leave it to the caller
// whether that is an error. The `find_*_by_id` functions turn it into one.
Result<std::optional<UnitRow>> find_unit_row(const database::Conn& conn, std::string_view id, Liveness which) {
  return rows::find_row<units::Entity>(conn, id, which);
}
Result<std::optional<MarkRow>> find_mark_row(const database::Conn& conn, std::string_view id, Liveness which) {
  return rows::find_row<marks::Entity>(conn, id, which);
}
Result<std::optional<TaxRow>> find_tax_row(const database::Conn& conn, std::string_view id, Liveness which) {
  return rows::find_row<taxes::Entity>(conn, id, which);
}
Result<std::optional<GroupRow>> find_group_row(const database::Conn& conn, std::string_view id, Liveness which) {
  return rows::find_row<groups::Entity>(conn, id, which);
}

// A soft-deleted unit counts as missing here and gives the same not-found error as an unknown id.
// The mark, tax and group versions below behave alike.
Result<UnitEntity> find_unit_by_id(const database::Conn& conn, std::string_view id) {
  return unit_from_model(
      DORVANT_TRY(rows::require_row<units::Entity>(conn, id, Liveness::LiveOnly, err_unit_not_found)));
}
Result<MarkEntity> find_mark_by_id(const database::Conn& conn, std::string_view id) {
  return mark_from_model(
      DORVANT_TRY(rows::require_row<marks::Entity>(conn, id, Liveness::LiveOnly, err_mark_not_found)));
}
Result<TaxEntity> find_tax_by_id(const database::Conn& conn, std::string_view id) {
  return tax_from_model(DORVANT_TRY(rows::require_row<taxes::Entity>(conn, id, Liveness::LiveOnly, err_tax_not_found)));
}
Result<GroupEntity> find_group_by_id(const database::Conn& conn, std::string_view id) {
  return group_from_model(
      conn, DORVANT_TRY(rows::require_row<groups::Entity>(conn, id, Liveness::LiveOnly, err_group_not_found)));
}

// Unlike `find_unit_by_id`, the list lookups return soft-deleted rows too and raise no error for
// an id without a row. The result may therefore be shorter than `ids` and in another order.
Result<std::vector<UnitEntity>> find_units_by_ids(const database::Conn& conn, std::span<const std::string> ids) {
  return convert_all<UnitEntity>(DORVANT_TRY(fetch_rows_by_ids<units::Entity>(conn, ids)), unit_from_model);
}
Result<std::vector<MarkEntity>> find_marks_by_ids(const database::Conn& conn, std::span<const std::string> ids) {
  return convert_all<MarkEntity>(DORVANT_TRY(fetch_rows_by_ids<marks::Entity>(conn, ids)), mark_from_model);
}
Result<std::vector<TaxEntity>> find_taxes_by_ids(const database::Conn& conn, std::span<const std::string> ids) {
  return convert_all<TaxEntity>(DORVANT_TRY(fetch_rows_by_ids<taxes::Entity>(conn, ids)), tax_from_model);
}
Result<std::vector<GroupEntity>> find_groups_by_ids(const database::Conn& conn, std::span<const std::string> ids) {
  return build_groups(conn, DORVANT_TRY(fetch_rows_by_ids<groups::Entity>(conn, ids)));
}

Result<std::vector<GroupDiscounts>> find_group_discounts(const database::Conn& conn,
                                                         std::span<const std::string> group_ids) {
  std::vector<GroupDiscounts> out;
  // Maps a group id to its index in `out`. An index stays valid when `out` grows and reallocates,
  // which a pointer or reference would not.
  std::unordered_map<std::string, std::size_t> slot;
  DORVANT_TRY(for_id_chunks(group_ids, [&](std::vector<Value>&& chunk) -> Result<void> {
    // The group id is selected first because it is read by position 0 below. The inner join drops
    // links whose discount row does not exist, and nothing tests `deleted_at`. Ordering by `rowid`
    // requires that the link table has one; it keeps the discounts in the order of their link
    // rows.
    std::string sql =
        "SELECT \"discount_to_group\".\"group_id\" AS \"link_group_id\", \"discounts\".* FROM \"discount_to_group\" "
        "JOIN \"discounts\" ON \"discounts\".\"id\" = \"discount_to_group\".\"discount_id\" "
        "WHERE \"discount_to_group\".\"group_id\" IN (";
    // One placeholder per bound value: three ids give "?, ?, ?". The chunk is never empty, so the
    // IN list has at least one entry.
    for (std::size_t i = 0; i < chunk.size(); ++i) sql += i == 0 ? "?" : ", ?";
    sql += ") ORDER BY \"discount_to_group\".\"rowid\"";
    // The values are bound without a copy: the statement outlives the reading of its rows.
    const database::BuiltStatement statement{std::move(sql), std::move(chunk)};
    auto rows = DORVANT_TRY(from_db(database::run(conn, statement)));
    const entity::RowReader<discounts::Entity> reader(rows, "");
    while (DORVANT_TRY(from_db(rows.next()))) {
      auto group_id = DORVANT_TRY(from_db(database::FieldReader<std::string>::read(rows.stmt(), 0, "link_group_id")));
      auto row = DORVANT_TRY(from_db(reader.read(rows)));
      // `group_id` is copied into `slot` before the next line moves it into `out`. For rows (g1,
      // d1), (g2, d2), (g1, d3), g1 gets index 0 and g2 index 1, and the third row finds index 0
      // again, so g1 ends with d1 and d3.
      auto [it, fresh] = slot.emplace(group_id, out.size());
      if (fresh) out.push_back(GroupDiscounts{std::move(group_id), {}});
      out[it->second].discounts.push_back(linked_discount_from_model(std::move(row)));
    }
    return {};
  }));
  return out;
}

// Reads the link table alone, so it also returns ids whose discount is soft-deleted or has no row,
// which can be more than `find_group_discounts` shows for the group. No order is requested.
Result<std::vector<std::string>> find_group_discount_ids(const database::Conn& conn, std::string_view group_id) {
  database::Select select(links::table);
  select.where(database::eq(links::ref(links::Column::group_id), Value(group_id)));
  auto rows = DORVANT_TRY(from_db(entity::fetch_all<links::Entity>(conn, select)));
  return convert_all<std::string>(std::move(rows), [](links::Model l) { return std::move(l.discount_id); });
}

// ---- Writes

Result<UnitRow> save_unit_row(SQLite::Database& tx, const records::UnitDTO& dto, const sync::ChangeStamp& stamp) {
  // Only the two names are put. On an edit the other columns keep what `save_form` read from the
  // stored row.
  auto form = DORVANT_TRY(save_form<units::Entity>(tx, dto.id));
  form.put<units::Column::name>(dto.name);
  form.put<units::Column::short_name>(dto.short_name);
  return sync::save_and_queue_change(tx, "units", std::move(form), stamp, sync::kSave);
}

Result<MarkRow> save_mark_row(SQLite::Database& tx, const records::MarkDTO& dto, const sync::ChangeStamp& stamp) {
  auto form = DORVANT_TRY(save_form<marks::Entity>(tx, dto.id));
  form.put<marks::Column::name>(dto.name);
  return sync::save_and_queue_change(tx, "marks", std::move(form), stamp, sync::kSave);
}

Result<TaxRow> save_tax_row(SQLite::Database& tx, const records::TaxDTO& dto, const sync::ChangeStamp& stamp) {
  auto form = DORVANT_TRY(save_form<taxes::Entity>(tx, dto.id));
  form.put<taxes::Column::name>(dto.name);
  form.put<taxes::Column::short_name>(dto.short_name);
  form.put<taxes::Column::rate>(dto.rate);
  form.put<taxes::Column::is_inclusive>(dto.is_inclusive);
  form.put<taxes::Column::d_begin>(dto.d_begin);
  // Stored as the enum's name, the text that `tax_from_model` parses on the way back.
  form.put<taxes::Column::order_type>(std::string(types::enum_name(dto.order_type)));
  return sync::save_and_queue_change(tx, "taxes", std::move(form), stamp, sync::kSave);
}

Result<GroupRow> save_group_row(SQLite::Database& tx, const records::GroupDTO& dto, const sync::ChangeStamp& stamp) {
  auto form = DORVANT_TRY(save_form<groups::Entity>(tx, dto.id));
  form.put<groups::Column::group_type>(std::string(types::enum_name(dto.group_type)));
  // The DTO's values are put unconditionally, so an edit replaces the stored mark and parent with
  // whatever the DTO carries and does not keep the old ones.
  form.put<groups::Column::mark_id>(dto.mark_id);
  form.put<groups::Column::name>(dto.name);
  form.put<groups::Column::parent_id>(dto.parent_id);
  // The links are written before the row is serialised, so the change record and the
  // discounts queued after it see them.
  return sync::save_and_queue_change(tx, "groups", std::move(form), stamp, sync::kSave, [&](const GroupRow& row) {
    // The id comes from the saved row, because a new group has no `dto.id`: its key was made in
    // `save_form`.
    return replace_group_discount_links(tx, row.id, dto.discount_ids);
  });
}

// Removes all links of the group and inserts the given ones, so an empty list just unlinks
// everything. It opens no transaction of its own: if an insert fails, the removal has already run
// in `tx`, and the caller must roll back to get the old links again.
Result<void> replace_group_discount_links(SQLite::Database& tx, std::string_view group_id,
                                          std::span<const std::string> discount_ids) {
  const database::Conn conn(tx);
  auto unlink =
      database::delete_statement(links::table, database::eq(links::ref(links::Column::group_id), Value(group_id)));
  // Two results are unwrapped here: the inner one is the building of the statement, the outer one
  // its execution.
  DORVANT_TRY(from_db(database::execute(conn, DORVANT_TRY(from_db(std::move(unlink))))));
  // One row per discount, in first-seen order: the table keys its rows by the pair, so a
  // repeated id is written once instead of failing the save.
  const auto unique = distinct_ids(discount_ids);
  // Each link binds two values, so a full chunk uses 2 * kIdChunk placeholders. That doubled
  // number has to stay within SQLite's limit if kIdChunk is raised.
  for (std::size_t first = 0; first < unique.size(); first += kIdChunk) {
    const auto last = std::min(unique.size(), first + kIdChunk);
    std::string sql = "INSERT INTO \"discount_to_group\" (\"discount_id\", \"group_id\") VALUES ";
    std::vector<Value> binds;
    for (std::size_t i = first; i < last; ++i) {
      // Two discounts give "(?, ?), (?, ?)" with the binds d1, group, d2, group. The order of the
      // binds must match the column list, discount first.
      sql += i == first ? "(?, ?)" : ", (?, ?)";
      binds.emplace_back(unique[i]);
      binds.emplace_back(group_id);
    }
    DORVANT_TRY(from_db(database::execute(conn, database::BuiltStatement{std::move(sql), std::move(binds)})));
  }
  return {};
}

// The ids that stand in exactly one of the lists, sorted and without repeats. Given a group's old
// and new discount ids, these are the discounts whose links changed: a, b against b, c gives a, c.
// Each id is searched linearly in the other list, so the cost grows with the product of the
// lengths.
std::vector<std::string> symmetric_difference_ids(std::span<const std::string> first,
                                                  std::span<const std::string> second) {
  std::vector<std::string> out;
  for (const auto& id : first)
    if (std::ranges::find(second, id) == second.end()) out.push_back(id);
  for (const auto& id : second)
    if (std::ranges::find(first, id) == first.end()) out.push_back(id);
  // `unique` removes only neighbouring repeats, so the sort has to come first. An id repeated
  // within one list, as in a, a against nothing, comes out once.
  std::ranges::sort(out);
  const auto [tail, end] = std::ranges::unique(out);
  out.erase(tail, end);
  return out;
}

// Saves each discount again with its columns as stored, so that a change record is queued for it.
// Run it after the links are replaced, so that the records see the new links. An id given twice is
// saved and queued twice; `symmetric_difference_ids` returns a list without repeats.
Result<void> requeue_linked_discounts(SQLite::Database& tx, std::span<const std::string> discount_ids,
                                      std::string_view now) {
  const database::Conn conn(tx);
  for (const auto& id : discount_ids) {
    // Soft-deleted discounts are requeued as well, and they stay deleted because the form keeps
    // their `deleted_at`. An id without a row is skipped without an error.
    auto stored = DORVANT_TRY(rows::find_row<discounts::Entity>(conn, id, Liveness::Any));
    if (!stored) continue;
    // The stamp carries the discount's own device id, not that of whoever changed the group. It is
    // built before the next statement moves the stored row away.
    const sync::ChangeStamp stamp{stored->device_id, std::string(now)};
    DORVANT_TRY(sync::save_and_queue_change(tx, "discounts", discounts::ActiveModel::from_model(std::move(*stored)),
                                            stamp, sync::kSave));
  }
  return {};
}

// The entity type and the table name are passed separately and must name the same table. The error
// function supplies the not-found error of this kind of row. The same holds for the other soft
// deletions and the restorations below.
Result<UnitRow> soft_delete_unit(SQLite::Database& tx, std::string_view id, std::string_view now) {
  return rows::soft_delete_row<units::Entity>(tx, "units", id, now, err_unit_not_found);
}
Result<MarkRow> soft_delete_mark(SQLite::Database& tx, std::string_view id, std::string_view now) {
  return rows::soft_delete_row<marks::Entity>(tx, "marks", id, now, err_mark_not_found);
}
Result<TaxRow> soft_delete_tax(SQLite::Database& tx, std::string_view id, std::string_view now) {
  return rows::soft_delete_row<taxes::Entity>(tx, "taxes", id, now, err_tax_not_found);
}
Result<GroupRow> soft_delete_group(SQLite::Database& tx, std::string_view id, std::string_view now) {
  return rows::soft_delete_row<groups::Entity>(tx, "groups", id, now, err_group_not_found);
}

Result<UnitRow> restore_unit_row(SQLite::Database& tx, std::string_view id, std::string_view now) {
  return rows::restore_row<units::Entity>(tx, "units", id, now, err_unit_not_found);
}
Result<MarkRow> restore_mark_row(SQLite::Database& tx, std::string_view id, std::string_view now) {
  return rows::restore_row<marks::Entity>(tx, "marks", id, now, err_mark_not_found);
}
Result<TaxRow> restore_tax_row(SQLite::Database& tx, std::string_view id, std::string_view now) {
  return rows::restore_row<taxes::Entity>(tx, "taxes", id, now, err_tax_not_found);
}
Result<GroupRow> restore_group_row(SQLite::Database& tx, std::string_view id, std::string_view now) {
  return rows::restore_row<groups::Entity>(tx, "groups", id, now, err_group_not_found);
}

// Takes a plain connection and not the caller's transaction, as the permanent deletions queue no
// change record.
Result<std::int64_t> delete_unit_permanently(const database::Conn& conn, std::string_view id) {
  return delete_permanently<units::Entity>(conn, id);
}
Result<std::int64_t> delete_mark_permanently(const database::Conn& conn, std::string_view id) {
  return delete_permanently<marks::Entity>(conn, id);
}
Result<std::int64_t> delete_tax_permanently(const database::Conn& conn, std::string_view id) {
  return delete_permanently<taxes::Entity>(conn, id);
}
// Issues a statement for the `groups` row alone; the group's rows in `discount_to_group` are not
// addressed here.
Result<std::int64_t> delete_group_permanently(const database::Conn& conn, std::string_view id) {
  return delete_permanently<groups::Entity>(conn, id);
}

}  // namespace dorvant::repositories

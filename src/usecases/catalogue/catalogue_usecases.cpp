#include "usecases/catalogue/catalogue_usecases.hpp"

#include <SQLiteCpp/Database.h>

#include <string>
#include <utility>

#include "repositories/reports/category_report_repository.hpp"
#include "shared/logging/console.hpp"

namespace dorvant::usecases {

namespace repo = repositories;
using records::GroupEntity;
using records::MarkEntity;
using records::TaxEntity;
using records::UnitEntity;

namespace {

template <class Read>
auto with_conn(const database::DataStore& store, Read&& read) -> decltype(read(std::declval<database::Conn>())) {
  auto lease = DORVANT_TRY(store.acquire());
  return read(database::Conn(lease.db()));
}

// A list of one table; the full list prints its count line when the table has one.
template <class Record>
Result<std::vector<Record>> list(const database::DataStore& store, Liveness which, std::string_view plural,
                                 Result<std::vector<Record>> (*read)(const database::Conn&, Liveness)) {
  auto rows = DORVANT_TRY(with_conn(store, [&](const database::Conn& conn) { return read(conn, which); }));
  if (which == Liveness::Any && !plural.empty())
    logging::print_line(logging::Console::Out,
                        "Found " + std::to_string(rows.size()) + " " + std::string(plural) + " (including deleted)");
  return rows;
}

// A write in one transaction; the row it stores, as its record.
template <class Record, class Write, class Convert>
Result<Record> write_row(const database::DataStore& store, Write&& write, Convert convert) {
  return convert(DORVANT_TRY(store.in_transaction(std::forward<Write>(write))));
}

template <class Write>
Result<std::int64_t> soft_delete(const database::DataStore& store, Write&& write) {
  DORVANT_TRY(store.in_transaction(std::forward<Write>(write)));
  return 1;
}

Result<std::int64_t> remove(const database::DataStore& store, std::string_view id,
                            Result<std::int64_t> (*remove_row)(const database::Conn&, std::string_view)) {
  return with_conn(store, [&](const database::Conn& conn) { return remove_row(conn, id); });
}

// The group as the live lookup sees it once its transaction has committed.
Result<GroupEntity> load_group(const database::DataStore& store, const std::string& id) {
  return with_conn(store, [&](const database::Conn& conn) { return repo::find_group_by_id(conn, id); });
}

}  // namespace

// ---- Units

Result<std::vector<UnitEntity>> get_units(const database::DataStore& store, Liveness which) {
  return list<UnitEntity>(store, which, "units", repo::list_units);
}
Result<UnitEntity> save_unit(const database::DataStore& store, const records::UnitDTO& dto,
                             const sync::ChangeStamp& stamp) {
  return write_row<UnitEntity>(
      store, [&](SQLite::Database& tx) { return repo::save_unit_row(tx, dto, stamp); }, repo::unit_from_model);
}
Result<std::int64_t> delete_unit(const database::DataStore& store, std::string_view id, const types::UtcTime& now) {
  return soft_delete(
      store, [&](SQLite::Database& tx) { return repo::soft_delete_unit(tx, id, database::datetime_to_text(now)); });
}
Result<UnitEntity> restore_unit(const database::DataStore& store, std::string_view id, const types::UtcTime& now) {
  return write_row<UnitEntity>(
      store, [&](SQLite::Database& tx) { return repo::restore_unit_row(tx, id, database::datetime_to_text(now)); },
      repo::unit_from_model);
}
Result<std::int64_t> delete_unit_permanent(const database::DataStore& store, std::string_view id) {
  return remove(store, id, repo::delete_unit_permanently);
}

// ---- Marks

Result<std::vector<MarkEntity>> get_marks(const database::DataStore& store, Liveness which) {
  return list<MarkEntity>(store, which, "", repo::list_marks);
}
Result<MarkEntity> save_mark(const database::DataStore& store, const records::MarkDTO& dto,
                             const sync::ChangeStamp& stamp) {
  return write_row<MarkEntity>(
      store, [&](SQLite::Database& tx) { return repo::save_mark_row(tx, dto, stamp); }, repo::mark_from_model);
}
Result<std::int64_t> delete_mark(const database::DataStore& store, std::string_view id, const types::UtcTime& now) {
  return soft_delete(
      store, [&](SQLite::Database& tx) { return repo::soft_delete_mark(tx, id, database::datetime_to_text(now)); });
}
Result<MarkEntity> restore_mark(const database::DataStore& store, std::string_view id, const types::UtcTime& now) {
  return write_row<MarkEntity>(
      store, [&](SQLite::Database& tx) { return repo::restore_mark_row(tx, id, database::datetime_to_text(now)); },
      repo::mark_from_model);
}
Result<std::int64_t> delete_mark_permanent(const database::DataStore& store, std::string_view id) {
  return remove(store, id, repo::delete_mark_permanently);
}

// ---- Taxes

Result<std::vector<TaxEntity>> get_taxes(const database::DataStore& store, Liveness which) {
  return list<TaxEntity>(store, which, "taxes", repo::list_taxes);
}
Result<TaxEntity> save_tax(const database::DataStore& store, const records::TaxDTO& dto,
                           const sync::ChangeStamp& stamp) {
  return write_row<TaxEntity>(
      store, [&](SQLite::Database& tx) { return repo::save_tax_row(tx, dto, stamp); }, repo::tax_from_model);
}
Result<std::int64_t> delete_tax(const database::DataStore& store, std::string_view id, const types::UtcTime& now) {
  return soft_delete(
      store, [&](SQLite::Database& tx) { return repo::soft_delete_tax(tx, id, database::datetime_to_text(now)); });
}
Result<TaxEntity> restore_tax(const database::DataStore& store, std::string_view id, const types::UtcTime& now) {
  return write_row<TaxEntity>(
      store, [&](SQLite::Database& tx) { return repo::restore_tax_row(tx, id, database::datetime_to_text(now)); },
      repo::tax_from_model);
}
Result<std::int64_t> delete_tax_permanent(const database::DataStore& store, std::string_view id) {
  return remove(store, id, repo::delete_tax_permanently);
}

// ---- Groups

Result<std::vector<GroupEntity>> get_groups(const database::DataStore& store, Liveness which) {
  return list<GroupEntity>(store, which, "groups", repo::list_groups);
}

Result<GroupEntity> save_group(const database::DataStore& store, const records::GroupDTO& dto,
                               const sync::ChangeStamp& stamp) {
  logging::print_line(logging::Console::Out,
                      "Save GroupEntity: " + (dto.id ? "Some(\"" + *dto.id + "\")" : std::string("None")));
  auto saved = DORVANT_TRY(store.in_transaction([&](SQLite::Database& tx) -> Result<repo::GroupRow> {
    std::vector<std::string> old_links;
    if (dto.id) old_links = DORVANT_TRY(repo::find_group_discount_ids(database::Conn(tx), *dto.id));
    auto row = DORVANT_TRY(repo::save_group_row(tx, dto, stamp));
    const auto changed = repo::symmetric_difference_ids(old_links, dto.discount_ids);
    DORVANT_TRY(repo::requeue_linked_discounts(tx, changed, stamp.now));
    return row;
  }));
  logging::print_line(logging::Console::Out, "Group saved: \"" + saved.id + "\"");
  return load_group(store, saved.id);
}

Result<std::int64_t> delete_group(const database::DataStore& store, std::string_view id, const types::UtcTime& now) {
  return soft_delete(
      store, [&](SQLite::Database& tx) { return repo::soft_delete_group(tx, id, database::datetime_to_text(now)); });
}

Result<GroupEntity> restore_group(const database::DataStore& store, std::string_view id, const types::UtcTime& now) {
  auto row = DORVANT_TRY(store.in_transaction(
      [&](SQLite::Database& tx) { return repo::restore_group_row(tx, id, database::datetime_to_text(now)); }));
  return with_conn(store, [&](const database::Conn& conn) { return repo::group_from_model(conn, std::move(row)); });
}

Result<std::int64_t> delete_group_permanent(const database::DataStore& store, std::string_view id) {
  return remove(store, id, repo::delete_group_permanently);
}

Result<std::vector<records::CategoryReportRow>> get_category_report(const database::DataStore& store,
                                                                    const records::CategoryReportFilter& filter) {
  return with_conn(
      store, [&](const database::Conn& conn) { return repo::category_report(conn, filter.dateFrom, filter.dateTo); });
}

}  // namespace dorvant::usecases

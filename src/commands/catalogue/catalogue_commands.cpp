#include "commands/catalogue/catalogue_commands.hpp"

#include "commands/command.hpp"
#include "commands/stamps.hpp"
#include "records/catalogue_records.hpp"
#include "usecases/catalogue/catalogue_usecases.hpp"

namespace dorvant::commands {

template <class T>
using Result = types::Result<T>;

namespace {

using Ctx = station::CommandContext;
using records::IdDTO;
using usecases::Liveness;

// The six commands every reference table has: its two lists, save, soft deletion, restoration
// and permanent deletion, named after the table's singular and plural names.
template <class Dto, class Record>
struct ReferenceTable {
  std::string_view get, get_all, save, remove, restore, remove_permanent;
  Result<std::vector<Record>> (*list)(const database::DataStore&, Liveness);
  Result<Record> (*write)(const database::DataStore&, const Dto&, const sync::ChangeStamp&);
  Result<std::int64_t> (*soft_delete)(const database::DataStore&, std::string_view, const types::UtcTime&);
  Result<Record> (*restore_row)(const database::DataStore&, std::string_view, const types::UtcTime&);
  Result<std::int64_t> (*purge)(const database::DataStore&, std::string_view);
};

template <class Dto, class Record>
void register_table(commands::Router& router, const ReferenceTable<Dto, Record>& t) {
  command(router, {t.get, station::kLoggedIn, kAuditAction},
          [list = t.list](const Ctx& c) { return list(c.store(), Liveness::LiveOnly); });
  command(router, {t.get_all, station::kAdministrator, kAuditAction},
          [list = t.list](const Ctx& c) { return list(c.store(), Liveness::Any); });
  command<Dto>(router, {t.save, station::kAdministratorOrManager, kAuditData},
               [write = t.write](const Ctx& c, const Dto& dto) -> Result<Record> {
                 return write(c.store(), dto, DORVANT_TRY(change_stamp(c)));
               });
  command<IdDTO>(router, {t.remove, station::kAdministratorOrManager, kAuditData},
                 [soft_delete = t.soft_delete](const Ctx& c, const IdDTO& dto) {
                   return soft_delete(c.store(), dto.id, c.clock().now_utc());
                 });
  command<IdDTO>(router, {t.restore, station::kAdministratorOrManager, kAuditData},
                 [restore_row = t.restore_row](const Ctx& c, const IdDTO& dto) {
                   return restore_row(c.store(), dto.id, c.clock().now_utc());
                 });
  command<IdDTO>(router, {t.remove_permanent, station::kAdministrator, kAuditData},
                 [purge = t.purge](const Ctx& c, const IdDTO& dto) { return purge(c.store(), dto.id); });
}

}  // namespace

void register_catalogue_commands(commands::Router& router) {
  namespace uc = usecases;
  register_table<records::UnitDTO, records::UnitEntity>(
      router, {"get_units", "get_all_units", "save_unit", "delete_unit", "restore_unit", "delete_unit_permanent",
               uc::get_units, uc::save_unit, uc::delete_unit, uc::restore_unit, uc::delete_unit_permanent});
  register_table<records::MarkDTO, records::MarkEntity>(
      router, {"get_marks", "get_all_marks", "save_mark", "delete_mark", "restore_mark", "delete_mark_permanent",
               uc::get_marks, uc::save_mark, uc::delete_mark, uc::restore_mark, uc::delete_mark_permanent});
  register_table<records::TaxDTO, records::TaxEntity>(
      router, {"get_taxes", "get_all_taxes", "save_tax", "delete_tax", "restore_tax", "delete_tax_permanent",
               uc::get_taxes, uc::save_tax, uc::delete_tax, uc::restore_tax, uc::delete_tax_permanent});
  register_table<records::GroupDTO, records::GroupEntity>(
      router, {"get_groups", "get_all_groups", "save_group", "delete_group", "restore_group", "delete_group_permanent",
               uc::get_groups, uc::save_group, uc::delete_group, uc::restore_group, uc::delete_group_permanent});
  command<records::CategoryReportFilter>(
      router, {"get_category_report", station::kLoggedIn, kAuditAction},
      [](const Ctx& c, const records::CategoryReportFilter& f) { return uc::get_category_report(c.store(), f); });
}

}  // namespace dorvant::commands

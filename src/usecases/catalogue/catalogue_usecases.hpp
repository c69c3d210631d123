#pragma once
// The catalogue's reference tables: units, marks, taxes and groups. Each change of a row runs in
// one transaction with its change record (a group save also with its discount links and the
// discounts whose links changed); a failure rolls all of it back.
//
//   get_*:        the live rows (Liveness::LiveOnly) or every row (Liveness::Any, which also prints
//                 "Found <n> <table> (including deleted)" for units, taxes and groups)
//   save_*:       create (no id) or edit (any id, soft-deleted rows revived); the stored record
//   delete_*:     soft deletion of a live row at `now`; 1
//   restore_*:    the record restored at `now`
//   delete_*_permanent: the number of rows removed; nothing queued

#include <cstdint>
#include <string_view>
#include <vector>

#include "records/catalogue_records.hpp"
#include "records/filters.hpp"
#include "records/report_records.hpp"
#include "database/data_store.hpp"
#include "repositories/catalogue/reference_repository.hpp"
#include "shared/types/app_error.hpp"
#include "shared/types/time.hpp"
#include "sync/change_record.hpp"

namespace dorvant::usecases {

using repositories::Liveness;
template <class T>
using Result = types::Result<T>;

Result<std::vector<records::UnitEntity>> get_units(const database::DataStore& store, Liveness which);
Result<records::UnitEntity> save_unit(const database::DataStore& store, const records::UnitDTO& dto,
                                      const sync::ChangeStamp& stamp);
Result<std::int64_t> delete_unit(const database::DataStore& store, std::string_view id, const types::UtcTime& now);
Result<records::UnitEntity> restore_unit(const database::DataStore& store, std::string_view id,
                                         const types::UtcTime& now);
Result<std::int64_t> delete_unit_permanent(const database::DataStore& store, std::string_view id);

Result<std::vector<records::MarkEntity>> get_marks(const database::DataStore& store, Liveness which);
Result<records::MarkEntity> save_mark(const database::DataStore& store, const records::MarkDTO& dto,
                                      const sync::ChangeStamp& stamp);
Result<std::int64_t> delete_mark(const database::DataStore& store, std::string_view id, const types::UtcTime& now);
Result<records::MarkEntity> restore_mark(const database::DataStore& store, std::string_view id,
                                         const types::UtcTime& now);
Result<std::int64_t> delete_mark_permanent(const database::DataStore& store, std::string_view id);

Result<std::vector<records::TaxEntity>> get_taxes(const database::DataStore& store, Liveness which);
Result<records::TaxEntity> save_tax(const database::DataStore& store, const records::TaxDTO& dto,
                                    const sync::ChangeStamp& stamp);
Result<std::int64_t> delete_tax(const database::DataStore& store, std::string_view id, const types::UtcTime& now);
Result<records::TaxEntity> restore_tax(const database::DataStore& store, std::string_view id,
                                       const types::UtcTime& now);
Result<std::int64_t> delete_tax_permanent(const database::DataStore& store, std::string_view id);

Result<std::vector<records::GroupEntity>> get_groups(const database::DataStore& store, Liveness which);
// The group row and its links, the group's change record and those of the discounts whose link
// to it appeared or disappeared, in one transaction; prints "Save GroupEntity: <id or None>"
// and "Group saved: "<id>"". The reply is the saved group with its mark and discounts.
Result<records::GroupEntity> save_group(const database::DataStore& store, const records::GroupDTO& dto,
                                        const sync::ChangeStamp& stamp);
Result<std::int64_t> delete_group(const database::DataStore& store, std::string_view id, const types::UtcTime& now);
Result<records::GroupEntity> restore_group(const database::DataStore& store, std::string_view id,
                                           const types::UtcTime& now);
Result<std::int64_t> delete_group_permanent(const database::DataStore& store, std::string_view id);

Result<std::vector<records::CategoryReportRow>> get_category_report(const database::DataStore& store,
                                                                    const records::CategoryReportFilter& filter);

}  // namespace dorvant::usecases

#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "migration/migration.hpp"
#include "migration/seed_ids.hpp"

namespace dorvant::migration {

// One INSERT of all `rows` (one VALUES group each), every value bound.
StepResult insert_rows(SchemaManager& schema, std::string_view table, std::initializer_list<std::string_view> columns,
                       const std::vector<std::vector<SqlValue>>& rows);

// DELETE FROM table WHERE column = ? (one value) or IN (?, ...).
StepResult delete_rows(SchemaManager& schema, std::string_view table, std::string_view column,
                       const std::vector<std::string>& values);

// The seed ids of one kind, numbers first..last.
std::vector<std::string> seed_ids(SeedKind kind, int first, int last);

}  // namespace dorvant::migration

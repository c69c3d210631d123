#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "migration/migration.hpp"

namespace dorvant::migration {

// The table that records each replaced seed id with its new id.
inline constexpr std::string_view kSeedMappingTable = "_seed_uuid_migration_v1";

// Moves every value of table.column that is a recorded old id to its new id.
StepResult remap_seed_column(SchemaManager& schema, std::string_view table, std::string_view column);
// As remap_seed_column, where the table has the column; otherwise nothing.
StepResult remap_seed_column_if_present(SchemaManager& schema, std::string_view table, std::string_view column);

std::expected<bool, std::string> seed_mapping_exists(SchemaManager& schema);
// The recorded new id of `old_id`, if any.
std::expected<std::optional<std::string>, std::string> mapped_seed_id(SchemaManager& schema, std::string_view old_id);
StepResult record_seed_mapping(SchemaManager& schema, std::string_view old_id, std::string_view new_id,
                               std::string_view entity, bool or_ignore = false);

}  // namespace dorvant::migration

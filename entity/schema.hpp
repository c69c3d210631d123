#pragma once
// Every declared table of the station database, for lookups by name.

#include <span>
#include <string_view>

#include "database/statement_schema.hpp"

namespace dorvant::entity {

// The 43 tables, in the order of their declarations.
std::span<const database::TableInfo* const> all_tables();

// A table by its exact name, or nullptr.
const database::TableInfo* find_table(std::string_view name);

}  // namespace dorvant::entity

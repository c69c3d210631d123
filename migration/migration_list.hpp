#pragma once

#include <vector>

#include "migration/migration.hpp"

namespace dorvant::migration {

// The 75 migrations in the order they are applied. The order is the list's
// own, not the order of the names.
std::vector<Migration> migration_list();

}  // namespace dorvant::migration

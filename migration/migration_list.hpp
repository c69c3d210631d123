#pragma once

#include <vector>

#include "migration/migration.hpp"

namespace dorvant::migration {

// The migrations in the order they are applied: the 75 of the schema as it came to us, then our
// own (the order effective-date index, the fuelling order arming record). The order is the
// list's own, not the order of the names.
std::vector<Migration> migration_list();

}  // namespace dorvant::migration

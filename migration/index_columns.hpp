#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dorvant::migration {

// The column names that the column list of a CREATE INDEX statement names,
// in statement order. Expressions (pieces holding a parenthesis) are left
// out; a statement without a closed list yields none.
std::vector<std::string> index_columns(std::string_view create_index_sql);

}  // namespace dorvant::migration

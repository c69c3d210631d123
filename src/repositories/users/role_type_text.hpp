#pragma once
// The text form of a role, as the `roles` table stores it in its `name` column.

#include <string>
#include <string_view>

#include "records/enums.hpp"
#include "shared/types/app_error.hpp"

namespace dorvant::repositories {

// "Administrator", "Manager", "Seller", "Operator" or "Remote".
std::string_view format_role_type(records::RoleType role);

// The role of exactly this name (case-sensitive, no trimming); otherwise a Database error whose
// text is "Invalid RoleType: " followed by the given text.
types::Result<records::RoleType> parse_role_type(std::string_view text);

}  // namespace dorvant::repositories

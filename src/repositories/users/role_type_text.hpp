#pragma once
// The text form of a role, as the `roles` table stores it in its `name` column.

#include <expected>
#include <string>
#include <string_view>

#include "records/enums.hpp"

namespace dorvant::repositories {

// "Administrator", "Manager", "Seller", "Operator" or "Remote".
std::string_view format_role_type(records::RoleType role);

// The role of exactly this name (case-sensitive, no trimming); otherwise the text
// "Invalid RoleType: " followed by the given text.
std::expected<records::RoleType, std::string> parse_role_type(std::string_view text);

}  // namespace dorvant::repositories

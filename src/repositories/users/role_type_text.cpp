#include "repositories/users/role_type_text.hpp"

namespace dorvant::repositories {

std::string_view format_role_type(records::RoleType role) { return types::enum_name(role); }

types::Result<records::RoleType> parse_role_type(std::string_view text) {
  const auto& def = types::kEnumDef<records::RoleType>;
  for (std::size_t i = 0; i < def.names.size(); ++i) {
    if (def.names[i] == text) return def.values[i];
  }
  return std::unexpected(types::AppError::Database("Invalid RoleType: " + std::string(text)));
}

}  // namespace dorvant::repositories

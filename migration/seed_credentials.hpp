#pragma once

#include <expected>
#include <string>

#include "migration/schema_manager.hpp"

namespace dorvant::migration {

// Names of the installation settings that hold the seeded users' initial
// passwords, and of the file that receives the generated ones.
inline constexpr const char* kAdminPasswordVariable = "DORVANT_ADMIN_PASSWORD";
inline constexpr const char* kOperatorPasswordVariable = "DORVANT_OPERATOR_PASSWORD";
inline constexpr const char* kInitialPasswordsFile = "initial-passwords.txt";

// The stored (PHC) password hashes of the two seeded users.
struct SeedPasswordHashes {
  std::string admin;
  std::string operator_user;
};

// Takes each initial password from its variable; an unset or empty one is
// replaced by a random password, written to the initial-passwords file
// (mode 0600) in the folder of the database file once the transaction of
// `schema` commits, never over an existing file. Only hashes leave here.
std::expected<SeedPasswordHashes, std::string> seed_password_hashes(SchemaManager& schema);

}  // namespace dorvant::migration

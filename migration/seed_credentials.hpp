#pragma once

#include <expected>
#include <string>
#include <vector>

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

// One seeded user's initial password: from its installation setting, else generated.
struct InitialPassword {
  std::string user;
  std::string password;
  bool generated = false;
};

// The initial passwords of "admin" and "operator", in that order: each from its variable, an
// unset or empty one replaced by a random password of 20 letters and digits.
std::expected<std::vector<InitialPassword>, std::string> initial_passwords();
// The initial-passwords file's text: one "user: password" line for each generated password.
std::string generated_passwords_text(const std::vector<InitialPassword>& passwords);

// Takes each initial password from its variable; an unset or empty one is
// replaced by a random password, written to the initial-passwords file
// (mode 0600) in the folder of the database file once the transaction of
// `schema` commits, never over an existing file. Only hashes leave here.
std::expected<SeedPasswordHashes, std::string> seed_password_hashes(SchemaManager& schema);

}  // namespace dorvant::migration

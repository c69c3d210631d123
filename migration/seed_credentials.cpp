#include "migration/seed_credentials.hpp"

#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include <spdlog/spdlog.h>  // the default logger, the root target's once init_logging ran (no logging link here)

#include "platform/private_file.hpp"
#include "shared/types/ids.hpp"
#include "shared/types/password.hpp"
#include "shared/types/try.hpp"

namespace dorvant::migration {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
constexpr std::size_t kGeneratedLength = 20;

// A random password over an alphabet without look-alike letters, drawn by
// rejection so that every letter is equally likely.
std::expected<std::string, std::string> random_password() {
  std::string password;
  const auto limit = 256 - 256 % kAlphabet.size();
  while (password.size() < kGeneratedLength) {
    auto bytes = types::random_bytes(kGeneratedLength);
    if (!bytes) return std::unexpected("random source failed: " + bytes.error());
    for (auto byte : *bytes) {
      if (byte >= limit || password.size() == kGeneratedLength) continue;
      password += kAlphabet[byte % kAlphabet.size()];
    }
  }
  return password;
}

using Initial = InitialPassword;

std::expected<Initial, std::string> initial_password(std::string_view user, const char* variable) {
  const char* configured = std::getenv(variable);
  if (configured != nullptr && *configured != '\0') return Initial{std::string(user), configured, false};
  auto generated = DORVANT_TRY(random_password());
  return Initial{std::string(user), std::move(generated), true};
}

std::expected<std::filesystem::path, std::string> data_folder(SQLite::Database& db) {
  const char* file = sqlite3_db_filename(db.getHandle(), "main");
  if (file == nullptr || *file == '\0') {
    return std::unexpected(std::string("generated initial passwords need a database file whose folder receives them"));
  }
  return std::filesystem::path(file).parent_path();
}

// The file is prepared (written and synced under a temporary name) inside the seed's
// transaction and moved into place only once the seed has committed: a seed that rolls back,
// or loses to another start, leaves no file naming passwords that do not work. An existing
// file is never replaced; the new one then stays under its temporary name.
std::expected<void, std::string> write_passwords_after_commit(SchemaManager& schema, const std::filesystem::path& path,
                                                              const std::vector<Initial>& generated) {
  auto prepared = platform::PendingFile::prepare(path, generated_passwords_text(generated));
  if (!prepared) return std::unexpected(prepared.error().message);
  auto pending = std::make_shared<platform::PendingFile>(std::move(*prepared));
  schema.on_outcome([pending, path](bool committed) {
    if (!committed) return;  // the temporary file goes with `pending`
    if (auto published = pending->publish(platform::WriteMode::CreateNew); !published) {
      pending->keep();
      spdlog::error("Initial passwords of the seeded users could not be written to {} ({}); they are in {}",
                    path.string(), published.error().message, pending->temp_path().string());
      return;
    }
    spdlog::warn(
        "Initial passwords of the seeded users were written to {}; sign in with them "
        "and change them",
        path.string());
  });
  return {};
}

std::expected<std::string, std::string> hash_of(const Initial& initial) {
  auto hash = types::hash_password(initial.password);
  if (!hash) return std::unexpected("password hashing failed for " + std::string(initial.user));
  return std::move(*hash);
}

}  // namespace

std::expected<std::vector<InitialPassword>, std::string> initial_passwords() {
  auto admin = DORVANT_TRY(initial_password("admin", kAdminPasswordVariable));
  auto operator_user = DORVANT_TRY(initial_password("operator", kOperatorPasswordVariable));
  return std::vector<InitialPassword>{std::move(admin), std::move(operator_user)};
}

std::string generated_passwords_text(const std::vector<InitialPassword>& passwords) {
  std::string text;
  for (const auto& entry : passwords) {
    if (entry.generated) text += entry.user + ": " + entry.password + "\n";
  }
  return text;
}

std::expected<SeedPasswordHashes, std::string> seed_password_hashes(SchemaManager& schema) {
  auto passwords = DORVANT_TRY(initial_passwords());
  auto* admin = &passwords[0];
  auto* operator_user = &passwords[1];

  // The two hashes are the slow part of a first start: made side by side.
  auto admin_future = std::async(std::launch::async, [&admin] { return hash_of(*admin); });
  auto operator_result = hash_of(*operator_user);
  auto admin_hash = DORVANT_TRY(admin_future.get());
  auto operator_hash = DORVANT_TRY(std::move(operator_result));

  std::vector<Initial> generated;
  for (const auto* entry : {admin, operator_user}) {
    if (entry->generated) generated.push_back(*entry);
  }
  if (!generated.empty()) {
    auto folder = DORVANT_TRY(data_folder(schema.database()));
    DORVANT_TRY(write_passwords_after_commit(schema, folder / kInitialPasswordsFile, generated));
  }
  return SeedPasswordHashes{std::move(admin_hash), std::move(operator_hash)};
}

}  // namespace dorvant::migration

#include "migration/seed_credentials.hpp"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include "shared/types/ids.hpp"
#include "shared/types/password.hpp"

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

struct Initial {
  std::string_view user;
  std::string password;
  bool generated = false;
};

std::expected<Initial, std::string> initial_password(std::string_view user, const char* variable) {
  const char* configured = std::getenv(variable);
  if (configured != nullptr && *configured != '\0') return Initial{user, configured, false};
  auto generated = random_password();
  if (!generated) return std::unexpected(generated.error());
  return Initial{user, std::move(*generated), true};
}

std::expected<std::filesystem::path, std::string> data_folder(SQLite::Database& db) {
  const char* file = sqlite3_db_filename(db.getHandle(), "main");
  if (file == nullptr || *file == '\0') {
    return std::unexpected(std::string("generated initial passwords need a database file whose folder receives them"));
  }
  return std::filesystem::path(file).parent_path();
}

std::expected<void, std::string> write_passwords(const std::filesystem::path& path,
                                                 const std::vector<Initial>& generated) {
  std::string text;
  for (const auto& entry : generated) {
    text += std::string(entry.user) + ": " + entry.password + "\n";
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected("cannot create " + path.string());
  const bool written =
      ::fchmod(fd, 0600) == 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) return std::unexpected("cannot write " + path.string());
  return {};
}

std::expected<std::string, std::string> hash_of(const Initial& initial) {
  auto hash = types::hash_password(initial.password);
  if (!hash) return std::unexpected("password hashing failed for " + std::string(initial.user));
  return std::move(*hash);
}

}  // namespace

std::expected<SeedPasswordHashes, std::string> seed_password_hashes(SQLite::Database& db) {
  auto admin = initial_password("admin", kAdminPasswordVariable);
  if (!admin) return std::unexpected(admin.error());
  auto operator_user = initial_password("operator", kOperatorPasswordVariable);
  if (!operator_user) return std::unexpected(operator_user.error());

  auto admin_hash = hash_of(*admin);
  if (!admin_hash) return std::unexpected(admin_hash.error());
  auto operator_hash = hash_of(*operator_user);
  if (!operator_hash) return std::unexpected(operator_hash.error());

  std::vector<Initial> generated;
  for (const auto* entry : {&*admin, &*operator_user}) {
    if (entry->generated) generated.push_back(*entry);
  }
  if (!generated.empty()) {
    auto folder = data_folder(db);
    if (!folder) return std::unexpected(folder.error());
    const auto path = *folder / kInitialPasswordsFile;
    if (auto written = write_passwords(path, generated); !written) {
      return std::unexpected(written.error());
    }
    spdlog::warn(
        "Initial passwords of the seeded users were written to {}; sign in with them "
        "and change them",
        path.string());
  }
  return SeedPasswordHashes{std::move(*admin_hash), std::move(*operator_hash)};
}

}  // namespace dorvant::migration

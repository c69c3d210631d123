#include "platform/known_folders.hpp"

#include <cstdlib>
#include <system_error>

#include "shared/types/try.hpp"

namespace dorvant::platform {

namespace {

std::string env_or_empty(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string{};
}

}  // namespace

std::expected<std::filesystem::path, std::string> roaming_app_data_dir() {
  // The XDG rules ignore a relative XDG_DATA_HOME.
  const std::filesystem::path xdg = env_or_empty("XDG_DATA_HOME");
  if (!xdg.empty() && xdg.is_absolute()) return xdg;
  const std::filesystem::path home = env_or_empty("HOME");
  if (!home.empty() && home.is_absolute()) return home / ".local" / "share";
  return std::unexpected(std::string("unknown path: neither XDG_DATA_HOME nor HOME is set"));
}

std::filesystem::path log_dir() {
  if (auto roaming = roaming_app_data_dir()) return *roaming / "Dorvant" / "logs";
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  return ec ? std::filesystem::path("logs") : cwd / "logs";
}

std::expected<std::filesystem::path, std::string> app_data_dir() {
  return DORVANT_TRY(roaming_app_data_dir()) / std::string(kAppIdentifier);
}

std::expected<std::filesystem::path, std::string> app_cache_dir() {
  const std::filesystem::path xdg = env_or_empty("XDG_CACHE_HOME");
  if (!xdg.empty() && xdg.is_absolute()) return xdg / std::string(kAppIdentifier);
  const std::filesystem::path home = env_or_empty("HOME");
  if (!home.empty() && home.is_absolute()) return home / ".cache" / std::string(kAppIdentifier);
  return std::unexpected(std::string("unknown path: neither XDG_CACHE_HOME nor HOME is set"));
}

}  // namespace dorvant::platform

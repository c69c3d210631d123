/*
 * Looks for a bus socket in the runtime folder, then for an executable dbus-launch along PATH, and
 * writes a placeholder address into the environment only when both are missing. The search takes
 * its inputs as arguments, and its caller reads them from the environment.
 */
#include "desktop/session_bus.hpp"

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace dorvant::desktop {

bool session_bus_findable(const std::optional<std::filesystem::path>& runtime_dir, std::string_view path) {
  std::error_code ec;
  if (runtime_dir && !runtime_dir->empty() && std::filesystem::is_socket(*runtime_dir / "bus", ec)) return true;
  while (!path.empty()) {
    const auto colon = path.find(':');
    std::string_view folder = path.substr(0, colon);
    // For "/bin:/usr/bin" the first pass takes "/bin" and leaves "/usr/bin"; the second finds no
    // colon, takes the rest and ends the loop.
    path = colon == std::string_view::npos ? std::string_view() : path.substr(colon + 1);
    // An empty entry is the working folder, as for execvp.
    const std::filesystem::path launcher = std::filesystem::path(folder.empty() ? "." : folder) / "dbus-launch";
    if (::access(launcher.c_str(), X_OK) == 0 && !std::filesystem::is_directory(launcher, ec)) return true;
  }
  return false;
}

bool mark_missing_session_bus() {
  if (std::getenv(kSessionBusVariable) != nullptr) return false;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const char* path = std::getenv("PATH");
  const auto runtime_dir = runtime ? std::optional<std::filesystem::path>(runtime) : std::nullopt;
  // execvp's search when PATH is unset.
  if (session_bus_findable(runtime_dir, path ? path : "/bin:/usr/bin")) return false;
  return ::setenv(kSessionBusVariable, kNoSessionBus, 0) == 0;
}

}  // namespace dorvant::desktop

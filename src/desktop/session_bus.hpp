#pragma once
// The user's session bus. GTK, GIO and WebKit (its own processes too) look for it at their start,
// each through its own library: DBUS_SESSION_BUS_ADDRESS, else the bus socket in the user's
// runtime folder ($XDG_RUNTIME_DIR/bus), else "autolaunch", which forks this process to run
// dbus-launch and waits for it. Where dbus-launch is not installed every such lookup forks a
// process of some 190 libraries only to find nothing, several times per start and again in each
// web process. When no bus can be found the program says so before GTK starts, with an address
// that names no transport ("disabled:"), which every lookup refuses at once; a bus that can be
// found (or started) is left to be found.
//
// Rules:
//   - A DBUS_SESSION_BUS_ADDRESS already in the environment, even empty, is left as it is.
//   - A socket at $XDG_RUNTIME_DIR/bus, or a dbus-launch in a folder of PATH, leaves the
//     environment as it is.
//   - Applied before GTK starts, so no other thread reads the environment meanwhile, and the web
//     processes WebKit spawns inherit it.

#include <filesystem>
#include <optional>
#include <string_view>

namespace dorvant::desktop {

inline constexpr const char* kSessionBusVariable = "DBUS_SESSION_BUS_ADDRESS";
inline constexpr const char* kNoSessionBus = "disabled:";

// Whether a session bus could be found from: the bus socket of the runtime folder (none when
// XDG_RUNTIME_DIR is unset) and the folders of PATH, where dbus-launch would be looked for.
bool session_bus_findable(const std::optional<std::filesystem::path>& runtime_dir, std::string_view path);

// Reads the environment and, when no bus can be found by the rules above, sets
// kSessionBusVariable to kNoSessionBus; true when it did.
bool mark_missing_session_bus();

}  // namespace dorvant::desktop

#pragma once
// The operating-system family of the machine the till runs on, as the till names it to the
// central server (the pairing and claim requests, the sync session's AUTH) and in its log.

#include <string_view>

namespace dorvant::platform {

#ifdef _WIN32
inline constexpr std::string_view kOsFamily = "windows";
#else
inline constexpr std::string_view kOsFamily = "linux";
#endif

}  // namespace dorvant::platform

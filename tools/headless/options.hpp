#pragma once
// The runner's command line:
//   dorvant-headless --data-dir DIR                                         lines mode
//   dorvant-headless --data-dir DIR --ws 127.0.0.1:PORT --token T --assets DIR   bridge mode

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/headless/bridge_server.hpp"

namespace dorvant::headless {

struct RunnerOptions {
  std::filesystem::path data_dir;
  std::optional<BridgeOptions> bridge;  // bridge mode when set
};

inline constexpr const char* kUsage =
    "usage: dorvant-headless --data-dir DIR [--ws 127.0.0.1:PORT --token TOKEN --assets DIR]\n";

std::expected<RunnerOptions, std::string> parse_runner_options(const std::vector<std::string>& args);

}  // namespace dorvant::headless

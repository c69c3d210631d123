#pragma once
// The runner's command line:
//   dorvant-headless --data-dir DIR                                         lines mode
//   dorvant-headless --data-dir DIR --ws 127.0.0.1:PORT --token T --assets DIR   bridge mode
// and in either, --executor-threads N: the core's executor with N threads, as on a till with
// that many processors (by default one per processor, between 2 and 8).

#include <cstddef>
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
  std::size_t executor_threads = 0;     // 0: the core's own choice
};

inline constexpr std::size_t kMostExecutorThreads = 64;

inline constexpr const char* kUsage =
    "usage: dorvant-headless --data-dir DIR [--ws 127.0.0.1:PORT --token TOKEN --assets DIR] "
    "[--executor-threads N]\n";

std::expected<RunnerOptions, std::string> parse_runner_options(const std::vector<std::string>& args);

}  // namespace dorvant::headless

/*
 * Parses the command line in two steps: pairs of name and value are first gathered in a map, then
 * checked and converted, so their order is free. The first problem found ends the parse, and its
 * text is the error.
 */
#include "tools/headless/options.hpp"

#include <charconv>
#include <map>

namespace dorvant::headless {

std::expected<RunnerOptions, std::string> parse_runner_options(const std::vector<std::string>& args) {
  std::map<std::string, std::string> values;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const auto& name = args[i];
    if (name != "--data-dir" && name != "--ws" && name != "--token" && name != "--assets" &&
        name != "--executor-threads")
      return std::unexpected("unknown option " + name);
    if (i + 1 == args.size()) return std::unexpected(name + " needs a value");
    // Steps over the value, which is taken as it stands: in "--ws --token" the second word becomes
    // the value of --ws.
    if (!values.emplace(name, args[++i]).second) return std::unexpected(name + " given twice");
  }
  RunnerOptions options;
  if (!values.contains("--data-dir") || values["--data-dir"].empty()) return std::unexpected("--data-dir is required");
  options.data_dir = std::filesystem::absolute(values["--data-dir"]);
  if (values.contains("--executor-threads")) {
    const auto& text = values["--executor-threads"];
    std::size_t threads = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), threads);
    // The end check refuses trailing text such as "8x"; 0 is refused because the field uses it for
    // the core's own choice.
    if (ec != std::errc() || end != text.data() + text.size() || threads < 1 || threads > kMostExecutorThreads)
      return std::unexpected("--executor-threads takes a number from 1 to " + std::to_string(kMostExecutorThreads));
    options.executor_threads = threads;
  }
  // One of the three is enough to ask for bridge mode, so a lone --token is an error.
  bool bridge = values.contains("--ws") || values.contains("--token") || values.contains("--assets");
  if (!bridge) return options;
  for (const char* needed : {"--ws", "--token", "--assets"})
    if (!values.contains(needed) || values[needed].empty())
      return std::unexpected(std::string("bridge mode needs ") + needed);
  auto endpoint = parse_host_port(values["--ws"]);
  if (!endpoint) return std::unexpected(endpoint.error());
  options.bridge =
      BridgeOptions{endpoint->first, endpoint->second, values["--token"], values["--assets"], {}, options.data_dir};
  return options;
}

}  // namespace dorvant::headless

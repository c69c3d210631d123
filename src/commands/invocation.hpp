#pragma once
// One front-end call as the router sees it.

#include <optional>
#include <string>
#include <string_view>

#include "shared/host/app_handle.hpp"
#include "shared/types/json.hpp"

namespace dorvant::commands {

struct Invocation {
  std::string name;
  // JSON text of the arguments object ("{}" when none).
  std::string args_json;
  // The call carried raw bytes instead of a JSON object.
  bool bytes_payload = false;
  // Label of the calling window.
  std::string window_label = "main";
  host::AppHandle* app = nullptr;
  // The arguments parsed, on first use.
  std::optional<types::JsonResult<types::Json>> args_cache{};

  const types::JsonResult<types::Json>& args() {
    if (!args_cache) args_cache = types::parse_json(args_json);
    return *args_cache;
  }
};

}  // namespace dorvant::commands

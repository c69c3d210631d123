#pragma once
// One front-end call as the router sees it.

#include <string>
#include <string_view>

#include "app/app_handle.hpp"

namespace dorvant::app {

struct Invocation {
  std::string name;
  // JSON text of the arguments object ("{}" when none).
  std::string args_json;
  // The call carried raw bytes instead of a JSON object.
  bool bytes_payload = false;
  // Label of the calling window.
  std::string window_label = "main";
  AppHandle* app = nullptr;
};

}  // namespace dorvant::app

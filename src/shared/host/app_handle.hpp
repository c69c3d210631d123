#pragma once
// What every command and start-up step reaches the running application through.

#include <filesystem>
#include <string>
#include <string_view>

#include "shared/host/desktop.hpp"
#include "shared/host/executor.hpp"
#include "shared/host/managed_state.hpp"

namespace dorvant::host {

struct AppHandle {
  ManagedState state;
  Executor* executor = nullptr;
  Desktop* desktop = nullptr;  // may be null in tests without a host
  std::filesystem::path data_dir;

  // Sends an event to every window; a no-op without a host.
  void emit(std::string_view event, std::string_view payload_json) const {
    if (desktop) desktop->emit(event, payload_json);
  }
};

}  // namespace dorvant::host

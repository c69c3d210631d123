#pragma once
// Audit lines, written at level info under the target "dorvant_lib::shared::ctx":
//   [ACTION] get_current_shift | user: seller1 [Seller]
//   [ACTION] update_user | user: admin [Administrator] | data: UpdateUserDTO { id: "u-1", ... }
// The data part is the diagnostic form of the arguments, in which every password, token and
// key shows its name with a masked value.

#include <string>
#include <string_view>

#include "station/command_context.hpp"
#include "shared/types/json_kinds.hpp"

namespace dorvant::station {

// Several values passed together: `("a", "b", "c")`.
struct DebugGroup {
  std::string text;
};
template <types::JsonField... T>
DebugGroup debug_group(const T&... values) {
  DebugGroup g{"("};
  bool first = true;
  ((g.text += first ? "" : ", ", first = false, types::append_debug(g.text, values)), ...);
  g.text += ")";
  return g;
}

std::string action_line(const CommandContext& ctx, std::string_view action);
std::string action_line_with_data(const CommandContext& ctx, std::string_view action, std::string_view data_debug);

void log_action(const CommandContext& ctx, std::string_view action);
void log_action_debug(const CommandContext& ctx, std::string_view action, std::string_view data_debug);

inline void log_action_with_data(const CommandContext& ctx, std::string_view action, const DebugGroup& group) {
  log_action_debug(ctx, action, group.text);
}
template <types::JsonField T>
void log_action_with_data(const CommandContext& ctx, std::string_view action, const T& value) {
  log_action_debug(ctx, action, types::debug_text(value));
}

}  // namespace dorvant::station

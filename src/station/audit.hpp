#pragma once
// Audit lines, written at level info under the target "dorvant_lib::shared::ctx":
//   [ACTION] get_current_shift | user: seller1 [Seller]
//   [ACTION] update_user | user: admin [Administrator] | data: UpdateUserDTO { id: "u-1", ... }
// The data part is the diagnostic form of the arguments, in which every password, token and
// key shows its name with a masked value. Long values are cut (cut_long_values): a text shows
// its first kAuditTextMaxBytes bytes, and the whole data part at most kAuditDataMaxBytes, each
// followed by the count of bytes left out.

#include <cstddef>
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

inline constexpr std::size_t kAuditTextMaxBytes = 256;
inline constexpr std::size_t kAuditDataMaxBytes = std::size_t{8} << 10;

// The diagnostic form `debug` with every quoted text longer than `text_max` bytes cut to its
// first bytes (never inside an escape or a UTF-8 character) and marked:
//   "abc…" [+1200 bytes]
// then, when still longer than `data_max`, the whole cut likewise: `… [+N bytes]`.
std::string cut_long_values(std::string_view debug, std::size_t text_max = kAuditTextMaxBytes,
                            std::size_t data_max = kAuditDataMaxBytes);

std::string action_line(const CommandContext& ctx, std::string_view action);
std::string action_line_with_data(const CommandContext& ctx, std::string_view action, std::string_view data_debug);

// Whether the audit target writes lines of level info now: a line it would drop is not made.
bool audit_lines_written();

void log_action(const CommandContext& ctx, std::string_view action);
void log_action_debug(const CommandContext& ctx, std::string_view action, std::string_view data_debug);

inline void log_action_with_data(const CommandContext& ctx, std::string_view action, const DebugGroup& group) {
  log_action_debug(ctx, action, group.text);
}
template <types::JsonField T>
void log_action_with_data(const CommandContext& ctx, std::string_view action, const T& value) {
  if (!audit_lines_written()) return;
  log_action_debug(ctx, action, types::debug_text(value));
}

}  // namespace dorvant::station

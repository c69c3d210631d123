#pragma once
// Which commands answer in the reply envelope and which answer in forms of their own. The
// router looks a command up here; the payload writers are the records' own.

#include <array>
#include <string_view>

namespace dorvant::records {

// The commands that answer {"error":...,"result":{"data":...}}, in ascending byte order.
extern const std::array<std::string_view, 241> kEnvelopeCommands;
// The commands that answer in their own form (besides every `csms_` command), ascending.
extern const std::array<std::string_view, 20> kRawReplyCommands;
// The prefix of the charging-station commands, which all answer in their own form.
inline constexpr std::string_view kRawReplyPrefix = "csms_";

bool answers_in_envelope(std::string_view command);
bool answers_raw(std::string_view command);

}  // namespace dorvant::records

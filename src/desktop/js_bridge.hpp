#pragma once
// The page side of the command bridge: `window.__DORVANT__.invoke(name, args)` answers with
// a promise, `listen(event, handler)` subscribes to the core's events. The page posts
// {id, cmd, args} (args as JSON text) to the script-message handler `kBridgeHandlerName`;
// the shell answers by running the scripts built here.

#include <cstdint>
#include <string>
#include <string_view>

namespace dorvant::desktop {

inline constexpr const char* kBridgeHandlerName = "dorvant";

// The user script injected at document start into every page of every window.
std::string_view bridge_script();

// A JavaScript string literal holding `text` exactly (quotes, backslashes, control
// characters, U+2028/U+2029 and "</" escaped).
std::string js_string_literal(std::string_view text);

// Settles the promise of call `id`: resolved with the JSON value `json` when `ok`, else
// rejected with it.
std::string settle_script(std::uint64_t id, bool ok, std::string_view json);

// Hands the event to the page's listeners as {event, payload}, payload parsed from JSON.
std::string event_script(std::string_view event, std::string_view payload_json);

}  // namespace dorvant::desktop

#pragma once
// The sender's pure rules: the request id of a batch, which retried rows go together, the
// back-off of a failed batch, the expiry text of a new token, when a receiver paused as
// incompatible is tried again, event times in the local offset, and the account comparison of
// the settings commands. No I/O here.
//
//   batch_request_id({"abc"}) == "edeaaff3-f177-8ad2-8886-73770c6d6409"
//   retry_delay(3, std::nullopt) == 40 s;  retry_delay(0, 120 s) == 120 s

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "entity/integration_outbox.hpp"
#include "records/integration_api.hpp"
#include "shared/types/json.hpp"
#include "shared/types/time.hpp"
#include "shared/types/time_local.hpp"

namespace dorvant::usecases {

using OutboxRow = entity::integration_outbox::Model;

// A version-8 UUID from SHA-256 over each event id followed by a line feed: the same batch
// always carries the same X-Request-Id.
std::string batch_request_id(std::span<const std::string> event_ids);

// The rows to send this pass: all when the first is new (attempts 0); otherwise the leading run
// of retried rows that share the first row's `next_attempt_at`.
std::vector<OutboxRow> limit_retry_batch(std::vector<OutboxRow> rows);

// Back-off after a failed batch: 5 s doubled per earlier attempt (counted up to 16), at most
// 300 s, or a longer Retry-After (one beyond 9,223,372,036,854,775 s counts as absent).
std::chrono::seconds retry_delay(std::int32_t max_attempts, std::optional<std::uint64_t> retry_after_seconds);

// `now` + seconds, saturating a day inside the years 1..9999 (a receiver's huge or negative
// number never overflows a time).
types::UtcTime saturating_add(types::UtcTime now, std::int64_t seconds);

// The stored expiry of a new token: `expires_at` as received; else now + `expires_in` in the
// local offset (saturating); else none.
std::optional<std::string> token_expiry_text(const records::LoginInfo& login, types::UtcTime now);

// Whether a receiver paused as incompatible is pinged again: no or unreadable `last_error_at`,
// or at least 3600 s since it.
bool recheck_due(const std::optional<std::string>& last_error_at, types::UtcTime now);

// An RFC 3339 text re-rendered in the local offset with whole seconds; any other text unchanged.
// The second form renders in a zone the caller looked up once for many texts.
std::string normalize_timestamp_text(std::string_view text);
std::string normalize_timestamp_text(std::string_view text, const types::LocalZone& zone);

// The account as the settings commands compare it: the base URL without surrounding white space
// and trailing "/", the user name without surrounding white space.
std::string normalized_base_url(std::string_view text);
std::string trimmed_user_name(std::string_view text);

// Indented JSON (two spaces, ": " after a key), members in the order the value holds them.
std::string pretty_json_text(const types::Json& value);

}  // namespace dorvant::usecases

#include "usecases/integration/sender_rules.hpp"

#include <algorithm>
#include <limits>

#include "shared/types/decimal_convert.hpp"
#include "shared/types/ids.hpp"
#include "shared/types/json_writer.hpp"
#include "shared/types/time_local.hpp"
#include "shared/types/time_parse.hpp"

namespace dorvant::usecases {

namespace {

constexpr std::chrono::seconds kFirstBackOff{5};
constexpr std::chrono::seconds kLongestBackOff{300};
constexpr std::int32_t kGreatestBackOffExponent = 16;
constexpr std::uint64_t kGreatestRetryAfter = 9'223'372'036'854'775ULL;

void pretty_into(std::string& out, const types::Json& value, std::size_t depth) {
  const std::string indent(2 * (depth + 1), ' ');
  const std::string closing(2 * depth, ' ');
  if (const auto* object = value.as_object()) {
    if (object->empty()) {
      out += "{}";
      return;
    }
    out += "{\n";
    for (std::size_t i = 0; i < object->size(); ++i) {
      out += indent;
      types::append_json_string(out, (*object)[i].key);
      out += ": ";
      pretty_into(out, (*object)[i].value, depth + 1);
      out += i + 1 < object->size() ? ",\n" : "\n";
    }
    out += closing + "}";
  } else if (const auto* array = value.as_array()) {
    if (array->empty()) {
      out += "[]";
      return;
    }
    out += "[\n";
    for (std::size_t i = 0; i < array->size(); ++i) {
      out += indent;
      pretty_into(out, (*array)[i], depth + 1);
      out += i + 1 < array->size() ? ",\n" : "\n";
    }
    out += closing + "]";
  } else {
    types::JsonWriter(out).value(value);
  }
}

}  // namespace

std::string batch_request_id(std::span<const std::string> event_ids) {
  std::string input;
  for (const auto& id : event_ids) {
    input += id;
    input += '\n';
  }
  return types::uuid_v8_sha256(input);
}

std::vector<OutboxRow> limit_retry_batch(std::vector<OutboxRow> rows) {
  if (rows.empty() || rows.front().attempts == 0) return rows;
  const std::string first_due = rows.front().next_attempt_at;
  const auto end = std::find_if(rows.begin(), rows.end(), [&first_due](const OutboxRow& row) {
    return row.attempts <= 0 || row.next_attempt_at != first_due;
  });
  rows.erase(end, rows.end());
  return rows;
}

std::chrono::seconds retry_delay(std::int32_t max_attempts, std::optional<std::uint64_t> retry_after_seconds) {
  const std::int32_t n = std::clamp(max_attempts, 0, kGreatestBackOffExponent);
  const auto back_off = std::min(kFirstBackOff * (std::int64_t{1} << n), kLongestBackOff);
  if (!retry_after_seconds || *retry_after_seconds > kGreatestRetryAfter) return back_off;
  return std::max(back_off, std::chrono::seconds(static_cast<std::int64_t>(*retry_after_seconds)));
}

types::UtcTime saturating_add(types::UtcTime now, std::int64_t seconds) {
  // A day inside the four-digit years on both sides, so the local text of the bound keeps them.
  static const auto lowest = *types::UtcTime::from_date_time(types::CalendarDate{1, 1, 2}, 0, 0, 0);
  static const auto highest = *types::UtcTime::from_date_time(types::CalendarDate{9999, 12, 30}, 0, 0, 0);
  const std::int64_t base = now.unix_seconds();
  if (seconds > 0 && base > highest.unix_seconds() - seconds) return highest;
  if (seconds < 0 && base < lowest.unix_seconds() - seconds) return lowest;
  return now + std::chrono::seconds(seconds);
}

std::optional<std::string> token_expiry_text(const records::LoginInfo& login, types::UtcTime now) {
  if (login.expires_at) return *login.expires_at;
  if (login.expires_in) return types::local_rfc3339(saturating_add(now, *login.expires_in));
  return std::nullopt;
}

bool recheck_due(const std::optional<std::string>& last_error_at, types::UtcTime now) {
  if (!last_error_at) return true;
  const auto at = types::parse_rfc3339(*last_error_at);
  if (!at) return true;
  return now - *at >= std::chrono::seconds(3600);
}

std::string normalize_timestamp_text(std::string_view text) {
  return normalize_timestamp_text(text, types::LocalZone::now());
}

std::string normalize_timestamp_text(std::string_view text, const types::LocalZone& zone) {
  const auto parsed = types::parse_rfc3339(text);
  return parsed ? zone.rfc3339(*parsed) : std::string(text);
}

std::string normalized_base_url(std::string_view text) {
  auto trimmed = types::trim_white_space(text);
  while (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
  return std::string(trimmed);
}

std::string trimmed_user_name(std::string_view text) { return std::string(types::trim_white_space(text)); }

std::string pretty_json_text(const types::Json& value) {
  std::string out;
  pretty_into(out, value, 0);
  return out;
}

}  // namespace dorvant::usecases

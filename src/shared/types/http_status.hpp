#pragma once
// HTTP status codes in texts: the standard reason phrase of a code, for the messages and log
// lines that write a reply's status as "404 Not Found".

#include <string_view>

namespace dorvant::types {

// The standard reason phrase of `status` ("Too Many Requests" for 429); empty for a code
// without one.
std::string_view http_reason_phrase(long status);

// The same for the error codes a server commonly answers with (400, 401, 403, 404, 405, 409,
// 422, 429, 500, 502, 503, 504); empty for any other, where a caller keeps the phrase the
// server sent.
std::string_view common_http_reason_phrase(long status);

}  // namespace dorvant::types

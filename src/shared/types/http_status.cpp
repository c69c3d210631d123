/*
 * Looks up the reason phrase of an HTTP status code in one constant table. Both public functions
 * go through the same search and differ only in whether the entry's flag must be set. A code that
 * yields no phrase gives an empty view, not an error.
 */
#include "shared/types/http_status.hpp"

namespace dorvant::types {

namespace {

struct HttpStatusPhrase {
  long code;
  std::string_view phrase;
  bool common;  // an error a server commonly answers with
};

// The search takes the first match, so each code should stand here once; the ascending order is
// only for the reader.
constexpr HttpStatusPhrase kHttpStatusPhrases[] = {
    {200, "OK", false},
    {201, "Created", false},
    {202, "Accepted", false},
    {204, "No Content", false},
    {301, "Moved Permanently", false},
    {302, "Found", false},
    {303, "See Other", false},
    {304, "Not Modified", false},
    {307, "Temporary Redirect", false},
    {308, "Permanent Redirect", false},
    {400, "Bad Request", true},
    {401, "Unauthorized", true},
    {402, "Payment Required", false},
    {403, "Forbidden", true},
    {404, "Not Found", true},
    {405, "Method Not Allowed", true},
    {406, "Not Acceptable", false},
    {408, "Request Timeout", false},
    {409, "Conflict", true},
    {410, "Gone", false},
    {411, "Length Required", false},
    {412, "Precondition Failed", false},
    {413, "Payload Too Large", false},
    {415, "Unsupported Media Type", false},
    {418, "I'm a teapot", false},
    {422, "Unprocessable Entity", true},
    {423, "Locked", false},
    {425, "Too Early", false},
    {426, "Upgrade Required", false},
    {428, "Precondition Required", false},
    {429, "Too Many Requests", true},
    {431, "Request Header Fields Too Large", false},
    {451, "Unavailable For Legal Reasons", false},
    {500, "Internal Server Error", true},
    {501, "Not Implemented", false},
    {502, "Bad Gateway", true},
    {503, "Service Unavailable", true},
    {504, "Gateway Timeout", true},
    {505, "HTTP Version Not Supported", false},
    {507, "Insufficient Storage", false},
    {508, "Loop Detected", false},
    {511, "Network Authentication Required", false},
};

const HttpStatusPhrase* find_http_status_phrase(long status) {
  for (const auto& entry : kHttpStatusPhrases)
    if (entry.code == status) return &entry;
  return nullptr;
}

}  // namespace

std::string_view http_reason_phrase(long status) {
  const auto* entry = find_http_status_phrase(status);
  // The phrases are string literals, so the returned view stays valid for the whole run of the
  // program.
  return entry ? entry->phrase : std::string_view();
}

std::string_view common_http_reason_phrase(long status) {
  const auto* entry = find_http_status_phrase(status);
  // An empty result has two causes: the code is not in the table, or its flag is false. 410 gives
  // nothing here, although http_reason_phrase answers "Gone".
  return entry && entry->common ? entry->phrase : std::string_view();
}

}  // namespace dorvant::types

#pragma once
// Reading of adjacently tagged unions: {"type":"TAG","payload":{...}} with the tag and content
// keys given per union (ServerMessage: "type"/"payload", CsmsEvent: "type"/"data").
//  - Object form, keys in any order; other keys skipped. A payload that comes before the tag is
//    held as a Json and read after the tag in value mode (same texts). The tag is a string or,
//    in the object form, {"TAG":null}; any other value fails with "expected value" (from a text).
//    A repeated tag or content key: "duplicate field `k`"; no tag: "missing field `type`".
//  - Array form [tag, payload] (when allowed): the tag must be a string ("variant identifier");
//    0 or 1 elements: "invalid length N, expected adjacently tagged enum X"; a third element:
//    "trailing characters".
//  - Any other value: "invalid type: <found>, expected adjacently tagged enum X".
// The caller reads the payload of the variant found; `payload` is null when the content key was
// absent (a unit variant accepts that; others should answer with content_missing()).

#include <cstddef>
#include <functional>
#include <string_view>

#include "shared/types/json_reader.hpp"

namespace dorvant::types {

struct AdjacentTags {
  std::string_view enum_name;    // "ServerMessage"
  std::string_view tag_key;      // "type"
  std::string_view content_key;  // "payload"
  const std::string_view* tags;  // the tag texts in variant order
  std::size_t tag_count;
  bool accepts_array = true;

  // "missing field `payload`"
  JsonError content_missing() const;
};

using TaggedPayloadReader = std::function<JsonStatus(std::size_t variant, JsonReader* payload)>;

// Reads the union; `variant` is the index of the tag found.
JsonStatus read_adjacently_tagged(JsonReader& r, const AdjacentTags& spec, const TaggedPayloadReader& read_payload);

// The payload of a unit variant: absent or null; else "invalid type: <found>, expected unit
// variant ServerMessage::Pong".
JsonStatus read_unit_payload(JsonReader* payload, std::string_view enum_name, std::string_view variant_name);

}  // namespace dorvant::types

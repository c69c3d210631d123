/*
 * Reads a tag, finds its variant index and hands the payload to the caller's callback, from either
 * an object or a two-element array. read_adjacently_tagged() peeks to choose the form. The
 * callback normally reads from the same reader, but in the object form it may get a reader over a
 * held Json, or null when there was no content.
 */
#include "shared/types/json_tagged.hpp"

#include <optional>
#include <string>

#include "shared/types/json_value_reader.hpp"
#include "shared/types/record_enum.hpp"

namespace dorvant::types {
namespace {

std::string whole_expectation(const AdjacentTags& spec) {
  return "adjacently tagged enum " + std::string(spec.enum_name);
}

// The tag in the object form: a string, or {"TAG":null}.
JsonStatus read_tag(JsonReader& r, const AdjacentTags& spec, std::size_t& variant) {
  // From a text, a tag that is neither string nor object is reported as a syntax error; from a
  // value, the same tag gives an invalid-type error naming what was found.
  auto token = r.peek();
  if (!token) return std::unexpected(std::move(token.error()));
  if (*token != JsonToken::String && *token != JsonToken::Object) {
    if (r.from_text()) return std::unexpected(r.syntax_error("expected value"));
    return std::unexpected(wrong_kind(r, *token, "variant identifier"));
  }
  return detail::read_variant(r, spec.tags, spec.tag_count, variant);
}

JsonStatus read_array_form(JsonReader& r, const AdjacentTags& spec, const TaggedPayloadReader& read_payload) {
  DORVANT_JSON_TRY(r.begin_array());
  auto more = r.next_element();
  if (!more) return std::unexpected(std::move(more.error()));
  if (!*more) return std::unexpected(invalid_length(0, whole_expectation(spec)));
  auto token = r.peek();
  if (!token) return std::unexpected(std::move(token.error()));
  if (*token != JsonToken::String) return std::unexpected(wrong_kind(r, *token, "variant identifier"));
  std::size_t variant = 0;
  DORVANT_JSON_TRY(detail::read_variant(r, spec.tags, spec.tag_count, variant));
  more = r.next_element();
  if (!more) return std::unexpected(std::move(more.error()));
  // A lone tag such as ["A"] fails here even for a unit variant, although {"type":"A"} lets the
  // callback decide.
  if (!*more) return std::unexpected(invalid_length(1, whole_expectation(spec)));
  DORVANT_JSON_TRY(read_payload(variant, &r));
  return r.end_fixed_array(2);
}

JsonStatus read_object_form(JsonReader& r, const AdjacentTags& spec, const TaggedPayloadReader& read_payload) {
  DORVANT_JSON_TRY(r.begin_object());
  std::optional<std::size_t> variant;
  std::optional<Json> held;
  // Kept apart from `held`, which is empty both when the content was read directly and after a
  // held one was used. Without this flag a repeated content key would go unnoticed.
  bool content_seen = false;
  std::string_view key;
  for (;;) {
    auto more = r.next_key(key);
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) break;
    if (key == spec.tag_key) {
      if (variant) return std::unexpected(duplicate_field(spec.tag_key));
      std::size_t v = 0;
      DORVANT_JSON_TRY(read_tag(r, spec, v));
      variant = v;
      // The content came first, as in {"payload":{},"type":"A"}, and can be read now that the
      // variant is known. `inner` reads from *held, so the reset must come after the callback.
      if (held) {
        JsonValueReader inner(*held);
        DORVANT_JSON_TRY(read_payload(v, &inner));
        held.reset();
      }
    } else if (key == spec.content_key) {
      if (content_seen) return std::unexpected(duplicate_field(spec.content_key));
      content_seen = true;
      if (variant) {
        // The callback must consume exactly one value, or the next next_key() starts in the wrong
        // place.
        DORVANT_JSON_TRY(read_payload(*variant, &r));
      } else {
        auto v = r.capture();
        if (!v) return std::unexpected(std::move(v.error()));
        held = std::move(*v);
      }
    } else {
      DORVANT_JSON_TRY(r.skip());
    }
  }
  if (!variant) return std::unexpected(missing_field(spec.tag_key));
  if (!content_seen) return read_payload(*variant, nullptr);
  return {};
}

}  // namespace

JsonError AdjacentTags::content_missing() const { return missing_field(content_key); }

JsonStatus read_adjacently_tagged(JsonReader& r, const AdjacentTags& spec, const TaggedPayloadReader& read_payload) {
  auto token = r.peek();
  if (!token) return std::unexpected(std::move(token.error()));
  if (*token == JsonToken::Object) return read_object_form(r, spec, read_payload);
  if (*token == JsonToken::Array && spec.accepts_array) return read_array_form(r, spec, read_payload);
  return std::unexpected(wrong_kind(r, *token, whole_expectation(spec)));
}

JsonStatus read_unit_payload(JsonReader* payload, std::string_view enum_name, std::string_view variant_name) {
  // Null here means the content key was absent; a JSON null is a separate case, consumed below.
  if (payload == nullptr) return {};
  auto token = payload->peek();
  if (!token) return std::unexpected(std::move(token.error()));
  if (*token == JsonToken::Null) return payload->read_null();
  std::string expected = "unit variant ";
  expected.append(enum_name).append("::").append(variant_name);
  return std::unexpected(wrong_kind(*payload, *token, expected));
}

}  // namespace dorvant::types

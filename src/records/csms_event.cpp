/*
 * Converts charging-service messages to CsmsEvent values and back, and gives their log form.
 * Reading turns the tag into a variant index, which picks a function from kCsmsPayloadReaders;
 * that function fills the event through the payload's codec. Writing and the log form start from
 * the alternative held and visit it. Tag table, reader table and variant share one index, and
 * ConnectionRestored, having no payload, takes its own branch in reading, writing and logging.
 */
#include "records/csms_event.hpp"

#include <array>
#include <utility>

#include "shared/types/json_tagged.hpp"
#include "shared/types/json_text_reader.hpp"

namespace dorvant::records {

namespace {

// Entry i must name alternative i of CsmsEvent: index 4 is TransactionStarted in both. The size
// follows the variant, so a surplus name fails to compile, but a missing one leaves an empty tag
// and two swapped names compile unnoticed.
constexpr std::array<std::string_view, std::variant_size_v<CsmsEvent>> kCsmsEventTags{
    "ChargePointConnected", "ChargePointDisconnected", "ChargePointStatusChanged", "ConnectorStatusChanged",
    "TransactionStarted",   "TransactionStopped",      "MeterValuesReceived",      "BootNotification",
    "HeartbeatReceived",    "ConnectionLost",          "ConnectionRestored"};

constexpr types::AdjacentTags kCsmsEventSpec{"CsmsEvent",           "type", "data", kCsmsEventTags.data(),
                                             kCsmsEventTags.size(), true};

// A struct variant's payload: an object read by the payload's record; anything else (null and
// arrays included) is refused with the variant's own expected text.
template <class Payload>
types::JsonStatus read_struct_payload(types::JsonReader* r, std::size_t index, CsmsEvent& out) {
  // A null reader means the message brought no payload, which a struct variant can't do without.
  if (r == nullptr) return std::unexpected(kCsmsEventSpec.content_missing());
  auto token = r->peek();
  if (!token) return std::unexpected(std::move(token.error()));
  if (*token != types::JsonToken::Object) {
    return std::unexpected(
        types::wrong_kind(*r, *token, "struct variant CsmsEvent::" + std::string(kCsmsEventTags[index])));
  }
  // Filled locally and moved out only after a successful read, so a failure leaves `out`
  // unchanged.
  Payload payload;
  DORVANT_JSON_TRY(types::read_field(*r, payload));
  out = std::move(payload);
  return {};
}

template <std::size_t I>
types::JsonStatus read_payload_at(types::JsonReader* r, CsmsEvent& out) {
  using Payload = std::variant_alternative_t<I, CsmsEvent>;
  // Must be `if constexpr`: ConnectionRestored has no record codec, so read_struct_payload must
  // not be instantiated for it.
  if constexpr (std::is_same_v<Payload, csms_event::ConnectionRestored>) {
    DORVANT_JSON_TRY(types::read_unit_payload(r, "CsmsEvent", kCsmsEventTags[I]));
    out = csms_event::ConnectionRestored{};
    return {};
  } else {
    return read_struct_payload<Payload>(r, I, out);
  }
}

using PayloadReader = types::JsonStatus (*)(types::JsonReader*, CsmsEvent&);

// Expands to one function pointer per alternative, in index order: entry 4 is read_payload_at<4>,
// the reader of TransactionStarted.
template <std::size_t... I>
constexpr std::array<PayloadReader, sizeof...(I)> payload_readers(std::index_sequence<I...>) {
  return {&read_payload_at<I>...};
}
constexpr auto kCsmsPayloadReaders = payload_readers(std::make_index_sequence<std::variant_size_v<CsmsEvent>>{});

}  // namespace

// The event must hold a value; a variant left valueless by an exception has no index within the
// table.
std::string_view csms_event_type(const CsmsEvent& event) { return kCsmsEventTags[event.index()]; }

types::JsonResult<CsmsEvent> read_csms_event(std::string_view text) {
  types::JsonTextReader reader(text);
  // Starts as an empty ChargePointConnected, the first alternative; it is returned only once the
  // whole text has been accepted.
  CsmsEvent event;
  const auto status = types::read_adjacently_tagged(
      reader, kCsmsEventSpec,
      [&](std::size_t variant, types::JsonReader* payload) { return kCsmsPayloadReaders[variant](payload, event); });
  if (!status) return std::unexpected(reader.with_position(status.error()));
  // Checked after the value, so text following a complete event makes the whole read fail.
  if (auto end = reader.finish(); !end) return std::unexpected(reader.with_position(std::move(end.error())));
  return event;
}

std::string write_csms_event(const CsmsEvent& event) {
  std::string out;
  types::JsonWriter w(out);
  w.begin_object();
  w.key("type");
  w.string(csms_event_type(event));
  std::visit(
      [&](const auto& payload) {
        using Payload = std::remove_cvref_t<decltype(payload)>;
        // Without a payload the key itself is left out, rather than written with null.
        if constexpr (!std::is_same_v<Payload, csms_event::ConnectionRestored>) {
          w.key("data");
          types::write_json(w, payload);
        }
      },
      event);
  w.end_object();
  return out;
}

std::string csms_event_debug(const CsmsEvent& event) {
  // Each payload record is named after its variant: "TransactionStarted { ... }".
  return std::visit(
      [&](const auto& payload) -> std::string {
        using Payload = std::remove_cvref_t<decltype(payload)>;
        // No record means no debug_text, so the bare tag serves as the log form.
        if constexpr (std::is_same_v<Payload, csms_event::ConnectionRestored>) {
          return std::string(csms_event_type(event));
        } else {
          return types::debug_text(payload);
        }
      },
      event);
}

}  // namespace dorvant::records

// Each record of csms_event.hpp: its codec compiled here once.
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::csms_event::ChargePointConnected);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::csms_event::ChargePointDisconnected);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::csms_event::ChargePointStatusChanged);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::csms_event::ConnectorStatusChanged);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::csms_event::TransactionStarted);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::csms_event::TransactionStopped);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::csms_event::MeterValuesReceived);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::csms_event::BootNotification);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::csms_event::HeartbeatReceived);
// The last instance, one fewer than the variant's eleven alternatives, since ConnectionRestored
// isn't a record.
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::csms_event::ConnectionLost);

/*
 * Turns a HubEvent into the one-member JSON object sent to the front end. std::visit picks the
 * variant held, name_of supplies the key and write_payload the value, both chosen by overload at
 * compile time. hub_event_json wraps write_hub_event for callers that want a string instead of
 * supplying a writer.
 */
#include "records/hub_event.hpp"

#include <type_traits>

namespace dorvant::records {
namespace {

using namespace hub;

// These names are the keys on the wire, kept apart from the C++ type names. There is no generic
// fallback, so a variant added to HubEvent without an overload here fails to compile. The views
// point at literals and outlive the event.
constexpr std::string_view name_of(const DispenserSerial&) { return "DispenserSerial"; }
constexpr std::string_view name_of(const Dispenser&) { return "Dispenser"; }
constexpr std::string_view name_of(const DispenserCommStatus&) { return "DispenserCommStatus"; }
constexpr std::string_view name_of(const DispenserSettling&) { return "DispenserSettling"; }
constexpr std::string_view name_of(const ActiveOrder&) { return "ActiveOrder"; }
constexpr std::string_view name_of(const ProductUpdated&) { return "ProductUpdated"; }
constexpr std::string_view name_of(const CardRead&) { return "CardRead"; }
constexpr std::string_view name_of(const CardReadError&) { return "CardReadError"; }
constexpr std::string_view name_of(const FuelingStartRefused&) { return "FuelingStartRefused"; }
constexpr std::string_view name_of(const PourRecovered&) { return "PourRecovered"; }
constexpr std::string_view name_of(const NozzleStillAuthorized&) { return "NozzleStillAuthorized"; }
constexpr std::string_view name_of(const TotaliserDoubted&) { return "TotaliserDoubted"; }

// The wrapper variants write their inner value directly: an ActiveOrder gives
// {"ActiveOrder":{...order...}}, with no "order" level between. These plain overloads win over the
// template below when both match.
void write_payload(types::JsonWriter& w, const DispenserSerial& e) { write_dispenser_response(w, e.response); }
void write_payload(types::JsonWriter& w, const Dispenser& e) { types::write_json(w, e.dispenser); }
void write_payload(types::JsonWriter& w, const ActiveOrder& e) { types::write_json(w, e.order); }
void write_payload(types::JsonWriter& w, const ProductUpdated& e) { types::write_json(w, e.product); }
void write_payload(types::JsonWriter& w, const CardRead& e) { types::write_json(w, e.card); }
// The variants with named members are records of their own.
template <class E>
void write_payload(types::JsonWriter& w, const E& e) {
  types::write_json(w, e);
}

}  // namespace

std::string_view hub_event_variant(const HubEvent& e) {
  return std::visit([](const auto& v) { return name_of(v); }, e);
}

void write_hub_event(types::JsonWriter& w, const HubEvent& e) {
  w.begin_object();
  std::visit(
      [&](const auto& v) {
        // The key has to come before its value; a CardReadError with hw_id "7" and reason
        // "card_blocked" gives {"CardReadError":{"hw_id":"7","reason":"card_blocked"}}.
        w.key(name_of(v));
        write_payload(w, v);
      },
      e);
  w.end_object();
}

std::string hub_event_json(const HubEvent& e) {
  std::string out;
  // An order's event runs to a few kilobytes: grown in a few steps, not a dozen.
  out.reserve(1024);
  types::JsonWriter w(out);
  write_hub_event(w, e);
  return out;
}

}  // namespace dorvant::records

// Each record of hub_event.hpp: its codec compiled here once.
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::hub::DispenserCommStatus);
// Only the variants written whole by the template have a codec here; the wrappers need none of
// their own.
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::hub::DispenserSettling);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::hub::CardReadError);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::hub::FuelingStartRefused);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::hub::PourRecovered);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::hub::NozzleStillAuthorized);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::hub::TotaliserDoubted);

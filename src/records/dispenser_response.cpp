/*
 * Writes decoded dispenser answers as JSON, choosing the form at compile time from each answer
 * type's kShape and kName. A response passes from its address to the variant it holds, and from
 * there to the one answer inside.
 */
#include "records/dispenser_response.hpp"

namespace dorvant::records {
namespace {

// Named is tested before values() is used, because the two named structs have no values(); if
// constexpr drops the unused branches for each type.
template <class A>
void write_one_answer(types::JsonWriter& w, const A& a) {
  if constexpr (A::kShape == AnswerShape::Unit) {
    w.string(A::kName);
  } else {
    w.begin_object();
    w.key(A::kName);
    if constexpr (A::kShape == AnswerShape::Named) {
      types::write_json(w, a);
    } else if constexpr (A::kShape == AnswerShape::Single) {
      // Written without an array: ReadUnitPrice 1250 gives {"ReadUnitPrice":1250}.
      types::write_json(w, std::get<0>(a.values()));
    } else {
      w.begin_array();
      // The comma fold runs left to right, so values keep their declared order. An empty tuple
      // expands to nothing and leaves [].
      std::apply([&](const auto&... v) { ((w.element(), types::write_json(w, v)), ...); }, a.values());
      w.end_array();
    }
    w.end_object();
  }
}

template <class V>
void write_variant(types::JsonWriter& w, const V& v) {
  std::visit([&](const auto& a) { write_one_answer(w, a); }, v);
}

template <class V>
std::string_view variant_name(const V& v) {
  return std::visit([](const auto& a) { return std::decay_t<decltype(a)>::kName; }, v);
}

}  // namespace

std::string_view answer_name(const ShAnswer& a) { return variant_name(a); }
std::string_view answer_name(const BsAnswer& a) { return variant_name(a); }

void write_answer(types::JsonWriter& w, const ShAnswer& a) { write_variant(w, a); }
void write_answer(types::JsonWriter& w, const BsAnswer& a) { write_variant(w, a); }

void write_dispenser_response(types::JsonWriter& w, const DispenserResponse& r) {
  w.begin_object();
  // The outer key is spelled "Sh" or "BS", by the variant held.
  w.key(std::holds_alternative<ShAnswer>(r.answer) ? "Sh" : "BS");
  w.begin_array();
  w.element();
  types::write_json(w, r.address);
  w.element();
  // Overload resolution picks the write_answer of the held form.
  std::visit([&](const auto& answer) { write_answer(w, answer); }, r.answer);
  w.end_array();
  w.end_object();
}

std::string dispenser_response_json(const DispenserResponse& r) {
  std::string out;
  types::JsonWriter w(out);
  write_dispenser_response(w, r);
  return out;
}

}  // namespace dorvant::records

// Each record of dispenser_response.hpp: its codec compiled here once.
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::NozzleAddress);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::DispenserStopStatus);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::DispenserFuelingState);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::NozzleTotals);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::bs::ReadConfig);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::bs::ReadTransaction);

/*
 * Assembles the JSON description of a shift from its row, the device's orders and the recorded
 * tank snapshots, all read through one leased connection. The payload builder starts with null
 * closing members and calls the totals and counter builders only for a closing event of a closed
 * shift. Totals are summed as decimals and become doubles only when written out. Counters pair
 * closing readings with opening ones, then look for the matching device rows. A failed query or an
 * overflowing sum ends the build with an error, while an unreadable snapshot merely counts as
 * empty.
 */
#include "usecases/integration/shift_events.hpp"

#include <charconv>
#include <map>
#include <utility>

#include "records/enums.hpp"
#include "repositories/integration/document_source_repository.hpp"
#include "repositories/shifts/shift_errors.hpp"
#include "shared/types/decimal_convert.hpp"
#include "shared/types/json_kinds.hpp"
#include "shared/types/time_local.hpp"
#include "usecases/integration/integration_vocabulary.hpp"
#include "usecases/integration/order_document.hpp"

namespace dorvant::usecases {

namespace {

namespace repo = repositories;
using types::Decimal;
using types::Json;

std::vector<records::ShiftData> shift_data_list(std::string_view text) {
  auto list = types::read_json_text<std::vector<records::ShiftData>>(text);
  return list ? std::move(*list) : std::vector<records::ShiftData>{};
}

Json id_name(std::string id, std::string name) {
  Json out = Json::object();
  out.set("id", Json(std::move(id)));
  out.set("name", Json(std::move(name)));
  return out;
}

// An overflowing sum becomes a validation error that ends the whole build, so no partial total is
// reported.
types::Result<Decimal> sum_into(const Decimal& total, const Decimal& add) {
  auto sum = total.checked_add(add);
  if (!sum) return std::unexpected(types::AppError::Validation(error_codes::kDecimalOverflow));
  return *sum;
}

Decimal signed_by(const Decimal& value, int sign) { return sign < 0 ? -value : value; }

// The product member of a counter entry: through the nozzle's tank.
types::Result<Json> counter_product(const database::Conn& conn, const entity::nozzles::Model* nozzle) {
  // Null without a nozzle, a tank id or a tank row; a missing product row still gives the
  // product's id, with an empty name.
  if (nozzle == nullptr || !nozzle->tank_id) return Json();
  auto tank = DORVANT_TRY(repo::find_integration_row<entity::tanks::Entity>(conn, *nozzle->tank_id));
  if (!tank) return Json();
  auto product = DORVANT_TRY(repo::find_integration_row<entity::products::Entity>(conn, tank->product_id));
  return id_name(tank->product_id, product ? std::move(product->name) : std::string());
}

// A totaliser reading as the counters report it: divided by 100, through the decimal, 3 places.
double counter_volume(double reading) {
  // A reading of 123456 becomes 1234.56; a value the decimal cannot hold is reported as 0.
  const auto decimal = types::decimal_from_f64(reading / 100.0);
  return decimal ? types::decimal_to_f64(*decimal, 3) : 0.0;
}

}  // namespace

std::vector<records::ShiftData> parse_shift_data_open(const entity::shifts::Model& shift) {
  return shift_data_list(shift.data_open);
}

std::vector<records::ShiftData> parse_shift_data_close(const entity::shifts::Model& shift) {
  if (!shift.data_close) return {};
  return shift_data_list(*shift.data_close);
}

std::int32_t parse_nozzle_address(std::string_view text) {
  text = types::trim_white_space(text);
  // `std::from_chars` takes a minus sign but no plus, so one plus is removed by hand: "+7" gives
  // 7. "+-7" has to be refused here, since the rest would otherwise read as -7.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return -1;
  }
  if (text.empty()) return -1;
  std::int32_t out = 0;
  const auto* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, out);
  // The whole text must be used up and fit: "12a" stops early and "2147483648" is out of range, so
  // both give -1.
  return ec == std::errc{} && ptr == end ? out : -1;
}

types::Result<Json> build_shift_totals(const database::Conn& conn, const entity::shifts::Model& shift) {
  if (!shift.d_close) return Json();
  std::int32_t documents = 0;
  Decimal amount;
  // Payment type code to caption and sum. The ordered map also fixes the order of the reported
  // array, by code.
  std::map<std::string, std::pair<std::string, Decimal>> by_payment;
  // Product id to quantity (first) and cost (second), reported in order of the id.
  std::map<std::string, std::pair<Decimal, Decimal>> by_product;
  const auto orders =
      DORVANT_TRY(repo::device_orders_moved_between(conn, shift.device_id, shift.d_open, *shift.d_close));
  for (const auto& order : orders) {
    const auto type = types::parse_enum_text<records::OrderType>(order.order_type);
    // An order whose type text is not a known value is left out of every total.
    if (!type) continue;
    int sign = 1;
    switch (*type) {
      case records::OrderType::Sale:
      case records::OrderType::SaleDispenser:
      case records::OrderType::ContractSaleDispenser:
        break;
      case records::OrderType::Returns:
        sign = -1;
        break;
      default:
        // Continues the loop over the orders, so other order types add neither to the sums nor to
        // the document count.
        continue;
    }
    // Returns are counted as documents although their sums are subtracted: a sale of 500 and a
    // return of 120 give 2 documents and an amount of 380.
    ++documents;
    amount = DORVANT_TRY(sum_into(amount, signed_by(order.summ, sign)));
    for (const auto& payment : DORVANT_TRY(repo::document_payment_rows(conn, order.id, false))) {
      auto kind = payment_kind(payment.payment_type);
      // The caption comes from the first payment of a type; later ones find the entry in place and
      // only add to its sum.
      auto [entry, added] = by_payment.try_emplace(kind.type, kind.type_name, Decimal());
      entry->second.second = DORVANT_TRY(sum_into(entry->second.second, signed_by(payment.summ, sign)));
    }
    for (const auto& item : DORVANT_TRY(repo::document_item_rows(conn, order.id, false))) {
      auto& entry = by_product[item.product_id];
      entry.first = DORVANT_TRY(sum_into(entry.first, signed_by(item.count, sign)));
      entry.second = DORVANT_TRY(sum_into(entry.second, signed_by(item.cost, sign)));
    }
  }
  Json products = Json::array();
  for (const auto& [product_id, sums] : by_product) {
    // Names are looked up after the summing, once per product instead of once per item row.
    auto product = DORVANT_TRY(repo::find_integration_row<entity::products::Entity>(conn, product_id));
    Json entry = Json::object();
    entry.set("amount", Json(types::money_to_f64(sums.second)));
    entry.set("product", id_name(product_id, product ? std::move(product->name) : std::string()));
    entry.set("quantity", Json(types::quantity_to_f64(sums.first)));
    products.push_back(std::move(entry));
  }
  Json payments = Json::array();
  for (const auto& [code, caption_and_sum] : by_payment) {
    Json entry = Json::object();
    entry.set("amount", Json(types::money_to_f64(caption_and_sum.second)));
    entry.set("type", Json(code));
    entry.set("type_name", Json(caption_and_sum.first));
    payments.push_back(std::move(entry));
  }
  Json totals = Json::object();
  totals.set("amount", Json(types::money_to_f64(amount)));
  totals.set("by_payment", std::move(payments));
  totals.set("by_product", std::move(products));
  totals.set("documents", Json(documents));
  return totals;
}

types::Result<Json> build_shift_nozzle_counters(const database::Conn& conn, const entity::shifts::Model& shift) {
  if (!shift.d_close) return Json();
  // Opening totals by dispenser name and address text exactly as recorded: "01" and "1" are
  // different keys here although both parse to 1. If a key occurs twice, the last reading stands.
  std::map<std::pair<std::string, std::string>, double> start_volumes;
  for (const auto& tank : parse_shift_data_open(shift)) {
    if (!tank.dispensers_data) continue;
    for (const auto& reading : *tank.dispensers_data)
      start_volumes[{reading.dispenser_name, reading.nozzle_addres}] = reading.total_volume;
  }
  const auto nozzles = DORVANT_TRY(repo::device_nozzle_rows(conn, shift.device_id));
  const auto dispensers = DORVANT_TRY(repo::device_dispenser_rows(conn, shift.device_id));
  Json entries = Json::array();
  for (const auto& tank : parse_shift_data_close(shift)) {
    if (!tank.dispensers_data) continue;
    for (const auto& reading : *tank.dispensers_data) {
      const auto start = start_volumes.find({reading.dispenser_name, reading.nozzle_addres});
      // Without an opening reading there is no start volume to report, so the closing reading is
      // left out.
      if (start == start_volumes.end()) continue;
      const std::int32_t address = parse_nozzle_address(reading.nozzle_addres);
      const entity::dispensers::Model* dispenser = nullptr;
      for (const auto& d : dispensers)
        if (d.name == reading.dispenser_name) {
          dispenser = &d;
          break;
        }
      // Nozzles of several dispensers may share an address, so all matches are gathered before one
      // is chosen.
      std::vector<const entity::nozzles::Model*> candidates;
      for (const auto& n : nozzles)
        if (n.address == address) candidates.push_back(&n);
      const entity::nozzles::Model* nozzle = nullptr;
      // The nozzle on the named dispenser comes first. If that dispenser has none at this address,
      // a match elsewhere is taken only when it is the sole one; with two, the nozzle stays
      // unknown.
      if (dispenser != nullptr) {
        for (const auto* n : candidates)
          if (n->dispenser_id == dispenser->id) {
            nozzle = n;
            break;
          }
        if (nozzle == nullptr && candidates.size() == 1) nozzle = candidates.front();
      } else if (candidates.size() == 1) {
        // The recorded name matches no dispenser row, but the address is unique on the device, so
        // the dispenser is found backwards from the nozzle.
        nozzle = candidates.front();
        for (const auto& d : dispensers)
          if (d.id == nozzle->dispenser_id) {
            dispenser = &d;
            break;
          }
      }
      Json nozzle_json = Json::object();
      // An unmatched nozzle still gets an id, built from the recorded text: address "3" gives
      // "addr:3".
      nozzle_json.set("id", Json(nozzle != nullptr ? nozzle->id : "addr:" + reading.nozzle_addres));
      // The parsed address stands in for a missing nozzle number, so an unreadable address with no
      // matching nozzle shows as -1.
      nozzle_json.set("number", Json(nozzle != nullptr && nozzle->nozzle_no ? *nozzle->nozzle_no : address));
      Json entry = Json::object();
      // The id falls back to the recorded name when no dispenser row was found; the name is the
      // recorded one in either case.
      entry.set("dispenser",
                id_name(dispenser != nullptr ? dispenser->id : reading.dispenser_name, reading.dispenser_name));
      entry.set("nozzle", std::move(nozzle_json));
      entry.set("product", DORVANT_TRY(counter_product(conn, nozzle)));
      entry.set("volume_end", Json(counter_volume(reading.total_volume)));
      entry.set("volume_start", Json(counter_volume(start->second)));
      entries.push_back(std::move(entry));
    }
  }
  // No paired reading at all is reported as null, not as an empty array.
  if (entries.as_array()->empty()) return Json();
  return entries;
}

types::Result<Json> build_shift_payload(const database::DataStore& store, std::string_view shift_id, bool closing) {
  // The lease has to outlive `conn` and every query below, which all run on its connection.
  auto lease = DORVANT_TRY(store.acquire());
  const database::Conn conn(lease.db());
  auto found = DORVANT_TRY(repo::find_integration_shift(conn, shift_id));
  if (!found) return std::unexpected(types::AppError::Dispenser(error_codes::kShiftNotFound));
  const auto& shift = *found;
  const auto number = DORVANT_TRY(repo::count_shift_number(conn, shift.device_id, shift.d_open));
  Json out = Json::object();
  // Set to null first, so an opening event carries the same members as a closing one.
  out.set("closed_at", Json());
  out.set("closed_by", Json());
  out.set("nozzle_counters", Json());
  out.set("totals", Json());
  // Both are needed: a closing event for a row without a closing time keeps the four nulls.
  if (closing && shift.d_close) {
    out.set("closed_at", Json(types::local_rfc3339(*shift.d_close)));
    // `closed_by` stays null when no user is found for the closing id.
    if (auto closed_by = DORVANT_TRY(load_user_ref(conn, shift.user_close_id)))
      out.set("closed_by", types::to_json_value(*closed_by));
    out.set("totals", DORVANT_TRY(build_shift_totals(conn, shift)));
    out.set("nozzle_counters", DORVANT_TRY(build_shift_nozzle_counters(conn, shift)));
  }
  out.set("id", Json(shift.id));
  out.set("number", Json(number));
  out.set("opened_at", Json(types::local_rfc3339(shift.d_open)));
  const auto opened_by = DORVANT_TRY(load_user_ref(conn, std::optional<std::string>(shift.user_open_id)));
  out.set("opened_by", types::to_json_value(*opened_by));
  return out;
}

}  // namespace dorvant::usecases

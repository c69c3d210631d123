/*
 * Pairs a filled Model for each table with the exact text it must serialise to. The tests reach
 * both halves through pasted names, so a sample_ function and its k_..._json constant must keep
 * the table's name and change together. Reading is checked against the same pair, which means
 * every value has to survive the trip in both directions. Edge values are spread over the tables
 * instead of repeated in each: integer limits, decimal scales, fractions of a second, escapes,
 * empty strings and nulls. Dropping an unusual value from one sample can therefore remove the sole
 * check of that case.
 */
#pragma once
// One sample row per synchronised table with its JSON text, written out by hand from the
// table's column list (members in ascending byte order of their names).

#include <cstdint>
#include <optional>
#include <string>

#include "entity/json/row_json.hpp"
#include "shared/types/decimal.hpp"
#include "shared/types/time_parse.hpp"

namespace dorvant::entity::json::testing {

// The parse result is dereferenced unchecked, so the literal must be a valid decimal. Its scale
// matters: "0.00" and "0" are expected back as different texts.
inline types::Decimal dec(const char* text) { return *types::Decimal::parse(text); }
// Also dereferences unchecked. The literals end in Z and the golden texts repeat them exactly,
// including the number of fraction digits.
inline types::UtcTime at(const char* text) { return *types::parse_datetime_lenient(text); }

inline cameras::Model sample_cameras() {
  cameras::Model m;
  m.id = "cam-1";
  m.camera_type = "Ip";
  m.name = "Въезд";
  // The model holds bare quotes; the JSON has a backslash before each one, while the slashes stay
  // unescaped.
  m.address = "rtsp://10.0.0.5/\"a\"";
  m.device_id = "dev-1";
  // created_at and updated_at are text columns in every table. Their differing forms, one with a
  // space and no offset, the other with T and +00:00, must pass through without being normalised.
  m.created_at = "2026-03-01 08:15:00";
  m.updated_at = "2026-03-02T09:00:00+00:00";
  m.deleted_at = std::nullopt;
  m.version = std::int64_t{3};
  m.last_synced_at = std::nullopt;
  return m;
}
// A raw literal, so each backslash seen here belongs to the JSON itself. Empty optionals such as
// last_synced_at are written as null, not left out.
inline constexpr const char* k_cameras_json =
    R"({"address":"rtsp://10.0.0.5/\"a\"","camera_type":"Ip","created_at":"2026-03-01 08:15:00","deleted_at":null,"device_id":"dev-1","id":"cam-1","last_synced_at":null,"name":"Въезд","updated_at":"2026-03-02T09:00:00+00:00","version":3})";

inline cards::Model sample_cards() {
  cards::Model m;
  m.id = "card-1";
  m.client_id = std::string("cl-1");
  m.contract_car_id = std::nullopt;
  m.name = "Карта 1";
  m.hw_id = std::string("04A1B2");
  // Decimals travel as JSON strings, which keeps the trailing zero: "1500.50", neither 1500.5 nor
  // a bare number.
  m.balance = dec("1500.50");
  m.reserved = dec("0.00");
  m.d_begin = at("2026-03-01T08:15:00Z");
  // A quarter of a second is written with three digits, .250, while d_begin, on a whole second,
  // gets no fraction at all.
  m.d_end = at("2027-03-01T00:00:00.250Z");
  m.state = "Ready";
  // An empty string must come out as "" and stay distinct from the null of contract_car_id.
  m.comment = "";
  m.device_id = "dev-1";
  m.created_at = "2026-03-01 08:15:00";
  m.updated_at = "2026-03-02T09:00:00+00:00";
  // This is the one sample with deleted_at filled; the others cover its null form.
  m.deleted_at = std::string("2026-03-03 10:00:00");
  m.version = std::int64_t{3};
  return m;
}
// Byte order puts d_begin and d_end before deleted_at, because the underscore (0x5F) sorts below
// the letter e (0x65).
inline constexpr const char* k_cards_json =
    R"({"balance":"1500.50","client_id":"cl-1","comment":"","contract_car_id":null,"created_at":"2026-03-01 08:15:00","d_begin":"2026-03-01T08:15:00Z","d_end":"2027-03-01T00:00:00.250Z","deleted_at":"2026-03-03 10:00:00","device_id":"dev-1","hw_id":"04A1B2","id":"card-1","name":"Карта 1","reserved":"0.00","state":"Ready","updated_at":"2026-03-02T09:00:00+00:00","version":3})";

inline clients::Model sample_clients() {
  clients::Model m;
  m.id = "cl-1";
  m.client_type = "Juridical";
  // Mixes escaped quotes with Cyrillic text in a single value.
  m.name = "OOO \"Ромашка\"";
  m.name_short = "Ромашка";
  m.document_code = std::nullopt;
  m.address = std::string("Tashkent");
  m.tax_code = std::string("123456789");
  m.bank = std::nullopt;
  m.contact = std::nullopt;
  m.login = "romashka";
  // The dollar signs, commas and equals signs need no JSON escape, so the string is written
  // unchanged.
  m.password = "$argon2id$v=19$m=19456,t=2,p=1$abc$def";
  m.device_id = "dev-1";
  m.created_at = "2026-03-01 08:15:00";
  m.updated_at = "2026-03-02T09:00:00+00:00";
  m.deleted_at = std::nullopt;
  m.version = std::int64_t{3};
  return m;
}
// name comes before name_short, since a key that is a prefix of another sorts first.
inline constexpr const char* k_clients_json =
    R"({"address":"Tashkent","bank":null,"client_type":"Juridical","contact":null,"created_at":"2026-03-01 08:15:00","deleted_at":null,"device_id":"dev-1","document_code":null,"id":"cl-1","login":"romashka","name":"OOO \"Ромашка\"","name_short":"Ромашка","password":"$argon2id$v=19$m=19456,t=2,p=1$abc$def","tax_code":"123456789","updated_at":"2026-03-02T09:00:00+00:00","version":3})";

inline contract_cars::Model sample_contract_cars() {
  contract_cars::Model m;
  m.id = "car-1";
  m.contract_id = "con-1";
  m.name = "01A123BC";
  // Here the model holds a real newline and a real tab. JSON does not allow raw control characters
  // inside strings, so they must be written as escapes.
  m.comment = "line1\nline2\t";
  m.device_id = "dev-1";
  m.created_at = "2026-03-01 08:15:00";
  m.updated_at = "2026-03-02T09:00:00+00:00";
  m.deleted_at = std::nullopt;
  m.version = std::int64_t{3};
  return m;
}
// Inside the raw literal \n and \t are two characters each, exactly the escapes the writer has to
// produce.
inline constexpr const char* k_contract_cars_json =
    R"({"comment":"line1\nline2\t","contract_id":"con-1","created_at":"2026-03-01 08:15:00","deleted_at":null,"device_id":"dev-1","id":"car-1","name":"01A123BC","updated_at":"2026-03-02T09:00:00+00:00","version":3})";

inline contract_products::Model sample_contract_products() {
  contract_products::Model m;
  m.id = "cp-1";
  m.contract_id = "con-1";
  m.product_id = "p-1";
  // In this table article is an integer and is written as a bare -7; in products the column of the
  // same name is text.
  m.article = -7;
  m.count = dec("1000");
  // Scale three is kept as "12.500", next to count, which has no fraction and stays "1000".
  m.reserved = dec("12.500");
  m.limit_type = "Volume";
  m.discount_id = std::nullopt;
  m.device_id = "dev-1";
  m.created_at = "2026-03-01 08:15:00";
  m.updated_at = "2026-03-02T09:00:00+00:00";
  m.deleted_at = std::nullopt;
  m.version = std::int64_t{3};
  return m;
}
inline constexpr const char* k_contract_products_json =
    R"({"article":-7,"contract_id":"con-1","count":"1000","created_at":"2026-03-01 08:15:00","deleted_at":null,"device_id":"dev-1","discount_id":null,"id":"cp-1","limit_type":"Volume","product_id":"p-1","reserved":"12.500","updated_at":"2026-03-02T09:00:00+00:00","version":3})";

inline contracts::Model sample_contracts() {
  contracts::Model m;
  m.id = "con-1";
  m.client_id = "cl-1";
  m.name = "Договор";
  m.contract_name = "№ 15";
  m.d_begin = at("2026-03-01T08:15:00Z");
  // One microsecond needs six fraction digits, so the text ends in .000001Z.
  m.d_end = at("2026-12-31T23:59:59.000001Z");
  m.device_id = "dev-1";
  // The limit columns of this table are text, not decimals, so "50000.00", "0" and "12.5" are
  // copied as they stand.
  m.limit_amount = std::string("50000.00");
  m.limit_reserved = "0";
  m.limit_spent = "12.5";
  m.contract_price = std::nullopt;
  m.status = "Active";
  // Looks like an instant but is a string column, unlike d_begin, which goes through the time
  // type.
  m.signed_at = std::string("2026-03-01T08:15:00Z");
  m.signed_by = std::nullopt;
  m.created_at = "2026-03-01 08:15:00";
  m.updated_at = "2026-03-02T09:00:00+00:00";
  m.deleted_at = std::nullopt;
  m.version = std::int64_t{3};
  return m;
}
inline constexpr const char* k_contracts_json =
    R"({"client_id":"cl-1","contract_name":"№ 15","contract_price":null,"created_at":"2026-03-01 08:15:00","d_begin":"2026-03-01T08:15:00Z","d_end":"2026-12-31T23:59:59.000001Z","deleted_at":null,"device_id":"dev-1","id":"con-1","limit_amount":"50000.00","limit_reserved":"0","limit_spent":"12.5","name":"Договор","signed_at":"2026-03-01T08:15:00Z","signed_by":null,"status":"Active","updated_at":"2026-03-02T09:00:00+00:00","version":3})";

inline discounts::Model sample_discounts() {
  discounts::Model m;
  m.id = "d-1";
  m.name = "Скидка";
  m.discount_type = "Percent";
  m.discount_bound_type = "Sum";
  m.discount_unit_type = "Unit";
  m.product_type = std::nullopt;
  m.bound = dec("100");
  // A negative decimal keeps its sign inside the quotes: "-0.5".
  m.value = dec("-0.5");
  m.order_type = "Sale";
  // The column holds JSON as text. It must be written as one string with escaped quotes, not as a
  // nested array.
  m.order_types = std::string("[\"Sale\",\"Return\"]");
  m.only_above_bound = true;
  m.device_id = "dev-1";
  m.created_at = "2026-03-01 08:15:00";
  m.updated_at = "2026-03-02T09:00:00+00:00";
  m.deleted_at = std::nullopt;
  m.version = std::int64_t{3};
  return m;
}
// order_type and order_types differ by one trailing letter, and the shorter key goes first.
inline constexpr const char* k_discounts_json =
    R"({"bound":"100","created_at":"2026-03-01 08:15:00","deleted_at":null,"device_id":"dev-1","discount_bound_type":"Sum","discount_type":"Percent","discount_unit_type":"Unit","id":"d-1","name":"Скидка","only_above_bound":true,"order_type":"Sale","order_types":"[\"Sale\",\"Return\"]","product_type":null,"updated_at":"2026-03-02T09:00:00+00:00","value":"-0.5","version":3})";

inline dispenser_ports::Model sample_dispenser_ports() {
  dispenser_ports::Model m;
  m.id = "port-1";
  m.protocol = "Sanki";
  m.port_name = "COM3";
  // Integer columns are written as bare numbers, without quotes.
  m.port_speed = 9600;
  m.device_id = "dev-1";
  m.created_at = "2026-03-01 08:15:00";
  m.updated_at = "2026-03-02T09:00:00+00:00";
  m.deleted_at = std::nullopt;
  m.version = std::int64_t{3};
  return m;
}
inline constexpr const char* k_dispenser_ports_json =
    R"({"created_at":"2026-03-01 08:15:00","deleted_at":null,"device_id":"dev-1","id":"port-1","port_name":"COM3","port_speed":9600,"protocol":"Sanki","updated_at":"2026-03-02T09:00:00+00:00","version":3})";

inline dispensers::Model sample_dispensers() {
  dispensers::Model m;
  m.id = "disp-1";
  m.name = "ТРК 1";
  // The largest 32-bit signed value, 2^31 - 1, must be read back without overflow.
  m.base_address = 2147483647;
  m.port_id = std::string("port-1");
  m.camera_id = std::nullopt;
  m.state = "Online";
  m.dispenser_type = "FuelLiquid";
  m.csms_charge_point_id = std::nullopt;
  // A text column, so the digits are quoted in the JSON although base_address beside it is a bare
  // number.
  m.max_single_volume = std::string("100");
  m.device_id = "dev-1";
  m.created_at = "2026-03-01 08:15:00";
  m.updated_at = "2026-03-02T09:00:00+00:00";
  m.deleted_at = std::nullopt;
  m.version = std::int64_t{3};
  return m;
}
inline constexpr const char* k_dispensers_json =
    R"({"base_address":2147483647,"camera_id":null,"created_at":"2026-03-01 08:15:00","csms_charge_point_id":null,"deleted_at":null,"device_id":"dev-1","dispenser_type":"FuelLiquid","id":"disp-1","max_single_volume":"100","name":"ТРК 1","port_id":"port-1","state":"Online","updated_at":"2026-03-02T09:00:00+00:00","version":3})";

// There is no device_id column in this table, nor in order_items and payments.
inline fueling_order::Model sample_fueling_order() {
  fueling_order::Model m;
  m.id = "fo-1";
  m.title = "АИ-92";
  m.d_created = at("2026-03-01T08:15:00.250Z");
  m.d_move = std::nullopt;
  m.order_item_id = "oi-1";
  m.nozzle_id = "noz-1";
  // The two presets show that scale follows the value and not the column: "20.00" here and "0" for
  // the amount.
  m.preset_volume = dec("20.00");
  m.preset_amount = dec("0");
  m.volume = dec("19.98");
  // Agrees with the other fields: 19.98 times 12000 is 239760, held with two decimals.
  m.amount = dec("239760.00");
  m.preset_type = "Volume";
  m.fueling_type = "Cash";
  m.csms_transaction_id = std::nullopt;
  // A whole floating-point value keeps its fraction and is written as 12.0, not 12.
  m.energy_kwh = std::optional(12.0);
  m.power_kw = std::nullopt;
  m.soc_percent = std::int32_t{80};
  m.soc_start = std::nullopt;
  // A negative number in an optional column is an ordinary value and must not turn into null,
  // which soc_start covers.
  m.preset_soc = std::int32_t{-1};
  m.card_id = std::nullopt;
  m.contract_product_id = std::string("cp-1");
  m.unit_price = "12000";
  m.created_at = "2026-03-01 08:15:00";
  m.updated_at = "2026-03-02T09:00:00+00:00";
  m.deleted_at = std::nullopt;
  m.version = std::int64_t{3};
  return m;
}
// These floating-point and integer columns are bare numbers, while volume and the amounts are
// quoted decimals.
inline constexpr const char* k_fueling_order_json =
    R"({"amount":"239760.00","card_id":null,"contract_product_id":"cp-1","created_at":"2026-03-01 08:15:00","csms_transaction_id":null,"d_created":"2026-03-01T08:15:00.250Z","d_move":null,"deleted_at":null,"energy_kwh":12.0,"fueling_type":"Cash","id":"fo-1","nozzle_id":"noz-1","order_item_id":"oi-1","power_kw":null,"preset_amount":"0","preset_soc":-1,"preset_type":"Volume","preset_volume":"20.00","soc_percent":80,"soc_start":null,"title":"АИ-92","unit_price":"12000","updated_at":"2026-03-02T09:00:00+00:00","version":3,"volume":"19.98"})";

inline groups::Model sample_groups() {
  groups::Model m;
  m.id = "g-1";
  m.group_type = "Product";
  // mark_id is empty and parent_id is filled, so the row has both states of an optional reference.
  m.mark_id = std::nullopt;
  m.name = "Напитки";
  m.parent_id = std::string("g-0");
  m.device_id = "dev-1";
  m.created_at = "2026-03-01 08:15:00";
  m.updated_at = "2026-03-02T09:00:00+00:00";
  m.deleted_at = std::nullopt;
  m.version = std::int64_t{3};
  return m;
}
inline constexpr const char* k_groups_json =
    R"({"created_at":"2026-03-01 08:15:00","deleted_at":null,"device_id":"dev-1","group_type":"Product","id":"g-1","mark_id":null,"name":"Напитки","parent_id":"g-0","updated_at":"2026-03-02T09:00:00+00:00","version":3})";

inline limits::Model sample_limits() {
  limits::Model m;
  m.id = "l-1";
  m.card_id = "card-1";
  m.contract_car_id = std::nullopt;
  m.limit_type = "LimitVolume";
  m.period_type = "Day";
  m.product_id = std::string("p-1");
  m.d_begin = at("2026-03-01T08:15:00Z");
  // One nanosecond is the finest step used in the samples and takes all nine fraction digits.
  m.d_end = at("2026-04-01T00:00:00.000000001Z");
  // false has to be written out, not dropped as a default.
  m.include_holidays = false;
  // A floating-point column, so 500.0 is a bare number, whereas a decimal of the same value would
  // be quoted.
  m.limit_value = 500.0;
  m.discount_id = std::nullopt;
  m.comment = "";
  m.device_id = "dev-1";
  m.created_at = "2026-03-01 08:15:00";
  m.updated_at = "2026-03-02T09:00:00+00:00";
  m.deleted_at = std::nullopt;
  m.version = std::int64_t{3};
  return m;
}
inline constexpr const char* k_limits_json =
    R"({"card_id":"card-1","comment":"","contract_car_id":null,"created_at":"2026-03-01 08:15:00","d_begin":"2026-03-01T08:15:00Z","d_end":"2026-04-01T00:00:00.000000001Z","deleted_at":null,"device_id":"dev-1","discount_id":null,"id":"l-1","include_holidays":false,"limit_type":"LimitVolume","limit_value":500.0,"period_type":"Day","product_id":"p-1","updated_at":"2026-03-02T09:00:00+00:00","version":3})";

// The smallest row, with seven columns, made up of text apart from version.
inline marks::Model sample_marks() {
  marks::Model m;
  m.id = "m-1";
  m.name = "Coca-Cola";
  m.device_id = "dev-1";
  m.created_at = "2026-03-01 08:15:00";
  m.updated_at = "2026-03-02T09:00:00+00:00";
  m.deleted_at = std::nullopt;
  m.version = std::int64_t{3};
  return m;
}
inline constexpr const char* k_marks_json =
    R"({"created_at":"2026-03-01 08:15:00","deleted_at":null,"device_id":"dev-1","id":"m-1","name":"Coca-Cola","updated_at":"2026-03-02T09:00:00+00:00","version":3})";

inline nozzles::Model sample_nozzles() {
  nozzles::Model m;
  m.id = "noz-1";
  m.dispenser_id = "disp-1";
  // The smallest 32-bit signed value. In C++ the digits 2147483648 do not fit a 32-bit int, so the
  // literal has a wider type and is converted back without loss after negation.
  m.address = -2147483648;
  m.nozzle_no = std::int32_t{2};
  m.tank_id = std::nullopt;
  m.csms_connector_id = std::nullopt;
  m.connector_type = std::string("CCS2");
  // Written as 7.5, with no padding zeros.
  m.max_power_kw = std::optional(7.5);
  m.device_id = "dev-1";
  m.created_at = "2026-03-01 08:15:00";
  m.updated_at = "2026-03-02T09:00:00+00:00";
  m.deleted_at = std::nullopt;
  m.version = std::int64_t{3};
  return m;
}
inline constexpr const char* k_nozzles_json =
    R"({"address":-2147483648,"connector_type":"CCS2","created_at":"2026-03-01 08:15:00","csms_connector_id":null,"deleted_at":null,"device_id":"dev-1","dispenser_id":"disp-1","id":"noz-1","max_power_kw":7.5,"nozzle_no":2,"tank_id":null,"updated_at":"2026-03-02T09:00:00+00:00","version":3})";

inline order_items::Model sample_order_items() {
  order_items::Model m;
  m.id = "oi-1";
  m.order_id = "o-1";
  m.product_id = "p-1";
  // The amounts fit together: 1.50 times 12000 is 18000, stored as "18000.00".
  m.count = dec("1.50");
  m.price = dec("12000");
  m.discount = dec("0.00");
  m.cost = dec("18000.00");
  // Three decimals must survive; rounding to two would change the text.
  m.tax = dec("0.005");
  m.created_at = "2026-03-01 08:15:00";
  m.updated_at = "2026-03-02T09:00:00+00:00";
  m.deleted_at = std::nullopt;
  m.version = std::int64_t{1};
  // An optional text column, so its "12000.00" keeps two decimals while the decimal price above is
  // written "12000".
  m.base_price = std::string("12000.00");
  return m;
}
inline constexpr const char* k_order_items_json =
    R"({"base_price":"12000.00","cost":"18000.00","count":"1.50","created_at":"2026-03-01 08:15:00","deleted_at":null,"discount":"0.00","id":"oi-1","order_id":"o-1","price":"12000","product_id":"p-1","tax":"0.005","updated_at":"2026-03-02T09:00:00+00:00","version":1})";

inline orders::Model sample_orders() {
  orders::Model m;
  m.id = "o-1";
  m.order_type = "Sale";
  m.d_created = at("2026-03-01T08:15:00Z");
  // A filled optional instant, written like a required one; fueling_order has the null form of
  // d_move.
  m.d_move = std::optional(at("2026-03-01T08:20:00Z"));
  m.summ = dec("18000.00");
  m.tax = dec("1928.57");
  m.discard = std::nullopt;
  m.client_id = std::nullopt;
  m.contract_id = std::nullopt;
  m.contract_car_id = std::nullopt;
  m.device_id = "dev-1";
  m.comment = std::string("без сдачи");
  m.created_at = "2026-03-01 08:15:00";
  m.updated_at = "2026-03-02T09:00:00+00:00";
  m.deleted_at = std::nullopt;
  // The largest 64-bit signed value, 2^63 - 1. A trip through a double would round it to
  // 9223372036854775808, so this catches a reader or writer that loses integer precision.
  m.version = std::int64_t{9223372036854775807};
  m.d_received = std::nullopt;
  m.created_by_user_id = std::string("u-1");
  m.moved_by_user_id = std::nullopt;
  return m;
}
inline constexpr const char* k_orders_json =
    R"({"client_id":null,"comment":"без сдачи","contract_car_id":null,"contract_id":null,"created_at":"2026-03-01 08:15:00","created_by_user_id":"u-1","d_created":"2026-03-01T08:15:00Z","d_move":"2026-03-01T08:20:00Z","d_received":null,"deleted_at":null,"device_id":"dev-1","discard":null,"id":"o-1","moved_by_user_id":null,"order_type":"Sale","summ":"18000.00","tax":"1928.57","updated_at":"2026-03-02T09:00:00+00:00","version":9223372036854775807})";

inline payments::Model sample_payments() {
  payments::Model m;
  m.id = "pay-1";
  m.order_id = "o-1";
  m.payment_type = "Cash";
  m.summ = dec("18000.00");
  // Zero is written as 0, not omitted and not null.
  m.delivery = 0;
  m.transaction = "";
  m.ticket = "T-1";
  m.discard = std::nullopt;
  // JSON kept as text: each inner quote gains a backslash and the braces stay inside the string.
  m.data = "{\"rrn\":\"1\"}";
  m.card_id = std::nullopt;
  m.created_at = "2026-03-01 08:15:00";
  m.updated_at = "2026-03-02T09:00:00+00:00";
  m.deleted_at = std::nullopt;
  // Negative versions have to pass through unchanged as well.
  m.version = std::int64_t{-1};
  return m;
}
// deleted_at sorts before delivery, as the names first differ at their fifth letter, e against i.
inline constexpr const char* k_payments_json =
    R"({"card_id":null,"created_at":"2026-03-01 08:15:00","data":"{\"rrn\":\"1\"}","deleted_at":null,"delivery":0,"discard":null,"id":"pay-1","order_id":"o-1","payment_type":"Cash","summ":"18000.00","ticket":"T-1","transaction":"","updated_at":"2026-03-02T09:00:00+00:00","version":-1})";

inline prices::Model sample_prices() {
  prices::Model m;
  m.id = "pr-1";
  m.product_id = "p-1";
  // A year below 1000 must be padded to four digits, giving 0999 and not 999.
  m.start_time = at("0999-01-05T00:00:00Z");
  m.value = dec("12000.50");
  m.price_type = "Sale";
  m.device_id = "dev-1";
  m.created_at = "2026-03-01 08:15:00";
  m.updated_at = "2026-03-02T09:00:00+00:00";
  m.deleted_at = std::nullopt;
  m.version = std::int64_t{3};
  return m;
}
inline constexpr const char* k_prices_json =
    R"({"created_at":"2026-03-01 08:15:00","deleted_at":null,"device_id":"dev-1","id":"pr-1","price_type":"Sale","product_id":"p-1","start_time":"0999-01-05T00:00:00Z","updated_at":"2026-03-02T09:00:00+00:00","value":"12000.50","version":3})";

inline products::Model sample_products() {
  products::Model m;
  m.id = "p-1";
  m.name = "АИ-92";
  m.short_name = "92";
  m.product_type = "FuelLiquid";
  m.unit_id = "un-1";
  // Text, so the thirteen digits are quoted and never treated as a number.
  m.bar_code = "4780000000012";
  m.article = "A-92";
  // A large whole decimal is written in full, with no exponent and no separators.
  m.balance = dec("1000000");
  m.group_id = "g-1";
  m.device_id = "dev-1";
  m.created_at = "2026-03-01 08:15:00";
  m.updated_at = "2026-03-02T09:00:00+00:00";
  m.deleted_at = std::nullopt;
  m.version = std::int64_t{3};
  m.image_paths = std::string("[\"a.png\"]");
  // The optional is filled with an empty string, which must be written as "" and read back as
  // filled, not as null.
  m.merged_into_id = std::string("");
  return m;
}
inline constexpr const char* k_products_json =
    R"({"article":"A-92","balance":"1000000","bar_code":"4780000000012","created_at":"2026-03-01 08:15:00","deleted_at":null,"device_id":"dev-1","group_id":"g-1","id":"p-1","image_paths":"[\"a.png\"]","merged_into_id":"","name":"АИ-92","product_type":"FuelLiquid","short_name":"92","unit_id":"un-1","updated_at":"2026-03-02T09:00:00+00:00","version":3})";

inline shifts::Model sample_shifts() {
  shifts::Model m;
  m.id = "sh-1";
  m.d_open = at("2026-03-01T08:15:00Z");
  // Uneven spacing and unsorted keys are deliberate test data: parsing this text and writing it
  // again would alter it, so it has to be copied as a plain string.
  m.data_open = "{\"cash\": 10, \"b\":[1,2]}";
  m.user_open_id = "u-1";
  m.d_close = std::nullopt;
  m.data_close = std::nullopt;
  m.user_close_id = std::nullopt;
  m.device_id = "dev-1";
  m.created_at = "2026-03-01 08:15:00";
  m.updated_at = "2026-03-02T09:00:00+00:00";
  m.deleted_at = std::nullopt;
  m.version = std::int64_t{3};
  return m;
}
// d_close and d_open come before data_close, because the underscore (0x5F) sorts below the letter
// a (0x61).
inline constexpr const char* k_shifts_json =
    R"({"created_at":"2026-03-01 08:15:00","d_close":null,"d_open":"2026-03-01T08:15:00Z","data_close":null,"data_open":"{\"cash\": 10, \"b\":[1,2]}","deleted_at":null,"device_id":"dev-1","id":"sh-1","updated_at":"2026-03-02T09:00:00+00:00","user_close_id":null,"user_open_id":"u-1","version":3})";

inline tanks::Model sample_tanks() {
  tanks::Model m;
  m.id = "t-1";
  m.name = "Резервуар 1";
  m.protocol = std::string("Strela");
  // Held as an unsigned byte but written as a signed one: 128 - 256 gives -128. Reading must
  // reverse this, since the row read back is compared with this sample.
  m.address = std::optional(static_cast<std::uint8_t>(128));
  m.server_address = std::nullopt;
  // Larger than 65535, so the column must be carried as a 32-bit integer with no narrowing to 16
  // bits.
  m.server_port = std::int32_t{70000};
  m.port_name = std::nullopt;
  m.port_speed = std::nullopt;
  m.balance = dec("7");
  // Three zero decimals are kept, while the balance of "7" gains none.
  m.volume_max = dec("25000.000");
  m.product_id = "p-1";
  m.device_id = "dev-1";
  m.created_at = "2026-03-01 08:15:00";
  m.updated_at = "2026-03-02T09:00:00+00:00";
  m.deleted_at = std::nullopt;
  m.version = std::int64_t{3};
  return m;
}
// The address appears as -128 although the model holds 128. volume_max comes last because version
// sorts before it.
inline constexpr const char* k_tanks_json =
    R"({"address":-128,"balance":"7","created_at":"2026-03-01 08:15:00","deleted_at":null,"device_id":"dev-1","id":"t-1","name":"Резервуар 1","port_name":null,"port_speed":null,"product_id":"p-1","protocol":"Strela","server_address":null,"server_port":70000,"updated_at":"2026-03-02T09:00:00+00:00","version":3,"volume_max":"25000.000"})";

inline taxes::Model sample_taxes() {
  taxes::Model m;
  m.id = "tx-1";
  m.name = "НДС";
  // The percent sign and the space need no escape.
  m.short_name = "НДС 12%";
  m.rate = dec("12.00");
  // Booleans are bare true or false, not quoted and not 0 or 1.
  m.is_inclusive = true;
  m.d_begin = at("2026-03-01T08:15:00Z");
  m.order_type = "Sale";
  m.device_id = "dev-1";
  m.created_at = "2026-03-01 08:15:00";
  m.updated_at = "2026-03-02T09:00:00+00:00";
  m.deleted_at = std::nullopt;
  m.version = std::int64_t{3};
  return m;
}
inline constexpr const char* k_taxes_json =
    R"({"created_at":"2026-03-01 08:15:00","d_begin":"2026-03-01T08:15:00Z","deleted_at":null,"device_id":"dev-1","id":"tx-1","is_inclusive":true,"name":"НДС","order_type":"Sale","rate":"12.00","short_name":"НДС 12%","updated_at":"2026-03-02T09:00:00+00:00","version":3})";

inline units::Model sample_units() {
  units::Model m;
  m.id = "un-1";
  m.name = "Литр";
  m.short_name = "л";
  m.device_id = "dev-1";
  m.created_at = "2026-03-01 08:15:00";
  m.updated_at = "2026-03-02T09:00:00+00:00";
  m.deleted_at = std::nullopt;
  m.version = std::int64_t{3};
  // last_synced_at is filled here and null in cameras, which covers both forms. It is text, so the
  // string is copied, not reformatted.
  m.last_synced_at = std::string("2026-03-01T00:00:00Z");
  return m;
}
inline constexpr const char* k_units_json =
    R"({"created_at":"2026-03-01 08:15:00","deleted_at":null,"device_id":"dev-1","id":"un-1","last_synced_at":"2026-03-01T00:00:00Z","name":"Литр","short_name":"л","updated_at":"2026-03-02T09:00:00+00:00","version":3})";

inline users::Model sample_users() {
  users::Model m;
  m.id = "u-1";
  m.full_name = "Иван Петров";
  m.username = "ivan";
  m.password = "$argon2id$v=19$m=19456,t=2,p=1$c2FsdA$aGFzaA";
  // The leading plus and the spaces are part of the text and must be kept.
  m.phone_number = "+998 90 000 00 00";
  m.device_id = "dev-1";
  m.created_at = "2026-03-01 08:15:00";
  m.updated_at = "2026-03-02T09:00:00+00:00";
  m.deleted_at = std::nullopt;
  m.version = std::int64_t{3};
  return m;
}
// updated_at, username and version close the row in that order, since p sorts before s and u
// before v.
inline constexpr const char* k_users_json =
    R"({"created_at":"2026-03-01 08:15:00","deleted_at":null,"device_id":"dev-1","full_name":"Иван Петров","id":"u-1","password":"$argon2id$v=19$m=19456,t=2,p=1$c2FsdA$aGFzaA","phone_number":"+998 90 000 00 00","updated_at":"2026-03-02T09:00:00+00:00","username":"ivan","version":3})";

}  // namespace dorvant::entity::json::testing

// The generic reader's refusal texts as the records meet them: one row per form of text, read
// through a record that carries such a field. The per-record tests keep only what a record
// decides itself (which fields are required, their order in the array form, their accepted
// values).

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "records/catalogue_records.hpp"
#include "records/client_records.hpp"
#include "records/contract_records.hpp"
#include "records/equipment_records.hpp"
#include "records/filters.hpp"
#include "records/integration_records.hpp"
#include "record_cases.hpp"

namespace dorvant::records {
namespace {

struct ReaderTextCase {
  const char* what;
  std::string (*read)(std::string_view);
  std::string json;
  const char* text;
};

constexpr const char* kReaderCardFields =
    R"({"device_id":"dev","name":"Card","balance":"1","reserved":0,"d_begin":"2025-01-01T00:00:00Z",)"
    R"("d_end":"2026-01-01T00:00:00Z","state":"Pour","comment":"","created_at":"c","updated_at":"u")";

std::string reader_card(const char* members) { return std::string(kReaderCardFields) + members + "}"; }

std::string reader_contract_product(const char* article, const char* count) {
  return std::string(R"({"device_id":"d","contract_id":"c","article":)") + article + R"(,"count":)" + count +
         R"(,"created_at":"","updated_at":"","version":1})";
}

std::string reader_shift_opened(const char* range) { return std::string(R"({"d_open":)") + range + "}"; }

std::string reader_paged(const char* page) {
  return std::string(R"({"date_from":"a","date_to":"b","page":)") + page +
         R"(,"rows":20,"sort_field":"c","sort_dir":"asc"})";
}

std::string reader_integration_start(const char* start_date) {
  return std::string(R"({"enabled":true,"base_url":"x","username":"u","doc_types":[],"start_date":)") + start_date +
         "}";
}

std::string reader_limit(const char* members) {
  return std::string(R"({"device_id":"d","contract_car_id":"car","limit_type":"LimitSumm","period_type":"Day",)"
                     R"("d_begin":"2025-01-01T00:00:00Z","d_end":"2025-02-01T00:00:00Z","include_holidays":false,)"
                     R"("comment":"","created_at":"","updated_at":"","version":1)") +
         members + "}";
}

TEST(RecordReaderTexts, EachFormOfRefusalAsARecordMeetsIt) {
  using testing::read_outcome;
  const ReaderTextCase cases[] = {
      {"not an object or array", &read_outcome<IdDTO>, "null", "invalid type: null, expected struct IdDTO"},
      {"array form too long", &read_outcome<IdDTO>, R"(["a","b"])",
       "invalid length 2, expected fewer elements in array"},
      {"string given a number", &read_outcome<IdDTO>, R"({"id":5})", "invalid type: integer `5`, expected a string"},
      {"string given null", &read_outcome<IdDTO>, R"({"id":null})", "invalid type: null, expected a string"},
      {"boolean given a number", &read_outcome<IdWithIncludeDTO>, R"({"id":"c","include_nested":1})",
       "invalid type: integer `1`, expected a boolean"},
      {"boolean given a string", &read_outcome<IdWithIncludeDTO>, R"({"id":"c","include_nested":"false"})",
       "invalid type: string \"false\", expected a boolean"},
      {"boolean given null", &read_outcome<LimitDTO>, reader_limit(R"(,"limit_value":1,"include_holidays":null)"),
       "invalid type: null, expected a boolean"},
      {"sequence given null", &read_outcome<GroupDTO>, R"({"group_type":"Product","name":"g","discount_ids":null})",
       "invalid type: null, expected a sequence"},
      {"sequence given a map", &read_outcome<CardEntity>, reader_card(R"(,"version":1,"topups":{})"),
       "invalid type: map, expected a sequence"},
      {"an element of the wrong type", &read_outcome<GroupDTO>,
       R"({"group_type":"Product","name":"g","discount_ids":["d",2]})", "invalid type: integer `2`, expected a string"},
      {"i64 given a fraction", &read_outcome<CardEntity>, reader_card(R"(,"version":1.0)"),
       "invalid type: floating point `1.0`, expected i64"},
      {"i64 given a string", &read_outcome<CardEntity>, reader_card(R"(,"version":"1")"),
       "invalid type: string \"1\", expected i64"},
      {"i32 given a string", &read_outcome<ContractProductDTO>, reader_contract_product(R"("12")", "1"),
       "invalid type: string \"12\", expected i32"},
      {"i32 out of range", &read_outcome<ContractProductDTO>, reader_contract_product("2147483648", "1"),
       "invalid value: integer `2147483648`, expected i32"},
      {"f64 given a string", &read_outcome<LimitDTO>, reader_limit(R"(,"limit_value":"150")"),
       "invalid type: string \"150\", expected f64"},
      {"decimal given a boolean", &read_outcome<ContractProductDTO>, reader_contract_product("1", "true"),
       "invalid type: boolean `true`, expected a Decimal type representing a fixed-point number"},
      {"decimal given other text", &read_outcome<TopupCardDTO>, R"(["c","x",""])",
       "invalid value: string \"x\", expected a Decimal type representing a fixed-point number"},
      {"decimal given null", &read_outcome<TankDTO>, R"({"name":"T","product_id":"p","balance":null,"volume_max":1})",
       "invalid type: null, expected a Decimal type representing a fixed-point number"},
      {"unsigned given a negative", &read_outcome<OrderItemDetailPagedFilter>, reader_paged("-1"),
       "invalid value: integer `-1`, expected usize"},
      {"enumeration given null", &read_outcome<CameraDTO>, R"({"camera_type":null,"name":"c","address":""})",
       "invalid type: null, expected string or map"},
      {"pair given a string", &read_outcome<ShiftFilter>, reader_shift_opened(R"("2025-03-01T00:00:00Z")"),
       "invalid type: string \"2025-03-01T00:00:00Z\", expected a tuple of size 2"},
      {"pair given a map", &read_outcome<ShiftFilter>, reader_shift_opened(R"({"a":1,"b":2})"),
       "invalid type: map, expected a tuple of size 2"},
      {"pair too short", &read_outcome<ShiftFilter>, reader_shift_opened(R"(["2025-03-01T00:00:00Z"])"),
       "invalid length 1, expected a tuple of size 2"},
      {"pair too long", &read_outcome<ShiftFilter>,
       reader_shift_opened(R"(["2025-03-01T00:00:00Z","2025-03-01T00:00:00Z","2025-03-01T00:00:00Z"])"),
       "invalid length 3, expected fewer elements in array"},
      {"time given null", &read_outcome<ShiftFilter>, reader_shift_opened(R"([null,"2025-03-01T00:00:00Z"])"),
       "invalid type: null, expected an RFC 3339 formatted date and time string"},
      {"time given a number", &read_outcome<SummaryTotalsParams>, R"({"start_date":0})",
       "invalid type: integer `0`, expected an RFC 3339 formatted date and time string"},
      {"time given a date only", &read_outcome<SummaryTotalsParams>, R"({"start_date":"2025-03-01"})",
       "premature end of input"},
      {"date given a number", &read_outcome<SaveIntegrationSettingsDTO>, reader_integration_start("20250301"),
       "invalid type: integer `20250301`, expected a formatted date string"},
      {"date out of range", &read_outcome<SaveIntegrationSettingsDTO>, reader_integration_start(R"("2025-13-01")"),
       "input is out of range"},
      {"date cut short", &read_outcome<SaveIntegrationSettingsDTO>, reader_integration_start(R"("2025-03")"),
       "premature end of input"},
      {"date with a time", &read_outcome<SaveIntegrationSettingsDTO>,
       reader_integration_start(R"("2025-03-01T00:00:00Z")"), "trailing input"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.read(c.json), c.text) << c.what << ": " << c.json;
}

}  // namespace
}  // namespace dorvant::records

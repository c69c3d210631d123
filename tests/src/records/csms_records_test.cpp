#include "records/csms_records.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/ev_records.hpp"

namespace dorvant::records {
namespace {

// A reading that must fail: its error text begins with `prefix`.
struct CsmsReadRefusal {
  const char* name;
  std::string text;
  std::string prefix;
};

template <class T>
void expect_refusals(const std::vector<CsmsReadRefusal>& cases) {
  for (const auto& c : cases) {
    const auto read = types::read_json_text<T>(c.text);
    ASSERT_FALSE(read) << c.name;
    EXPECT_EQ(read.error().message.rfind(c.prefix, 0), 0U) << c.name << ": " << read.error().message;
  }
}

// The text reader's own refusals (trailing text, an empty body, a wrong top-level type) stand
// here once, for every record read from a reply's text.
TEST(CsmsEnvelopes, TheReplyEnvelopeReadsItsFormsAndRefusesTheRest) {
  using Reply = ApiResponse<CommandResponse>;
  auto only = types::read_json_text<Reply>(R"({"success":true})");
  ASSERT_TRUE(only);
  EXPECT_TRUE(only->success);
  EXPECT_FALSE(only->data);
  auto failed = types::read_json_text<Reply>(R"( {"success":false,"data":null,"error":"down","x":{"a":[1,null]}} )");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->error, "down");
  auto positional = types::read_json_text<Reply>(R"([true,{"status":"Accepted"},null])");
  ASSERT_TRUE(positional);
  EXPECT_EQ(positional->data->status, "Accepted");
  EXPECT_FALSE(positional->data->message);

  expect_refusals<Reply>({
      {"no success", R"({"data":null,"error":"x"})", "missing field `success`"},
      {"success null", R"({"success":null})", "invalid type: null"},
      {"success as text", R"({"success":"true"})", "invalid type: string"},
      {"success twice", R"({"success":true,"success":true})", "duplicate field `success`"},
      {"data twice, null", R"({"success":true,"data":null,"data":null})", "duplicate field `data`"},
      {"short array", R"([true])", "invalid length 1, expected struct ApiResponse with 3 elements"},
      {"long array", R"([true,null,null,null])", "trailing characters"},
      {"a string", R"("x")", "invalid type: string \"x\", expected struct ApiResponse"},
      {"trailing text", R"({"success":true} x)", "trailing characters"},
      {"empty body", "", "EOF while parsing"},
      {"payload without status", R"({"success":true,"data":{"message":"m"}})", "missing field `status`"},
  });
  // The reset call's text payload.
  EXPECT_EQ(types::read_json_text<ApiResponse<std::string>>(R"({"success":true,"data":"done"})")->data, "done");
  EXPECT_FALSE(types::read_json_text<ApiResponse<std::string>>(R"({"success":true,"data":{}})"));
  EXPECT_EQ(types::write_json(CommandResponse{"Accepted", std::nullopt}), R"({"status":"Accepted","message":null})");
}

TEST(CsmsEnvelopes, APageCarriesItsItemsAndFourCounts) {
  using Page = PaginatedResponse<CsmsTransaction>;
  auto empty =
      types::read_json_text<Page>(R"({"items":[],"total":0,"page":1,"limit":20,"total_pages":0,"per_page":9})");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->items.empty());
  EXPECT_EQ(
      types::read_json_text<Page>(R"({"items":[],"total":18446744073709551615,"page":1,"limit":1,"total_pages":1})")
          ->total,
      18446744073709551615ULL);
  expect_refusals<Page>({
      {"negative total", R"({"items":[],"total":-1,"page":1,"limit":1,"total_pages":1})", "invalid value"},
      {"fraction", R"({"items":[],"total":1.0,"page":1,"limit":1,"total_pages":1})", "invalid type"},
      {"items null", R"({"items":null,"total":1,"page":1,"limit":1,"total_pages":1})", "invalid type: null"},
      {"no limit", R"({"items":[],"total":1,"page":1,"total_pages":1})", "missing field `limit`"},
      {"no total and limit", R"({"items":[],"page":1,"total_pages":1})", "missing field `total`"},
      {"three elements", R"([[],0,1])", "invalid length 3, expected struct PaginatedResponse with 5 elements"},
      {"an envelope", R"({"success":true,"data":{"items":[]}})", "missing field `items`"},
  });
}

TEST(CsmsRecordsForms, ATransactionReadsByKeyOrPositionAndWritesAllEighteenFields) {
  const std::string running =
      R"({"id":-7,"charge_point_id":"CP-1","connector_id":1,"id_tag":"T","meter_start":0,"status":"Active",)"
      R"("started_at":"","stop_reason":null,"current_power_w":7400,"extra":{"a":[1]}})";
  auto t = types::read_json_text<CsmsTransaction>(running);
  ASSERT_TRUE(t) << t.error().message;
  EXPECT_EQ(t->id, -7);
  EXPECT_FALSE(t->stopped_at);
  EXPECT_EQ(types::write_json(*t),
            R"({"id":-7,"charge_point_id":"CP-1","connector_id":1,"id_tag":"T","meter_start":0,"meter_stop":null,)"
            R"("energy_consumed_wh":null,"status":"Active","started_at":"","stopped_at":null,"stop_reason":null,)"
            R"("last_meter_value":null,"current_power_w":7400.0,"current_soc":null,"last_meter_update":null,)"
            R"("limit_type":null,"limit_value":null,"external_order_id":null})");
  auto again = types::read_json_text<CsmsTransaction>(
      R"([5,"CP","1","T",0,null,12345,"Done","s","e",null,null,null,null,null,null,null,null])");
  EXPECT_FALSE(again) << "connector as text";
  auto positional = types::read_json_text<CsmsTransaction>(
      R"([5,"CP",1,"T",0,null,12345,"Done","s","e",null,null,null,null,null,null,null,null])");
  ASSERT_TRUE(positional);
  EXPECT_EQ(positional->energy_consumed_wh, 12345);
  expect_refusals<CsmsTransaction>({
      {"no id nor status", R"({"charge_point_id":"c","connector_id":1,"id_tag":"t","meter_start":0,"started_at":"s"})",
       "missing field `id`"},
      {"id too large", R"({"id":2147483648})", "invalid value"},
      {"negative connector", R"({"id":1,"connector_id":-1})", "invalid value"},
      {"meter start fraction", R"({"id":1,"meter_start":12.5})", "invalid type"},
      {"stopped twice", R"({"id":1,"stopped_at":null,"stopped_at":"x"})", "duplicate field `stopped_at`"},
      {"seventeen", R"([1,"c",1,"t",0,null,null,"s","s",null,null,null,null,null,null,null,null])",
       "invalid length 17, expected struct CsmsTransaction with 18 elements"},
  });
  EXPECT_EQ(types::write_json(*types::read_json_text<CsmsTransactionStats>(
                R"({"total":5,"active":1,"completed":4,"total_energy_kwh":12})")),
            R"({"total":5,"active":1,"completed":4,"total_energy_kwh":12.0})");
}

TEST(CsmsRecordsForms, AConnectorTakesItsSecondKeysAndAShortArray) {
  auto c = types::read_json_text<CsmsConnector>(
      R"({"id":1,"connector_id":2,"status":"Available","total_energy_wh":5,"total_amount":6,"total_transaction_count":7})");
  ASSERT_TRUE(c) << c.error().message;
  EXPECT_EQ(types::write_json(*c),
            R"({"id":1,"connector_id":2,"status":"Available","error_code":null,"error_info":null,)"
            R"("price_per_kwh":null,"currency":null,"total_energy_delivered_wh":5,"total_amount_billed":6,)"
            R"("total_sessions":7,"shift_energy_wh":null,"shift_amount":null,"shift_transaction_count":null,)"
            R"("last_shift_reset":null})");
  EXPECT_TRUE(types::read_json_text<CsmsConnector>(R"([1,2,"Available",null,null])"));
  expect_refusals<CsmsConnector>({
      {"both session keys", R"({"id":1,"connector_id":1,"status":"s","total_sessions":1,"total_transaction_count":2})",
       "duplicate field `total_sessions`"},
      {"connector too large", R"({"id":1,"connector_id":4294967296,"status":"s"})", "invalid value"},
      {"four elements", R"([1,2,"Available",null])",
       "invalid length 4, expected struct CsmsConnector with 14 elements"},
  });
  expect_refusals<CsmsChargePoint>({
      {"no connectors", R"({"id":"c","identity":"c","status":"s","is_online":true})", "missing field `connectors`"},
      {"eleven", R"(["c","c",null,null,null,null,null,"s",true,[],null])",
       "invalid length 11, expected struct CsmsChargePoint with 12 elements"},
  });
}

TEST(CsmsRecordsForms, RequestBodiesAreWrittenAsTheServiceReadsThem) {
  EXPECT_EQ(remote_start_body({"T1", std::nullopt, std::nullopt, std::nullopt, std::nullopt}), R"({"id_tag":"T1"})");
  EXPECT_EQ(remote_start_body({"T1", 2, "energy", 10.0, "o-1"}),
            R"({"id_tag":"T1","connector_id":2,"limit_type":"energy","limit_value":10.0,"external_order_id":"o-1"})");
  EXPECT_EQ(types::write_json(CsmsRemoteStopRequest{-5}), R"({"transaction_id":-5})");
  EXPECT_EQ(types::write_json(CsmsCreateChargePointRequest{"CP", std::nullopt, std::nullopt, std::nullopt, 2}),
            R"({"id":"CP","vendor":null,"model":null,"serial_number":null,"num_connectors":2})");
  CsmsCreateIdTagRequest only_tag;
  only_tag.id_tag = "T1";
  EXPECT_EQ(types::write_json(only_tag),
            R"({"id_tag":"T1","parent_id_tag":null,"status":null,"user_id":null,"name":null,"expiry_date":null,)"
            R"("max_active_transactions":null})");
  EXPECT_EQ(types::write_json(CsmsCreateApiKeyRequest{"DRVT-till", {"*"}, std::nullopt}),
            R"({"name":"DRVT-till","scopes":["*"],"expires_in_days":null})");
  EXPECT_EQ(types::write_json(CsmsLoginRequest{"u", "p\"\\"}), R"({"username":"u","password":"p\"\\"})");
  EXPECT_EQ(types::debug_text(CsmsLoginRequest{"u", "secret"}).find("secret"), std::string::npos);
  EXPECT_EQ(types::debug_text(CsmsCreatedApiKeyResponse{"sk-123", {}}).find("sk-123"), std::string::npos);
}

TEST(CsmsRecordsForms, FrontEndArgumentsReadFromParsedValues) {
  const auto value = [](std::string_view text) { return *types::parse_json(text); };
  EXPECT_TRUE(types::read_json_value<CsmsCreateIdTagRequest>(value(R"(["T1",null,null,null,null,null,null])")));
  EXPECT_FALSE(types::read_json_value<CsmsUpdateIdTagRequest>(value(R"({"is_active":"true"})")));
  EXPECT_TRUE(types::read_json_value<CsmsUpdateIdTagRequest>(value(R"({})")));
  EXPECT_FALSE(types::read_json_value<CsmsCreateApiKeyRequest>(value(R"({"name":"n"})")));
  EXPECT_FALSE(
      types::read_json_value<CsmsCreateApiKeyRequest>(value(R"({"name":"n","scopes":[],"expires_in_days":30.0})")));
  EXPECT_EQ(types::read_json_value<CsmsCreateApiKeyRequest>(value(R"(["n",["a"],365])"))->expires_in_days, 365);
}

TEST(CsmsRecordsForms, AnalyticsAndMonitoringRecordsKeepTheirWidths) {
  expect_refusals<CsmsAnalyticsSummary>({
      {"no currency",
       R"({"total_stations":1,"stations_online":1,"stations_offline":0,"active_transactions":0,"transactions_today":0,)"
       R"("revenue_today":-5,"revenue_month":0,"energy_today_wh":0,"energy_month_wh":0})",
       "missing field `currency`"},
      {"negative count", R"({"transactions_today":-1})", "invalid value"},
  });
  EXPECT_FALSE(types::read_json_text<CsmsRevenueData>(R"({"granularity":"day","buckets":null})"));
  expect_refusals<CsmsRevenueBucket>(
      {{"two", R"(["p",1])", "invalid length 2, expected struct CsmsRevenueBucket with 3 elements"}});
  expect_refusals<CsmsStationUptimeData>(
      {{"empty", R"([])", "invalid length 0, expected struct CsmsStationUptimeData with 1 element"}});
  auto heartbeat =
      types::read_json_text<CsmsHeartbeatInfo>(R"({"charge_point_id":"c","is_connected":true,"status":"s"})");
  ASSERT_TRUE(heartbeat);
  EXPECT_EQ(types::write_json(*heartbeat),
            R"({"charge_point_id":"c","last_heartbeat":null,"last_seen":null,"is_connected":true,"status":"s",)"
            R"("seconds_since_heartbeat":null})");
  expect_refusals<CsmsHeartbeatInfo>({{"connected as 1", R"({"is_connected":1})", "invalid type"}});
}

TEST(EvRecordsForms, TheStartArgumentReadsItsPresetExactly) {
  const auto read = [](std::string_view text) {
    return types::read_json_value<EvStartChargingDTO>(*types::parse_json(text));
  };
  struct PresetCase {
    std::string preset_value;
    const char* expected;
  };
  for (const auto& c : std::vector<PresetCase>{
           {"12.5", "12.5"}, {"\"12.5\"", "12.5"}, {"0.1", "0.1"}, {"\"1e3\"", "1000"}, {"25", "25"}}) {
    auto dto =
        read(R"({"dispenser_id":"d","nozzle_id":"n","preset_type":"Energy","preset_value":)" + c.preset_value + "}");
    ASSERT_TRUE(dto) << c.preset_value;
    EXPECT_EQ(dto->preset_value, *types::Decimal::parse(c.expected)) << c.preset_value;
    EXPECT_FALSE(dto->id_tag);
  }
  EXPECT_EQ(read(R"({"dispenser_id":"d","nozzle_id":"n","preset_type":{"Soc":null},"preset_value":80})")->preset_type,
            PresetType::Soc);
  struct StartRefusal {
    std::string text;
    std::string error;
  };
  for (const auto& c : std::vector<StartRefusal>{
           {R"({"dispenser_id":"d","nozzle_id":"n","preset_type":"energy","preset_value":1})",
            "unknown variant `energy`, expected one of `Volume`, `Amount`, `Energy`, `Soc`"},
           {R"({"dispenser_id":"d"})", "missing field `nozzle_id`"},
           {R"(["d","n","Energy",1])", "invalid length 4, expected struct EvStartChargingDTO with 5 elements"},
       }) {
    const auto dto = read(c.text);
    ASSERT_FALSE(dto) << c.text;
    EXPECT_EQ(dto.error().message, c.error) << c.text;
  }
  EXPECT_TRUE(read(R"(["d","n","Energy",1,null])"));
}

TEST(EvRecordsForms, AShiftRowAndTheConnectionRecordsAreWrittenWhole) {
  EvShiftConnectorRow row{"EV 1", "CP-1", 2, std::nullopt, "Электроэнергия", 123.456, 1500.5, 7, 0, 0, 0};
  EXPECT_EQ(types::write_json(row),
            R"({"dispenser_name":"EV 1","charge_point_id":"CP-1","connector_id":2,"connector_type":null,)"
            R"("product_name":"Электроэнергия","total_energy_kwh":123.456,"total_amount":1500.5,"total_sessions":7,)"
            R"("shift_energy_kwh":0.0,"shift_amount":0.0,"shift_sessions":0})");
  EXPECT_EQ(types::write_json(CsmsConnectionStatus{false, std::nullopt, 0, "2025-03-01 14:05:09", std::nullopt}),
            R"({"connected":false,"server_version":null,"charge_points_online":0,"last_check":"2025-03-01 14:05:09",)"
            R"("error":null})");
  EXPECT_EQ(types::write_json(CsmsQuickSetupResult{false, std::nullopt, "DRVT-till", "x"}),
            R"({"success":false,"connection_status":null,"api_key_name":"DRVT-till","error":"x"})");
  EXPECT_EQ(types::debug_text(CsmsLoginResult{true, "jwt-secret", std::nullopt, std::nullopt}).find("jwt-secret"),
            std::string::npos);
}

}  // namespace
}  // namespace dorvant::records

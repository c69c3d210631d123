#include "commands/contracts/contract_commands.hpp"

#include <gtest/gtest.h>

#include "commands/router.hpp"
#include "station/session.hpp"
#include "shared/types/json.hpp"
#include "src/station/log_capture.hpp"
#include "src/commands/command_fixture.hpp"
#include "src/station/station_fixture.hpp"
#include "support/rows.hpp"

namespace dorvant::commands {
namespace {

using records::RoleType;
using testing::reply_answer;

constexpr const char* kContractRowStamp = "2026-01-01T00:00:00+00:00";

class IpcContractTest : public testing::CommandTest {
 protected:
  IpcContractTest() { register_contract_commands(router_); }

  std::string call_with(const std::string& name, const std::string& params) {
    return answer(call(name, R"({"params":)" + params + "}"));
  }
  // The envelope's data as JSON text, "error:<message>", or the refusal text of a rejected call.
  static std::string answer(const commands::Reply& r) {
    auto v = types::parse_json(r.json);
    if (v && v->as_string()) return "refused:" + *v->as_string();
    return reply_answer(r);
  }
  std::string member(const std::string& json, std::string_view key) {
    const auto v = types::parse_json(json);
    const auto* m = v ? v->find(key) : nullptr;
    return m ? types::write_json(*m) : "<none>";
  }
  void put_fuel() {
    dorvant::testing::rows::client("cl-1")
        .name("Fleet")
        .login("fleet")
        .password("x")
        .stamped(kContractRowStamp)
        .insert(*station_.store());
    dorvant::testing::rows::product("diesel")
        .name("Diesel")
        .type("FuelLiquid")
        .bar_code("bc-d")
        .article("art-d")
        .stamped(kContractRowStamp)
        .price("12.5", "Sale", "2020-01-01T00:00:00+00:00", "pr-d")
        .insert(*station_.store());
  }
  std::string contract_params(const std::string& d_begin, const std::string& extra = "") {
    return R"({"device_id":"dev","client_id":"cl-1","name":"N","contract_name":"Fleet","d_begin":)" + d_begin +
           R"(,"d_end":"2026-12-31","limit_amount":"1000","created_at":"","updated_at":"","version":1)" + extra + "}";
  }
};

TEST_F(IpcContractTest, CommandsCheckLoginAndRoles) {
  struct ContractGuardCase {
    std::string name, params;
    bool manager, seller;
  };
  const std::vector<ContractGuardCase> cases = {
      {"get_contracts", R"({"first":0,"rows":5,"page":1,"sort_field":"Id","sort_order":"Asc","filters":{}})", true,
       true},
      {"get_all_contracts", "", false, false},
      {"get_contract_by_id", R"({"id":"k"})", true, true},
      {"get_cars", "", true, true},
      {"get_contract_products", "", true, true},
      {"get_contract_report", R"({"dateFrom":"a","dateTo":"b"})", true, true},
      {"get_contract_operations", R"({"id":"k"})", true, true},
      {"save_car",
       R"({"device_id":"d","contract_id":"k","name":"","comment":"","created_at":"","updated_at":"",)"
       R"("version":1})",
       true, false},
      {"delete_car", R"({"id":"k"})", true, false},
      {"delete_contract_product", R"({"id":"k"})", true, false},
      {"delete_contract", R"({"id":"k"})", true, false},
      {"restore_contract", R"({"id":"k"})", true, false},
      {"sign_contract", R"({"contract_id":"k"})", true, false},
      {"set_contract_price", R"({"contract_id":"k"})", true, false},
      {"renew_contract", R"({"contract_id":"k","d_begin":"x","d_end":"y"})", true, false},
      {"remove_payment_from_contract", R"({"payment_id":"p"})", true, false},
      {"delete_contract_permanent", R"({"id":"k"})", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string args = c.params.empty() ? "{}" : R"({"params":)" + c.params + "}";
    station_.context().session().set(std::nullopt);
    EXPECT_EQ(answer(call(c.name, args)), "error:not_logged_in");
    for (const auto& [role, allowed] : {std::pair{RoleType::Manager, c.manager}, {RoleType::Seller, c.seller}}) {
      station::testing::LogCapture log;
      log_in_as({role});
      const auto reply = answer(call(c.name, args));
      if (allowed) {
        EXPECT_NE(reply, "error:not_authorized");
      } else {
        EXPECT_EQ(reply, "error:not_authorized");
        EXPECT_TRUE(log.lines().empty());
      }
    }
  }
  EXPECT_EQ(station_.text("SELECT COUNT(*) FROM contract_cars"), "1");  // the Manager's save
}

TEST_F(IpcContractTest, ArgumentRecordsReadDatesCountsAndEnumerations) {
  log_in_as({RoleType::Administrator});
  put_fuel();
  struct RecordCase {
    std::string name, command, params, want_prefix;
  };
  const std::vector<RecordCase> cases = {
      {"a date alone is midnight UTC", "save_contract", contract_params(R"("2025-03-01")"), "{"},
      {"an offset date-time is taken to UTC", "save_contract", contract_params(R"("2025-03-01T05:00:00+05:00")"), "{"},
      {"a dotted date is refused", "save_contract", contract_params(R"("01.03.2025")"),
       "refused:invalid args `params` for command `save_contract`: Unable to parse date"},
      {"version is required", "save_contract",
       R"({"device_id":"dev","name":"N","contract_name":"F","d_begin":"2025-03-01","d_end":"2025-03-02",)"
       R"("created_at":"","updated_at":""})",
       "refused:invalid args `params` for command `save_contract`: missing field `version`"},
      {"sign by a one-element array", "sign_contract", R"(["none"])", "error:db_data_not_found.contract_not_found"},
      {"sign by a two-element array", "sign_contract", R"(["none","x"])", "refused:"},
      {"a lower-case payment type", "add_payment_to_contract",
       R"({"contract_id":"k","payment_type":"cash","summ":"1","transaction":"","data":""})", "refused:"},
      {"a payment type as a tagged object", "add_payment_to_contract",
       R"({"contract_id":"none","payment_type":{"Cash":null},"summ":"1","transaction":"","data":""})",
       "error:db_data_not_found.contract_not_found"},
      {"summ must be text", "add_payment_to_contract",
       R"({"contract_id":"k","payment_type":"Cash","summ":1,"transaction":"","data":""})", "refused:"},
      {"report keys are camelCase", "get_contract_report", R"({"date_from":"a","dateTo":"b"})",
       "refused:invalid args `params` for command `get_contract_report`: missing field `dateFrom`"},
      {"an article beyond 32 bits", "save_contract_product",
       R"({"device_id":"d","contract_id":"k","product_id":"diesel","article":3000000000,"count":1,)"
       R"("created_at":"","updated_at":"","version":1})",
       "refused:"},
      {"a null count", "save_contract_product",
       R"({"device_id":"d","contract_id":"k","product_id":"diesel","article":1,"count":null,)"
       R"("created_at":"","updated_at":"","version":1})",
       "refused:"},
  };
  for (const auto& c : cases) {
    const auto reply = call_with(c.command, c.params);
    EXPECT_EQ(reply.substr(0, c.want_prefix.size()), c.want_prefix) << c.name << ": " << reply;
  }
  EXPECT_EQ(station_.text("SELECT COUNT(*) FROM contracts WHERE d_begin = '2025-03-01T00:00:00+00:00'"), "2");

  for (const auto* count : {"2.5", R"("2.5")", R"("25e-1")"}) {
    const auto saved = call_with("save_contract_product",
                                 R"({"device_id":"d","contract_id":"k","product_id":"diesel","article":1,"count":)" +
                                     std::string(count) + R"(,"created_at":"","updated_at":"","version":1})");
    EXPECT_EQ(member(saved, "count"), R"("2.5")") << count << ": " << saved;
  }
}

TEST_F(IpcContractTest, EmptyListsAndNullPayloadsKeepTheEnvelope) {
  log_in_as({RoleType::Administrator});
  EXPECT_EQ(answer(call("get_cars")), "[]");
  EXPECT_EQ(answer(call("get_contract_products")), "[]");
  EXPECT_EQ(call_with("get_contracts",
                      R"({"first":0,"rows":5,"page":0,"sort_field":"Name","sort_order":"Desc","filters":{}})"),
            R"({"count":0,"items":[],"limit":5,"page":1,"pageCount":0})");
  EXPECT_EQ(answer(call("get_all_contracts")), "[]");
  EXPECT_EQ(call_with("get_contract_report", R"({"dateFrom":"a","dateTo":"b"})"), "[]");
  EXPECT_EQ(call_with("delete_contract_permanent", R"({"id":"none"})"), "0");
  EXPECT_EQ(call_with("remove_payment_from_contract", R"({"payment_id":"none"})"),
            "error:db_data_not_found.contract_payment_not_found");
}

// A contract from creation to renewal, as the contract screens drive it.
TEST_F(IpcContractTest, AContractIsCreatedPaidSignedAndRenewed) {
  log_in_as({RoleType::Manager});
  put_fuel();
  const auto contract = call_with("save_contract", contract_params(R"("2026-01-01")"));
  const auto parsed_id = types::parse_json(member(contract, "id"));
  ASSERT_TRUE(parsed_id && parsed_id->as_string()) << contract;
  const std::string k = *parsed_id->as_string();
  EXPECT_EQ(member(contract, "status"), R"("Draft")");

  const auto car = call_with("save_car", R"({"device_id":"dev","contract_id":")" + k +
                                             R"(","name":"01 A 123 BC","comment":"","created_at":"","updated_at":"",)"
                                             R"("version":1})");
  EXPECT_EQ(member(car, "cards"), "null") << car;
  const auto quota = call_with("save_contract_product", R"({"device_id":"dev","contract_id":")" + k +
                                                            R"(","product_id":"diesel","article":1,"count":"40",)"
                                                            R"("created_at":"","updated_at":"","version":1})");
  EXPECT_EQ(member(quota, "limit_type"), R"("Volume")") << quota;

  const auto loaded = call_with("get_contract_by_id", R"({"id":")" + k + R"("})");
  EXPECT_EQ(member(loaded, "products_total"), "500.0");
  EXPECT_EQ(call_with("sign_contract", R"({"contract_id":")" + k + R"("})"),
            "error:validation_error.contract_not_fully_paid: paid 0, required 1500.0");
  const auto pay = [&](const std::string& summ) {
    return call_with("add_payment_to_contract", R"({"contract_id":")" + k +
                                                    R"(","payment_type":"CashlessCard","summ":")" + summ +
                                                    R"(","transaction":"","data":""})");
  };
  EXPECT_EQ(member(pay("1000"), "summ"), "1000.0");
  EXPECT_EQ(pay("500.01"),
            "error:validation_error.payment_exceeds_contract_price: paid 1000 + 500.01 > required 1500.0");
  EXPECT_EQ(member(pay("500"), "payment_type"), R"("CashlessCard")");
  const auto signed_contract = call_with("sign_contract", R"({"contract_id":")" + k + R"("})");
  EXPECT_EQ(member(signed_contract, "status"), R"("Active")") << signed_contract;
  EXPECT_EQ(member(signed_contract, "signed_by"), R"("u-1")");

  const auto renewed = call_with("renew_contract", R"({"contract_id":")" + k +
                                                       R"(","d_begin":"2027-01-01T00:00:00+00:00",)"
                                                       R"("d_end":"2027-12-31T00:00:00+00:00"})");
  EXPECT_EQ(member(renewed, "contract_name"), R"x("Fleet (продление)")x") << renewed;
  EXPECT_EQ(member(renewed, "limit_amount"), R"("1000")");
  EXPECT_EQ(member(renewed, "status"), R"("Draft")");
  const auto renewed_cars = types::parse_json(member(renewed, "contract_cars"));
  ASSERT_TRUE(renewed_cars && renewed_cars->as_array());
  EXPECT_EQ(renewed_cars->as_array()->size(), 1U);
  EXPECT_EQ(call_with("set_contract_price", R"({"contract_id":")" + k + R"(","price":"1"})"),
            "error:validation_error.contract_locked");
}

}  // namespace
}  // namespace dorvant::commands

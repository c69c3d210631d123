#include "commands/reports/order_item_report_commands.hpp"

#include <gtest/gtest.h>

#include "commands/router.hpp"
#include "station/session.hpp"
#include "src/station/log_capture.hpp"
#include "src/commands/command_fixture.hpp"
#include "src/station/station_fixture.hpp"

namespace dorvant::commands {
namespace {

using records::RoleType;

class IpcOrderItemReportTest : public testing::CommandTest {
 protected:
  IpcOrderItemReportTest() { register_order_item_report_commands(router_); }
};

const std::vector<std::pair<std::string, std::string>> kReports = {
    {"get_order_items_detail_paged",
     R"({"params":{"date_from":"","date_to":"9","page":0,"rows":0,"sort_field":"","sort_dir":""}})"},
    {"get_order_items_detail", R"({"params":{"date_from":"","date_to":"9"}})"},
    {"get_fueling_orders_detail_paged", R"({"params":["","9",1,10,"asc",null,null]})"},
    {"get_summary_totals_by_nozzle", R"({"params":{"start_date":null}})"},
    {"get_tax_report", R"({"params":{"dateFrom":"","dateTo":"9"}})"},
    {"get_order_items",
     R"({"params":{"first":0,"rows":10,"page":1,"sort_field":"Cost","sort_order":"Desc","filters":{}}})"},
    {"get_fueling_order_items",
     R"({"params":{"first":0,"rows":10,"page":1,"sort_field":"DMove","sort_order":"Asc","filters":{"d_move":null}}})"},
};

TEST_F(IpcOrderItemReportTest, AnyLoggedInUserWithTheActionAlone) {
  for (const auto& [name, args] : kReports) {
    SCOPED_TRACE(name);
    station_.context().session().set(std::nullopt);
    EXPECT_EQ(call(name, args).json, R"({"error":{"message":"not_logged_in"},"result":null})");
    log_in_as({RoleType::Seller});
    station::testing::LogCapture log;
    const auto reply = call(name, args);
    EXPECT_EQ(reply.json.rfind(R"({"error":null,"result":{"data":)", 0), 0u) << reply.json;
    EXPECT_EQ(log.lines(), std::vector<std::string>{"info [ACTION] " + name + " | user: op [Seller]"});
  }
}

TEST_F(IpcOrderItemReportTest, UnreadableArgumentsRejectTheCall) {
  log_in_as({RoleType::Administrator});
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"get_order_items_detail_paged", R"({"params":{"date_from":"","date_to":"","page":-1,"rows":1,)"
                                       R"("sort_field":"","sort_dir":""}})"},
      {"get_fueling_orders_detail_paged", R"({"params":["","",1,10,"asc",null]})"},
      {"get_summary_totals_by_nozzle", R"({"params":{"start_date":"yesterday"}})"},
      {"get_tax_report", R"({"params":{"date_from":"","date_to":""}})"},
      {"get_order_items_detail", R"({"params":{"date_from":1,"date_to":""}})"},
      {"get_order_items",
       R"({"params":{"first":0,"rows":10,"page":1,"sort_field":"Name","sort_order":"Desc","filters":{}}})"},
      {"get_fueling_order_items",
       R"({"params":{"first":0,"rows":10,"page":1,"sort_field":"DMove","sort_order":"Asc","filters":{"d_move":["x"]}}})"},
  };
  for (const auto& [name, args] : cases) {
    station::testing::LogCapture log;
    EXPECT_FALSE(call(name, args).ok) << name;
    EXPECT_TRUE(log.lines().empty()) << name;
  }
}

TEST_F(IpcOrderItemReportTest, NozzleTotalsAreAnObjectByNozzleWithBoundsInUtc) {
  log_in_as({RoleType::Manager});
  namespace rows = dorvant::testing::rows;
  const auto pour = [](const char* id, const char* line, const char* nozzle, const char* at) {
    return rows::pour(id, line, nozzle).created_on(at).finished(at).unit_price("2").stamped("");
  };
  rows::order("o1", "SaleDispenser")
      .created_on("2026-03-01T10:00:00+00:00")
      .stamped("")
      .line(rows::line("i1", "o1", "p1").count("10.5").price("2").cost("21").stamped(""))
      .line(rows::line("i2", "o1", "p1").count("2").price("2").cost("4").stamped(""))
      .pour(pour("f1", "i1", "n1", "2026-03-01T18:30:00+00:00").volume("10.4").amount("20.8"))
      .pour(pour("f2", "i2", "n2", "2026-03-01T19:30:00+00:00").volume("2").amount("4"))
      .insert(*station_.store());
  // Midnight at +05:00 is 19:00 UTC of the day before: only the later pour counts.
  EXPECT_EQ(call("get_summary_totals_by_nozzle", R"({"params":["2026-03-02T00:00:00+05:00",null]})").json,
            R"({"error":null,"result":{"data":{"n2":{"nozzle_id":"n2","fo_volume":"2","fo_amount":"4",)"
            R"("oi_volume":"2","oi_amount":"4"}}}})");
  const auto all = call("get_summary_totals_by_nozzle", R"({"params":{}})").json;
  EXPECT_NE(all.find(R"("n1":{"nozzle_id":"n1","fo_volume":"10.4","fo_amount":"20.8","oi_volume":"10.5",)"
                     R"("oi_amount":"21"})"),
            std::string::npos)
      << all;
  EXPECT_EQ(call("get_summary_totals_by_nozzle", R"({"params":{"end_date":"2026-01-01T00:00:00Z"}})").json,
            R"({"error":null,"result":{"data":{}}})");
}

}  // namespace
}  // namespace dorvant::commands

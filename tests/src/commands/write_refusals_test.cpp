// The writes a person can send with an id left out or a value another row holds: each is refused
// in words before anything is written, and no reply carries the database engine's words or a
// table's name. Before, `save_contract` without its client, `save_contract_product` without its
// product, a second client with a taken login and a product with a taken bar code or article
// answered with SQLite's text ("NOT NULL constraint failed: contracts.client_id").

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <regex>

#include "commands/reply.hpp"
#include "entity/schema.hpp"
#include "src/commands/station_core.hpp"
#include "support/log_lines.hpp"

namespace dorvant::commands {
namespace {

class WriteRefusals : public testing::StationCore {
 protected:
  WriteRefusals() {
    EXPECT_EQ(login("admin", testing::kAdminPassword), "ok");
    unit_ = saved_id("save_unit", R"({"id":null,"name":"Litre","short_name":"l"})");
    group_ =
        saved_id("save_group", R"({"id":null,"group_type":"Product","mark_id":null,"name":"Fuel","parent_id":null,)"
                               R"("discount_ids":[]})");
  }

  // The reply's outcome, after checking that it holds no engine words or table names.
  std::string refused_outcome(const std::string& command, const std::string& args) {
    const auto reply = call(command, args);
    expect_plain_words(reply.json, command);
    return outcome(reply);
  }
  std::string saved_id(const std::string& command, const std::string& params) {
    const auto reply = call(command, R"({"params":)" + params + "}");
    EXPECT_EQ(outcome(reply), "ok") << command << ": " << reply.json;
    return text(data(reply), "id");
  }
  static void expect_plain_words(const std::string& reply, const std::string& command) {
    static const std::regex engine_words = [] {
      std::string tables;
      for (const auto* table : entity::all_tables()) tables += (tables.empty() ? "" : "|") + std::string(table->name);
      return std::regex("constraint failed|NOT NULL|UNIQUE|FOREIGN KEY|\\b(" + tables + ")\\.\\w");
    }();
    EXPECT_FALSE(std::regex_search(reply, engine_words)) << command << ": " << reply;
  }

  std::string product_params(const std::string& id, const std::string& bar_code, const std::string& article) {
    return R"({"id":)" + id + R"(,"name":"P","short_name":"P","product_type":"Product","unit_id":")" + unit_ +
           R"(","bar_code":")" + bar_code + R"(","article":")" + article + R"(","group_id":")" + group_ +
           R"(","discount_ids":[],"tax_ids":[],"image_paths":[]})";
  }
  static std::string client_params(const std::string& id, const std::string& login) {
    return R"({"id":)" + id + R"(,"client_type":"Physical","name":"Fleet","name_short":"F","login":")" + login +
           R"(","password":"pw"})";
  }

  const std::string stamps_ = R"("created_at":"","updated_at":"","deleted_at":null,"version":1)";
  std::string unit_, group_;
};

TEST_F(WriteRefusals, MissingIdsAndTakenValuesAreRefusedInWords) {
  const auto product = saved_id("save_product", product_params("null", "bc-1", "art-1"));
  const auto client = saved_id("save_client", client_params("null", "fleet"));
  const auto gone = saved_id("save_client", client_params("null", "gone"));
  ASSERT_EQ(outcome("delete_client", R"({"params":{"id":")" + gone + R"("}})"), "ok");
  const auto contract = saved_id("save_contract", R"({"id":null,"device_id":"d","client_id":")" + client +
                                                      R"(","name":"N","contract_name":"C","d_begin":"2026-01-01",)"
                                                      R"("d_end":"2026-12-31","limit_amount":null,)" +
                                                      stamps_ + "}");

  struct RefusalCase {
    std::string command, params, outcome;
  };
  const std::vector<RefusalCase> cases = {
      // Ids left out where the row keeps one.
      {"save_contract",
       R"({"id":null,"device_id":"d","client_id":null,"name":"N","contract_name":"C","d_begin":"2026-01-01",)"
       R"("d_end":"2026-12-31","limit_amount":null,)" +
           stamps_ + "}",
       "validation_error.contract_client_required"},
      {"save_contract_product",
       R"({"id":null,"device_id":"d","contract_id":")" + contract +
           R"(","product_id":null,"article":0,"count":"1","discount_id":null,)" + stamps_ + "}",
       "validation_error.contract_product_required"},
      {"save_product",
       R"({"id":null,"name":"P","short_name":"P","product_type":"Product","unit_id":null,"bar_code":"b",)"
       R"("article":"a","group_id":null,"discount_ids":[],"tax_ids":[],"image_paths":[]})",
       "validation_error.product_unit_required"},
      // Values another row holds, a deleted one's too.
      {"save_client", client_params("null", "fleet"), "validation_error.client_login_exists"},
      {"save_client", client_params("null", "gone"), "validation_error.client_login_exists"},
      {"save_client", client_params("\"" + client + "\"", "gone"), "validation_error.client_login_exists"},
      {"save_product", product_params("null", "bc-1", "art-2"), "validation_error.product_bar_code_exists"},
      {"save_product", product_params("null", "bc-2", "art-1"), "validation_error.product_article_exists"},
      {"save_product", product_params("null", "", "art-3"), "ok"},
      {"save_product", product_params("null", "", "art-4"), "ok"},  // an empty bar code is no code
      {"save_product", product_params("null", "bc-5", ""), "ok"},
      {"save_product", product_params("null", "bc-6", ""), "ok"},  // nor an empty article
      {"create_user",
       R"({"full_name":"A","username":"admin","password":"Pw-123456","phone_number":"","roles":["Seller"]})",
       "validation_error.user_already_exists"},
      // The row's own values, and an edit that leaves the id out where the stored one stays.
      {"save_client", client_params("\"" + client + "\"", "fleet"), "ok"},
      {"save_product", product_params("\"" + product + "\"", "bc-1", "art-1"), "ok"},
      {"save_contract",
       R"({"id":")" + contract +
           R"(","device_id":"d","client_id":null,"name":"N2","contract_name":"C","d_begin":"2026-01-01",)"
           R"("d_end":"2026-12-31","limit_amount":null,)" +
           stamps_ + "}",
       "ok"},
  };
  const auto rows_of = [&](const char* command) { return data(command).as_array()->size(); };
  const auto clients = rows_of("get_all_clients"), contracts = rows_of("get_all_contracts"),
             products = rows_of("get_all_products"), users = rows_of("get_all_users");
  for (const auto& c : cases)
    EXPECT_EQ(refused_outcome(c.command, R"({"params":)" + c.params + "}"), c.outcome) << c.command << " " << c.params;

  // Nothing of the refused ones was written.
  EXPECT_EQ(rows_of("get_all_clients"), clients);
  EXPECT_EQ(rows_of("get_all_contracts"), contracts);
  EXPECT_EQ(rows_of("get_all_products"), products + 4);
  EXPECT_EQ(rows_of("get_all_users"), users);
}

// A constraint that no rule catches first still reaches nobody in the engine's words: the reply
// says "constraint_failed", the log keeps the engine's text.
TEST_F(WriteRefusals, AConstraintNoRuleCaughtIsAnsweredWithoutTheEnginesWords) {
  {
    SQLite::Database db((data_dir() / "korvane_station.db").string(), SQLite::OPEN_READWRITE);
    db.exec("CREATE UNIQUE INDEX test_only_litre ON units (name) WHERE name = 'Litre'");
  }
  dorvant::testing::LogLines log("dorvant_lib::adapters::ipc");
  const std::string unit = R"({"params":{"id":null,"name":"Litre","short_name":"l2"}})";
  EXPECT_EQ(refused_outcome("save_unit", unit), std::string("database_error.") + kConstraintFailed);
  const auto lines = log.lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("UNIQUE constraint failed: units.name"), std::string::npos) << lines.back();
}

}  // namespace
}  // namespace dorvant::commands

// A scripted till session through the headless runner, held against its recorded transcript:
// every line the runner writes from the login on (replies and events, in their order) and every
// row the station's file holds afterwards (each value with its storage class: a REAL written as
// an INTEGER shows), change records included. Ids, times, the device's name and password hashes
// differ from run to run and are written as placeholders: an id by the order it first appeared
// in, so that which row names which stays checked. Work on the sale path (fewer statements, a
// reply written another way) must leave all of it byte for byte as it was.
//
// The session: a unit, a group, three products priced 1, 2 and 3, a shift; a sale of one of
// each paid in cash; a sale of 0.1 then 0.2 of the first (merged into one line) and 2 of the
// third, paid in cash.
//
// After an intended change of what the session writes, run the test with
// DORVANT_WRITE_TRANSCRIPT=1 to write the new transcript in place, and review its diff.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "support/scoped_env.hpp"
#include "tools/support/headless_runner.hpp"

namespace dorvant::headless::shop_sale_transcript {
namespace {

using namespace std::chrono_literals;

constexpr const char* kAdminPassword = "transcript-admin-pw";

// The recorded transcript, in the source tree (the test's environment names it).
std::filesystem::path recorded_file() {
  const char* source = std::getenv("DORVANT_SOURCE_DIR");
  const std::filesystem::path root =
      source ? std::filesystem::path(source)
             : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path();
  return root / "tests" / "tools" / "headless" / "data" / "shop_sale_transcript.txt";
}

// Placeholders for what differs from run to run.
class Placeholders {
 public:
  std::string operator()(const std::string& text) {
    static const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
    static const std::regex time(R"(\d{4}-\d\d-\d\d[T ]\d\d:\d\d:\d\d(\.\d+)?(Z|[+-]\d\d:\d\d)?)");
    static const std::regex device("device-[0-9a-f]{8}");
    static const std::regex hash(R"(\$argon2id\$[A-Za-z0-9=,$+/]+)");
    std::string out;
    auto at = text.cbegin();
    for (std::sregex_iterator it(text.begin(), text.end(), uuid), end; it != end; ++it) {
      out.append(at, text.cbegin() + it->position());
      const auto [known, made] = ids_.emplace(it->str(), ids_.size() + 1);
      out += "<id" + std::to_string(known->second) + ">";
      at = text.cbegin() + it->position() + it->length();
    }
    out.append(at, text.cend());
    out = std::regex_replace(out, time, "<time>");
    out = std::regex_replace(out, device, "<device>");
    return std::regex_replace(out, hash, "<hash>");
  }

 private:
  std::map<std::string, std::size_t> ids_;
};

class Till {
 public:
  explicit Till(const std::filesystem::path& folder)
      : folder_(folder),
        runner_(dorvant::testing::start_headless_runner(
            folder, {{"DORVANT_LOG", "error"}, {"DORVANT_ADMIN_PASSWORD", kAdminPassword}})) {}

  // Waits until the start-up has finished; these answers are not part of the transcript.
  bool wait_ready() {
    for (int i = 0; i < 1200; ++i) {
      const auto reply = send(R"({"cmd":"is_login"})", false);
      if (!reply) return false;
      if (reply->find("app_starting") == std::string::npos) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  // Sends one command; its reply line, after any event lines (all kept in the transcript).
  std::optional<std::string> send(const std::string& line, bool recorded = true) {
    runner_.write_line(line);
    std::string got;
    for (;;) {
      if (!runner_.read_line(got, 60s)) return std::nullopt;
      if (recorded) lines_.push_back(got);
      if (got.rfind("{\"event\"", 0) != 0) return got;
    }
  }
  // The string member `name` of the reply's data (its "id", or the data itself when it is a text).
  std::string text_of(const std::string& reply, const std::string& name) {
    const std::string key = "\"" + name + "\":\"";
    const auto at = reply.find(key);
    if (at == std::string::npos) return {};
    return reply.substr(at + key.size(), reply.find('"', at + key.size()) - at - key.size());
  }
  std::string ok(const std::string& line) {
    const auto reply = send(line);
    EXPECT_TRUE(reply && reply->find("\"error\":null") != std::string::npos) << line << "\n" << reply.value_or("");
    return reply.value_or("");
  }
  void stop() {
    runner_.close_stdin();
    EXPECT_EQ(runner_.wait_exit(60s), 0);
  }

  // The lines, then every table's rows (by table name, in row order).
  std::string transcript() {
    Placeholders placeholders;
    std::string out;
    for (const auto& line : lines_) out += placeholders(line) + "\n";
    out += rows(placeholders);
    return out;
  }

 private:
  std::string rows(Placeholders& placeholders) {
    const auto file = dorvant::testing::runner_station_file(folder_);
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK) << file;
    std::vector<std::string> tables;
    each_row(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", [&](sqlite3_stmt* s) {
      const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
      // The migrations' times and the catalogue's random stamp are the run's own.
      if (name != "seaql_migrations" && name != "catalogue_stamp") tables.push_back(name);
    });
    std::string out;
    for (const auto& table : tables) {
      out += "table " + table + "\n";
      const bool rowid = each_row(db, "SELECT * FROM \"" + table + "\" ORDER BY rowid", nullptr);
      each_row(db, "SELECT * FROM \"" + table + "\"" + (rowid ? " ORDER BY rowid" : " ORDER BY 1"),
               [&](sqlite3_stmt* s) {
                 std::string row;
                 for (int c = 0; c < sqlite3_column_count(s); ++c) {
                   row += c ? " | " : "";
                   switch (sqlite3_column_type(s, c)) {
                     case SQLITE_NULL:
                       row += "null";
                       break;
                     case SQLITE_INTEGER:
                       row += "int " + std::to_string(sqlite3_column_int64(s, c));
                       break;
                     case SQLITE_FLOAT: {
                       char text[40];
                       std::snprintf(text, sizeof text, "real %.17g", sqlite3_column_double(s, c));
                       row += text;
                       break;
                     }
                     case SQLITE_BLOB:
                       row += "blob of " + std::to_string(sqlite3_column_bytes(s, c));
                       break;
                     default:
                       row += "text " + std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, c)));
                   }
                 }
                 out += placeholders(row) + "\n";
               });
    }
    sqlite3_close(db);
    return out;
  }
  // Runs `sql`, calling `row` for each row when given; false when it could not be prepared.
  template <class Row>
  static bool each_row(sqlite3* db, const std::string& sql, Row&& row) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
      sqlite3_finalize(s);
      return false;
    }
    if constexpr (!std::is_same_v<std::decay_t<Row>, std::nullptr_t>) {
      while (sqlite3_step(s) == SQLITE_ROW) row(s);
    }
    sqlite3_finalize(s);
    return true;
  }

  std::filesystem::path folder_;
  dorvant::testing::ChildProcess runner_;
  std::vector<std::string> lines_;
};

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ShopSaleTranscript, RepliesEventsAndRowsAreAsRecorded) {
  dorvant::testing::TempDir dir;
  Till till(dir.path());
  ASSERT_TRUE(till.wait_ready());
  till.ok(std::string(R"({"cmd":"login","args":{"params":{"username":"admin","password":")") + kAdminPassword +
          R"("}}})");
  const auto unit =
      till.text_of(till.ok(R"({"cmd":"save_unit","args":{"params":{"name":"Штука","short_name":"шт"}}})"), "id");
  const auto group = till.text_of(
      till.ok(R"({"cmd":"save_group","args":{"params":{"group_type":"Product","name":"Магазин","discount_ids":[]}}})"),
      "id");
  std::vector<std::string> products;
  for (int i = 1; i <= 3; ++i) {
    const auto n = std::to_string(i);
    products.push_back(
        till.text_of(till.ok(R"({"cmd":"save_product","args":{"params":{"id":null,"name":"Товар )" + n +
                             R"(","short_name":"Т)" + n + R"(","product_type":"Product","unit_id":")" + unit +
                             R"(","bar_code":"478000000000)" + n + R"(","article":"A)" + n + R"(","group_id":")" +
                             group + R"(","discount_ids":[],"tax_ids":[],"image_paths":[]}}})"),
                     "id"));
    till.ok(R"({"cmd":"save_price","args":{"params":{"product_id":")" + products.back() +
            R"(","start_time":"2025-01-01T00:00:00+00:00","value":)" + n + R"(,"price_type":"Sale"}}})");
  }
  till.ok(R"({"cmd":"open_shift","args":{"params":{"data":[]}}})");
  const auto sale = [&](const std::vector<std::pair<int, std::string>>& adds, const std::string& paid) {
    const auto order = till.text_of(till.ok(R"({"cmd":"add_sale_order","args":{"params":{"id":null}}})"), "data");
    ASSERT_FALSE(order.empty());
    for (const auto& [product, count] : adds)
      till.ok(R"({"cmd":"add_item_to_order","args":{"params":{"order_id":")" + order + R"(","product_id":")" +
              products[product] + R"(","count":)" + count + "}}}");
    till.ok(R"({"cmd":"close_active_order","args":{"params":{"order_id":")" + order +
            R"(","payments":[{"payment_type":"Cash","summ":)" + paid +
            R"(,"delivery":0,"transaction":"","ticket":"","data":""}]}}})");
  };
  sale({{0, "1"}, {1, "1"}, {2, "1"}}, "6");
  sale({{0, "0.1"}, {0, "0.2"}, {2, "2"}}, "6.3");
  till.stop();
  const auto made = till.transcript();
  const auto recorded_at = recorded_file();
  if (std::getenv("DORVANT_WRITE_TRANSCRIPT")) {
    std::filesystem::create_directories(recorded_at.parent_path());
    std::ofstream(recorded_at, std::ios::binary) << made;
  }
  const auto recorded = read_file(recorded_at);
  ASSERT_FALSE(recorded.empty()) << "no recorded transcript at " << recorded_at;
  if (made == recorded) return;
  // The first line that differs, and the whole transcript beside the test's folder for a diff.
  std::istringstream a(made), b(recorded);
  std::string la, lb;
  int line = 1;
  while (std::getline(a, la) && std::getline(b, lb) && la == lb) ++line;
  const auto written = dir.path().parent_path() / "shop_sale_transcript.made.txt";
  std::ofstream(written, std::ios::binary) << made;
  ADD_FAILURE() << "the transcript differs from line " << line << " on (the whole of it: " << written
                << ")\nmade:     " << la << "\nrecorded: " << lb;
}

}  // namespace
}  // namespace dorvant::headless::shop_sale_transcript

/*
 * Calls the image and label commands by name and compares the outcome text, the reply's JSON and
 * the captured log lines. The fixture starts without application state, so each test chooses when
 * to call register_state() and sets the session after that. A small picture in a temp folder of
 * its own is the source for copies and for the migration. The relative path that a copy returns is
 * then handed to resolve and delete, so those calls depend on their order.
 */
#include "commands/catalogue/product_image_commands.hpp"

#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <fstream>

#include "commands/router.hpp"
#include "usecases/catalogue/product_label_usecases.hpp"
#include "station/session.hpp"
#include "src/station/log_capture.hpp"
#include "src/commands/command_fixture.hpp"
#include "src/station/station_fixture.hpp"

namespace dorvant::commands {
namespace {

namespace fs = std::filesystem;
using records::RoleType;

constexpr std::string_view kProduct = "0b7f9d2e-4c1a-4e8b-9f3d-2a6c5e8b1d40";

class ProductImageCommands : public testing::CommandTest {
 protected:
  // Leaving the state out lets a test see app_starting before it calls register_state() itself.
  ProductImageCommands() : CommandTest(/*with_state=*/false) {
    register_product_image_commands(router_);
    fs::create_directories(outside_);
    // The explicit length of 16 keeps the zero bytes; from a bare pointer the string would end
    // after 8. The unnamed stream closes at the end of the statement, so the file is complete
    // before a test reads it. The folder must exist by now, as a stream creates none.
    std::ofstream(picture_, std::ios::binary) << std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
  }

  // A reply that doesn't parse and one with a null result both give a default Json, so callers use
  // this on calls they expect to succeed.
  static types::Json data(const commands::Reply& reply) {
    auto json = types::parse_json(reply.json);
    if (!json || json->find("result")->is_null()) return types::Json();
    return *json->find("result")->find("data");
  }
  std::string copy_args() const {
    return R"({"params":{"source_path":")" + picture_.string() + R"(","product_id":")" + std::string(kProduct) +
           R"("}})";
  }

  // Declaration order matters: outside_ is built from pictures_ and picture_ from outside_, and
  // members are initialised in that order.
  dorvant::testing::TempDir pictures_;
  fs::path outside_ = pictures_.path() / "pictures";
  fs::path picture_ = outside_ / "milk.png";
};

TEST_F(ProductImageCommands, GuardsAndAuditLines) {
  // The test puts no a.png there, yet resolve and delete are expected to answer ok for this path.
  const std::string stored = R"({"params":{"image_path":"product_images/)" + std::string(kProduct) + R"(/a.png"}})";
  struct Case {
    std::string name, args;
    std::string seller;  // outcome for a Seller; Managers and Administrators pass
    std::string audit;   // the audit line of a Manager's call
  };
  // The logged action is not the command's name: both ways of adding a picture log
  // upload_product_image, and resolving logs get_product_image. An empty audit means that no line
  // may appear at all.
  const std::vector<Case> cases = {
      {"copy_product_image", copy_args(), "not_authorized",
       "info [ACTION] upload_product_image | user: op [Manager] | data: (\"" + std::string(kProduct) + "\", \"" +
           picture_.string() + "\")"},
      // The page's bytes: the file name stands in the audit line, never the bytes.
      {"store_product_image",
       R"({"params":{"product_id":")" + std::string(kProduct) +
           R"(","file_name":"milk.png","data":"iVBORw0KGgoAAAANSUhEUg=="}})",
       "not_authorized",
       "info [ACTION] upload_product_image | user: op [Manager] | data: (\"" + std::string(kProduct) +
           "\", \"milk.png\")"},
      {"resolve_product_image_url", stored, "ok", "info [ACTION] get_product_image | user: op [Manager]"},
      {"delete_product_image", stored, "not_authorized",
       "info [ACTION] delete_product_image | user: op [Manager] | data: DeleteProductImageDTO { image_path: "
       "\"product_images/" +
           std::string(kProduct) + "/a.png\" }"},
      {"migrate_product_images", "{}", "ok", ""},
  };
  // Has to run before register_state(), while the missing state still decides the outcome.
  for (const auto& c : cases) EXPECT_EQ(outcome(call(c.name, c.args)), "app_starting") << c.name;
  station_.register_state();
  for (const auto& c : cases) {
    station::testing::LogCapture log;
    // The round before leaves its Seller logged in, so the session is emptied again for the
    // not_logged_in check.
    station_.context().session().set(std::nullopt);
    EXPECT_EQ(outcome(call(c.name, c.args)), "not_logged_in") << c.name;
    log_in_as({RoleType::Seller});
    EXPECT_EQ(outcome(call(c.name, c.args)), c.seller) << c.name;
    // Counts the lines of both calls above, so a refused call must add none. Resolving gives 0 + 1
    // = 1, a refused copy 0, and the migration 0 although it succeeds.
    EXPECT_EQ(log.lines().size(), c.seller == "ok" && !c.audit.empty() ? 1u : 0u) << c.name;
  }
  for (const auto& c : cases) {
    station::testing::LogCapture log;
    log_in_as({RoleType::Manager});
    EXPECT_EQ(outcome(call(c.name, c.args)), "ok") << c.name;
    EXPECT_EQ(log.lines(), c.audit.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.audit}) << c.name;
  }
  log_in_as({RoleType::Administrator});
  EXPECT_EQ(outcome(call("copy_product_image", copy_args())), "ok");
}

TEST_F(ProductImageCommands, RepliesInTheEnvelope) {
  station_.register_state();
  log_in_as({RoleType::Administrator});
  const auto copied = data(call("copy_product_image", copy_args()));
  const std::string relative = *copied.find("relative_path")->as_string();
  const std::string absolute = *copied.find("absolute_path")->as_string();
  // Only the folder part is compared; the test leaves the stored file's name open.
  EXPECT_TRUE(relative.starts_with("product_images/" + std::string(kProduct) + "/")) << relative;
  EXPECT_EQ(absolute, (station_.dir() / relative).string());
  EXPECT_TRUE(fs::exists(absolute));

  const std::string args = R"({"params":{"image_path":")" + relative + R"("}})";
  EXPECT_EQ(call("resolve_product_image_url", args).json, R"({"error":null,"result":{"data":")" + absolute + R"("}})");
  EXPECT_EQ(call("delete_product_image", args).json, R"({"error":null,"result":{"data":true}})");
  EXPECT_FALSE(fs::exists(absolute));
  // The path starts with the right folder, but its ".." leads back to the station's directory, so
  // a check of the prefix alone would let it through.
  EXPECT_EQ(
      outcome(call("delete_product_image", R"({"params":{"image_path":"product_images/../korvane_station.db"}})")),
      "validation_error.invalid_image_path");
  // The product id becomes a folder name in the stored path, so "../x" would change where the copy
  // lands.
  EXPECT_EQ(outcome(call("copy_product_image",
                         R"({"params":{"source_path":")" + picture_.string() + R"(","product_id":"../x"}})")),
            "validation_error.invalid_product_id");

  // The argument record in its array form: source path first.
  EXPECT_EQ(outcome(call("copy_product_image",
                         R"({"params":[")" + picture_.string() + R"(",")" + std::string(kProduct) + R"("]})")),
            "ok");
  // Arguments that don't fill the record give a reply with ok false: here one value instead of
  // two, then an object without source_path.
  EXPECT_FALSE(call("copy_product_image", R"({"params":[")" + picture_.string() + R"("]})").ok);
  EXPECT_FALSE(call("copy_product_image", R"({"params":{"product_id":"x"}})").ok);

  // A legacy picture outside the folder is copied in and the row rewritten.
  const std::string product = station_.text("SELECT id FROM products ORDER BY id LIMIT 1");
  station_.exec("UPDATE products SET image_paths = '[\"" + picture_.string() + "\"]' WHERE id = '" + product + "'");
  EXPECT_EQ(call("migrate_product_images").json, R"({"error":null,"result":{"data":1}})");
  EXPECT_TRUE(station_.text("SELECT image_paths FROM products WHERE id = '" + product + "'")
                  .starts_with("[\"product_images/" + product + "/"));
  // The second run finds the path already under product_images/ and changes nothing, so the
  // migration can be repeated.
  EXPECT_EQ(call("migrate_product_images").json, R"({"error":null,"result":{"data":0}})");
}

class RecordingLabelPrinter final : public usecases::LabelPrinter {
 public:
  // Success without any text: the message the test expects, with the product's name in it,
  // therefore doesn't come from the printer.
  types::Result<std::optional<std::string>> print_label(const usecases::LabelJob& job) override {
    printers.push_back(job.printer_name);
    return std::optional<std::string>();
  }
  std::vector<std::string> printers;
};

TEST_F(ProductImageCommands, LabelPrintNeedsALoginAndGoesToTheRegisteredPrinter) {
  const std::string args =
      R"({"params":{"printer_name":"Zebra","product_name":"Milk","barcode":"4006381333931","price":12000,)"
      R"("quantity":null,"sku":null,"unit":"pcs","label_width":"58mm","label_height":"30mm"}})";
  EXPECT_EQ(outcome(call("print_product_label", args)), "app_starting");
  station_.register_state();
  EXPECT_EQ(outcome(call("print_product_label", args)), "not_logged_in");
  log_in_as({records::RoleType::Seller});
  station::testing::LogCapture log;
  EXPECT_EQ(outcome(call("print_product_label", args)), "general_error.No label printer is set up");

  auto printer = std::make_shared<RecordingLabelPrinter>();
  // The explicit template argument registers the object under the interface type. The test keeps
  // its own pointer to read the recorded names afterwards.
  station_.app().state.manage<usecases::LabelPrinter>(printer);
  EXPECT_EQ(call("print_product_label", args).json,
            R"({"error":null,"result":{"data":{"success":true,"message":"Label printed for 'Milk'"}}})");
  EXPECT_EQ(printer->printers, std::vector<std::string>{"Zebra"});
  EXPECT_TRUE(log.lines().empty()) << "no audit line";
  // The object form above has nine values; this array stops at the label width and lacks the
  // height.
  EXPECT_FALSE(call("print_product_label", R"({"params":["Zebra","Milk","1",1,null,null,"pcs","58"]})").ok)
      << "eight values reject the call";
  EXPECT_FALSE(call("print_product_label", R"({"params":{"printer_name":"Zebra"}})").ok);
}

}  // namespace
}  // namespace dorvant::commands

#include "usecases/catalogue/price_usecases.hpp"

#include <gtest/gtest.h>

#include "usecases/catalogue/product_usecases.hpp"
#include "shared/types/time_local.hpp"
#include "shared/types/time_parse.hpp"
#include "tests/src/repositories/catalogue_fixture.hpp"

namespace dorvant::usecases {
namespace {

types::UtcTime at(std::string_view text) { return *types::parse_rfc3339(text); }
const types::UtcTime kNow = at("2026-02-01T00:00:00Z");

class Prices : public ::testing::Test, public repositories::testing::CatalogueStore {
 protected:
  void SetUp() override {
    put_unit("u1");
    put_group("g1");
    put_product("p1");
  }
  sync::ChangeStamp stamp{"this-till", "2026-02-01T10:00:00+00:00"};

  records::PriceDTO dto(std::optional<std::string> id, std::string_view start, std::string_view value,
                        records::PriceType type = records::PriceType::Sale, std::string product = "p1") {
    return records::PriceDTO{std::move(id), std::move(product), at(start), *types::Decimal::parse(value), type};
  }
  void enable_integration() {
    exec(
        "INSERT OR REPLACE INTO integration_settings (id, enabled, base_url, username, password_enc, doc_types, "
        "updated_at) VALUES (1, 1, 'http://x', 'u', '', '[]', 't')");
  }
  std::int64_t outbox_rows() { return number("SELECT COUNT(*) FROM integration_outbox"); }
};

TEST_F(Prices, SaveWritesVersionsAndQueuesInOneGo) {
  auto saved = upsert_price(store(), dto(std::nullopt, "2026-01-01T00:00:00Z", "12.50"), stamp, kNow);
  ASSERT_TRUE(saved) << types::fmt_app_error(saved.error());
  const auto id = *saved->price.id;
  EXPECT_EQ(saved->price.version, 1);
  EXPECT_EQ(saved->price.created_at, saved->price.updated_at);
  EXPECT_EQ(saved->price.device_id, "this-till");
  EXPECT_EQ(saved->product.sale_price.to_string(), "12.5") << "the reloaded product carries the new price";
  EXPECT_EQ(queued_versions("prices", id), std::vector<std::string>{"1"});

  exec("UPDATE prices SET version = 4, deleted_at = 't' WHERE id = '" + id + "'");
  stamp.now = "2026-02-02T10:00:00+00:00";
  auto again = upsert_price(store(), dto(id, "2026-01-01T00:00:00Z", "-5"), stamp, kNow);
  ASSERT_TRUE(again) << types::fmt_app_error(again.error());
  EXPECT_EQ(again->price.version, 5);
  EXPECT_EQ(again->price.created_at, "2026-02-01T10:00:00+00:00");
  EXPECT_EQ(again->price.updated_at, stamp.now);
  EXPECT_FALSE(again->price.deleted_at) << "a save makes the row live again";
  EXPECT_EQ(again->price.value.to_string(), "-5");
  EXPECT_EQ(queued_versions("prices", id), std::vector<std::string>{"5"});
}

TEST_F(Prices, RefusedSavesWriteNothing) {
  put_product("dead", "u1", "g1", "", true);
  struct Case {
    std::string name;
    records::PriceDTO price;
    std::string error;
  };
  const std::vector<Case> cases{
      {"an id without a row", dto("nope", "2026-01-01T00:00:00Z", "1"),
       "database_error.None of the records are updated"},
      {"a deleted product", dto(std::nullopt, "2026-01-01T00:00:00Z", "1", records::PriceType::Sale, "dead"),
       "db_data_not_found.product_not_found"},
      {"no product", dto(std::nullopt, "2026-01-01T00:00:00Z", "1", records::PriceType::Sale, "ghost"),
       "db_data_not_found.product_not_found"},
  };
  enable_integration();
  for (const auto& c : cases) {
    auto saved = upsert_price(store(), c.price, stamp, kNow);
    ASSERT_FALSE(saved) << c.name;
    EXPECT_EQ(types::fmt_app_error(saved.error()), c.error) << c.name;
  }
  EXPECT_EQ(number("SELECT COUNT(*) FROM prices"), 0);
  EXPECT_EQ(number("SELECT COUNT(*) FROM sync_queue"), 0);
  EXPECT_EQ(outbox_rows(), 0);
}

TEST_F(Prices, SalePricesLeaveThePriceChangedEvent) {
  auto first = upsert_price(store(), dto(std::nullopt, "2026-01-01T00:00:00Z", "10"), stamp, kNow);
  ASSERT_TRUE(first);
  EXPECT_EQ(outbox_rows(), 0) << "integration switched off";

  enable_integration();
  put_price("other-device", "p1", "2026-01-05T00:00:00Z", "77", "Sale", false, "elsewhere");
  put_price("deleted", "p1", "2026-01-06T00:00:00Z", "66", "Sale", true, "this-till");
  put_price("same-time", "p1", "2026-01-10T00:00:00Z", "55", "Sale", false, "this-till");
  auto second = upsert_price(store(), dto(std::nullopt, "2026-01-10T00:00:00Z", "10.005"), stamp, kNow);
  ASSERT_TRUE(second);
  const auto id = *second->price.id;
  ASSERT_EQ(outbox_rows(), 1);
  EXPECT_EQ(text("SELECT event || ' ' || status || ' ' || document_id FROM integration_outbox"),
            "price.changed pending " + id);
  const std::string expected = R"({"price":{"changed_by":null,"effective_at":")" +
                               types::local_rfc3339(at("2026-01-10T00:00:00Z")) + R"(","id":")" + id +
                               R"(","previous_price":10.0,"price":10.01,"product":{"id":"p1","name":"Product p1"}}})";
  EXPECT_EQ(text("SELECT payload FROM integration_outbox"), expected);

  auto resaved = upsert_price(store(), dto(id, "2026-01-10T00:00:00Z", "11"), stamp, kNow);
  ASSERT_TRUE(resaved);
  // The renewal is queued as an event of its own; the waiting row is superseded.
  EXPECT_EQ(outbox_rows(), 2);
  EXPECT_EQ(number("SELECT COUNT(*) FROM integration_outbox WHERE status = 'pending'"), 1);
  EXPECT_NE(text("SELECT payload FROM integration_outbox WHERE status = 'pending'").find(R"("price":11.0)"),
            std::string::npos);

  ASSERT_TRUE(
      upsert_price(store(), dto(std::nullopt, "2026-01-11T00:00:00Z", "3", records::PriceType::Income), stamp, kNow));
  EXPECT_EQ(outbox_rows(), 2) << "an income price is no accounting event";
}

TEST_F(Prices, DeleteUsesTheStoredRowAndQueuesItsLastState) {
  put_product("p2");
  put_price("jan", "p1", "2026-01-01T00:00:00Z", "100", "Sale", false, "dev", 2);
  put_price("mar", "p1", "2026-01-20T00:00:00Z", "150", "Sale", false, "dev", 6);

  auto missing = delete_price(store(), std::nullopt, kNow);
  EXPECT_EQ(types::fmt_app_error(missing.error()), "database_error.Custom Error: Missing price id");

  auto deleted = delete_price(store(), std::string("mar"), at("2026-02-01T10:00:00+00:00"));
  ASSERT_TRUE(deleted) << types::fmt_app_error(deleted.error());
  EXPECT_EQ(deleted->removed, 1u);
  ASSERT_TRUE(deleted->product);
  EXPECT_EQ(*deleted->product->id, "p1") << "the stored row names the product";
  EXPECT_EQ(deleted->product->sale_price.to_string(), "100") << "the January price is current again";
  EXPECT_EQ(deleted->price->price_type, records::PriceType::Sale);
  EXPECT_EQ(number("SELECT COUNT(*) FROM prices WHERE id = 'mar'"), 0);
  EXPECT_EQ(queued_versions("prices", "mar"), std::vector<std::string>{"7"});
  EXPECT_EQ(text("SELECT json_extract(data, '$.deleted_at') || ' ' || json_extract(data, '$.version') FROM "
                 "sync_queue WHERE entity_id = 'mar'"),
            "2026-02-01T10:00:00+00:00 7");

  auto twice = delete_price(store(), std::string("mar"), kNow);
  ASSERT_TRUE(twice);
  EXPECT_EQ(twice->removed, 0u);
  EXPECT_FALSE(twice->product);

  exec("UPDATE products SET deleted_at = 't' WHERE id = 'p1'");
  auto of_dead = delete_price(store(), std::string("jan"), kNow);
  EXPECT_EQ(types::fmt_app_error(of_dead.error()), "db_data_not_found.product_not_found");
  EXPECT_EQ(number("SELECT COUNT(*) FROM prices WHERE id = 'jan'"), 0) << "the row is gone all the same";
}

TEST_F(Prices, ListIsNewestFirstWithDeletedRows) {
  put_price("jan", "p1", "2026-01-01T00:00:00Z", "1");
  put_price("mar", "p1", "2026-03-01T00:00:00Z", "3", "Sale", true);
  put_price("feb", "p1", "2026-02-01T00:00:00Z", "2");
  auto list = get_prices(store(), "p1");
  ASSERT_TRUE(list);
  std::vector<std::string> ids;
  for (const auto& p : *list) ids.push_back(*p.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"mar", "feb", "jan"}));
  EXPECT_TRUE(get_prices(store(), "nothing")->empty());
}

}  // namespace
}  // namespace dorvant::usecases

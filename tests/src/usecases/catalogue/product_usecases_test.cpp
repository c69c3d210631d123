/*
 * Checks upsert_product on a seeded catalogue: which unit and group it accepts, what an edit
 * keeps, and which discounts it puts into sync_queue. Each test saves through one helper with a
 * fixed change stamp and time, then reads products, discount_to_product and sync_queue back with
 * SQL. Versions matter throughout: an accepted save raises them by one, a refused save leaves the
 * products and the queue as they were.
 */
#include "usecases/catalogue/product_usecases.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shared/types/time_parse.hpp"
#include "tests/src/repositories/catalogue_fixture.hpp"

namespace dorvant::usecases {
namespace {

// Dereferenced without a check because the literal is valid RFC 3339.
const types::UtcTime kProductSaveNow = *types::parse_rfc3339("2026-02-01T00:00:00Z");

class ProductSaveRules : public ::testing::Test, public repositories::testing::CatalogueStore {
 protected:
  void SetUp() override {
    // Seeding must not queue anything itself, since the refusal test expects sync_queue to be
    // empty. The true flag marks the rows that the second test treats as soft-deleted.
    put_unit("u1");
    put_unit("u-old", true);
    put_group("g1");
    put_group("g-old", true);
    put_product("p1");
    put_discount("d-before");
    // Starts at version 3 while the other discounts start at 1, so the queue test can see that
    // each one's own version goes up by one.
    put_discount("d-kept", false, 3);
    put_discount("d-new");
    put_discount("d-idle");
    link_discount("d-before", "p1");
    link_discount("d-kept", "p1");
  }
  sync::ChangeStamp stamp{"this-till", "2026-02-01T10:00:00+00:00"};

  // No id means a new product. A missing unit or group is refused for a new product but means
  // "keep the stored one" on an edit. Bar code and article are fixed, so a test that saves another
  // product sets its own.
  static records::ProductInputDTO input(std::optional<std::string> id, std::optional<std::string> unit,
                                        std::optional<std::string> group) {
    records::ProductInputDTO in;
    in.id = std::move(id);
    in.name = "Oil";
    in.short_name = "O";
    in.bar_code = "4600000000001";
    in.article = "17";
    in.unit_id = std::move(unit);
    in.group_id = std::move(group);
    return in;
  }
  // Collects what the save prints, so a test can check it. The capture has to end before the next
  // save, because gtest allows only one stdout capture at a time.
  Result<ProductEntity> save(const records::ProductInputDTO& in) {
    ::testing::internal::CaptureStdout();
    auto saved = upsert_product(store(), in, stamp, kProductSaveNow);
    printed = ::testing::internal::GetCapturedStdout();
    return saved;
  }
  std::string printed;
};

TEST_F(ProductSaveRules, UnitGroupAndStoredRowMustExistAndARefusalLeavesNothing) {
  struct SaveRefusal {
    std::string name;
    records::ProductInputDTO in;
    std::string error;
  };
  // An empty unit counts as none. An edit may leave out either reference, but one that is named
  // must exist. The last case names a good unit and group, so the missing row is its only fault.
  const std::vector<SaveRefusal> cases{
      {"new without a unit", input(std::nullopt, std::nullopt, "g1"), "validation_error.product_unit_required"},
      {"new with an empty unit", input(std::nullopt, "", "g1"), "validation_error.product_unit_required"},
      {"new without a group", input(std::nullopt, "u1", std::nullopt), "validation_error.product_group_required"},
      {"missing unit", input(std::nullopt, "u-gone", "g1"), "database_error.Unit not found: u-gone"},
      {"missing group", input(std::nullopt, "u1", "g-gone"), "database_error.Group not found: g-gone"},
      {"missing unit on an edit", input("p1", "u-gone", std::nullopt), "database_error.Unit not found: u-gone"},
      {"missing group on an edit", input("p1", std::nullopt, "g-gone"), "database_error.Group not found: g-gone"},
      {"an edit of an id without a row", input("p-none", "u1", "g1"), "database_error.None of the records are updated"},
  };
  // Taken once before the loop, as none of the cases may add a row.
  const auto products_before = number("SELECT COUNT(*) FROM products");  // the seeded ones and p1
  for (const auto& c : cases) {
    auto saved = save(c.in);
    ASSERT_FALSE(saved) << c.name;
    EXPECT_EQ(types::fmt_app_error(saved.error()), c.error) << c.name;
    EXPECT_EQ(number("SELECT COUNT(*) FROM products"), products_before) << c.name;
    // Unit, group and version together show that the two refused edits of p1 wrote nothing, not
    // even a raised version.
    EXPECT_EQ(text("SELECT unit_id || ' ' || group_id || ' ' || version FROM products WHERE id = 'p1'"), "u1 g1 1")
        << c.name;
    EXPECT_EQ(number("SELECT COUNT(*) FROM sync_queue"), 0) << c.name;
  }
}

TEST_F(ProductSaveRules, SoftDeletedUnitAndGroupPassAndAnEditKeepsWhatItDoesNotName) {
  auto created = save(input(std::nullopt, "u-old", "g-old"));
  ASSERT_TRUE(created) << types::fmt_app_error(created.error());
  // rfind from position 0 can match only at the start, so 0 means that the output begins with this
  // line.
  EXPECT_EQ(printed.rfind("Starting product save transaction...\n", 0), 0u) << printed;
  EXPECT_EQ(text("SELECT unit_id || ' ' || group_id FROM products WHERE id = '" + *created->id + "'"), "u-old g-old");

  // Names neither unit nor group, so u1 and g1 must remain while the version goes from 1 to 2.
  auto edit = input("p1", std::nullopt, std::nullopt);
  edit.bar_code = "4600000000002";
  edit.article = "18";
  auto edited = save(edit);
  ASSERT_TRUE(edited) << types::fmt_app_error(edited.error());
  EXPECT_EQ(text("SELECT unit_id || ' ' || group_id || ' ' || version FROM products WHERE id = 'p1'"), "u1 g1 2");
}

TEST_F(ProductSaveRules, EveryDiscountLinkedBeforeOrAfterIsQueuedOnce) {
  auto edit = input("p1", "u1", "g1");
  // p1 was linked to d-before and d-kept. Old and new links together make three discounts; d-kept
  // is in both lists and must still be queued once.
  edit.discount_ids = {"d-new", "d-kept"};
  auto edited = save(edit);
  ASSERT_TRUE(edited) << types::fmt_app_error(edited.error());
  // The version in each row proves a single raise: d-kept goes from 3 to 4, the others from 1 to
  // 2. The type filter leaves out whatever else the save queues.
  EXPECT_EQ(column("SELECT entity_id || ' ' || version FROM sync_queue WHERE entity_type = 'discounts' ORDER BY "
                   "entity_id"),
            (std::vector<std::string>{"d-before 2", "d-kept 4", "d-new 2"}))
      << "unlinked, kept and newly linked discounts; the untouched one stays out";
  EXPECT_EQ(column("SELECT discount_id FROM discount_to_product WHERE product_id = 'p1' ORDER BY discount_id"),
            (std::vector<std::string>{"d-kept", "d-new"}));

  // A refused link list queues no discount at all.
  exec("DELETE FROM sync_queue");
  // One unknown id refuses the whole list, although d-new exists, and the error names only the
  // missing one. The queue was emptied first, so the count of 0 covers rows of every type.
  edit.discount_ids = {"d-new", "d-none"};
  auto refused = save(edit);
  ASSERT_FALSE(refused);
  EXPECT_EQ(types::fmt_app_error(refused.error()), "database_error.Discount(s) not found or deleted: [\"d-none\"]");
  EXPECT_EQ(number("SELECT COUNT(*) FROM sync_queue"), 0);

  // A new product queues the discounts it links.
  auto created = save([&] {
    auto in = input(std::nullopt, "u1", "g1");
    in.bar_code = "4600000000009";
    in.article = "19";
    in.discount_ids = {"d-idle"};
    return in;
  }());
  ASSERT_TRUE(created) << types::fmt_app_error(created.error());
  // d-idle was untouched until now, hence version 2. Nothing older can appear, because the queue
  // was cleared and the refused save added nothing.
  EXPECT_EQ(column("SELECT entity_id || ' ' || version FROM sync_queue WHERE entity_type = 'discounts'"),
            std::vector<std::string>{"d-idle 2"});
}

}  // namespace
}  // namespace dorvant::usecases

#include "usecases/catalogue/catalogue_usecases.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/time_text.hpp"
#include "tests/src/repositories/store_fixture.hpp"

namespace dorvant::usecases {
namespace {

using dorvant::testing::utc_of;
using repositories::testing::StationStore;
using types::AppError;

const sync::ChangeStamp kCatalogueStamp{"till-7", "2026-05-01T10:00:00+00:00"};
const sync::ChangeStamp kLaterStamp{"till-8", "2026-05-01T11:00:00.250+00:00"};
const std::string kDeleteTime = "2026-05-02T09:00:00+00:00";
const std::string kRestoreTime = "2026-05-03T09:00:00+00:00";

std::string error_code(const AppError& e) { return types::fmt_app_error(e); }

// The bookkeeping columns every reference record carries.
struct Snap {
  std::string id;
  std::int64_t version = 0;
  std::optional<std::string> deleted_at;
  std::string created_at, updated_at, device_id;
};

template <class R>
Result<Snap> snap(Result<R> r) {
  if (!r) return std::unexpected(r.error());
  return Snap{r->id.value_or(""), r->version, r->deleted_at, r->created_at, r->updated_at, r->device_id};
}

template <class R>
std::vector<std::string> ids_of(const Result<std::vector<R>>& r) {
  std::vector<std::string> out;
  if (r)
    for (const auto& e : *r) out.push_back(e.id.value_or(""));
  return out;
}

// One reference table driven through its use cases.
struct Table {
  std::string entity_type;
  std::string not_found;
  std::function<Result<Snap>(const database::DataStore&, std::optional<std::string>, const sync::ChangeStamp&)> save;
  std::function<Result<std::int64_t>(const database::DataStore&, std::string_view, const types::UtcTime&)> remove;
  std::function<Result<Snap>(const database::DataStore&, std::string_view, const types::UtcTime&)> restore;
  std::function<Result<std::int64_t>(const database::DataStore&, std::string_view)> purge;
  std::function<std::vector<std::string>(const database::DataStore&, Liveness)> list;
};

std::vector<Table> tables() {
  return {
      {"units", "db_data_not_found.unit_not_found",
       [](auto& s, auto id, auto& st) {
         return snap(save_unit(s, {id, "Литр", "л"}, st));
       },
       delete_unit, [](auto& s, auto id, const auto& now) { return snap(restore_unit(s, id, now)); },
       delete_unit_permanent, [](auto& s, Liveness w) { return ids_of(get_units(s, w)); }},
      {"marks", "db_data_not_found.mark_not_found",
       [](auto& s, auto id, auto& st) {
         return snap(save_mark(s, {id, "Премиум"}, st));
       },
       delete_mark, [](auto& s, auto id, const auto& now) { return snap(restore_mark(s, id, now)); },
       delete_mark_permanent, [](auto& s, Liveness w) { return ids_of(get_marks(s, w)); }},
      {"taxes", "db_data_not_found.tax_not_found",
       [](auto& s, auto id, auto& st) {
         records::TaxDTO dto{id, "НДС", "НДС", types::Decimal(12), true, {}, records::OrderType::Sale};
         return snap(save_tax(s, dto, st));
       },
       delete_tax, [](auto& s, auto id, const auto& now) { return snap(restore_tax(s, id, now)); },
       delete_tax_permanent, [](auto& s, Liveness w) { return ids_of(get_taxes(s, w)); }},
      {"groups", "db_data_not_found.group_not_found",
       [](auto& s, auto id, auto& st) {
         return snap(save_group(s, {id, records::GroupType::Product, std::nullopt, "Масла", std::nullopt, {}}, st));
       },
       delete_group, [](auto& s, auto id, const auto& now) { return snap(restore_group(s, id, now)); },
       delete_group_permanent, [](auto& s, Liveness w) { return ids_of(get_groups(s, w)); }},
  };
}

bool listed(const std::vector<std::string>& ids, const std::string& id) {
  return std::ranges::find(ids, id) != ids.end();
}

TEST(ReferenceTables, LifeOfARowWithItsChangeRecords) {
  for (const auto& t : tables()) {
    SCOPED_TRACE(t.entity_type);
    StationStore db;
    const auto& store = db.store();

    auto created = t.save(store, std::nullopt, kCatalogueStamp);
    ASSERT_TRUE(created) << error_code(created.error());
    const auto id = created->id;
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(id[14], '4') << "a version 4 UUID";
    EXPECT_EQ(created->version, 1);
    EXPECT_EQ(created->created_at, kCatalogueStamp.now);
    EXPECT_EQ(created->updated_at, kCatalogueStamp.now);
    EXPECT_EQ(created->device_id, "till-7");
    EXPECT_FALSE(created->deleted_at);
    EXPECT_EQ(db.queued_versions(t.entity_type, id), std::vector<std::string>{"1"});

    auto edited = t.save(store, id, kLaterStamp);
    ASSERT_TRUE(edited) << error_code(edited.error());
    EXPECT_EQ(edited->version, 2);
    EXPECT_EQ(edited->created_at, kCatalogueStamp.now) << "kept";
    EXPECT_EQ(edited->updated_at, kLaterStamp.now);
    EXPECT_EQ(edited->device_id, "till-8");
    EXPECT_EQ(db.queued_versions(t.entity_type, id), std::vector<std::string>{"2"}) << "replaces the unsynced one";

    for (const std::string missing : {"", "no-such-id"}) {
      auto refused = t.save(store, missing, kCatalogueStamp);
      ASSERT_FALSE(refused);
      EXPECT_EQ(error_code(refused.error()), "database_error.None of the records are updated");
      EXPECT_TRUE(db.queued_versions(t.entity_type, missing).empty());
    }

    // Soft deletion keeps the row's device; the change record carries version 0.
    db.exec("UPDATE " + t.entity_type + " SET device_id = 'far-till' WHERE id = '" + id + "'");
    EXPECT_EQ(t.remove(store, id, utc_of(kDeleteTime)), std::int64_t{1});
    EXPECT_EQ(db.text("SELECT deleted_at || '|' || updated_at || '|' || version || '|' || device_id FROM " +
                      t.entity_type + " WHERE id = '" + id + "'"),
              kDeleteTime + "|" + kDeleteTime + "|3|far-till");
    EXPECT_EQ(db.queued_versions(t.entity_type, id), std::vector<std::string>{"0"});
    EXPECT_FALSE(listed(t.list(store, Liveness::LiveOnly), id));
    EXPECT_TRUE(listed(t.list(store, Liveness::Any), id));
    auto again = t.remove(store, id, utc_of(kDeleteTime));
    ASSERT_FALSE(again);
    EXPECT_EQ(error_code(again.error()), t.not_found) << "a soft-deleted row is not found again";

    auto restored = t.restore(store, id, utc_of(kRestoreTime));
    ASSERT_TRUE(restored) << error_code(restored.error());
    EXPECT_EQ(restored->version, 4);
    EXPECT_FALSE(restored->deleted_at);
    EXPECT_EQ(restored->updated_at, kRestoreTime);
    EXPECT_EQ(restored->device_id, "far-till");
    EXPECT_EQ(db.queued_versions(t.entity_type, id), std::vector<std::string>{"4"});
    EXPECT_TRUE(listed(t.list(store, Liveness::LiveOnly), id));
    auto unknown = t.restore(store, "no-such-id", utc_of(kRestoreTime));
    ASSERT_FALSE(unknown);
    EXPECT_EQ(error_code(unknown.error()), t.not_found);

    // An edit of a soft-deleted row makes it live again.
    ASSERT_TRUE(t.remove(store, id, utc_of(kDeleteTime)));
    auto revived = t.save(store, id, kCatalogueStamp);
    ASSERT_TRUE(revived);
    EXPECT_FALSE(revived->deleted_at);
    EXPECT_EQ(revived->version, 6);

    const auto queued = db.number("SELECT COUNT(*) FROM sync_queue");
    EXPECT_EQ(t.purge(store, id), std::int64_t{1});
    EXPECT_EQ(t.purge(store, id), std::int64_t{0});
    EXPECT_EQ(t.purge(store, " " + id), std::int64_t{0}) << "matched exactly";
    EXPECT_EQ(db.number("SELECT COUNT(*) FROM sync_queue"), queued) << "a permanent deletion queues nothing";
    EXPECT_FALSE(listed(t.list(store, Liveness::Any), id));
  }
}

TEST(ReferenceTables, RowsReadBackAsStored) {
  StationStore db;
  // Rows as another program may leave them (a lower-case enumeration, a time without zone): SQL.
  db.exec(
      "INSERT INTO taxes (id, name, short_name, rate, is_inclusive, d_begin, order_type, device_id, created_at, "
      "updated_at, deleted_at, version) VALUES ('t-odd', 'Акциз', 'АКЦ', '12.50', 0, '2025-02-28 19:00:00', 'sale', "
      "'d', 'c', 'u', NULL, 3)");
  db.exec(
      "INSERT INTO groups (id, group_type, mark_id, name, parent_id, device_id, created_at, updated_at, deleted_at, "
      "version) VALUES ('g-odd', 'product', 'no-such-mark', 'Странная', 'no-parent', 'd', 'c', 'u', NULL, 1)");
  auto taxes = get_taxes(db.store(), Liveness::LiveOnly);
  ASSERT_TRUE(taxes);
  ASSERT_EQ(taxes->size(), 1u);
  EXPECT_EQ(types::write_json(taxes->front()),
            R"({"id":"t-odd","name":"Акциз","short_name":"АКЦ","rate":"12.5","is_inclusive":false,)"
            R"("d_begin":"2025-02-28T19:00:00Z","order_type":"Income","device_id":"d","created_at":"c",)"
            R"("updated_at":"u","deleted_at":null,"version":3})")
      << "an order type that is no variant name reads as Income";
  auto groups = get_groups(db.store(), Liveness::LiveOnly);
  ASSERT_TRUE(groups);
  const auto odd = std::ranges::find(*groups, std::optional<std::string>("g-odd"), &records::GroupEntity::id);
  ASSERT_NE(odd, groups->end());
  EXPECT_EQ(odd->group_type, records::GroupType::No);
  EXPECT_FALSE(odd->mark);
  EXPECT_EQ(odd->parent_id, "no-parent");
}

class Groups : public ::testing::Test {
 protected:
  Groups() {
    for (const char* id : {"d1", "d2", "d3"})
      dorvant::testing::rows::discount(id)
          .name(std::string("Скидка ") + id)
          .order_types(std::nullopt)
          .device("far-till")
          .created("c")
          .updated("u")
          .insert(db_.store());
  }
  records::GroupEntity save(std::optional<std::string> id, std::vector<std::string> discounts,
                            std::optional<std::string> mark = std::nullopt) {
    auto g = save_group(
        db_.store(),
        {std::move(id), records::GroupType::Client, std::move(mark), "Клиенты", std::nullopt, std::move(discounts)},
        kCatalogueStamp);
    EXPECT_TRUE(g) << error_code(g.error());
    return g ? *g : records::GroupEntity{};
  }
  std::vector<std::string> links(const std::string& group) {
    return db_.column("SELECT discount_id FROM discount_to_group WHERE group_id = '" + group + "' ORDER BY rowid");
  }
  std::vector<std::string> queued_discounts() {
    return db_.column("SELECT entity_id || ':' || version FROM sync_queue WHERE entity_type = 'discounts' ORDER BY id");
  }
  StationStore db_;
};

TEST_F(Groups, LinksAreReplacedAndChangedDiscountsRequeued) {
  const auto mark = db_.text("SELECT id FROM marks LIMIT 1");
  auto g = save(std::nullopt, {"d2", "d1", "missing"}, mark);
  const auto id = *g.id;
  EXPECT_EQ(links(id), (std::vector<std::string>{"d2", "d1", "missing"})) << "in list order";
  EXPECT_EQ(queued_discounts(), (std::vector<std::string>{"d1:2", "d2:2"})) << "sorted; a missing discount skipped";
  ASSERT_TRUE(g.mark);
  EXPECT_EQ(g.mark->id, mark);
  ASSERT_EQ(g.discounts.size(), 2u) << "the link to a missing discount is left out";
  EXPECT_EQ(db_.text("SELECT device_id FROM discounts WHERE id = 'd1'"), "far-till") << "a requeue keeps the device";
  EXPECT_NE(db_.text("SELECT data FROM sync_queue WHERE entity_id = 'd1'").find(id), std::string::npos)
      << "the discount's change record shows its new link";

  g = save(id, {"d2", "d3", "d3"});
  EXPECT_EQ(links(id), (std::vector<std::string>{"d2", "d3"})) << "a repeated id is linked once";
  EXPECT_EQ(g.version, 2);
  EXPECT_EQ(queued_discounts(), (std::vector<std::string>{"d2:2", "d1:3", "d3:2"}))
      << "only d1 (unlinked) and d3 (linked) are queued again";

  save(id, {"d2", "d3"});
  EXPECT_EQ(queued_discounts().size(), 3u) << "no link changed";
  save(id, {});
  EXPECT_TRUE(links(id).empty());
  EXPECT_EQ(db_.text("SELECT version FROM discounts WHERE id = 'd2'"), "3");

  // The mark is shown only while it is live.
  db_.exec("UPDATE marks SET deleted_at = 'x' WHERE id = '" + mark + "'");
  g = save(id, {}, mark);
  EXPECT_FALSE(g.mark);
}

TEST_F(Groups, AFailedSaveLeavesNothing) {
  auto g = save(std::nullopt, {"d1"});
  const auto before = db_.number("SELECT COUNT(*) FROM sync_queue");
  auto refused =
      save_group(db_.store(), {"", records::GroupType::No, std::nullopt, "x", std::nullopt, {"d2"}}, kCatalogueStamp);
  ASSERT_FALSE(refused);
  EXPECT_EQ(error_code(refused.error()), "database_error.None of the records are updated");
  EXPECT_EQ(db_.number("SELECT COUNT(*) FROM sync_queue"), before);
  EXPECT_EQ(db_.number("SELECT COUNT(*) FROM discount_to_group WHERE group_id = ''"), 0);
  EXPECT_EQ(links(*g.id), std::vector<std::string>{"d1"});
}

TEST(SymmetricDifference, Cases) {
  using V = std::vector<std::string>;
  struct Case {
    V first, second, expected;
  };
  const std::vector<Case> cases{
      {{}, {}, {}},
      {{"b", "a"}, {}, {"a", "b"}},
      {{}, {"b", "a", "b"}, {"a", "b"}},
      {{"a", "b"}, {"b", "c"}, {"a", "c"}},
      {{"a", "b"}, {"b", "a"}, {}},
      {{"ab"}, {"a"}, {"a", "ab"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(repositories::symmetric_difference_ids(c.first, c.second), c.expected)
        << ::testing::PrintToString(c.first) << " / " << ::testing::PrintToString(c.second);
}

}  // namespace
}  // namespace dorvant::usecases

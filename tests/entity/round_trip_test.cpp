// Every table on a migrated database file: the declared columns are the schema's, and a full
// row written through the change-tracking form reads back equal (also with every optional
// absent).

#include <set>

#include "entity/all_tables.hpp"
#include "entity/schema.hpp"
#include "entity_fixture.hpp"

namespace dorvant::entity {
namespace {

class Migrated : public ::testing::Test {
 protected:
  testing::MigratedDatabase t;
};

// A value for the field at `pos`; `seed` makes rows (and their keys) differ.
template <class T>
T sample(std::size_t pos, int seed) {
  // Field 3 gives 103 with seed 1 and 203 with seed 2, so numbers from the two seeds stay apart
  // while a table has fewer than 100 columns.
  const auto n = static_cast<int>(pos) + seed * 100;
  // The values sit where a wrong conversion shows: text is not plain ASCII, unsigned bytes exceed
  // 127, 64-bit numbers exceed 32 bits, and odd date-times carry 250 ms. A type without a branch
  // stops the build at the last return, so a new field type needs its own sample here.
  if constexpr (std::is_same_v<T, std::string>)
    return "v" + std::to_string(n) + "-ü";
  else if constexpr (std::is_same_v<T, bool>)
    return true;
  else if constexpr (std::is_same_v<T, std::uint8_t>)
    return static_cast<std::uint8_t>(200 + seed);
  else if constexpr (std::is_same_v<T, std::int8_t>)
    return static_cast<std::int8_t>(-100 + seed);
  else if constexpr (std::is_same_v<T, std::int32_t>)
    return -2147483647 + n;
  else if constexpr (std::is_same_v<T, std::int64_t>)
    return 9000000000LL + n;
  else if constexpr (std::is_same_v<T, double>)
    return 2.25 + n;
  else if constexpr (std::is_same_v<T, Decimal>)
    return *Decimal::parse("1234.5" + std::to_string(n % 10));
  else if constexpr (std::is_same_v<T, DateTime>)
    return *DateTime::from_unix(1714558830 + n, static_cast<std::uint32_t>(n % 2 ? 250000000 : 0));
  else
    return T::unsupported;
}

// A row with every field present, or with every optional absent.
template <class E>
typename E::Model sample_row(int seed, bool optionals) {
  typename E::Model m;
  // Runs one small lambda per column, in declared order, through a fold over the column indexes;
  // the lambda gives each field a scope for its own type names.
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (([&] {
       using F = field_at<E, I>;
       using V = typename F::spec::value_type;
       if constexpr (F::spec::nullable) {
         // Without optionals the field keeps its default, an empty optional.
         if (optionals) m.*F::member = sample<V>(I, seed);
       } else {
         m.*F::member = sample<V>(I, seed);
       }
     }()),
     ...);
  }
  (std::make_index_sequence<column_count<E>>{});
  return m;
}

template <class E>
void expect_round_trip(database::Conn conn) {
  SCOPED_TRACE(std::string(E::name));
  for (const bool optionals : {true, false}) {
    // Both rows stay in the table together, so the seeds must differ for the keys to differ: a
    // text key in the first column is v100-ü, then v200-ü.
    const auto row = sample_row<E>(optionals ? 1 : 2, optionals);
    const auto am = ActiveModel<E>::from_model(row);
    auto inserted = insert(conn, am);
    // An ASSERT leaves only this function, so the remaining tables are still tried.
    ASSERT_TRUE(inserted) << inserted.error().text;
    EXPECT_EQ(inserted->key, *am.key_value());
    auto back = find_by_key<E>(conn, inserted->key);
    ASSERT_TRUE(back) << back.error().text;
    // The read can succeed and still find no row, hence a second check before the double
    // dereference.
    ASSERT_TRUE(*back);
    EXPECT_TRUE(**back == row) << "optionals " << optionals;
  }
}

TEST_F(Migrated, DeclaredColumnsAreTheSchemasColumns) {
  for (const auto* table : all_tables()) {
    std::set<std::string> declared, stored;
    for (const auto& c : table->columns) declared.insert(std::string(c.name));
    SQLite::Statement q(t.db(), "SELECT name FROM pragma_table_info(?)");
    q.bind(1, std::string(table->name));
    while (q.executeStep()) stored.insert(q.getColumn(0).getString());
    // Set equality catches both a declared column the schema lacks and a schema column nobody
    // declared.
    EXPECT_EQ(declared, stored) << table->name;
  }
  EXPECT_EQ(all_tables().size(), 43u);
  EXPECT_EQ(find_table("fueling_order"), &fueling_order::table);
  EXPECT_EQ(find_table("nope"), nullptr);
}

TEST_F(Migrated, EveryTableRoundTripsAFullRow) {
  // Unpacks the tuple of entities into one call per type; the values serve only to carry their
  // types.
  std::apply([&](auto... e) { (expect_round_trip<decltype(e)>(t.conn()), ...); }, AllEntities{});
}

}  // namespace
}  // namespace dorvant::entity

/*
 * Checks how stored limit rows become limit values and how the limit queries pick rows for one
 * car. The first test maps row texts in memory; the other two seed a store through the fixture,
 * then take a connection from it and query. Expected consumption totals are added up from the same
 * table that seeds the rows, so a row and its expected effect stay together. Both store tests
 * include rows that must be left out, each for a reason of its own.
 */
#include "repositories/contracts/limit_repository.hpp"

#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>

#include <string>
#include <vector>

#include "database/statement_exec.hpp"
#include "shared/types/time_parse.hpp"
#include "src/repositories/client_card_fixture.hpp"
#include "support/rows.hpp"

namespace dorvant::repositories {
namespace {

using records::LimitPeriodType;
using records::LimitType;

// Uses EXPECT because GoogleTest's ASSERT macros can't be used in a function that returns a value.
// A text that fails to parse marks the test failed and yields a default time, so the caller still
// runs on.
types::UtcTime limit_test_time(const std::string& text) {
  auto t = types::parse_rfc3339(text);
  EXPECT_TRUE(t) << text;
  return t ? *t : types::UtcTime{};
}

// Reading a row never fails on its texts: the match is case-sensitive, and what isn't recognised
// falls back to Unlimited for the type and Total for the period. So "limitvolume" gives Unlimited
// and "day" gives Total, while "LimitValue" is accepted as a second spelling of LimitVolume.
TEST(LimitRepositoryTest, RowTextsReadAsTheirVariants) {
  struct LimitTextCase {
    std::string limit_type, period_type;
    LimitType type;
    LimitPeriodType period;
  };
  const std::vector<LimitTextCase> cases = {
      {"LimitVolume", "Day", LimitType::LimitVolume, LimitPeriodType::Day},
      {"LimitValue", "Week", LimitType::LimitVolume, LimitPeriodType::Week},
      {"LimitSumm", "Month", LimitType::LimitSumm, LimitPeriodType::Month},
      {"limitvolume", "Total", LimitType::Unlimited, LimitPeriodType::Total},
      {"", "day", LimitType::Unlimited, LimitPeriodType::Total},
      {"Unlimited", "", LimitType::Unlimited, LimitPeriodType::Total},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit_type + "/" + c.period_type);
    LimitRow row;
    row.id = "l";
    row.limit_type = c.limit_type;
    row.period_type = c.period_type;
    row.product_id = "p";
    const auto limit = limit_from_model(row);
    EXPECT_EQ(limit.limit_type, c.type);
    EXPECT_EQ(limit.period_type, c.period);
    // The row has a product id, yet no product comes out, since the mapping gets only the row and
    // no connection to load one through.
    EXPECT_FALSE(limit.product);
  }
  // The parser itself is strict and names the bad text in its error; the fallback to Total seen
  // above belongs to limit_from_model.
  EXPECT_EQ(parse_limit_period_type("week").error(), types::AppError::Database("Invalid LimitPeriodType: week"));
}

// GoogleTest builds a new fixture object for each test, so rows seeded by one test are not seen by
// the other.
class LimitStoreTest : public ::testing::Test {
 protected:
  testing::ClientCardStore db_;
};

TEST_F(LimitStoreTest, ConsumptionCountsTheCarsMovedSalesBetweenTheBounds) {
  // What each seeded line is, and whether a sum from 2026-03-02 to 2026-03-05 (inclusive) of
  // car-1 must count it; the expected totals are summed here, apart from the statement.
  struct SeededLine {
    // Numbers are held as text so that the same string is stored and, through std::stod, added to
    // the expected total.
    std::string order_type, d_move, car, order_deleted, line_deleted, product, count, cost;
    bool counted;
  };
  // The first two lines sit exactly on the bounds, and the fourth and fifth miss them by one
  // second. Uncounted lines carry 100 and 1000, so one counted by mistake shows plainly: the
  // volume would be 119.5 instead of 19.5.
  const std::vector<SeededLine> seeded = {
      {"Sale", "2026-03-02T00:00:00+00:00", "car-1", "NULL", "NULL", "p1", "10.5", "105.25", true},
      {"SaleDispenser", "2026-03-05T00:00:00+00:00", "car-1", "NULL", "NULL", "p2", "2", "20", true},
      {"ContractSaleDispenser", "2026-03-03T12:00:00+00:00", "car-1", "NULL", "NULL", "p1", "7", "70", true},
      {"Sale", "2026-03-01T23:59:59+00:00", "car-1", "NULL", "NULL", "p1", "100", "1000", false},
      {"Sale", "2026-03-05T00:00:01+00:00", "car-1", "NULL", "NULL", "p1", "100", "1000", false},
      {"Sale", "NULL", "car-1", "NULL", "NULL", "p1", "100", "1000", false},
      {"Returns", "2026-03-03T00:00:00+00:00", "car-1", "NULL", "NULL", "p1", "100", "1000", false},
      {"Income", "2026-03-03T00:00:00+00:00", "car-1", "NULL", "NULL", "p1", "100", "1000", false},
      {"Sale", "2026-03-03T00:00:00+00:00", "car-1", "2026-03-04T00:00:00+00:00", "NULL", "p1", "100", "1000", false},
      {"Sale", "2026-03-03T00:00:00+00:00", "car-1", "NULL", "2026-03-04T00:00:00+00:00", "p1", "100", "1000", false},
      {"Sale", "2026-03-03T00:00:00+00:00", "car-2", "NULL", "NULL", "p1", "100", "1000", false},
  };
  double volume = 0, amount = 0, p1_volume = 0, p1_amount = 0;
  for (std::size_t i = 0; i < seeded.size(); ++i) {
    const auto& s = seeded[i];
    const auto order = "o" + std::to_string(i);
    db_.put_order(order, s.order_type, s.d_move, "NULL", s.car, "0", s.order_deleted);
    db_.put_line("l" + std::to_string(i), order, s.product, s.count, s.cost, s.line_deleted);
    // Skipped only after both rows are stored, so the statement under test still meets the lines
    // it has to leave out.
    if (!s.counted) continue;
    volume += std::stod(s.count);
    amount += std::stod(s.cost);
    // The p1 totals come to 17.5 and 175.25, against 19.5 and 195.25 for all products; the
    // difference is the p2 line of 2 and 20.
    if (s.product == "p1") {
      p1_volume += std::stod(s.count);
      p1_amount += std::stod(s.cost);
    }
  }
  // The connection wraps the leased database, so the lease is declared first and outlives it.
  auto lease = *db_.store().acquire();
  const database::Conn conn(lease.db());
  const auto begin = limit_test_time("2026-03-02T00:00:00+00:00");
  const auto end = limit_test_time("2026-03-05T00:00:00+00:00");
  const auto all = limit_consumption_totals(conn, "car-1", std::nullopt, begin, end);
  ASSERT_TRUE(all) << all.error().text();
  EXPECT_DOUBLE_EQ(all->total_volume, volume);
  EXPECT_DOUBLE_EQ(all->total_amount, amount);
  const auto one = limit_consumption_totals(conn, "car-1", std::string("p1"), begin, end);
  ASSERT_TRUE(one);
  EXPECT_DOUBLE_EQ(one->total_volume, p1_volume);
  EXPECT_DOUBLE_EQ(one->total_amount, p1_amount);
  // A car with no orders gives a successful result of zeros, not an error.
  const auto none = limit_consumption_totals(conn, "car-9", std::nullopt, begin, end);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->total_volume, 0.0);
  EXPECT_EQ(none->total_amount, 0.0);
}

TEST_F(LimitStoreTest, ListsCarryTheirProductAndOnlyLiveLimitsAreInForce) {
  dorvant::testing::rows::product("p-ai92")
      .name("AI-92")
      .type("FuelLiquid")
      .unit("u")
      .group("g")
      .bar_code("b-92")
      .article("a-92")
      .device("dev-x")
      .insert(db_.store());
  // Only the first two limits are in force for car-1 on 2026-03-10. The others each fail on one
  // point: soft-deleted, of type Unlimited, ended in February, starting in June, or belonging to
  // car-2.
  db_.put_limit("live-product", "car-1", "LimitVolume", "Day", "p-ai92");
  db_.put_limit("live-all", "car-1", "LimitSumm", "Month");
  db_.put_limit("deleted", "car-1", "LimitSumm", "Month", "NULL", "2026-02-01T00:00:00+00:00");
  db_.put_limit("unlimited", "car-1", "Unlimited", "Month");
  db_.put_limit("ended", "car-1", "LimitSumm", "Month", "NULL", "NULL", "2026-01-01T00:00:00+00:00",
                "2026-02-01T00:00:00+00:00");
  db_.put_limit("later", "car-1", "LimitSumm", "Month", "NULL", "NULL", "2026-06-01T00:00:00+00:00");
  db_.put_limit("other-car", "car-2", "LimitSumm", "Month");
  auto lease = *db_.store().acquire();
  const database::Conn conn(lease.db());

  const auto listed = find_limits_for_car(conn, "car-1");
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->size(), 6u);  // soft-deleted ones included
  const auto in_force = find_limits_in_force(conn, "car-1", limit_test_time("2026-03-10T10:00:00+00:00"));
  ASSERT_TRUE(in_force);
  std::vector<std::string> ids;
  for (const auto& l : *in_force) ids.push_back(*l.id);
  // The comparison covers order as well as content, and the indexed checks below rely on it: the
  // limit with a product comes first.
  EXPECT_EQ(ids, (std::vector<std::string>{"live-product", "live-all"}));
  ASSERT_TRUE((*in_force)[0].product);
  EXPECT_EQ((*in_force)[0].product->id, "p-ai92");
  EXPECT_FALSE((*in_force)[1].product);

  const auto missing = find_limit_by_id(conn, "none");
  ASSERT_FALSE(missing);
  EXPECT_EQ(types::fmt_app_error(missing.error()), "db_data_not_found.limit_not_found");
}

}  // namespace
}  // namespace dorvant::repositories

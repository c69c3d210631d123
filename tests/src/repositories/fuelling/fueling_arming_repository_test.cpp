#include "repositories/fuelling/fueling_arming_repository.hpp"

#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "support/migrated_store.hpp"
#include "support/rows.hpp"

namespace dorvant::repositories {
namespace {

namespace rows = dorvant::testing::rows;

// Sales on nozzle "n1" of a migrated store, each armed at a totaliser reading.
class ArmedNozzleSales {
 public:
  ArmedNozzleSales() { rows::product("p1").name("AI-92").type("FuelLiquid").insert(db.store()); }
  void sale(const std::string& id, std::string_view volume, bool finished = true, bool removed = false) {
    auto order = rows::order(id, "SaleDispenser");
    if (removed) order.deleted();
    order.insert(db.store());
    rows::line(id + "-l", id, "p1").insert(db.store());
    auto pour = rows::pour(id + "-f", id + "-l", "n1").volume(volume);
    if (finished) pour.finished(rows::kRowStamp);
    pour.insert(db.store());
  }
  void arm(const std::string& id, std::uint64_t total) {
    auto lease = db.store().acquire();
    ASSERT_TRUE(insert_fueling_arming(database::Conn(lease->db()), id + "-f", "n1", total,
                                      *types::UtcTime::from_unix(1'780'000'000)));
  }
  // Whether the reading was kept as the nozzle's first.
  bool keep_first(std::uint64_t total, std::string_view nozzle = "n1") {
    auto lease = db.store().acquire();
    const auto kept = keep_nozzle_first_reading(database::Conn(lease->db()), nozzle, total,
                                                *types::UtcTime::from_unix(1'780'000'000));
    EXPECT_TRUE(kept) << types::fmt_app_error(kept.error());
    return kept && *kept;
  }
  // A reading taken of the idle nozzle: "<series> <began it>".
  std::string read(std::uint64_t total) {
    auto lease = db.store().acquire();
    const auto reading = record_totaliser_reading(database::Conn(lease->db()), "n1", total, "idle",
                                                  *types::UtcTime::from_unix(1'780'000'000));
    EXPECT_TRUE(reading) << types::fmt_app_error(reading.error());
    return reading ? std::to_string(reading->series) + (reading->new_series ? " new" : " same") : "error";
  }
  // The billed reading, the fuelling order `poured_nothing` (when given) taken as one that poured nothing.
  std::optional<std::uint64_t> billed(std::string_view nozzle = "n1",
                                      std::optional<std::string_view> poured_nothing = std::nullopt) {
    auto lease = db.store().acquire();
    const auto found = find_nozzle_billed_total(database::Conn(lease->db()), nozzle, poured_nothing);
    EXPECT_TRUE(found) << types::fmt_app_error(found.error());
    return found ? *found : std::nullopt;
  }
  dorvant::testing::MigratedStore db;
};

// The sale "a", armed at 1000 and finished with 2 l; then, by case, the sale "b" armed at 1200
// and maybe an order "c" after it. The billed reading is where the pump's totaliser stands once
// every pour of the nozzle is billed; none where the stored orders cannot tell.
TEST(NozzleBilledTotal, IsTheNewestArmingPlusItsPourOnceThatOrderIsDone) {
  struct BilledTotalCase {
    std::string label;
    bool b;
    bool b_finished, b_removed, b_line_gone;
    bool c_unarmed;  // an order after "b" that was never armed
    std::optional<std::uint64_t> billed;
  };
  const std::vector<BilledTotalCase> cases{
      {"a alone", false, false, false, false, false, 1200},
      {"b finished with 1.5 l", true, true, false, false, false, 1350},
      {"b still open", true, false, false, false, false, std::nullopt},
      {"b removed unpoured", true, false, true, false, false, 1200},
      {"b's line deleted", true, true, false, true, false, std::nullopt},
      {"an unarmed order after b", true, true, false, false, true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ArmedNozzleSales n;
    n.sale("a", "2");
    n.arm("a", 1000);
    if (c.b) {
      n.sale("b", c.b_finished ? "1.5" : "0", c.b_finished, c.b_removed);
      n.arm("b", 1200);
      if (c.b_line_gone) n.db.exec("DELETE FROM fueling_order WHERE id = 'b-f'");
    }
    if (c.c_unarmed) n.sale("c", "1");
    EXPECT_EQ(n.billed(), c.billed);
    EXPECT_EQ(n.billed("n2"), std::nullopt) << "a nozzle never armed";
  }
}

// The sale "b", armed at 1200 and still open, that the pump cannot have poured for (its start
// never went out): the billed reading leaves it out, and once it is armed again past a pour made
// before it, its arming and the record's reading of it stand there.
TEST(NozzleBilledTotal, AnOpenSaleThePumpCannotHavePouredForIsLeftOut) {
  ArmedNozzleSales n;
  n.sale("a", "2");
  n.arm("a", 1000);
  n.sale("b", "0", false);
  n.arm("b", 1200);
  EXPECT_EQ(n.billed(), std::nullopt) << "b may have poured";
  EXPECT_EQ(n.billed("n1", "b-f"), 1200u);
  // The figures it took from that pour as it ran go back to 0 with the arming.
  n.db.exec("UPDATE fueling_order SET volume = 0.75, amount = 93.75 WHERE id = 'b-f'");
  {
    auto lease = n.db.store().acquire();
    ASSERT_TRUE(move_fueling_arming(database::Conn(lease->db()), "b-f", 1339));
  }
  EXPECT_EQ(n.db.text("SELECT volume || ' ' || amount FROM fueling_order WHERE id = 'b-f'"), "0.0 0.0");
  EXPECT_EQ(n.db.text("SELECT volume_total FROM fueling_order_arming WHERE fueling_order_id = 'b-f'"), "1339");
  EXPECT_EQ(n.db.text("SELECT volume_total FROM nozzle_totaliser_readings WHERE fueling_order_id = 'b-f'"), "1339");
  EXPECT_EQ(n.db.text("SELECT volume_total FROM fueling_order_arming WHERE fueling_order_id = 'a-f'"), "1000")
      << "another order's arming moved";
  EXPECT_EQ(n.billed("n1", "b-f"), 1200u);
  // Its start kept once it goes out (a second note keeps the first).
  auto lease = n.db.store().acquire();
  const database::Conn conn(lease->db());
  EXPECT_EQ(fueling_start_sent(conn, "b-f"), false);
  const auto at = *types::UtcTime::from_unix(1'780'000'100);
  ASSERT_TRUE(note_fueling_start_sent(conn, "b-f", at));
  ASSERT_TRUE(note_fueling_start_sent(conn, "b-f", at));
  EXPECT_EQ(fueling_start_sent(conn, "b-f"), true);
  EXPECT_EQ(fueling_start_sent(conn, "a-f"), false);
}

// A nozzle that never sold through the till: its first reading taken with no pour open there
// stands for the billed reading, until a sale is armed there or an order never armed comes.
TEST(NozzleBilledTotal, ANozzleNeverArmedStartsAtItsFirstReading) {
  struct FirstReadingCase {
    std::string label;
    bool unarmed_before;  // a finished order of the nozzle, never armed, before the reading
    bool open_before;     // ... still pouring
    bool unarmed_after;   // an order of the nozzle after the reading, never armed
    bool armed_after;     // a sale armed at 900 after the reading, finished with 2 l
    bool kept;
    std::optional<std::uint64_t> billed;
  };
  const std::vector<FirstReadingCase> cases{
      {"a fresh nozzle", false, false, false, false, true, 500},
      {"after an old sale never armed", true, false, false, false, true, 500},
      {"while a pour is open there", false, true, false, false, false, std::nullopt},
      {"an order never armed after it", false, false, true, false, true, std::nullopt},
      {"a sale armed after it", false, false, false, true, true, 1100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ArmedNozzleSales n;
    if (c.unarmed_before) n.sale("old", "1");
    if (c.open_before) n.sale("open", "0", false);
    EXPECT_EQ(n.keep_first(500), c.kept);
    EXPECT_FALSE(n.keep_first(700)) << "the first reading stays";
    if (c.unarmed_after) n.sale("after", "1");
    if (c.armed_after) {
      n.sale("a", "2");
      n.arm("a", 900);
    }
    EXPECT_EQ(n.billed(), c.billed);
  }
  ArmedNozzleSales armed;
  armed.sale("a", "2");
  armed.arm("a", 1000);
  EXPECT_FALSE(armed.keep_first(1300)) << "an armed nozzle keeps no first reading";
  EXPECT_EQ(armed.billed(), 1200u);
}

// An adopted pour's arming (at the reading before it) stored after the next sale was armed past
// it: the pump's order of the sales counts, not the order the rows were written in.
TEST(NozzleBilledTotal, FollowsThePumpsReadingsNotTheOrderOfTheRows) {
  ArmedNozzleSales n;
  n.sale("a", "2");
  n.arm("a", 1000);
  n.sale("next", "1");
  n.arm("next", 1350);
  n.sale("adopted", "1.5");
  n.arm("adopted", 1200);
  EXPECT_EQ(n.billed(), 1450u);
}

// A totaliser below what its series reached (a pump replaced, a counter reset) begins a new
// series: the billed reading is then the new series' own, never the old series' armings, and a
// sale armed in it counts from its own arming.
TEST(NozzleBilledTotal, ATotaliserBelowItsSeriesBeginsANewOneBilledOnItsOwn) {
  ArmedNozzleSales n;
  n.sale("a", "5");
  n.arm("a", 0);
  n.sale("b", "5");
  n.arm("b", 500);
  EXPECT_EQ(n.read(1000), "0 same");
  EXPECT_EQ(n.read(1000), "0 same");
  EXPECT_EQ(n.db.text("SELECT COUNT(*) FROM nozzle_totaliser_readings WHERE source = 'idle'"), "1")
      << "a repeated reading is kept once";
  EXPECT_EQ(n.billed(), 1000u);
  // The counter goes 7 l back: a new series, billed from where it begins.
  EXPECT_EQ(n.read(300), "1 new");
  EXPECT_EQ(n.billed(), 300u);
  n.sale("c", "10");
  n.arm("c", 300);
  EXPECT_EQ(n.billed(), 1300u) << "the old series' sales are not counted against the new one";
  EXPECT_EQ(n.read(1300), "1 same");
  // A reading below an arming's reach (the sale's pour past the reading) begins a series too.
  EXPECT_EQ(n.read(1299), "2 new");
  EXPECT_EQ(n.billed(), 1299u);
}

// A count that moved with no pour begins a new series where it stands, at the reach of the one
// before too, and the billed reading is that count; the newest pour billed is the litres of the
// fuelling order armed there that closed last, none before any, armed in an earlier series once
// one began after it closed (an order open when it began is armed again in it), unless that one
// was a count confirmed past the pours billed while it was doubted.
TEST(NozzleBilledTotal, ASeriesBegunWhereTheCountStandsBillsFromThere) {
  ArmedNozzleSales n;
  // "<hundredths> <armed in an earlier series | in this one>", or "none".
  const auto last_pour = [&]() -> std::string {
    auto lease = n.db.store().acquire();
    const auto found = find_nozzle_last_pour(database::Conn(lease->db()), "n1");
    EXPECT_TRUE(found) << types::fmt_app_error(found.error());
    if (!found || !*found) return "none";
    return std::to_string((*found)->volume) + ((*found)->earlier_series ? " earlier" : " this");
  };
  const auto begin_series = [&](std::uint64_t total) {
    auto lease = n.db.store().acquire();
    ASSERT_TRUE(
        begin_totaliser_series(database::Conn(lease->db()), "n1", total, *types::UtcTime::from_unix(1'780'000'000)));
  };
  EXPECT_EQ(last_pour(), "none");
  n.sale("a", "2");
  n.arm("a", 0);
  EXPECT_EQ(last_pour(), "200 this");
  EXPECT_EQ(n.read(258), "0 same");
  EXPECT_EQ(n.billed(), 200u);
  begin_series(258);
  EXPECT_EQ(n.billed(), 258u) << "the move is billed to no one";
  EXPECT_EQ(n.read(258), "1 same");
  EXPECT_EQ(last_pour(), "200 earlier");
  // A sale open when the next series begins is armed again in it: closed, it is this series' pour.
  n.sale("b", "1.5", false);
  n.arm("b", 258);
  begin_series(300);
  n.db.exec("UPDATE fueling_order SET d_move = '2026-12-31T12:00:00+00:00' WHERE id = 'b-f'");
  EXPECT_EQ(last_pour(), "150 this");
  EXPECT_EQ(n.billed(), 450u);
  // A count confirmed past the pours billed while it was doubted begins its series past them: the
  // newest of them is that series' own pour, not one of the series before (nor of any before that
  // once a later series begins).
  const auto confirm = [&](std::uint64_t total, std::string_view source) {
    auto lease = n.db.store().acquire();
    ASSERT_TRUE(record_totaliser_reading(database::Conn(lease->db()), "n1", total, source,
                                         *types::UtcTime::from_unix(1'780'000'000), true));
  };
  confirm(23'450, kConfirmedPastPoursSource);
  EXPECT_EQ(last_pour(), "150 this");
  EXPECT_EQ(n.billed(), 23'450u);
  confirm(40'000, kConfirmedPastPoursSource);
  EXPECT_EQ(last_pour(), "150 earlier") << "two series on";
  confirm(50'000, "confirmed");
  EXPECT_EQ(last_pour(), "150 earlier");
}

// A series begun at a count read across the wrap with no pour (kAcrossTheWrapSource) reads back
// the reach of the series before it while it stands alone; a series begun at that count again, a
// reading kept in it, or a series begun otherwise reads back none.
TEST(TotaliserReach, ASeriesBegunAcrossTheWrapAloneReadsBackTheReachBeforeIt) {
  ArmedNozzleSales n;
  const auto before_wrap = [&]() -> std::string {
    auto lease = n.db.store().acquire();
    const auto found = find_totaliser_reach(database::Conn(lease->db()), "n1");
    EXPECT_TRUE(found) << types::fmt_app_error(found.error());
    if (!found) return "error";
    return found->before_wrap ? std::to_string(*found->before_wrap) : "none";
  };
  const auto begin_series = [&](std::uint64_t total, std::string_view source) {
    auto lease = n.db.store().acquire();
    ASSERT_TRUE(begin_totaliser_series(database::Conn(lease->db()), "n1", total,
                                       *types::UtcTime::from_unix(1'780'000'000), source));
  };
  n.sale("a", "2");
  n.arm("a", 999'586);
  EXPECT_EQ(n.read(999'786), "0 same");
  EXPECT_EQ(before_wrap(), "none");
  begin_series(1'000'000, kAcrossTheWrapSource);
  EXPECT_EQ(before_wrap(), "999786");
  EXPECT_EQ(n.billed(), 1'000'000u);
  begin_series(999'786, "confirmed");
  EXPECT_EQ(before_wrap(), "none") << "taken up again at the count before";
  EXPECT_EQ(n.billed(), 999'786u);
  begin_series(1'000'000, kAcrossTheWrapSource);
  EXPECT_EQ(before_wrap(), "999786");
  EXPECT_EQ(n.read(1'000'050), "3 same");
  EXPECT_EQ(before_wrap(), "none") << "a reading kept in it";
  begin_series(2'000'000, "confirmed");
  EXPECT_EQ(before_wrap(), "none");
}

// The newest pour's end went unread only where it was armed at the billed reading (an order made
// for a pour found running, insert_interval_arming) and no reading of its series stands where that
// arming and its litres end: an order recovered for the interval up to a reading, or a sale armed
// at a reading of its own, has its end read.
TEST(NozzleBilledTotal, APourAdoptedAtTheBilledReadingHasItsEndUnreadUntilAReadingShowsIt) {
  ArmedNozzleSales n;
  const auto end_unread = [&]() -> std::string {
    auto lease = n.db.store().acquire();
    const auto found = find_nozzle_last_pour(database::Conn(lease->db()), "n1");
    EXPECT_TRUE(found) << types::fmt_app_error(found.error());
    if (!found || !*found) return "none";
    return (*found)->end_unread ? "unread" : "read";
  };
  const auto adopt = [&](const std::string& id, std::string_view litres, std::uint64_t billed) {
    n.sale(id, litres);
    auto lease = n.db.store().acquire();
    ASSERT_TRUE(insert_interval_arming(database::Conn(lease->db()), id + "-f", "n1", billed,
                                       *types::UtcTime::from_unix(1'780'000'000)));
  };
  n.sale("a", "2");
  n.arm("a", 0);
  EXPECT_EQ(end_unread(), "read") << "a sale armed at a reading of its own";
  EXPECT_EQ(n.read(200), "0 same");
  adopt("b", "2.33", 200);
  EXPECT_EQ(end_unread(), "unread");
  EXPECT_EQ(n.read(710), "0 same");
  EXPECT_EQ(end_unread(), "unread") << "a reading past its end is no reading of it";
  // Recovered up to the reading that found it: the interval's end is that reading.
  EXPECT_EQ(n.read(900), "0 same");
  adopt("c", "1.9", 710);
  EXPECT_EQ(end_unread(), "read");
}

// The last pour billed on a nozzle is the one closed last there with litres poured: not one still
// pouring, released unpoured or deleted, nor another nozzle's, nor the order asked about.
TEST(NozzleLastBilledPour, IsTheNewestClosedPourOfTheNozzle) {
  ArmedNozzleSales n;
  const auto pour = [&](const std::string& id, std::string_view nozzle, std::string_view volume,
                        std::string_view amount, std::optional<std::string_view> closed, bool deleted = false) {
    rows::order(id, "SaleDispenser").insert(n.db.store());
    rows::line(id + "-l", id, "p1").insert(n.db.store());
    auto row = rows::pour(id + "-f", id + "-l", std::string(nozzle)).volume(volume).amount(amount);
    if (closed) row.finished(*closed);
    if (deleted) row.deleted();
    row.insert(n.db.store());
  };
  const auto last = [&](std::string_view except = "none") -> std::string {
    auto lease = n.db.store().acquire();
    const auto found = find_nozzle_last_billed_pour(database::Conn(lease->db()), "n1", except);
    EXPECT_TRUE(found) << types::fmt_app_error(found.error());
    if (!found || !*found) return "none";
    return std::to_string((*found)->volume) + " " + std::to_string((*found)->amount);
  };
  EXPECT_EQ(last(), "none");
  pour("a", "n1", "2", "25000", "2026-06-01T10:00:00+00:00");
  EXPECT_EQ(last(), "200 2500000");
  pour("open", "n1", "1", "12500", std::nullopt);
  pour("released", "n1", "0", "0", "2026-06-01T12:00:00+00:00");
  pour("gone", "n1", "4", "50000", "2026-06-01T13:00:00+00:00", true);
  pour("elsewhere", "n2", "5", "62500", "2026-06-01T14:00:00+00:00");
  EXPECT_EQ(last(), "200 2500000");
  // Made after "b" but closed before it (a pour recovered while "b" waited for its pump).
  pour("b", "n1", "3.33", "41108.85", "2026-06-01T11:00:00.5+00:00");
  pour("recovered", "n1", "1.5", "18750", "2026-06-01T11:00:00.25+00:00");
  EXPECT_EQ(last(), "333 4110885");
  EXPECT_EQ(last("b-f"), "150 1875000");
}

// The pump's figures of its last pour are kept per nozzle, the newest in place of the one
// before, and read back with their count while the nozzle's record stays in the series they were
// kept in; once a reading begins a new series, their count bounds nothing and is read back as none.
TEST(NozzleLastPourFigures, AreReadBackWithTheirCountWithinTheirSeries) {
  ArmedNozzleSales n;
  const auto now = *types::UtcTime::from_unix(1'780'000'000);
  const auto keep = [&](std::string_view nozzle, std::uint32_t volume, std::uint64_t at) {
    auto lease = n.db.store().acquire();
    const auto kept = save_nozzle_last_pour_figures(database::Conn(lease->db()), nozzle, {volume, at}, now);
    EXPECT_TRUE(kept) << types::fmt_app_error(kept.error());
  };
  const auto kept = [&](std::string_view nozzle = "n1") -> std::string {
    auto lease = n.db.store().acquire();
    const auto found = find_nozzle_last_pour_figures(database::Conn(lease->db()), nozzle);
    EXPECT_TRUE(found) << types::fmt_app_error(found.error());
    if (!found || !*found) return "none";
    if (!(*found)->bounded) return std::to_string((*found)->volume) + " at no count";
    return std::to_string((*found)->volume) + " at " + std::to_string((*found)->at_total);
  };
  EXPECT_EQ(kept(), "none");
  EXPECT_EQ(n.read(5000), "0 same");
  keep("n1", 0, 5000);
  keep("n2", 300, 9000);
  EXPECT_EQ(kept(), "0 at 5000");
  keep("n1", 216, 5216);
  EXPECT_EQ(kept(), "216 at 5216");
  EXPECT_EQ(kept("n2"), "300 at 9000");
  EXPECT_EQ(n.read(6000), "0 same");
  EXPECT_EQ(kept(), "216 at 5216");
  EXPECT_EQ(n.read(40), "1 new");
  EXPECT_EQ(kept(), "216 at no count");
  keep("n1", 216, 40);
  EXPECT_EQ(kept(), "216 at 40");
}

// A doubted reading is kept with the nozzle's record and read back with its reach, its times to
// the nanosecond, until it is dropped; a later doubt of the nozzle takes its place, and another
// nozzle's is its own. The doubt a kept one took the place of is kept behind it, read back with
// it, and goes with the next doubt kept without one, or with the row.
TEST(TotaliserDoubtKept, IsReadBackWithTheReachUntilDropped) {
  ArmedNozzleSales n;
  EXPECT_EQ(n.read(1000), "0 same");
  const auto reach_of = [&](std::string_view nozzle) -> TotaliserReach {
    auto lease = n.db.store().acquire();
    const auto found = find_totaliser_reach(database::Conn(lease->db()), nozzle);
    EXPECT_TRUE(found) << types::fmt_app_error(found.error());
    return found ? *found : TotaliserReach{};
  };
  const auto doubt_of = [&](std::string_view nozzle) { return reach_of(nozzle).doubt; };
  const auto keep = [&](std::string_view nozzle, const TotaliserDoubt& doubt,
                        const std::optional<TotaliserDoubt>& superseded = std::nullopt) {
    auto lease = n.db.store().acquire();
    ASSERT_TRUE(save_totaliser_doubt(database::Conn(lease->db()), nozzle, doubt, superseded));
  };
  EXPECT_FALSE(doubt_of("n1"));
  const auto first = *types::UtcTime::from_unix(1'780'000'000, 123'456'789);
  const auto last = *types::UtcTime::from_unix(1'780'000'004, 5);
  keep("n1", {9'999'999'811, 9'999'999'811, 1, first, first});
  keep("n1", {9'999'999'811, 10'000'000'101, 2, first, last});
  keep("n2", {40, 40, 1, first, first});
  const auto kept = doubt_of("n1");
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->first_volume, 9'999'999'811u);
  EXPECT_EQ(kept->volume, 10'000'000'101u);
  EXPECT_EQ(kept->readings, 2);
  EXPECT_EQ(kept->first_seen, first);
  EXPECT_EQ(kept->last_seen, last);
  EXPECT_FALSE(reach_of("n1").superseded_doubt);

  const auto lied = *types::UtcTime::from_unix(1'780'000'005, 77);
  keep("n1", {3'503'550'214, 3'503'550'214, 1, lied, lied}, *kept);
  const auto both = reach_of("n1");
  ASSERT_TRUE(both.doubt);
  EXPECT_EQ(both.doubt->first_volume, 3'503'550'214u);
  EXPECT_EQ(both.doubt->first_seen, lied);
  ASSERT_TRUE(both.superseded_doubt);
  EXPECT_EQ(both.superseded_doubt->first_volume, 9'999'999'811u);
  EXPECT_EQ(both.superseded_doubt->volume, 10'000'000'101u);
  EXPECT_EQ(both.superseded_doubt->readings, 2);
  EXPECT_EQ(both.superseded_doubt->first_seen, first);
  EXPECT_EQ(both.superseded_doubt->last_seen, last);
  EXPECT_FALSE(reach_of("n2").superseded_doubt);
  keep("n1", {9'999'999'811, 10'000'000'120, 3, first, lied});
  EXPECT_EQ(doubt_of("n1")->volume, 10'000'000'120u);
  EXPECT_FALSE(reach_of("n1").superseded_doubt);
  keep("n1", {3'503'550'214, 3'503'550'214, 1, lied, lied}, *kept);
  {
    auto lease = n.db.store().acquire();
    ASSERT_TRUE(drop_totaliser_doubt(database::Conn(lease->db()), "n1"));
  }
  EXPECT_FALSE(doubt_of("n1"));
  EXPECT_FALSE(reach_of("n1").superseded_doubt);
  ASSERT_TRUE(doubt_of("n2"));
  EXPECT_EQ(doubt_of("n2")->volume, 40u);
}

// Two fuels in tanks of their own (t1, t2) and nozzle n1 drawing from t1.
void two_tanks_and_a_nozzle(ArmedNozzleSales& n) {
  rows::product("p2").name("AI-95").type("FuelLiquid").insert(n.db.store());
  rows::tank("t1", "p1").insert(n.db.store());
  rows::tank("t2", "p2").insert(n.db.store());
  rows::dispenser("d1").insert(n.db.store());
  rows::nozzle("n1", "d1").tank("t1").insert(n.db.store());
}

// Each reading keeps the tank its nozzle drew from when it was taken (or last taken again): a
// pour past a reading is that tank's, whatever tank the nozzle was moved to since.
TEST(NozzleTankAtReading, IsTheTankTheNozzleHadAtItsNewestReadingBelow) {
  ArmedNozzleSales n;
  two_tanks_and_a_nozzle(n);
  const auto tank_at = [&](std::uint64_t total) {
    auto lease = n.db.store().acquire();
    const auto found = find_nozzle_tank_at(database::Conn(lease->db()), "n1", total);
    EXPECT_TRUE(found) << types::fmt_app_error(found.error());
    return found && *found ? **found : std::string("none");
  };
  const auto move_to = [&](const std::string& tank) {
    n.db.exec("UPDATE nozzles SET tank_id = '" + tank + "' WHERE id = 'n1'");
  };
  n.sale("a", "2");
  n.arm("a", 1000);
  EXPECT_EQ(n.read(1200), "0 same");
  move_to("t2");
  struct TankCase {
    std::string what;
    std::uint64_t total;
    std::string tank;
  };
  const auto check = [&](const std::vector<TankCase>& cases) {
    for (const auto& c : cases) EXPECT_EQ(tank_at(c.total), c.tank) << c.what;
  };
  check({{"below every reading", 999, "none"},
         {"the arming", 1000, "t1"},
         {"past the newest reading, taken before the move", 1500, "t1"}});
  // Moved, then a reading past it: the pour up to it came from the tank before, the next from the new one.
  EXPECT_EQ(n.read(1500), "0 same");
  check({{"the reading before the move", 1200, "t1"}, {"the reading since", 1500, "t2"}, {"past it", 9000, "t2"}});
  // Moved back and read again unchanged: the reading stands for the nozzle as last seen.
  move_to("t1");
  EXPECT_EQ(n.read(1500), "0 same");
  check({{"the reading taken again", 1500, "t1"}, {"an older one stays", 1200, "t1"}});
  // A new series holds only its own readings.
  move_to("t2");
  EXPECT_EQ(n.read(100), "1 new");
  check({{"the new series' first", 100, "t2"}, {"below it", 99, "none"}});
}

// A move to another tank kept on the record is no reading: the pour past the newest reading
// before it is still that reading's tank, with the move found after it, and the next reading,
// the same count too, is kept as the reading the new tank's pours begin at.
TEST(NozzleTankMove, BoundsTheRecordUntilTheNextReading) {
  ArmedNozzleSales n;
  two_tanks_and_a_nozzle(n);
  rows::nozzle("n2", "d1").address(2).tank("t1").insert(n.db.store());
  const auto read_at = *types::UtcTime::from_unix(1'780'000'000);
  const auto moved_at = *types::UtcTime::from_unix(1'780'000'600);
  const auto keep_move = [&](std::string_view nozzle) {
    auto lease = n.db.store().acquire();
    const auto kept = keep_nozzle_tank_move(database::Conn(lease->db()), nozzle, moved_at);
    EXPECT_TRUE(kept) << types::fmt_app_error(kept.error());
    return kept && *kept;
  };
  // "<tank at the reading> <tank the move left, or none>" for a pour past `total`.
  const auto tanks_at = [&](std::uint64_t total) {
    auto lease = n.db.store().acquire();
    const database::Conn conn(lease->db());
    const auto tank = find_nozzle_tank_at(conn, "n1", total);
    const auto move = find_nozzle_tank_move_since(conn, "n1", total);
    EXPECT_TRUE(tank && move);
    if (!tank || !move) return std::string("error");
    return tank->value_or("none") + " " + (*move ? (*move)->from_tank_id.value_or("?") : std::string("none"));
  };
  EXPECT_FALSE(keep_move("n2")) << "a nozzle never read has nothing to bound";
  n.sale("a", "2");
  n.arm("a", 1000);
  EXPECT_EQ(n.read(1200), "0 same");
  EXPECT_FALSE(keep_move("n1")) << "the newest reading is of the tank the nozzle has";
  n.db.exec("UPDATE nozzles SET tank_id = 't2' WHERE id = 'n1'");
  EXPECT_TRUE(keep_move("n1"));
  EXPECT_TRUE(keep_move("n1")) << "saved again before a reading: the move still waits";
  EXPECT_EQ(n.db.text("SELECT COUNT(*) || ' ' || volume_total || ' ' || tank_id FROM nozzle_totaliser_readings "
                      "WHERE source = 'moved'"),
            "1 1200 t1")
      << "one boundary, at the newest reading's count and tank";
  EXPECT_EQ(tanks_at(1200), "t1 t1");
  EXPECT_EQ(tanks_at(1500), "t1 t1");
  {
    auto lease = n.db.store().acquire();
    const auto reach = find_totaliser_reach(database::Conn(lease->db()), "n1");
    ASSERT_TRUE(reach);
    EXPECT_EQ(reach->reach, 1200u);
    EXPECT_EQ(reach->taken_at, read_at) << "the move is no reading: the flow bound runs from the reading";
  }
  // Read again at the same count: kept, and the pours past it are the new tank's.
  EXPECT_EQ(n.read(1200), "0 same");
  EXPECT_EQ(n.db.text("SELECT COUNT(*) FROM nozzle_totaliser_readings WHERE volume_total = 1200 AND source = 'idle'"),
            "2");
  EXPECT_EQ(tanks_at(1200), "t2 none");
  EXPECT_EQ(tanks_at(1500), "t2 none");
  EXPECT_EQ(tanks_at(1100), "t1 t1") << "past the arming, before the move: still either";
  EXPECT_FALSE(keep_move("n1")) << "read since on the tank it has";
  EXPECT_EQ(n.read(1200), "0 same");
  EXPECT_EQ(n.db.text("SELECT COUNT(*) FROM nozzle_totaliser_readings WHERE volume_total = 1200 AND source = 'idle'"),
            "2")
      << "the same reading again adds nothing once no move waits";
}

// The look-up runs once for each new totaliser reading of an idle nozzle: over a till's years of
// armings it reads one nozzle's rows through the index, never the whole table.
TEST(NozzleBilledTotal, ReadsTheNozzlesArmingsThroughAnIndex) {
  ArmedNozzleSales n;
  n.sale("a", "2");
  n.arm("a", 1000);
  auto lease = n.db.store().acquire();
  ASSERT_TRUE(lease);
  std::vector<std::string> statements;
  sqlite3* handle = lease->db().getHandle();
  sqlite3_trace_v2(
      handle, SQLITE_TRACE_STMT,
      [](unsigned, void* seen, void* stmt, void*) {
        static_cast<std::vector<std::string>*>(seen)->push_back(sqlite3_sql(static_cast<sqlite3_stmt*>(stmt)));
        return 0;
      },
      &statements);
  const auto billed = find_nozzle_billed_total(database::Conn(lease->db()), "n1");
  sqlite3_trace_v2(handle, 0, nullptr, nullptr);
  ASSERT_TRUE(billed);
  EXPECT_EQ(*billed, 1200u);
  ASSERT_FALSE(statements.empty());
  for (const auto& sql : statements) {
    SQLite::Statement explain(lease->db(), "EXPLAIN QUERY PLAN " + sql);
    while (explain.executeStep()) {
      const std::string detail = explain.getColumn(3).getString();
      EXPECT_FALSE(detail.starts_with("SCAN ")) << detail << "\nin " << sql;
    }
  }
}

}  // namespace
}  // namespace dorvant::repositories

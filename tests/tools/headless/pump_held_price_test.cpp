// A sale started while a new price written to its nozzle is held back. The till sends a price to
// a pump only while it knows the nozzle's count, so a write asked for after a start in the line's
// silence waits, and the pump keeps the price it had; a sale started then is held until the line
// answers, and the write stays held until that sale's pour is billed. The pump pours the sale at
// the price it holds and its own amount is the volume at that price: the sale is billed at it,
// its order's total the pump's amount (once it was the volume at the catalogue's new price, the
// line's amount the pump's, so the order was paid short of what its pour measured). A Shelf preset
// carries the sale's price: there the pump pours at the new one. Once the sale is billed the held
// write goes, and the next sale is at the new price. Every protocol, on its pump simulator, with a
// volume preset and an amount preset.

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "tools/support/kill_books.hpp"
#include "tools/support/pump_station.hpp"

namespace dorvant::headless {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kHeldPriceRate = 1000;  // hundredths of a litre a second
constexpr std::uint32_t kHeldPriceNew = 13000;  // the catalogue's new price; the pump holds 12500

// The wall time `at`, as the price form sends it (whole seconds, UTC).
std::string time_text(std::chrono::system_clock::time_point when) {
  const std::time_t at = std::chrono::system_clock::to_time_t(when);
  std::tm parts{};
  gmtime_r(&at, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

// What the four tables below share: the station on the case's protocol, the price commands, the
// catalogue's new price put in effect, and the books of the sale.
template <typename Case>
class PriceSaleTest : public dorvant::testing::KillStationTest<Case> {
 protected:
  void SetUp() override { this->start_station(this->GetParam().protocol, kHeldPriceRate, 1000); }

  bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds timeout = 60s) {
    return dorvant::testing::wait_draining(this->station(), done, timeout);
  }
  std::string write_price(std::uint32_t price) {
    return this->station().runner().outcome(
        "write_price",
        R"({"params":{"nozzle_id":")" + this->station().ids().nozzle + R"(","price":)" + std::to_string(price) + "}}");
  }
  bool no_write_out() { return this->station().stored("SELECT COUNT(*) FROM nozzle_price_writes") == "0"; }
  void wait_for_the_count() {
    ASSERT_TRUE(wait_for([&] {
      return this->station().stored("SELECT COUNT(*) FROM nozzle_totaliser_readings") != "0";
    })) << "the nozzle's count was never read\n"
        << this->books();
  }
  // The pump's price read as the till first met the nozzle, on the pumps that can say it (Shelf
  // presets carry the sale's price): until then no sale starts there and no write goes.
  void wait_for_the_pumps_price() {
    const auto& protocol = this->GetParam().protocol;
    if (protocol == "Shelf" || protocol == "Azt") return;
    ASSERT_TRUE(wait_for([&] { return this->station().stored("SELECT COUNT(*) FROM nozzle_set_prices") != "0"; }))
        << "the pump's price was never read\n"
        << this->books();
  }
  // The catalogue's new price from the next second on, past the till's reading, in effect once
  // this returns.
  void new_catalogue_price() {
    const auto starts = std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now()) + 1s;
    ASSERT_EQ(this->station().runner().outcome(
                  "save_price", R"({"params":{"product_id":")" + this->station().ids().product +
                                    R"(","price_type":"Sale","value":")" + std::to_string(kHeldPriceNew) +
                                    R"(","start_time":")" + time_text(starts) + R"("}})"),
              "ok");
    ASSERT_TRUE(wait_for([&] { return std::chrono::system_clock::now() > starts; }));
  }
  // The one live order's total, its pour's amount, and the pump's amount counted since `from`.
  std::string sale_books(std::uint64_t from) {
    return this->station().stored(
               "SELECT CAST(ROUND(o.summ) AS INTEGER) || ' ' || CAST(ROUND(f.amount) AS INTEGER) FROM orders o JOIN "
               "order_items i ON i.order_id = o.id JOIN fueling_order f ON f.order_item_id = i.id WHERE o.deleted_at "
               "IS NULL AND f.d_move IS NOT NULL ORDER BY f.rowid DESC LIMIT 1") +
           " " + std::to_string(this->station().pump().nozzle(1).total_amount - from);
  }
  // The sale started from `before` pours `poured` hundredths, billed at `price`: its order's total,
  // its pour's amount and the pump's amount all the same; then paid, and the books hold.
  void billed_at(const dorvant::fakes::SimNozzle& before, std::uint64_t poured, std::uint32_t price) {
    ASSERT_TRUE(dorvant::testing::sale_poured(
        this->station(), before.total_volume, poured, [&] { return this->settled(); }, [&] { return this->books(); }));
    const auto charged = std::to_string(poured * price / 100);
    EXPECT_EQ(sale_books(before.total_amount), charged + " " + charged + " " + charged) << this->books();
    EXPECT_EQ(dorvant::testing::order_off_its_lines(this->station()), "") << this->books();
    ASSERT_TRUE(this->pay_open_orders());
    this->check_books();
  }
};

struct HeldPriceCase {
  std::string protocol;
  std::string preset_type;
  std::string preset;
  std::uint64_t poured;  // hundredths the pump pours for the sale
  std::uint32_t price;   // what it pours at
};

void PrintTo(const HeldPriceCase& c, std::ostream* os) {
  *os << c.protocol << ", " << c.preset_type << " " << c.preset << ": " << c.poured << " at " << c.price;
}

class HeldPriceSale : public PriceSaleTest<HeldPriceCase> {};

TEST_P(HeldPriceSale, TheSaleIsBilledAtThePriceThePumpHolds) {
  const auto& c = GetParam();
  auto& pump = station().pump();
  ASSERT_NO_FATAL_FAILURE(wait_for_the_count());
  ASSERT_NO_FATAL_FAILURE(wait_for_the_pumps_price());
  const auto before = pump.nozzle(1);
  ASSERT_NO_FATAL_FAILURE(new_catalogue_price());
  // The core started again in the line's silence: no count read, the write held back.
  pump.set_faults({.silent = true});
  station().stop();
  ASSERT_TRUE(station().start()) << books();
  ASSERT_EQ(write_price(kHeldPriceNew), "ok") << books();
  pump.lift(1);
  ASSERT_EQ(station().runner().outcome("start_fueling", station().preset_args(c.preset_type, c.preset)), "ok")
      << books();
  pump.set_faults({});
  ASSERT_NO_FATAL_FAILURE(billed_at(before, c.poured, c.price));

  // The write goes once the sale is billed; the next sale is at the new price, started once the
  // till has the pump's answer to the write (until then no sale starts there: OutPriceSale).
  ASSERT_TRUE(wait_for([&] { return pump.nozzle(1).price == kHeldPriceNew && no_write_out(); }))
      << "the held write never went\n"
      << books();
  const auto then = pump.nozzle(1);
  pump.hang_up(1);
  pump.lift(1);
  ASSERT_EQ(station().runner().outcome("start_fueling", station().preset_args("Volume", "1")), "ok") << books();
  ASSERT_NO_FATAL_FAILURE(billed_at(then, 100, kHeldPriceNew));
}

// 2 l at the pump's 12500; an amount of 26000 stops at 2.08 l there.
std::vector<HeldPriceCase> held_price_cases() {
  std::vector<HeldPriceCase> out;
  for (const std::string p : {"BlueSky", "Korvane", "Sanki", "Genuine", "Azt"}) {
    out.push_back({p, "Volume", "2", 200, 12500});
    out.push_back({p, "Amount", "26000", 208, 12500});
  }
  // A Shelf preset carries the sale's price: 2 l at 13000, 26000 at 2 l.
  out.push_back({"Shelf", "Volume", "2", 200, kHeldPriceNew});
  out.push_back({"Shelf", "Amount", "26000", 200, kHeldPriceNew});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Protocols, HeldPriceSale, ::testing::ValuesIn(held_price_cases()),
                         [](const ::testing::TestParamInfo<HeldPriceCase>& info) {
                           return info.param.protocol + "_" + info.param.preset_type;
                         });

// A sale started while a price write is out to its nozzle, the pump's answer to it not had: the
// pump may have taken the new price or kept its old one, so the price it would pour the sale at is
// not known. The pump here took none (the write lost on the line) and the till cannot read its
// price yet (its reads unanswered; Azt cannot say it, and its write sent again to ask is lost
// too): the start is refused, with the core running and once more with the core started again
// over the write its file keeps out, and no sale is priced at the catalogue's new price while the
// pump pours at its old one (once the start went on, its order the volume at 13000, the pump's
// amount the volume at 12500). Once the pump has told, and holds the new price, the sale goes on
// and is billed at it. A Shelf preset carries the sale's price: there the start goes on at once,
// the pump pouring at the catalogue's price.
struct OutPriceCase {
  std::string protocol;
  std::string preset_type;
  std::string preset;
};

void PrintTo(const OutPriceCase& c, std::ostream* os) { *os << c.protocol << ", " << c.preset_type << " " << c.preset; }

class OutPriceSale : public PriceSaleTest<OutPriceCase> {
 protected:
  std::string start_sale() {
    return station().runner().outcome("start_fueling",
                                      station().preset_args(GetParam().preset_type, GetParam().preset));
  }
  // The sale started on the nozzle pours 2 l at the pump's 13000 and is billed at it.
  void sale_at_new_price() {
    auto& pump = station().pump();
    const auto before = pump.nozzle(1);
    ASSERT_EQ(start_sale(), "ok") << books();
    ASSERT_NO_FATAL_FAILURE(billed_at(before, 200, kHeldPriceNew));
  }
};

TEST_P(OutPriceSale, NoSaleStartsUntilThePumpHasToldItsPrice) {
  const auto& c = GetParam();
  auto& pump = station().pump();
  ASSERT_NO_FATAL_FAILURE(wait_for_the_count());
  ASSERT_NO_FATAL_FAILURE(wait_for_the_pumps_price());
  ASSERT_NO_FATAL_FAILURE(new_catalogue_price());
  // The write goes once the count has stood, and is lost; what the pump holds is not told.
  pump.fault_price_writes(1000, dorvant::fakes::PumpSimulator::PriceWriteFault::Ignored);
  pump.withhold_price_reads(true);
  const auto seen = pump.price_writes_seen();
  ASSERT_EQ(write_price(kHeldPriceNew), "ok") << books();
  ASSERT_TRUE(wait_for([&] { return pump.price_writes_seen() > seen; })) << "the write never went\n" << books();
  ASSERT_FALSE(no_write_out()) << books();
  pump.lift(1);
  if (c.protocol == "Shelf") {
    sale_at_new_price();
    return;
  }
  EXPECT_EQ(start_sale(), "dispenser_error.nozzle_has_open_fueling") << books();
  // The core started again over the write its file keeps out, the pump's answer still not had.
  station().stop();
  ASSERT_TRUE(station().start()) << books();
  EXPECT_EQ(start_sale(), "dispenser_error.nozzle_has_open_fueling") << books();
  EXPECT_EQ(station().stored("SELECT COUNT(*) FROM fueling_order"), "0") << books();

  // The pump answers again: it kept 12500 (Azt takes the write sent again to ask). Written anew
  // where it did not take it, the sale goes on at the price it then holds.
  pump.fault_price_writes(0, dorvant::fakes::PumpSimulator::PriceWriteFault::Ignored);
  pump.withhold_price_reads(false);
  ASSERT_TRUE(wait_for([&] { return no_write_out(); })) << "the write out was never settled\n" << books();
  if (pump.nozzle(1).price != kHeldPriceNew) {
    ASSERT_EQ(write_price(kHeldPriceNew), "ok") << books();
    ASSERT_TRUE(wait_for([&] { return pump.nozzle(1).price == kHeldPriceNew && no_write_out(); }))
        << "the price written anew was never taken\n"
        << books();
  }
  sale_at_new_price();
}

std::vector<OutPriceCase> out_price_cases() {
  std::vector<OutPriceCase> out;
  for (const std::string p : {"BlueSky", "Korvane", "Sanki", "Genuine", "Azt", "Shelf"}) {
    out.push_back({p, "Volume", "2"});
    out.push_back({p, "Amount", "26000"});
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Protocols, OutPriceSale, ::testing::ValuesIn(out_price_cases()),
                         [](const ::testing::TestParamInfo<OutPriceCase>& info) {
                           return info.param.protocol + "_" + info.param.preset_type;
                         });

// A sale started just as the pump's answer to a price write comes: the answer taken, the pump's
// new price not yet kept in the station's file (the answer held there). The pump took the write,
// so the start waits for the till to keep the price it holds: refused meanwhile (once it went on,
// its order priced at the pump's 12500 from before the write, the pump pouring at 13000). Then the
// sale goes on and is billed at the new price. A Shelf preset carries the sale's price: not here.
using SettlingPriceSale = OutPriceSale;

TEST_P(SettlingPriceSale, NoSaleStartsUntilThePumpsAnswerIsKept) {
  auto& pump = station().pump();
  const auto release = station().folder() / "price-write-settled";
  auto reached = release;
  reached += ".reached";
  ASSERT_NO_FATAL_FAILURE(wait_for_the_count());
  ASSERT_NO_FATAL_FAILURE(wait_for_the_pumps_price());
  station().stop();
  ASSERT_TRUE(station().start(
      {{"DORVANT_TEST_STALL_AT", "price write settling"}, {"DORVANT_TEST_STALL_FILE", release.string()}}))
      << books();
  ASSERT_NO_FATAL_FAILURE(new_catalogue_price());
  ASSERT_EQ(write_price(kHeldPriceNew), "ok") << books();
  ASSERT_TRUE(wait_for([&] { return std::filesystem::exists(reached); }))
      << "the pump's answer to the write never came\n"
      << books();
  ASSERT_EQ(pump.nozzle(1).price, kHeldPriceNew) << books();
  pump.lift(1);
  const auto outcome = start_sale();
  std::ofstream(release).put('\n');
  EXPECT_EQ(outcome, "dispenser_error.nozzle_has_open_fueling") << books();
  if (outcome == "ok") {
    ASSERT_TRUE(wait_for([&] { return settled(); })) << "the sale never settled\n" << books();
    EXPECT_EQ(dorvant::testing::order_off_its_lines(station()), "") << books();
    return;
  }
  ASSERT_TRUE(wait_for([&] { return no_write_out(); })) << "the write out was never settled\n" << books();
  sale_at_new_price();
}

std::vector<OutPriceCase> settling_price_cases() {
  std::vector<OutPriceCase> out;
  for (const std::string p : {"BlueSky", "Korvane", "Sanki", "Genuine", "Azt"}) {
    out.push_back({p, "Volume", "2"});
    out.push_back({p, "Amount", "26000"});
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Protocols, SettlingPriceSale, ::testing::ValuesIn(settling_price_cases()),
                         [](const ::testing::TestParamInfo<OutPriceCase>& info) {
                           return info.param.protocol + "_" + info.param.preset_type;
                         });

// A sale started after a price write the pump did not take: the pump keeps the price the till
// last knew it at (the one it accepted before), and the sale is billed at that price, its order's
// total the pump's amount, not at the catalogue's new price until a write of it is taken. The write
// lost on the line, the pump's answer to the price read telling it kept its price (on the pumps
// that can say it); or asked for while the count was not known (held back) and the core stopped
// before it went, so it never went at all (on every pump). A Shelf preset carries the sale's
// price: there the pump pours at the catalogue's.
struct UntakenPriceCase {
  std::string protocol;
  std::string preset_type;
  std::string preset;
  bool core_stopped;     // the write held back, the core stopped before it went; else lost on the line
  std::uint64_t poured;  // hundredths the pump pours for the sale
  std::uint32_t price;   // what it pours at
};

void PrintTo(const UntakenPriceCase& c, std::ostream* os) {
  *os << c.protocol << ", " << c.preset_type << " " << c.preset << (c.core_stopped ? ", core stopped" : ", lost")
      << ": " << c.poured << " at " << c.price;
}

class UntakenPriceSale : public PriceSaleTest<UntakenPriceCase> {
 protected:
  std::string kept_price() {
    return station().stored("SELECT COALESCE(MAX(price), '') FROM nozzle_set_prices WHERE source = 'written'");
  }
};

TEST_P(UntakenPriceSale, TheSaleIsBilledAtThePriceThePumpKept) {
  const auto& c = GetParam();
  auto& pump = station().pump();
  ASSERT_NO_FATAL_FAILURE(wait_for_the_count());
  ASSERT_NO_FATAL_FAILURE(wait_for_the_pumps_price());
  // The pump takes 12500 from the till: the price the till knows it holds.
  ASSERT_EQ(write_price(12500), "ok") << books();
  ASSERT_TRUE(wait_for([&] { return kept_price() == "12500" && no_write_out(); }))
      << "the first write was never taken\n"
      << books();
  ASSERT_NO_FATAL_FAILURE(new_catalogue_price());
  if (c.core_stopped) {
    // Asked for in the line's silence after a start: held back, and the core stops before it goes.
    pump.set_faults({.silent = true});
    station().stop();
    ASSERT_TRUE(station().start()) << books();
    ASSERT_EQ(write_price(kHeldPriceNew), "ok") << books();
    station().stop();
    pump.set_faults({});
    ASSERT_TRUE(station().start()) << books();
  } else {
    // Lost on the line; the pump's answer to the price read tells it kept 12500.
    pump.fault_price_writes(1, dorvant::fakes::PumpSimulator::PriceWriteFault::Ignored);
    const auto seen = pump.price_writes_seen();
    ASSERT_EQ(write_price(kHeldPriceNew), "ok") << books();
    ASSERT_TRUE(wait_for([&] { return pump.price_writes_seen() > seen && no_write_out(); }))
        << "the write out was never settled\n"
        << books();
  }
  ASSERT_EQ(pump.nozzle(1).price, 12500u) << books();
  const auto before = pump.nozzle(1);
  pump.lift(1);
  ASSERT_TRUE(wait_for([&] {
    return station().runner().outcome("start_fueling", station().preset_args(c.preset_type, c.preset)) == "ok";
  })) << books();
  ASSERT_NO_FATAL_FAILURE(billed_at(before, c.poured, c.price));
}

// 2 l at the pump's 12500; an amount of 26000 stops at 2.08 l there. Azt cannot say its price, so
// a write lost there is left to the write sent again (OutPriceSale): its row is the stopped core's.
std::vector<UntakenPriceCase> untaken_price_cases() {
  std::vector<UntakenPriceCase> out;
  for (const std::string p : {"BlueSky", "Korvane", "Sanki", "Genuine", "Azt"}) {
    for (const bool stopped : {false, true}) {
      if (p == "Azt" && !stopped) continue;
      out.push_back({p, "Volume", "2", stopped, 200, 12500});
      out.push_back({p, "Amount", "26000", stopped, 208, 12500});
    }
  }
  out.push_back({"Shelf", "Volume", "2", true, 200, kHeldPriceNew});
  out.push_back({"Shelf", "Amount", "26000", true, 200, kHeldPriceNew});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Protocols, UntakenPriceSale, ::testing::ValuesIn(untaken_price_cases()),
                         [](const ::testing::TestParamInfo<UntakenPriceCase>& info) {
                           return info.param.protocol + "_" + info.param.preset_type +
                                  (info.param.core_stopped ? "_CoreStopped" : "_Lost");
                         });

// A sale on a nozzle whose pump price the till never set: no write made there, the catalogue's
// price changed, the pump keeping the one it had. Where the pump can say its price, the till reads
// it as it first meets the nozzle, and the sale is billed at it, its order's total the pump's
// amount (once it was priced at the catalogue's new price while the pump poured at its old one:
// 2 l, order 26000 and the pump's 25000; an amount of 26000, order 27040 and the pump's 26000).
// So too where it meets the nozzle after the change (a file a core that never read the price
// there left). A sale asked for before the pump has said its price (the core started in the
// line's silence, the read not gone yet) is refused until it has, then goes on at the pump's
// (once it was priced at the catalogue's). A pump that never answers the read still takes the
// staff's write, held while the read was out, and the sale after it is at the written price. Azt
// cannot say its price: the record of a sale it poured before, at the price it holds, tells it,
// kept across a restart (once the next sale was at the catalogue's). A Shelf preset carries the
// sale's price: there the pump pours at the catalogue's.
enum class UnsetPriceMeeting : std::uint8_t { Fresh, AfterChange, BeforeTheRead, ReadUnanswered, AfterASale };

struct UnsetPriceCase {
  std::string protocol;
  std::string preset_type;
  std::string preset;
  UnsetPriceMeeting meeting;
  std::uint64_t poured;  // hundredths the pump pours for the sale
  std::uint32_t price;   // what it pours at
};

std::string meeting_name(UnsetPriceMeeting m) {
  switch (m) {
    case UnsetPriceMeeting::Fresh:
      return "Fresh";
    case UnsetPriceMeeting::AfterChange:
      return "AfterChange";
    case UnsetPriceMeeting::BeforeTheRead:
      return "BeforeTheRead";
    case UnsetPriceMeeting::ReadUnanswered:
      return "ReadUnanswered";
    case UnsetPriceMeeting::AfterASale:
      return "AfterASale";
  }
  return "";
}

void PrintTo(const UnsetPriceCase& c, std::ostream* os) {
  *os << c.protocol << ", " << c.preset_type << " " << c.preset << ", " << meeting_name(c.meeting) << ": " << c.poured
      << " at " << c.price;
}

class UnsetPriceSale : public PriceSaleTest<UnsetPriceCase> {
 protected:
  std::string start_sale() {
    return station().runner().outcome("start_fueling",
                                      station().preset_args(GetParam().preset_type, GetParam().preset));
  }
};

TEST_P(UnsetPriceSale, TheSaleIsBilledAtThePriceThePumpHolds) {
  const auto& c = GetParam();
  auto& pump = station().pump();
  ASSERT_NO_FATAL_FAILURE(wait_for_the_count());
  if (c.meeting == UnsetPriceMeeting::Fresh) {
    ASSERT_NO_FATAL_FAILURE(wait_for_the_pumps_price());
  }
  if (c.meeting == UnsetPriceMeeting::AfterASale) {
    // 1 l sold at the catalogue's price, the one the pump holds; the core stopped once it is paid
    // and started again.
    const auto first = pump.nozzle(1);
    pump.lift(1);
    ASSERT_EQ(station().runner().outcome("start_fueling", station().preset_args("Volume", "1")), "ok") << books();
    ASSERT_NO_FATAL_FAILURE(billed_at(first, 100, 12500));
    pump.hang_up(1);
    station().stop();
    EXPECT_EQ(station().stored("SELECT COALESCE(MAX(price), '') FROM nozzle_set_prices"), "12500") << books();
    ASSERT_TRUE(station().start()) << books();
  }
  ASSERT_NO_FATAL_FAILURE(new_catalogue_price());
  const bool restarted = c.meeting == UnsetPriceMeeting::AfterChange || c.meeting == UnsetPriceMeeting::BeforeTheRead ||
                         c.meeting == UnsetPriceMeeting::ReadUnanswered;
  if (restarted) {
    // The file as a core that never read the pump's price there left it.
    station().stop();
    station().write("DELETE FROM nozzle_set_prices");
    pump.withhold_price_reads(c.meeting == UnsetPriceMeeting::ReadUnanswered);
    // Started in the line's silence: the pump is not asked its price until it answers.
    if (c.meeting == UnsetPriceMeeting::BeforeTheRead) pump.set_faults({.silent = true});
    ASSERT_TRUE(station().start()) << books();
  }
  if (c.meeting == UnsetPriceMeeting::BeforeTheRead) {
    pump.lift(1);
    EXPECT_EQ(start_sale(), "dispenser_error.nozzle_has_open_fueling") << books();
    EXPECT_EQ(station().stored("SELECT COUNT(*) FROM fueling_order"), "0") << books();
    pump.set_faults({});
  }
  if (c.meeting == UnsetPriceMeeting::AfterChange || c.meeting == UnsetPriceMeeting::BeforeTheRead) {
    ASSERT_NO_FATAL_FAILURE(wait_for_the_pumps_price());
  }
  if (c.meeting == UnsetPriceMeeting::ReadUnanswered) {
    ASSERT_EQ(write_price(kHeldPriceNew), "ok") << books();
    ASSERT_TRUE(wait_for([&] { return pump.nozzle(1).price == kHeldPriceNew && no_write_out(); }))
        << "the write never went\n"
        << books();
  }
  ASSERT_TRUE(no_write_out()) << books();
  const bool written = c.meeting == UnsetPriceMeeting::ReadUnanswered;
  ASSERT_EQ(pump.nozzle(1).price, written ? kHeldPriceNew : 12500u) << books();
  const auto before = pump.nozzle(1);
  pump.lift(1);
  ASSERT_EQ(start_sale(), "ok") << books();
  ASSERT_NO_FATAL_FAILURE(billed_at(before, c.poured, c.price));
}

// 2 l at the pump's 12500, an amount of 26000 stopping at 2.08 l there; at the written 13000, 2 l
// either way. Azt cannot say its price: with no write taken there, a sale it poured tells it, the
// sale itself included.
std::vector<UnsetPriceCase> unset_price_cases() {
  std::vector<UnsetPriceCase> out;
  for (const std::string p : {"BlueSky", "Korvane", "Sanki", "Genuine"}) {
    for (const auto m : {UnsetPriceMeeting::Fresh, UnsetPriceMeeting::AfterChange, UnsetPriceMeeting::BeforeTheRead}) {
      out.push_back({p, "Volume", "2", m, 200, 12500});
      out.push_back({p, "Amount", "26000", m, 208, 12500});
    }
    out.push_back({p, "Volume", "2", UnsetPriceMeeting::ReadUnanswered, 200, kHeldPriceNew});
    out.push_back({p, "Amount", "26000", UnsetPriceMeeting::ReadUnanswered, 200, kHeldPriceNew});
  }
  // Fresh, no sale before the change: the sale is at the catalogue's 13000 until the pump's record
  // of it tells the 12500 it poured at, and is billed at that. An amount stopped at its preset
  // tells no one price, but of the catalogue's prices only the pump's 12500 stops it at 2.08 l:
  // billed the 26000 the pump charged (once 27040, its litres at 13000).
  out.push_back({"Azt", "Volume", "2", UnsetPriceMeeting::Fresh, 200, 12500});
  out.push_back({"Azt", "Amount", "26000", UnsetPriceMeeting::Fresh, 208, 12500});
  out.push_back({"Azt", "Volume", "2", UnsetPriceMeeting::AfterASale, 200, 12500});
  out.push_back({"Azt", "Amount", "26000", UnsetPriceMeeting::AfterASale, 208, 12500});
  out.push_back({"Shelf", "Volume", "2", UnsetPriceMeeting::Fresh, 200, kHeldPriceNew});
  out.push_back({"Shelf", "Amount", "26000", UnsetPriceMeeting::Fresh, 200, kHeldPriceNew});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Protocols, UnsetPriceSale, ::testing::ValuesIn(unset_price_cases()),
                         [](const ::testing::TestParamInfo<UnsetPriceCase>& info) {
                           return info.param.protocol + "_" + info.param.preset_type + "_" +
                                  meeting_name(info.param.meeting);
                         });

// What the record of a sale an Azt pump poured tells of the price it holds, where the till never
// set one there: a price only where exactly one price comes to the pump's amount for that volume
// and the pump counted the amount from the volume. 1 l at 12500 tells 12500. Half a litre comes
// to 6250 at 12499, 12500 and 12501 alike: none. An amount preset of 25050 stops at 2 l, the
// pump's amount 25050, which is 2 l at 12525 too: a pour stopped at its amount tells none (kept,
// 12525 would price the sales after it while the pump pours at 12500).
struct ToldPriceCase {
  std::string protocol;
  std::string preset_type;
  std::string preset;
  std::uint64_t poured;  // hundredths the pump pours
  std::uint64_t amount;  // the pump's amount of them
  std::string kept;      // the price the till keeps for the nozzle, empty for none
};

void PrintTo(const ToldPriceCase& c, std::ostream* os) {
  *os << c.preset_type << " " << c.preset << ": " << c.poured << " for " << c.amount << ", kept '" << c.kept << "'";
}

class ToldPriceSale : public PriceSaleTest<ToldPriceCase> {};

TEST_P(ToldPriceSale, ThePumpsRecordTellsAPriceOnlyWhereItCanBeTrue) {
  const auto& c = GetParam();
  auto& pump = station().pump();
  ASSERT_NO_FATAL_FAILURE(wait_for_the_count());
  const auto before = pump.nozzle(1);
  pump.lift(1);
  ASSERT_EQ(station().runner().outcome("start_fueling", station().preset_args(c.preset_type, c.preset)), "ok")
      << books();
  ASSERT_TRUE(dorvant::testing::sale_poured(
      station(), before.total_volume, c.poured, [&] { return settled(); }, [&] { return books(); }));
  const auto charged = std::to_string(c.amount);
  EXPECT_EQ(sale_books(before.total_amount), charged + " " + charged + " " + charged) << books();
  ASSERT_TRUE(pay_open_orders());
  check_books();
  // Stopped, the core has kept all the record told.
  station().stop();
  EXPECT_EQ(station().stored("SELECT COALESCE(MAX(price), '') FROM nozzle_set_prices"), c.kept) << books();
}

INSTANTIATE_TEST_SUITE_P(Azt, ToldPriceSale,
                         ::testing::Values(ToldPriceCase{"Azt", "Volume", "1", 100, 12500, "12500"},
                                           ToldPriceCase{"Azt", "Volume", "0.5", 50, 6250, ""},
                                           ToldPriceCase{"Azt", "Amount", "25050", 200, 25050, ""}),
                         [](const ::testing::TestParamInfo<ToldPriceCase>& info) {
                           return info.param.preset_type + "_" + std::to_string(info.param.poured);
                         });

// An amount sale on Azt where the till does not know the pump's price: no write taken there and
// no record that tells it (a fresh station, or one whose only sale stopped at its amount preset,
// the core started again since), the catalogue's price 13000 and the pump's 12500. The sale is at
// the catalogue's, so the amount of 26000 is 2 l at its price, and the pump, at 12500, pours
// 2.08 l for it. Azt's running figures carry no amount: a pour past 2 l is not past the preset.
// Once it was taken for a pour keyed at the pump past it, billed as one nobody sold, and the
// preset sent again, the pump pouring 2.08 l once more each time. The pour is held at 2.04 l
// until the till has its figures there: they are the sale's, its preset went once, and the pump
// pours 2.08 l in all, the sale's line the pump's own figures, no pour billed beside it.
// A pour stopped at its amount preset tells no one price, but of the catalogue's prices only the
// pump's 12500 stops it at 2.08 l: the sale is billed at it, its order's total the pump's 26000
// (once 27040, its litres at the catalogue's 13000).
struct AmountSaleCase {
  std::string protocol;
  bool after_a_sale;  // an amount sale before, the core started again since
};

void PrintTo(const AmountSaleCase& c, std::ostream* os) {
  *os << c.protocol << (c.after_a_sale ? ", after a sale and a restart" : ", fresh");
}

class UnknownPriceAmountSale : public PriceSaleTest<AmountSaleCase> {};

TEST_P(UnknownPriceAmountSale, ItsPresetGoesOnceAndThePourIsTheSales) {
  auto& pump = station().pump();
  ASSERT_NO_FATAL_FAILURE(wait_for_the_count());
  if (GetParam().after_a_sale) {
    // A pour stopped at its amount tells no price.
    const auto first = pump.nozzle(1);
    pump.lift(1);
    ASSERT_EQ(station().runner().outcome("start_fueling", station().preset_args("Amount", "25000")), "ok") << books();
    ASSERT_NO_FATAL_FAILURE(billed_at(first, 200, 12500));
    pump.hang_up(1);
    station().stop();
    ASSERT_EQ(station().stored("SELECT COUNT(*) FROM nozzle_set_prices"), "0") << books();
    ASSERT_TRUE(station().start()) << books();
  }
  ASSERT_NO_FATAL_FAILURE(new_catalogue_price());
  const auto before = pump.nozzle(1);
  pump.hold_pour_at(1, 204);
  pump.lift(1);
  ASSERT_EQ(station().runner().outcome("start_fueling", station().preset_args("Amount", "26000")), "ok") << books();
  EXPECT_TRUE(wait_for(
      [&] {
        return station().stored(
                   "SELECT COUNT(*) FROM fueling_order WHERE d_move IS NULL AND "
                   "CAST(ROUND(volume * 100) AS INTEGER) = 204") == "1";
      },
      30s))
      << "the pump's figures at 2.04 l were not taken for the sale's\n"
      << books();
  pump.hold_pour_at(1, std::nullopt);
  ASSERT_TRUE(dorvant::testing::sale_poured(
      station(), before.total_volume, 208, [&] { return settled(); }, [&] { return books(); }));
  EXPECT_EQ(station().stored("SELECT CAST(ROUND(f.volume * 100) AS INTEGER) || ' ' || CAST(ROUND(f.amount) AS "
                             "INTEGER) FROM fueling_order f ORDER BY f.rowid DESC LIMIT 1"),
            "208 26000")
      << books();
  EXPECT_EQ(sale_books(before.total_amount), "26000 26000 26000") << books();
  EXPECT_EQ(station().stored("SELECT COUNT(*) FROM recovered_pour_orders"), "0") << "a pour billed beside the sale\n"
                                                                                 << books();
  const auto n = pump.nozzle(1);
  EXPECT_EQ(n.preset_volume + n.preset_amount, 0u) << "the pump holds a preset no sale owns\n" << books();
}

INSTANTIATE_TEST_SUITE_P(Azt, UnknownPriceAmountSale,
                         ::testing::Values(AmountSaleCase{"Azt", false}, AmountSaleCase{"Azt", true}),
                         [](const ::testing::TestParamInfo<AmountSaleCase>& info) {
                           return std::string(info.param.after_a_sale ? "AfterASaleAndARestart" : "Fresh");
                         });

// A pour keyed at an Azt pump before the catalogue's price changed, where the till never set a
// price there (no write taken, and Azt cannot say its price), seen running only after the change
// (the line silent meanwhile, the flow held until the till has taken it up): nobody sold it, and
// the pump pours it at the 12500 it held before, as it holds it until a write is taken. It began
// past the till's reading of the nozzle, taken before the change: it is billed at the sale price
// in effect then, its order's total its line's and the pump's amount, and paid so. Once it was
// taken up at the catalogue's new 13000, 0.65 l coming to 8450 for the pump's 8125 (its line),
// paid 8450. So too with a sale started after the change and let go of unpoured before the pour
// (armed at 13000, the core killed before its preset went, released at 0 once started again): the
// sale gave the pump no price, and the pump's count stood where the till first read it before the
// change. Once the pour was taken up at that sale's 13000, 8450 for the pump's 8125. So too for
// such a pour keyed while the core was down after the sale was let go of, found past that reading
// as the core starts again. And so with that sale still open as the pour is keyed (the core killed
// before its preset went, the pour keyed while it was down, ended then or seen running as it
// starts again): an Azt pump pours a sale only on the till's start, and none went out for it, so
// the pour is none of the sale's, billed on its own at 12500; the sale bills nothing of it (let
// go of, or armed again past it and pouring its own litre on the next lift). So too with that
// sale's preset held for the count as the core stopped (the line silent, no arming kept): a preset
// goes only once its arming is kept, so no start went out for it either.
struct KeyedBeforeChangeCase {
  std::string protocol;
  std::uint32_t poured;      // hundredths keyed at the pump
  bool sale_let_go = false;  // a sale armed after the change, let go of unpoured before the pour
  bool while_down = false;   // the pour keyed while the core was down, not seen running
  bool sale_open = false;    // that sale still open as the pour is keyed, the core down
  bool held = false;         // its preset held for the count as the core stopped (no arming)
};

void PrintTo(const KeyedBeforeChangeCase& c, std::ostream* os) {
  *os << c.protocol << " " << c.poured << (c.sale_let_go ? ", a sale let go of before it" : "")
      << (c.sale_open ? ", a sale armed before it, its preset never sent" : "")
      << (c.held ? ", held for the count" : "") << (c.while_down ? ", keyed while the core was down" : "");
}

class KeyedBeforeAPriceChange : public PriceSaleTest<KeyedBeforeChangeCase> {
 protected:
  // Whether the sale's order is still open.
  bool sale_open(const std::string& sale) {
    return station().stored("SELECT COUNT(*) FROM orders WHERE deleted_at IS NULL AND d_move IS NULL AND id = '" +
                            sale + "'") != "0";
  }
  // A sale armed after the change, the core killed before its preset went; the pour keyed while
  // the core is down, ended then or held running until the core has taken it up once started
  // again. The pour is billed on its own at the pump's price, the sale nothing of it.
  void sale_open_as_a_pour_is_keyed(const dorvant::fakes::SimNozzle& before) {
    const auto& c = GetParam();
    auto& pump = station().pump();
    ASSERT_NO_FATAL_FAILURE(new_catalogue_price());
    if (c.held) {
      ASSERT_NO_FATAL_FAILURE(hold_a_sale_for_the_count_then_kill("1"));
    } else {
      ASSERT_NO_FATAL_FAILURE(arm_a_sale_then_kill("1"));
    }
    const auto sale = open_sale();
    ASSERT_FALSE(sale.empty()) << books();
    pump.lift(1);
    if (!c.while_down) pump.hold_pour_at(1, c.poured / 2);
    pump.pour_at_pump(1, c.poured);
    if (c.while_down) {
      ASSERT_TRUE(wait_for([&] { return !pump.nozzle_now(1).fueling; })) << "the pump never poured\n" << books();
      pump.hang_up(1);
    }
    ASSERT_TRUE(station().start()) << books();
    if (!c.while_down) {
      // The pump asked on and on with the pour running: the core has seen it.
      ASSERT_NO_FATAL_FAILURE(requests(30));
      ASSERT_TRUE(pump.nozzle_now(1).fueling) << books();
      pump.hold_pour_at(1, std::nullopt);
      ASSERT_TRUE(wait_for([&] { return !pump.nozzle_now(1).fueling; })) << "the pump never poured\n" << books();
      pump.hang_up(1);
    }
    // The keyed pour's order: another than the sale's, billed at the pump's price, as the pump's
    // amount counted since `before`.
    const auto keyed = [&] {
      return station().stored(
          "SELECT CAST(ROUND(o.summ) AS INTEGER) || ' ' || CAST(ROUND(f.amount) AS INTEGER) FROM orders o JOIN "
          "order_items i ON i.order_id = o.id JOIN fueling_order f ON f.order_item_id = i.id WHERE o.deleted_at IS "
          "NULL AND f.d_move IS NOT NULL AND o.id <> '" +
          sale + "' AND CAST(ROUND(f.volume * 100) AS INTEGER) = " + std::to_string(c.poured));
    };
    ASSERT_TRUE(wait_for([&] {
      return !keyed().empty() && dorvant::testing::billed_of(station()) == dorvant::testing::pump_totals_of(station());
    })) << "the keyed pour was never billed on its own\n"
        << books();
    const auto charged = std::to_string(std::uint64_t{c.poured} * 12500 / 100);
    EXPECT_EQ(keyed() + " " + std::to_string(pump.nozzle(1).total_amount - before.total_amount),
              charged + " " + charged + " " + charged)
        << books();
    EXPECT_EQ(billed_to(sale), "0") << "the sale bills the keyed pour\n" << books();
    // Armed again past the pour, the sale pours its own litre on the next lift, or is let go of
    // unpoured (its holds given back), the pump holding no preset of it.
    if (sale_open(sale)) {
      pump.lift(1);
      ASSERT_TRUE(wait_for([&] {
        const auto n = pump.nozzle_now(1);
        return !n.fueling && n.preset_volume == 0 && n.preset_amount == 0 && settled();
      })) << "the pump still holds the sale's preset, or the books never equal its totaliser\n"
          << books();
      pump.hang_up(1);
      const auto own = billed_to(sale);
      EXPECT_TRUE(own == "100" || own == "0") << books();
    }
    ASSERT_TRUE(wait_for([&] { return settled(); })) << books();
    ASSERT_TRUE(pay_open_orders());
    check_books();
  }
};

TEST_P(KeyedBeforeAPriceChange, ThePourIsBilledAtThePriceThePumpHeld) {
  const auto& c = GetParam();
  auto& pump = station().pump();
  ASSERT_NO_FATAL_FAILURE(wait_for_the_count());
  const auto before = pump.nozzle(1);
  if (c.sale_open) {
    ASSERT_NO_FATAL_FAILURE(sale_open_as_a_pour_is_keyed(before));
    return;
  }
  if (c.sale_let_go) {
    ASSERT_NO_FATAL_FAILURE(new_catalogue_price());
    ASSERT_NO_FATAL_FAILURE(arm_a_sale_then_kill("1"));
    ASSERT_TRUE(station().start()) << books();
    ASSERT_TRUE(wait_for([&] {
      return station().stored("SELECT COUNT(*) FROM orders WHERE deleted_at IS NULL AND d_move IS NULL") == "0";
    })) << "the sale the pump never poured stays\n"
        << books();
  }
  if (c.while_down) {
    station().stop();
    pump.lift(1);
    pump.pour_at_pump(1, c.poured);
    ASSERT_TRUE(wait_for([&] { return !pump.nozzle_now(1).fueling; })) << "the pump never poured\n" << books();
    ASSERT_TRUE(station().start()) << books();
  } else {
    pump.set_faults({.silent = true});
    pump.hold_pour_at(1, c.poured / 2);
    pump.lift(1);
    pump.pour_at_pump(1, c.poured);
    if (!c.sale_let_go) {
      ASSERT_NO_FATAL_FAILURE(new_catalogue_price());
    }
    pump.set_faults({});
    ASSERT_TRUE(wait_for([&] {
      return station().stored("SELECT COUNT(*) FROM fueling_order WHERE d_move IS NULL") == "1";
    })) << "the pour running was never taken up\n"
        << books();
    pump.hold_pour_at(1, std::nullopt);
  }
  const auto done = [&] { return settled(); };
  ASSERT_TRUE(dorvant::testing::sale_poured(station(), before.total_volume, c.poured, done, [&] { return books(); }));
  const auto charged = std::to_string(std::uint64_t{c.poured} * 12500 / 100);
  EXPECT_EQ(sale_books(before.total_amount), charged + " " + charged + " " + charged) << books();
  EXPECT_EQ(dorvant::testing::order_off_its_lines(station()), "") << books();
  ASSERT_TRUE(pay_open_orders());
  check_books();
}

INSTANTIATE_TEST_SUITE_P(Azt, KeyedBeforeAPriceChange,
                         ::testing::Values(KeyedBeforeChangeCase{"Azt", 65}, KeyedBeforeChangeCase{"Azt", 230},
                                           KeyedBeforeChangeCase{"Azt", 65, true},
                                           KeyedBeforeChangeCase{"Azt", 65, true, true},
                                           KeyedBeforeChangeCase{"Azt", 65, false, false, true},
                                           KeyedBeforeChangeCase{"Azt", 65, false, true, true},
                                           KeyedBeforeChangeCase{"Azt", 65, false, false, true, true},
                                           KeyedBeforeChangeCase{"Azt", 65, false, true, true, true}),
                         [](const ::testing::TestParamInfo<KeyedBeforeChangeCase>& info) {
                           return info.param.protocol + "_" + std::to_string(info.param.poured) +
                                  (info.param.sale_let_go ? "_SaleLetGo" : "") +
                                  (info.param.sale_open ? "_SaleOpen" : "") + (info.param.held ? "_Held" : "") +
                                  (info.param.while_down ? "_WhileDown" : "");
                         });

// Pours keyed at the pump while a write of the catalogue's new price is held back: the core
// started in the line's silence after the change, the staff's write held for the count, and
// killed as it kept its first reading, before the write could go; the pump still holds its 12500.
// A pour keyed while it is down then is found past a reading the till took after the new price
// started, and is billed at the 12500 the pump poured it at, each order's total its line's and
// the pump's amount (once it was priced at the new 13000, its line the pump's amount, its order's
// total the volume at 13000, and that paid).
// `written_again`: the core started once more in the silence and the staff's write made again,
// held as well, over two pours keyed while down, so the pump's figures of its last pour do not
// explain what its totaliser shows and the two are billed from it, past the reading the till
// took after the new price started (once at the new 13000 there, beside a sale that would have
// been at the pump's 12500).
struct HeldWritePourCase {
  std::string protocol;
  bool written_again = false;
};

void PrintTo(const HeldWritePourCase& c, std::ostream* os) {
  *os << c.protocol << (c.written_again ? ", written again" : "");
}

class HeldWritePour : public PriceSaleTest<HeldWritePourCase> {
 protected:
  // The pump's amount counted since `before`, and the live orders' totals, in hundredths.
  std::string charged_since(const dorvant::fakes::SimNozzle& before) {
    return std::to_string((station().pump().nozzle(1).total_amount - before.total_amount) * 100);
  }
  std::string billed_totals() {
    return station().stored(
        "SELECT CAST(ROUND(COALESCE(SUM(summ), 0) * 100) AS INTEGER) FROM orders WHERE deleted_at IS NULL");
  }
  void key_while_down(std::uint32_t volume) {
    auto& pump = station().pump();
    const auto at = pump.nozzle(1).total_volume;
    pump.lift(1);
    pump.pour_at_pump(1, volume);
    ASSERT_TRUE(wait_for([&] { return pump.nozzle_now(1).total_volume == at + volume; })) << books();
    pump.hang_up(1);
  }
};

TEST_P(HeldWritePour, IsBilledAtThePriceThePumpHolds) {
  auto& pump = station().pump();
  ASSERT_NO_FATAL_FAILURE(wait_for_the_count());
  ASSERT_NO_FATAL_FAILURE(wait_for_the_pumps_price());
  const auto before = pump.nozzle(1);
  ASSERT_NO_FATAL_FAILURE(new_catalogue_price());
  station().stop();
  ASSERT_NO_FATAL_FAILURE(key_while_down(50));
  pump.set_faults({.silent = true});
  ASSERT_TRUE(station().start({{"DORVANT_TEST_KILL_AT", "recovered order made"}})) << books();
  ASSERT_EQ(write_price(kHeldPriceNew), "ok") << books();
  pump.set_faults({});
  ASSERT_TRUE(wait_for([&] { return station().runner().exited(); })) << "the pour was never recovered\n" << books();
  ASSERT_EQ(pump.nozzle(1).price, 12500u) << "the held write went\n" << books();
  if (GetParam().written_again) {
    ASSERT_NO_FATAL_FAILURE(key_while_down(70));
    ASSERT_NO_FATAL_FAILURE(key_while_down(72));
    pump.set_faults({.silent = true});
    ASSERT_TRUE(station().start()) << books();
    ASSERT_EQ(write_price(kHeldPriceNew), "ok") << books();
    pump.set_faults({});
  } else {
    ASSERT_NO_FATAL_FAILURE(key_while_down(142));
    ASSERT_TRUE(station().start()) << books();
  }
  ASSERT_TRUE(wait_for([&] { return settled() && billed_totals() == charged_since(before); }))
      << "the pours are not billed at the pump's price\n"
      << books();
  EXPECT_EQ(dorvant::testing::order_off_its_lines(station()), "") << books();
  ASSERT_TRUE(pay_open_orders());
  check_books();
}

INSTANTIATE_TEST_SUITE_P(Protocols, HeldWritePour,
                         ::testing::Values(HeldWritePourCase{"BlueSky"}, HeldWritePourCase{"Korvane"},
                                           HeldWritePourCase{"Sanki"}, HeldWritePourCase{"Genuine"},
                                           HeldWritePourCase{"Azt"}, HeldWritePourCase{"Genuine", true},
                                           HeldWritePourCase{"Azt", true}),
                         [](const ::testing::TestParamInfo<HeldWritePourCase>& info) {
                           return info.param.protocol + (info.param.written_again ? "_WrittenAgain" : "");
                         });

// Pours keyed at the pump after the catalogue's price changed, where the till never set a price
// there and no write was made: the pump keeps its 12500. The first, keyed while the core was down,
// is adopted from the pump's record of it (1 l for 12500). Two more keyed while it is down again
// are found on the totaliser past a reading the till took after the change, and are billed at the
// pump's 12500 too: on Azt, which cannot say its price, the first pour's record told it (once they
// were at the new 13000, the price when that reading was taken: 18460 for the pump's 17750).
class KeyedAfterAChange : public HeldWritePour {};

TEST_P(KeyedAfterAChange, ThePoursAreBilledAtThePriceThePumpHolds) {
  auto& pump = station().pump();
  ASSERT_NO_FATAL_FAILURE(wait_for_the_count());
  ASSERT_NO_FATAL_FAILURE(wait_for_the_pumps_price());
  const auto before = pump.nozzle(1);
  ASSERT_NO_FATAL_FAILURE(new_catalogue_price());
  const auto billed_at_the_pumps = [&] { return settled() && billed_totals() == charged_since(before); };
  station().stop();
  ASSERT_NO_FATAL_FAILURE(key_while_down(100));
  ASSERT_TRUE(station().start()) << books();
  ASSERT_TRUE(wait_for(billed_at_the_pumps)) << "the first pour is not billed at the pump's price\n" << books();
  // A reading taken after the change, at the count past the first pour.
  const auto read = [&] {
    return station().stored("SELECT COUNT(*) FROM nozzle_totaliser_readings WHERE volume_total = " +
                            std::to_string(pump.nozzle(1).total_volume));
  };
  ASSERT_TRUE(wait_for([&] { return read() != "0"; })) << books();
  station().stop();
  ASSERT_NO_FATAL_FAILURE(key_while_down(70));
  ASSERT_NO_FATAL_FAILURE(key_while_down(72));
  ASSERT_TRUE(station().start()) << books();
  ASSERT_TRUE(wait_for(billed_at_the_pumps)) << "the pours are not billed at the pump's price\n" << books();
  EXPECT_EQ(dorvant::testing::order_off_its_lines(station()), "") << books();
  ASSERT_TRUE(pay_open_orders());
  check_books();
}

INSTANTIATE_TEST_SUITE_P(Protocols, KeyedAfterAChange,
                         ::testing::Values(HeldWritePourCase{"Azt"}, HeldWritePourCase{"Genuine"}),
                         [](const ::testing::TestParamInfo<HeldWritePourCase>& info) { return info.param.protocol; });

}  // namespace
}  // namespace dorvant::headless

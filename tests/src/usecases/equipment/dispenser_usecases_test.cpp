/*
 * Runs the use cases that save, delete and restore dispensers, their nozzles and their ports
 * against a station built for each test. Setup follows ownership: a port is saved first, its id
 * goes into a dispenser, and the dispenser's id goes into a nozzle. After a call the tests compare
 * up to three places that must agree: the database row, the row's pending record in the sync
 * queue, and the in-memory map that the context shares between calls. Steps within a test build on
 * one another, so row versions and free addresses depend on the order of the calls.
 */
#include "usecases/equipment/dispenser_usecases.hpp"

#include <gtest/gtest.h>

#include "usecases/equipment/equipment_usecases.hpp"
#include "repositories/equipment/dispenser_repository.hpp"
#include "station/port_reload.hpp"
#include "src/station/station_fixture.hpp"
#include "support/time_text.hpp"

namespace dorvant::usecases {
namespace {

using dorvant::testing::utc_of;
using records::DispenserDTO;
using records::DispenserEntity;
using records::DispenserProtocolType;
using records::DispenserType;
using records::NozzleDTO;
using records::NozzleEntity;

const sync::ChangeStamp kDispenserStamp{"till-7", "2026-05-01T10:00:00+00:00"};
// One hour after the stamp and with a fraction of a second, so a deletion time that lost its
// milliseconds or its offset text on the way to the database would no longer compare equal.
const std::string kDispenserLater = "2026-05-01T11:00:00.250+00:00";

// Reduces a result to one string so that a table can hold successes and failures side by side. The
// value of a success is dropped; an error reads as its kind, a dot and its text, for example
// "dispenser_error.dispenser_not_found".
template <class T>
std::string dispenser_outcome(const Result<T>& r) {
  return r ? "ok" : types::fmt_app_error(r.error());
}

// GoogleTest builds a new fixture object for each test, so rows, map entries and queue records
// never carry over from one test to the next.
class Dispensers : public ::testing::Test {
 protected:
  // Saves a port without an id, which makes it a new row, and hands back the generated id. A
  // failed save is recorded with its error text but does not stop the test at this point.
  std::string port(DispenserProtocolType protocol, std::string name = "/dev/ttyS0") {
    auto p = save_dispenser_port(ctx_, {std::nullopt, protocol, std::move(name), 9600}, kDispenserStamp);
    EXPECT_TRUE(p) << dispenser_outcome(p);
    return p ? *p->id : "";
  }
  // Leaves the id unset, so saving the result inserts a row. Tests that want an update set the id
  // on the returned DTO themselves.
  DispenserDTO dispenser_dto(std::optional<std::string> port_id, std::uint8_t base,
                             DispenserType type = DispenserType::FuelLiquid) {
    DispenserDTO d;
    d.name = "Колонка";
    d.base_address = base;
    d.port_id = std::move(port_id);
    d.dispenser_type = type;
    return d;
  }
  DispenserEntity dispenser(std::optional<std::string> port_id, std::uint8_t base,
                            DispenserType type = DispenserType::FuelLiquid) {
    auto d = save_dispenser(ctx_, dispenser_dto(std::move(port_id), base, type), kDispenserStamp);
    EXPECT_TRUE(d) << dispenser_outcome(d);
    return d ? *d : DispenserEntity{};
  }
  // Takes only the id from the dispenser, so an entity that was never saved works too, as long as
  // its id is set. Passing a nozzle id turns the save from an insert into an update of that row.
  NozzleDTO nozzle_dto(const DispenserEntity& d, std::uint8_t address, std::optional<std::string> id = std::nullopt) {
    NozzleDTO n;
    n.id = std::move(id);
    n.dispenser_id = *d.id;
    n.address = address;
    return n;
  }
  NozzleEntity nozzle(const DispenserEntity& d, std::uint8_t address) {
    auto n = save_nozzle(ctx_, nozzle_dto(d, address), kDispenserStamp);
    EXPECT_TRUE(n) << dispenser_outcome(n);
    return n ? *n : NozzleEntity{};
  }
  // The version the row's pending change record carries (the queue keeps one per row).
  std::string queued(const std::string& id) {
    return station_.text("SELECT version FROM sync_queue WHERE entity_id = '" + id + "' ORDER BY id DESC LIMIT 1");
  }
  // Reads the database directly, past the use cases and the map. A NULL column and a row that does
  // not exist both come back as "<null>", so that answer alone does not tell them apart.
  std::string column(const std::string& table, const std::string& id, const std::string& col) {
    return station_.text("SELECT " + col + " FROM " + table + " WHERE id = '" + id + "'");
  }
  // Reads the in-memory map, not the database. A dispenser missing from the map gives an empty
  // list, the same as one without nozzles.
  std::vector<std::uint8_t> map_addresses(const std::string& dispenser_id) {
    std::vector<std::uint8_t> out;
    // value_or returns a temporary and nozzles is a member of it, so the loop's reference keeps
    // the whole entity alive until the loop ends.
    for (const auto& n : ctx_.dispensers().get(dispenser_id).value_or(DispenserEntity{}).nozzles)
      out.push_back(n.address);
    return out;
  }

  station::testing::Station station_;
  // Must stay declared after station_: members are initialised in declaration order, and this one
  // is built from the station.
  station::CommandContext ctx_ = station_.context();
};

// The first dispenser holds address 3 on the Sanki port and an EV charger sits at 5. The table
// then tries saves around those two, and the checks at the end show which of them reached the row.
TEST_F(Dispensers, SavingADispenserChecksItsPortAndBaseAddress) {
  const auto sanki = port(DispenserProtocolType::Sanki);
  const auto shelf = port(DispenserProtocolType::Shelf, "/dev/ttyS1");
  const auto first = dispenser(sanki, 3);
  EXPECT_EQ(first.version, 1);
  EXPECT_EQ(first.created_at, first.updated_at);
  EXPECT_EQ(first.port->protocol, DispenserProtocolType::Sanki);
  EXPECT_EQ(queued(*first.id), "1");
  EXPECT_TRUE(ctx_.dispensers().contains(*first.id));
  dispenser(sanki, 5, DispenserType::EvCharger);  // EV chargers neither check nor block

  // Uses a free address on the other port, so the address checks pass and the volume alone decides
  // the outcome.
  auto with_volume = [&](std::string text) {
    auto d = dispenser_dto(shelf, 9);
    d.max_single_volume = types::Decimal::parse(text).value();
    return d;
  };
  // Address 4 is free on the Sanki port, so the outcome depends on whether a row with the given id
  // exists.
  auto with_id = [&](std::string id) {
    auto d = dispenser_dto(sanki, 4);
    d.id = std::move(id);
    return d;
  };
  struct Case {
    std::string what;
    DispenserDTO dto;
    std::string expect;
  };
  // The cases run in order against the same data. "taken" has to come before "same dispenser
  // again", because that last save moves the first dispenser from 3 to 4 and frees address 3. The
  // upper limit belongs to the protocol: 99 for Sanki, 255 for Shelf.
  const std::vector<Case> cases{
      {"Sanki ceiling", dispenser_dto(sanki, 100), "dispenser_error.базовый адрес 100 вне 1..99"},
      {"zero", dispenser_dto(shelf, 0), "dispenser_error.базовый адрес 0 вне 1..255"},
      {"taken", dispenser_dto(sanki, 3), "dispenser_error.базовый адрес 3 уже занят другой колонкой на этом порту"},
      {"taken by an EV charger only", dispenser_dto(sanki, 5), "ok"},
      {"no port", dispenser_dto(std::nullopt, 7), "dispenser_error.dispenser_without_port"},
      {"unknown port", dispenser_dto("nope", 7), "db_data_not_found.dispenser_port_not_found"},
      {"EV without port at 0", dispenser_dto(std::nullopt, 0, DispenserType::EvCharger), "ok"},
      {"zero volume", with_volume("0"), "validation_error.max_single_volume_not_positive"},
      {"positive volume", with_volume("0.01"), "ok"},
      {"id of no row", with_id("nope"), "database_error.None of the records are updated"},
      {"same dispenser again", with_id(*first.id), "ok"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dispenser_outcome(save_dispenser(ctx_, c.dto, kDispenserStamp)), c.expect) << c.what;
  }
  // An update that matches no row must not insert one under the unknown id.
  EXPECT_EQ(column("dispensers", "nope", "id"), "<null>");
  // One row has base address 9: the zero volume was refused, so only the save with 0.01 created
  // it.
  EXPECT_EQ(station_.text("SELECT max_single_volume FROM dispensers WHERE base_address = 9"), "0.01");
  // Version 1 from the insert plus the single accepted save by id gives 2; the refused saves in
  // between left the row alone. The creation time survives the update.
  EXPECT_EQ(column("dispensers", *first.id, "version"), "2");
  EXPECT_EQ(column("dispensers", *first.id, "created_at"), first.created_at);
}

// Two dispensers share a Sanki port and two share a BlueSky port, because the scope of a nozzle
// address differs. On Sanki, address 3 may be used by both dispensers; on BlueSky it may be used
// once on the whole port.
TEST_F(Dispensers, NozzleAddressesFollowTheProtocolTheDispenserAndThePort) {
  const auto sanki = port(DispenserProtocolType::Sanki);
  const auto bus = port(DispenserProtocolType::BlueSky, "/dev/ttyS1");
  const auto left = dispenser(sanki, 1);
  const auto right = dispenser(sanki, 2);
  const auto a = dispenser(bus, 1);
  const auto b = dispenser(bus, 2);
  const auto first = nozzle(left, 3);
  EXPECT_EQ(first.version, 1);
  EXPECT_EQ(queued(*first.id), "1");
  EXPECT_EQ(map_addresses(*left.id), std::vector<std::uint8_t>{3});
  nozzle(a, 3);

  DispenserEntity absent;
  absent.id = "nope";
  // Adds a tank id that matches no tank and an order id. Neither makes the save fail; what becomes
  // of them is checked after the table.
  auto dto_of = [&](NozzleDTO dto, std::optional<std::string> tank) {
    dto.tank_id = std::move(tank);
    dto.fueling_order_id = "order-1";
    return dto;
  };
  struct Case {
    std::string what;
    NozzleDTO dto;
    std::string expect;
  };
  // Again order matters: the last case adds address 4 to the left dispenser, which gives the two
  // nozzles counted below. The case with an unknown id uses the free address 5, so it gets past
  // the address check and fails on the update itself.
  const std::vector<Case> cases{
      {"Sanki ceiling", nozzle_dto(left, 10), "dispenser_error.адрес 10 вне 1..9 для этого протокола"},
      {"taken on the dispenser", nozzle_dto(left, 3), "dispenser_error.адрес 3 уже занят другим рукавом этой колонки"},
      {"Sanki sides share addresses", nozzle_dto(right, 3), "ok"},
      {"taken on the port", nozzle_dto(b, 3), "dispenser_error.адрес 3 уже занят рукавом другой колонки на этом порту"},
      {"free on the port", nozzle_dto(b, 4), "ok"},
      {"the same nozzle again", nozzle_dto(left, 3, *first.id), "ok"},
      {"id of no row", nozzle_dto(left, 5, "nope"), "database_error.None of the records are updated"},
      {"dispenser not in the map", nozzle_dto(absent, 1), "dispenser_error.dispenser_not_found"},
      {"order and unknown tank", dto_of(nozzle_dto(left, 4), "no-tank"), "ok"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dispenser_outcome(save_nozzle(ctx_, c.dto, kDispenserStamp)), c.expect) << c.what;
  }
  EXPECT_EQ(column("nozzles", *first.id, "version"), "2");
  // The tank id is stored as given although no such tank exists.
  const auto stored = station_.text("SELECT count(*) FROM nozzles WHERE tank_id = 'no-tank'");
  EXPECT_EQ(stored, "1");
  // Reading from the store leaves the tank empty when its id matches nothing, and the order id
  // sent with the save does not come back.
  const auto listed = get_nozzles(ctx_.store(), *left.id).value();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_FALSE(listed[1].tank);
  EXPECT_FALSE(listed[1].fueling_order_id);

  // A dispenser whose map record lost its port cannot take fuel nozzles.
  ctx_.dispensers().write(*a.id).value()->port.reset();
  // Address 7 is in range and free on this port, and the database row still names its port. The
  // refusal therefore shows that the check looks at the map's entry.
  EXPECT_EQ(dispenser_outcome(save_nozzle(ctx_, nozzle_dto(a, 7), kDispenserStamp)),
            "dispenser_error.dispenser_without_port");
}

// An EV charger's nozzles ignore the address in the DTO: four saves that each ask for 200 get 1,
// 2, 3 and 4.
TEST_F(Dispensers, EvConnectorsTakeTheLowestFreeAddressAndDeletedNozzlesAreRevived) {
  const auto ev = dispenser(std::nullopt, 0, DispenserType::EvCharger);
  const auto n1 = nozzle(ev, 200);
  const auto n2 = nozzle(ev, 200);
  const auto n3 = nozzle(ev, 200);
  const auto n4 = nozzle(ev, 200);
  EXPECT_EQ(std::vector<int>({n1.address, n2.address, n3.address, n4.address}), std::vector<int>({1, 2, 3, 4}));
  ASSERT_TRUE(delete_nozzle(ctx_, *n3.id, utc_of(kDispenserLater)));
  EXPECT_EQ(nozzle(ev, 9).id, n3.id);  // 1, 2, 4 live: the new one takes 3, reviving the deleted row
  EXPECT_EQ(column("nozzles", *n3.id, "deleted_at"), "<null>");
  // Insert, deletion and revival each add one: 1, 2, 3. The creation time stays that of the first
  // insert, and the row count stays at four because nothing new was inserted.
  EXPECT_EQ(column("nozzles", *n3.id, "version"), "3");
  EXPECT_EQ(column("nozzles", *n3.id, "created_at"), n3.created_at);
  EXPECT_EQ(station_.text("SELECT count(*) FROM nozzles"), "4");
  ASSERT_TRUE(delete_nozzle(ctx_, *n2.id, utc_of(kDispenserLater)));
  // Saving the nozzle at 4 again with 1 and 3 live moves it to 2.
  EXPECT_EQ(save_nozzle(ctx_, nozzle_dto(ev, 4, *n4.id), kDispenserStamp)->address, 2);
}

// The map's entry carries state that the DTOs do not supply, such as the selected nozzle and a
// running pour. Saves and restorations refresh the stored fields in that entry and must carry the
// running state over.
TEST_F(Dispensers, SavesAndRestorationsKeepWhatTheMapKnowsAtRunTime) {
  const auto line = port(DispenserProtocolType::BlueSky);
  const auto d = dispenser(line, 1);
  const auto n = nozzle(d, 1);
  {
    // The write handle lives in its own block, so it is released before the calls below work on
    // the same entry.
    auto entry = ctx_.dispensers().write(*d.id).value();
    entry->selected_nozzle_id = n.id;
    entry->fueling_state.start = true;
    entry->settling = records::SettlingState{};
    entry->nozzles[0].fueling_order_id = "order-1";
  }
  // A failed ASSERT in here leaves only the lambda, not the test. It still has to precede the line
  // that reads nozzles[0], which needs an element to exist.
  auto check = [&](const std::string& after) {
    const auto running = ctx_.dispensers().get(*d.id).value();
    EXPECT_EQ(running.selected_nozzle_id, n.id) << after;
    EXPECT_TRUE(running.fueling_state.start) << after;
    EXPECT_TRUE(running.settling) << after;
    ASSERT_EQ(running.nozzles.size(), 1u) << after;
    EXPECT_EQ(running.nozzles[0].fueling_order_id, "order-1") << after;
  };
  auto renamed = dispenser_dto(line, 1);
  renamed.id = d.id;
  renamed.name = "Новое имя";
  ASSERT_TRUE(save_dispenser(ctx_, renamed, kDispenserStamp));
  EXPECT_EQ(ctx_.dispensers().get(*d.id)->name, "Новое имя");
  check("dispenser saved");
  // This DTO names no order, yet the map's nozzle must keep "order-1" after the save while its
  // tank changes.
  auto retank = nozzle_dto(d, 1, n.id);
  retank.tank_id = "t-1";
  ASSERT_TRUE(save_nozzle(ctx_, retank, kDispenserStamp));
  EXPECT_EQ(ctx_.dispensers().get(*d.id)->nozzles[0].tank_id, "t-1");
  check("nozzle saved");
  // Neither row is deleted at this point; restoring a live one is accepted and must not reset the
  // pour.
  ASSERT_TRUE(restore_dispenser(ctx_, *d.id, utc_of(kDispenserLater)));
  check("dispenser restored");
  ASSERT_TRUE(restore_nozzle(ctx_, *n.id, utc_of(kDispenserLater)));
  check("nozzle restored");

  // Nothing a pour uses can be deleted meanwhile.
  EXPECT_EQ(dispenser_outcome(delete_nozzle(ctx_, *n.id, utc_of(kDispenserLater))),
            "dispenser_error.fueling_in_progress");
  EXPECT_EQ(dispenser_outcome(delete_nozzle_permanent(ctx_, *n.id)), "dispenser_error.fueling_in_progress");
  EXPECT_EQ(dispenser_outcome(delete_dispenser(ctx_, *d.id, utc_of(kDispenserLater))),
            "dispenser_error.fueling_in_progress");
  EXPECT_EQ(dispenser_outcome(delete_dispenser_permanent(ctx_, *d.id)), "dispenser_error.fueling_in_progress");
  EXPECT_EQ(dispenser_outcome(delete_dispenser_port(ctx_, line, utc_of(kDispenserLater))),
            "dispenser_error.fueling_in_progress");
  EXPECT_EQ(dispenser_outcome(delete_dispenser_port_permanent(ctx_, line)), "dispenser_error.fueling_in_progress");
  // The refused calls must leave no trace: a deletion time here would mean that rows were written
  // before the pour was checked.
  EXPECT_EQ(column("nozzles", *n.id, "deleted_at"), "<null>");
  EXPECT_EQ(column("dispenser_ports", line, "deleted_at"), "<null>");
}

// Both dispensers share a BlueSky port, where an address is unique. The nozzle keeps address 1
// during the move, because its own old place does not count against it.
TEST_F(Dispensers, MovingANozzleTakesItOutOfTheDispenserItLeft) {
  const auto line = port(DispenserProtocolType::BlueSky);
  const auto a = dispenser(line, 1);
  const auto b = dispenser(line, 2);
  const auto n = nozzle(a, 1);
  auto moved = nozzle_dto(b, 1, n.id);
  ASSERT_EQ(dispenser_outcome(save_nozzle(ctx_, moved, kDispenserStamp)), "ok");
  EXPECT_TRUE(map_addresses(*a.id).empty());
  EXPECT_EQ(map_addresses(*b.id), std::vector<std::uint8_t>{1});
  // The index from nozzle id to dispenser id has to follow the move along with the two map
  // entries.
  EXPECT_EQ(ctx_.nozzle_index().copy().at(*n.id), *b.id);
}

// One nozzle is deleted beforehand with an earlier time. Deleting the dispenser must stamp the two
// live nozzles and leave that third one with its own time.
TEST_F(Dispensers, DeletingADispenserDeletesItsLiveNozzlesFirst) {
  const auto line = port(DispenserProtocolType::BlueSky);
  const auto d = dispenser(line, 1);
  const auto n1 = nozzle(d, 1);
  const auto n2 = nozzle(d, 2);
  const auto gone = nozzle(d, 3);
  ASSERT_TRUE(delete_nozzle(ctx_, *gone.id, utc_of("2026-05-01T10:30:00+00:00")));
  // Read after the setup, so only the deletion that follows can account for a higher number.
  const auto generation = station::port_reload_generation();

  // The count covers the dispenser alone, although two nozzles are deleted with it.
  EXPECT_EQ(delete_dispenser(ctx_, *d.id, utc_of(kDispenserLater)).value(), 1);
  EXPECT_GT(station::port_reload_generation(), generation);
  for (const auto& n : {n1, n2}) {
    EXPECT_EQ(column("nozzles", *n.id, "deleted_at"), kDispenserLater);
    // A soft deletion queues its change record with version 0, while the row's own version moves
    // on, as the dispenser's does below from 1 to 2.
    EXPECT_EQ(queued(*n.id), "0");
  }
  EXPECT_EQ(column("nozzles", *gone.id, "deleted_at"), "2026-05-01T10:30:00+00:00");
  EXPECT_EQ(queued(*gone.id), "0");
  EXPECT_EQ(column("dispensers", *d.id, "deleted_at"), kDispenserLater);
  EXPECT_EQ(column("dispensers", *d.id, "updated_at"), kDispenserLater);
  EXPECT_EQ(column("dispensers", *d.id, "version"), "2");
  EXPECT_EQ(column("dispensers", *d.id, "device_id"), "till-7");
  EXPECT_EQ(queued(*d.id), "0");
  EXPECT_FALSE(ctx_.dispensers().contains(*d.id));
  EXPECT_FALSE(ctx_.nozzle_index().copy().contains(*n1.id));
  EXPECT_EQ(dispenser_outcome(delete_dispenser(ctx_, *d.id, utc_of(kDispenserLater))),
            "db_data_not_found.dispenser_not_found");

  // The dispenser comes back alone; each nozzle comes back by itself.
  const auto restored = restore_dispenser(ctx_, *d.id, utc_of(kDispenserLater)).value();
  // Insert 1, deletion 2, restoration 3; the queue's record goes from 0 back to the row's real
  // version.
  EXPECT_EQ(restored.version, 3);
  EXPECT_FALSE(restored.deleted_at);
  EXPECT_TRUE(restored.nozzles.empty());
  EXPECT_EQ(queued(*d.id), "3");
  EXPECT_EQ(restore_nozzle(ctx_, *n1.id, utc_of(kDispenserLater))->version, 3);
  EXPECT_EQ(map_addresses(*d.id), std::vector<std::uint8_t>{1});
  EXPECT_EQ(dispenser_outcome(restore_dispenser(ctx_, "nope", utc_of(kDispenserLater))),
            "db_data_not_found.dispenser_not_found");
  EXPECT_EQ(dispenser_outcome(restore_nozzle(ctx_, "nope", utc_of(kDispenserLater))),
            "db_data_not_found.nozzle_not_found");

  // A live nozzle took the address meanwhile: the restoration is refused and the row stays deleted.
  ASSERT_TRUE(save_nozzle(ctx_, nozzle_dto(restored, 3, *n1.id), kDispenserStamp));
  // The error is of the database kind, not one of the address checks' messages, and only that
  // prefix is compared.
  EXPECT_TRUE(
      dispenser_outcome(restore_nozzle(ctx_, *gone.id, utc_of(kDispenserLater))).starts_with("database_error."));
  EXPECT_EQ(column("nozzles", *gone.id, "deleted_at"), "2026-05-01T10:30:00+00:00");

  // Gone for good; its nozzle rows stay, with no change record.
  EXPECT_EQ(delete_dispenser_permanent(ctx_, *d.id).value(), 1);
  // Repeating a permanent deletion reports zero rows instead of the "not found" error that a
  // repeated soft deletion gives.
  EXPECT_EQ(delete_dispenser_permanent(ctx_, *d.id).value(), 0);
  EXPECT_EQ(delete_nozzle_permanent(ctx_, *n2.id).value(), 1);
  EXPECT_EQ(delete_nozzle_permanent(ctx_, *n2.id).value(), 0);
  // The record left by the restoration is still the latest one, so a permanent deletion queues
  // nothing.
  EXPECT_EQ(queued(*d.id), "3");
  EXPECT_FALSE(ctx_.dispensers().contains(*d.id));
  // Of the three nozzles only n2 was removed for good, which leaves n1 and the one deleted first.
  EXPECT_EQ(station_.text("SELECT count(*) FROM nozzles WHERE dispenser_id = '" + *d.id + "'"), "2");
}

// Writes values with plain SQL that do not fit the entity's fields, then checks that loading
// replaces or drops each one instead of failing.
TEST_F(Dispensers, StoredValuesLoadLeniently) {
  const auto line = port(DispenserProtocolType::Sanki);
  const auto d = dispenser(line, 1);
  // With a camera in the table, the missing camera below follows from an id that matches none, not
  // from an empty table.
  ASSERT_TRUE(
      save_camera(ctx_.store(), {std::nullopt, records::CameraType::Local, "Cam", "127.0.0.1"}, kDispenserStamp));
  station_.exec(
      "UPDATE dispensers SET state = 'Sleeping', dispenser_type = 'evcharger', base_address = 300, "
      "max_single_volume = 'lots', camera_id = 'no-camera' WHERE id = '" +
      *d.id + "'");
  station_.exec("UPDATE dispenser_ports SET protocol = 'sanki', deleted_at = '2026-01-01T00:00:00+00:00'");
  const auto all = get_all_dispensers(ctx_.store()).value();
  ASSERT_EQ(all.size(), 1u);
  const auto& loaded = all[0];
  // Names are matched by exact case, so 'evcharger' falls back to FuelLiquid and the port's
  // 'sanki' to BlueSky. Address 300 does not fit in eight bits and loads as 1, not as the 44 that
  // truncation would give. An unreadable volume becomes no volume.
  EXPECT_EQ(loaded.state, records::DispenserState::Active);
  EXPECT_EQ(loaded.dispenser_type, DispenserType::FuelLiquid);
  EXPECT_EQ(loaded.base_address, 1);
  EXPECT_FALSE(loaded.max_single_volume);
  EXPECT_FALSE(loaded.camera);
  EXPECT_EQ(loaded.camera_id, "no-camera");
  ASSERT_TRUE(loaded.port);  // a soft-deleted port stays attached
  EXPECT_EQ(loaded.port->protocol, DispenserProtocolType::BlueSky);
  EXPECT_TRUE(loaded.port->deleted_at);
  // An unknown charge point is a success with an empty list, not an error.
  EXPECT_EQ(repositories::load_dispensers_for_charge_point(ctx_.store(), "cp")->size(), 0u);
  // Until its first poll answers, a loaded dispenser is an idle pump: nozzle down, nothing else.
  const records::DispenserFuelingState idle{.nozzle_down = true};
  EXPECT_EQ(loaded.fueling_state, idle);
  EXPECT_EQ(ctx_.dispensers().get(*d.id)->fueling_state, idle) << "the map's entry after the save";
}

// Ports differ from dispensers here: a soft deletion leaves updated_at and version untouched, and
// an unknown id gives a count of 0 instead of an error.
TEST_F(Dispensers, PortSoftDeletionStampsOnlyItsTime) {
  const auto line = port(DispenserProtocolType::Genuine);
  const auto before = column("dispenser_ports", line, "updated_at");
  EXPECT_EQ(delete_dispenser_port(ctx_, line, utc_of(kDispenserLater)).value(), 1);
  EXPECT_EQ(delete_dispenser_port(ctx_, "nope", utc_of(kDispenserLater)).value(), 0);
  EXPECT_EQ(column("dispenser_ports", line, "deleted_at"), kDispenserLater);
  EXPECT_EQ(column("dispenser_ports", line, "updated_at"), before);
  EXPECT_EQ(column("dispenser_ports", line, "version"), "1");
  EXPECT_EQ(queued(line), "0");
  EXPECT_EQ(list_dispenser_ports(ctx_.store(), false)->size(), 0u);
  EXPECT_EQ(list_dispenser_ports(ctx_.store(), true)->size(), 1u);

  // A save by id brings it back, as does a restoration (also of a live port).
  auto again =
      save_dispenser_port(ctx_, {line, DispenserProtocolType::Azt, "/dev/ttyUSB0", 19200}, kDispenserStamp).value();
  EXPECT_FALSE(again.deleted_at);
  // The deletion did not count, so this save takes the version from 1 to 2, and restoring the now
  // live port makes it 3.
  EXPECT_EQ(again.version, 2);
  EXPECT_EQ(restore_dispenser_port(ctx_, line, utc_of(kDispenserLater))->version, 3);
  EXPECT_EQ(dispenser_outcome(restore_dispenser_port(ctx_, "nope", utc_of(kDispenserLater))),
            "db_data_not_found.dispenser_port_not_found");
  EXPECT_EQ(dispenser_outcome(save_dispenser_port(ctx_, {"nope", DispenserProtocolType::Azt, "x", 1}, kDispenserStamp)),
            "database_error.None of the records are updated");
  EXPECT_EQ(queued(line), "3");
  EXPECT_EQ(delete_dispenser_port_permanent(ctx_, line).value(), 1);
  EXPECT_EQ(queued(line), "3");
}

}  // namespace
}  // namespace dorvant::usecases

/*
 * Takes tanks and cameras through save, soft deletion, restoration and permanent deletion against
 * a station's database. These use cases receive the data store itself, so the results are read
 * from returned entities, listings, the sync queue and direct SQL. Each test follows one record
 * through its life, and the expected versions add up over the earlier calls. Direct SQL updates
 * put unusual values into the rows to show how loading treats them.
 */
#include "usecases/equipment/equipment_usecases.hpp"

#include <gtest/gtest.h>

#include "src/station/station_fixture.hpp"
#include "support/time_text.hpp"

namespace dorvant::usecases {
namespace {

using dorvant::testing::utc_of;
using records::CameraDTO;
using records::CameraType;
using records::TankDTO;

const sync::ChangeStamp kEquipmentStamp{"till-7", "2026-05-01T10:00:00+00:00"};
const std::string kEquipmentLater = "2026-05-01T11:00:00.250+00:00";

// Lets one string comparison cover both outcomes: a success of whatever type becomes "ok", an
// error its formatted text.
template <class T>
std::string equipment_outcome(const Result<T>& r) {
  return r ? "ok" : types::fmt_app_error(r.error());
}

class Equipment : public ::testing::Test {
 protected:
  const database::DataStore& store() { return *station_.store(); }
  // The version the row's pending change record carries (the queue keeps one per row).
  std::string queued(const std::string& id) {
    return station_.text("SELECT version FROM sync_queue WHERE entity_id = '" + id + "' ORDER BY id DESC LIMIT 1");
  }
  station::testing::Station station_;
};

// The product id matches no product. The tank is saved all the same and comes back with its
// product empty.
TEST_F(Equipment, TanksAreSavedDeletedRestoredAndReadLeniently) {
  TankDTO dto;
  dto.name = "Резервуар 1";
  dto.protocol = records::TankProtocolType::Arrow;
  dto.address = 200;
  dto.server_port = 8080;
  dto.port_speed = 9600;
  dto.product_id = "no-product";
  dto.balance = types::Decimal::parse("4500.5").value();
  dto.volume_max = types::Decimal::parse("20000").value();
  const auto tank = save_tank(store(), dto, kEquipmentStamp).value();
  EXPECT_EQ(tank.version, 1);
  EXPECT_EQ(tank.address, 200);
  EXPECT_EQ(tank.protocol, records::TankProtocolType::Arrow);
  EXPECT_FALSE(tank.product);
  EXPECT_EQ(tank.balance.to_string(), "4500.5");
  EXPECT_EQ(queued(*tank.id), "1");

  auto too_fast = dto;
  // Above 2,147,483,647, the largest signed 32-bit value; the save refuses it instead of storing a
  // wrapped number.
  too_fast.port_speed = 3'000'000'000u;
  EXPECT_EQ(equipment_outcome(save_tank(store(), too_fast, kEquipmentStamp)),
            "validation_error.port_speed_out_of_range");
  auto unknown = dto;
  unknown.id = "nope";
  EXPECT_EQ(equipment_outcome(save_tank(store(), unknown, kEquipmentStamp)),
            "database_error.None of the records are updated");

  // Pairs an SQL assignment with the check to run on the tank loaded after it.
  struct Case {
    std::string set;
    std::function<void(const records::TankEntity&)> check;
  };
  // Protocol names must match exactly, so another case or a trailing space gives no protocol. Port
  // 70000 exceeds 65535 and loads as empty, not as 4464, its value cut to 16 bits. Address 0 is
  // kept as a real value.
  const std::vector<Case> cases{
      {"protocol = 'arrow'", [](const auto& t) { EXPECT_FALSE(t.protocol); }},
      {"protocol = 'Arrow '", [](const auto& t) { EXPECT_FALSE(t.protocol); }},
      {"protocol = NULL", [](const auto& t) { EXPECT_FALSE(t.protocol); }},
      {"protocol = 'Korvane'", [](const auto& t) { EXPECT_EQ(t.protocol, records::TankProtocolType::Korvane); }},
      {"server_port = 70000", [](const auto& t) { EXPECT_FALSE(t.server_port); }},
      {"server_port = -1", [](const auto& t) { EXPECT_FALSE(t.server_port); }},
      {"port_speed = -1", [](const auto& t) { EXPECT_FALSE(t.port_speed); }},
      {"address = 0", [](const auto& t) { EXPECT_EQ(t.address, 0); }},
  };
  // The updates need no WHERE because there is one tank. They pile up from case to case, so each
  // check looks only at the column its own case has just set.
  for (const auto& c : cases) {
    station_.exec("UPDATE tanks SET " + c.set);
    const auto listed = list_tanks(store(), false).value();
    ASSERT_EQ(listed.size(), 1u) << c.set;
    c.check(listed[0]);
  }

  EXPECT_EQ(delete_tank(store(), *tank.id, utc_of(kEquipmentLater)).value(), 1);
  EXPECT_EQ(equipment_outcome(delete_tank(store(), *tank.id, utc_of(kEquipmentLater))),
            "db_data_not_found.tank_not_found");
  EXPECT_EQ(list_tanks(store(), false)->size(), 0u);
  EXPECT_EQ(list_tanks(store(), true)->at(0).deleted_at, kEquipmentLater);
  // Save 1, deletion 2, restoration 3. The direct SQL updates in the loop did not touch the
  // version.
  EXPECT_EQ(restore_tank(store(), *tank.id, utc_of(kEquipmentLater))->version, 3);
  EXPECT_EQ(restore_tank(store(), *tank.id, utc_of(kEquipmentLater))->version,
            4);  // a live tank is restored all the same
  EXPECT_EQ(equipment_outcome(restore_tank(store(), "nope", utc_of(kEquipmentLater))),
            "db_data_not_found.tank_not_found");
  EXPECT_EQ(queued(*tank.id), "4");
  EXPECT_EQ(delete_tank_permanent(store(), *tank.id).value(), 1);
  EXPECT_EQ(delete_tank_permanent(store(), *tank.id).value(), 0);
  // Removing the row for good leaves its last queue record as it was.
  EXPECT_EQ(queued(*tank.id), "4");
}

TEST_F(Equipment, CamerasAreSavedDeletedAndRestored) {
  // Later counts are relative to this one, so the test does not depend on how many cameras a new
  // station starts with.
  const auto seeded = list_cameras(store(), false)->size();
  const auto cam =
      save_camera(store(), CameraDTO{std::nullopt, CameraType::NetworkJpeg, "Въезд", "10.0.0.5"}, kEquipmentStamp);
  ASSERT_TRUE(cam);
  // The DTO had no id, so the save generated one: 36 characters, the length of a UUID written with
  // hyphens.
  EXPECT_EQ(cam->id->size(), 36u);
  EXPECT_EQ(cam->device_id, "till-7");
  EXPECT_EQ(queued(*cam->id), "1");
  EXPECT_EQ(station_.text("SELECT last_synced_at FROM cameras WHERE id = '" + *cam->id + "'"), "<null>");

  station_.exec("UPDATE cameras SET camera_type = 'local' WHERE id = '" + *cam->id + "'");
  // Camera types are matched by exact case too; an unrecognised one loads as Blocked. The check
  // relies on the new camera being last in the list.
  EXPECT_EQ(list_cameras(store(), false)->back().camera_type, CameraType::Blocked);

  EXPECT_EQ(delete_camera(store(), *cam->id, utc_of(kEquipmentLater)).value(), 1);
  EXPECT_EQ(equipment_outcome(delete_camera(store(), *cam->id, utc_of(kEquipmentLater))),
            "db_data_not_found.camera_not_found");
  EXPECT_EQ(list_cameras(store(), false)->size(), seeded);
  EXPECT_EQ(list_cameras(store(), true)->size(), seeded + 1);
  // Saving under the id of a deleted camera brings the row back with its first creation time.
  // Save, deletion and this save make version 3.
  const auto again =
      save_camera(store(), CameraDTO{cam->id, CameraType::Local, "Въезд", "10.0.0.6"}, kEquipmentStamp).value();
  EXPECT_FALSE(again.deleted_at);
  EXPECT_EQ(again.created_at, cam->created_at);
  EXPECT_EQ(again.version, 3);
  EXPECT_EQ(restore_camera(store(), *cam->id, utc_of(kEquipmentLater))->version, 4);
  EXPECT_EQ(equipment_outcome(save_camera(store(), CameraDTO{"", CameraType::Local, "x", "y"}, kEquipmentStamp)),
            "database_error.None of the records are updated");
  EXPECT_EQ(queued(*cam->id), "4");
  EXPECT_EQ(delete_camera_permanent(store(), *cam->id).value(), 1);
  // An unknown id is a count of zero here, while the repeated soft deletion above is an error.
  EXPECT_EQ(delete_camera_permanent(store(), "nope").value(), 0);
}

}  // namespace
}  // namespace dorvant::usecases

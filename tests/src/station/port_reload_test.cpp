/*
 * Checks when a configuration change restarts the dispenser ports. Stored dispensers are turned
 * into a sorted layout text, and a restart happens only when that text changes and the task still
 * carries the current generation. The fixture replaces loading and starting with fakes that count
 * starts, so no real port is opened. A last test covers a reload that comes before the application
 * state exists.
 */
#include "station/port_reload.hpp"

#include <gtest/gtest.h>

#include "src/station/log_capture.hpp"
#include "src/station/station_fixture.hpp"

namespace dorvant::station {
namespace {

// Builds a dispenser that passes the conditions for being polled: it has a port and, if the list
// is not empty, nozzles. Tests then take one condition away at a time. The port id is made before
// port_name is moved from.
records::DispenserEntity polled(std::string id, std::string port_name,
                                std::vector<std::pair<std::string, int>> nozzles) {
  records::DispenserEntity d;
  d.id = std::move(id);
  d.base_address = 3;
  d.port.emplace();
  d.port->id = "p-" + port_name;
  d.port->port_name = std::move(port_name);
  d.port->port_speed = 9600;
  d.port->protocol = records::DispenserProtocolType::Shelf;
  for (auto& [nid, address] : nozzles) {
    records::NozzleEntity n;
    n.id = nid;
    n.address = static_cast<std::uint8_t>(address);
    d.nozzles.push_back(n);
  }
  return d;
}

TEST(PortReloadTest, LayoutTextHoldsOnlyPolledDispensersSorted) {
  auto inactive = polled("d3", "COM1", {{"n5", 1}});
  inactive.state = records::DispenserState::Inactive;
  auto portless = polled("d4", "COM1", {{"n6", 1}});
  portless.port.reset();
  auto no_id_port = polled("d2", "COM2", {{"n3", 1}});
  no_id_port.port->id.reset();
  const std::vector<records::DispenserEntity> list = {
      polled("d1", "COM1", {{"n2", 2}, {"n1", 10}}), no_id_port, inactive, portless, polled("d5", "COM1", {}),
  };
  // Two of the five appear: d3 is inactive, d4 has no port and d5 has no nozzles. A missing port
  // id prints as "-", which sorts before "p-COM1". Nozzles are sorted by id, not by address, so
  // n1=10 comes before n2=2.
  EXPECT_EQ(sorted_lines(list), "-|COM2|9600|Shelf|d2|3|n3=1\np-COM1|COM1|9600|Shelf|d1|3|n1=10,n2=2");
  EXPECT_EQ(sorted_lines({}), "");
  EXPECT_EQ(sorted_lines({inactive, portless}), "");
}

class PortReloadRun : public ::testing::Test {
 protected:
  PortReloadRun() {
    auto services = std::make_shared<PortReloadServices>();
    // Captures the fixture, so a test changes what the next reload loads by editing stored or
    // fail_load.
    services->load_dispensers =
        [this](const database::DataStore&) -> types::Result<std::vector<records::DispenserEntity>> {
      if (fail_load) return std::unexpected(types::AppError::DBConnection());
      return stored;
    };
    services->start_port_manager = [this](const std::vector<records::DispenserEntity>& list) {
      ++starts;
      auto pm = std::make_shared<DispenserPortManager>();
      // The port manager carries the layout it was started with, which gives a later reload
      // something to compare its new text with.
      pm->layout = sorted_lines(list);
      // The second part is a callback that is handed the shared context; keeping the pointer lets
      // the test check that it is the very one held in the app state.
      return PortReloadServices::Started{pm, [this](std::shared_ptr<CommandContext> shared) { receiver_ctx = shared; }};
    };
    station.app().state.manage(services);
    station.app().state.manage(std::make_shared<CommandContext>(station.context()));
  }
  // Passes the newest generation, so the task is never taken for a stale one.
  void reload() { reload_dispenser_ports(station.app(), port_reload_generation()); }

  testing::Station station;
  std::vector<records::DispenserEntity> stored;
  bool fail_load = false;
  int starts = 0;
  std::shared_ptr<CommandContext> receiver_ctx;
};

TEST_F(PortReloadRun, RestartsOnlyWhenTheLayoutChanges) {
  const auto ctx = station.context();
  // Memory and store disagree on purpose: the reload must take the port from the store (COM7) but
  // keep the selected nozzle, which only memory knows.
  auto in_memory = polled("d1", "COM1", {{"n1", 1}});
  in_memory.selected_nozzle_id = "n1";
  ctx.dispensers().insert("d1", in_memory);

  reload();  // empty layout against no port manager: nothing to do
  EXPECT_EQ(starts, 0);

  stored = {polled("d1", "COM7", {{"n1", 1}})};
  testing::LogCapture log(kPortReloadTarget);
  reload();
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(ctx.dispensers().get("d1")->port->port_name, "COM7");
  EXPECT_EQ(ctx.dispensers().get("d1")->selected_nozzle_id, "n1");
  EXPECT_EQ(receiver_ctx, station.app().state.try_get<CommandContext>());
  EXPECT_EQ(log.lines(), std::vector<std::string>{"info dispenser ports reloaded after a configuration change"});

  stored[0].name = "renamed";  // outside the layout
  reload();
  EXPECT_EQ(starts, 1);

  request_port_reload(ctx);                                             // no executor here: only counted
  reload_dispenser_ports(station.app(), port_reload_generation() - 1);  // a stale task ends at once
  // This changes the layout from n1=1 to n1=2, so the stale generation is the only thing that
  // holds back the next call. The same data restarts the ports once the generation is current.
  stored[0].nozzles[0].address = 2;
  reload_dispenser_ports(station.app(), port_reload_generation() - 1);
  EXPECT_EQ(starts, 1);
  reload();
  EXPECT_EQ(starts, 2);

  fail_load = true;
  // The base address is part of the layout, so a load that succeeded would restart the ports; the
  // count stays at 2 because the load failed.
  stored[0].base_address = 9;
  reload();
  EXPECT_EQ(starts, 2);
  EXPECT_EQ(log.lines().back(), "warning port reload: dispensers not loaded: db_connection_error");
}

TEST(PortReloadStartup, SkippedWhileStarting) {
  // Nothing is placed in the app state here, so the reload ends with a warning and does not get as
  // far as loading dispensers.
  testing::Station station(/*with_state=*/false);
  testing::LogCapture log(kPortReloadTarget);
  reload_dispenser_ports(station.app(), port_reload_generation());
  EXPECT_EQ(log.lines(), std::vector<std::string>{"warning port reload skipped: app_starting"});
}

}  // namespace
}  // namespace dorvant::station

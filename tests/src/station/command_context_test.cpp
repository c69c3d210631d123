#include "station/command_context.hpp"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "repositories/settings/device_config_repository.hpp"
#include "src/station/station_fixture.hpp"

namespace dorvant::station {
namespace {

using testing::Station;

TEST(CommandContextTest, BuildFailsWithAppStartingUntilEveryHandleIsRegistered) {
  Station station(/*with_state=*/false);
  auto& app = station.app();
  EXPECT_EQ(build_command_context(app).error(), types::AppError::AppStarting());
  app.state.manage(station.store());
  EXPECT_EQ(build_command_context(app).error(), types::AppError::AppStarting());
  // The six others, one by one: the build fails until the last is there.
  app.state.manage(std::make_shared<ActiveOrders>());
  app.state.manage(std::make_shared<DispenserMap>());
  app.state.manage(std::make_shared<Session>());
  app.state.manage(std::make_shared<CurrentShift>());
  app.state.manage(std::make_shared<NozzleIndex>());
  EXPECT_EQ(require_command_context(app).error(), types::AppError::AppStarting());
  app.state.manage(std::make_shared<PortManagerSlot>());
  ASSERT_TRUE(require_command_context(app));
}

TEST(CommandContextTest, CopiesShareEverythingAndBuildsShareAllButActivityAndCache) {
  Station station;
  auto a = station.context();
  auto b = station.context();
  const auto copy = a;
  EXPECT_EQ(&a.session(), &b.session());
  EXPECT_EQ(&a.dispensers(), &b.dispensers());
  EXPECT_EQ(&a.nozzle_index(), &b.nozzle_index());
  EXPECT_EQ(&a.store(), &b.store());
  EXPECT_NE(&a.dispenser_activity(), &b.dispenser_activity());
  EXPECT_NE(&a.device_config_cache(), &b.device_config_cache());
  EXPECT_EQ(&a.device_config_cache(), &copy.device_config_cache());
  EXPECT_EQ(&a.dispenser_activity(), &copy.dispenser_activity());
}

TEST(CommandContextTest, DeviceIdIsTheUuidUntilDeviceIdIsSet) {
  Station station;
  station.exec("DELETE FROM device_config");
  const auto ctx = station.context();
  const auto first = current_device_id(ctx);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->size(), 36u);
  EXPECT_EQ(*first, station.text("SELECT device_uuid FROM device_config WHERE id = 'singleton'"));

  auto config = repositories::load_device_config(*station.store());
  config->device_id = "dev-42";
  ASSERT_TRUE(repositories::save_device_config(*station.store(), *config));
  EXPECT_EQ(current_device_id(station.context()).value(), "dev-42");
}

// The brief comes from a context's cached configuration while it is current, else from the
// station's brief cache while the configuration generation stands, else from the row alone,
// which fills the station's brief cache and leaves the context's as it was. Every writer of the
// configuration moves the generation; a write that does not is not seen.
TEST(CommandContextTest, TheBriefIsReadOnceUntilTheConfigurationChanges) {
  Station station;
  station.exec("DELETE FROM device_config");
  const auto fresh = station.context();
  const auto brief = device_config_brief(fresh);
  ASSERT_TRUE(brief);
  EXPECT_FALSE(fresh.device_config_cache().copy().has_value()) << "read alone";
  ASSERT_NE(fresh.device_config_brief_cache(), nullptr);
  EXPECT_TRUE(fresh.device_config_brief_cache()->copy().has_value());
  EXPECT_EQ(stamping_device_id(*brief), current_device_id(fresh).value());
  EXPECT_TRUE(fresh.device_config_cache().copy().has_value());

  station.exec("UPDATE device_config SET device_id = 'set-behind-the-caches'");
  EXPECT_EQ(stamping_device_id(device_config_brief(fresh).value()), brief->device_uuid) << "the context's";
  EXPECT_EQ(stamping_device_id(device_config_brief(station.context()).value()), brief->device_uuid) << "the station's";
  repositories::note_device_config_changed();
  EXPECT_EQ(stamping_device_id(device_config_brief(station.context()).value()), "set-behind-the-caches");

  auto config = repositories::load_device_config(*station.store());
  config->device_id = "saved";
  config->income_price_edit_allowed = !brief->income_price_edit_allowed;
  ASSERT_TRUE(repositories::save_device_config(*station.store(), *config));
  for (const auto& ctx : {fresh, station.context()}) {
    const auto after = device_config_brief(ctx).value();
    EXPECT_EQ(stamping_device_id(after), "saved") << "a save moves the generation";
    EXPECT_EQ(after.income_price_edit_allowed, !brief->income_price_edit_allowed);
  }
}

TEST(CommandContextTest, CachesAreIndependentButFollowEverySavedConfiguration) {
  Station station;
  const auto startup = station.context();
  const auto command = station.context();
  ASSERT_TRUE(current_device_id(startup));
  EXPECT_TRUE(startup.device_config_cache().copy().has_value());
  EXPECT_FALSE(command.device_config_cache().copy().has_value());

  ASSERT_TRUE(current_device_id(command));
  invalidate_device_config_cache(command);
  EXPECT_FALSE(command.device_config_cache().copy().has_value());
  EXPECT_TRUE(startup.device_config_cache().copy().has_value());

  // A pairing through any context reaches the long-lived start-up context too.
  auto config = repositories::load_device_config(*station.store());
  config->device_id = "paired-1";
  ASSERT_TRUE(repositories::save_device_config(*station.store(), *config));
  EXPECT_EQ(current_device_id(startup).value(), "paired-1");
}

TEST(CommandContextTest, AFailedLoadLeavesTheCacheEmpty) {
  Station station(/*with_state=*/false);
  station.app().state.manage(std::make_shared<database::DataStore>(nullptr, station.key()));
  register_station_state(station.app(), std::nullopt);
  const auto ctx = station.context();
  EXPECT_EQ(current_device_id(ctx).error(), types::AppError::DBConnection());
  EXPECT_FALSE(ctx.device_config_cache().copy().has_value());
}

TEST(CommandContextTest, ConcurrentFirstLoadsAllSucceedWithOneRow) {
  Station station;
  station.exec("DELETE FROM device_config");
  std::vector<std::thread> threads;
  std::vector<std::string> ids(8);
  std::vector<bool> ok(8);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    threads.emplace_back([&, i] {
      auto id = current_device_id(station.context());
      ok[i] = id.has_value();
      if (id) ids[i] = *id;
    });
  }
  for (auto& t : threads) t.join();
  for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_TRUE(ok[i]) << i;
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 1u);
  EXPECT_EQ(station.text("SELECT COUNT(*) FROM device_config"), "1");
}

}  // namespace
}  // namespace dorvant::station

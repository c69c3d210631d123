#include "station/port_reload.hpp"

#include <atomic>

#include <boost/asio/steady_timer.hpp>

#include "station/station_log.hpp"
#include "shared/host/executor.hpp"

namespace dorvant::station {

namespace {

std::atomic<std::uint64_t> g_generation{0};

// Gives the map's dispensers the port records read from the database.
void refresh_ports(const CommandContext& ctx, const std::vector<records::DispenserEntity>& stored) {
  for (const auto& d : stored) {
    if (!d.id) continue;
    if (auto entry = ctx.dispensers().write(*d.id)) (*entry)->port = d.port;
  }
}

}  // namespace

std::uint64_t port_reload_generation() { return g_generation.load(std::memory_order_acquire); }

void request_port_reload(const CommandContext& ctx) {
  const auto generation = g_generation.fetch_add(1, std::memory_order_acq_rel) + 1;
  auto& app = ctx.app();
  if (!app.executor) return;
  auto timer = std::make_shared<boost::asio::steady_timer>(app.executor->context(), kPortReloadDelay);
  timer->async_wait([timer, &app, generation](const boost::system::error_code& ec) {
    if (!ec) reload_dispenser_ports(app, generation);
  });
}

void reload_dispenser_ports(host::AppHandle& app, std::uint64_t generation) {
  if (port_reload_generation() != generation) return;
  auto built = build_command_context(app);
  if (!built) {
    station_logger(kPortReloadTarget)->warn("port reload skipped: {}", types::fmt_app_error(built.error()));
    return;
  }
  const auto services = app.state.try_get<PortReloadServices>();
  if (!services || !services->load_dispensers || !services->start_port_manager) return;
  auto stored = services->load_dispensers(built->store());
  if (!stored) {
    station_logger(kPortReloadTarget)
        ->warn("port reload: dispensers not loaded: {}", types::fmt_app_error(stored.error()));
    return;
  }
  const auto layout = sorted_lines(*stored);
  const bool same = built->port_manager().with(
      [&](const auto& running) { return running ? running->layout == layout : layout.empty(); });
  if (same) return;
  refresh_ports(*built, *stored);
  auto started = services->start_port_manager(*stored);
  auto old = built->port_manager().with([&](auto& running) { return std::exchange(running, started.manager); });
  old.reset();
  station_logger(kPortReloadTarget)->info("dispenser ports reloaded after a configuration change");
  if (started.start_receiver) started.start_receiver(app.state.try_get<CommandContext>());
}

}  // namespace dorvant::station

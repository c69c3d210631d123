#include "station/port_reload.hpp"

#include <algorithm>
#include <atomic>

#include <boost/asio/steady_timer.hpp>

#include "station/station_log.hpp"

namespace dorvant::station {

namespace {

std::atomic<std::uint64_t> g_generation{0};

// The parts in ascending byte order, joined by the separator.
std::string sorted_joined(std::vector<std::string> parts, char separator) {
  std::ranges::sort(parts);
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += separator;
    out += parts[i];
  }
  return out;
}

std::string nozzle_list(const records::DispenserEntity& d) {
  std::vector<std::string> entries;
  for (const auto& n : d.nozzles) entries.push_back(n.id.value_or("-") + "=" + std::to_string(n.address));
  return sorted_joined(std::move(entries), ',');
}

std::string layout_line(const records::DispenserEntity& d) {
  const auto& port = *d.port;
  std::string out = port.id.value_or("-");
  out += '|' + port.port_name;
  out += '|' + std::to_string(port.port_speed);
  out += '|' + std::string(types::enum_name(port.protocol));
  out += '|' + *d.id;
  out += '|' + std::to_string(d.base_address);
  out += '|' + nozzle_list(d);
  return out;
}

// Gives the map's dispensers the port records read from the database.
void refresh_ports(const CommandContext& ctx, const std::vector<records::DispenserEntity>& stored) {
  for (const auto& d : stored) {
    if (!d.id) continue;
    if (auto entry = ctx.dispensers().write(*d.id)) (*entry)->port = d.port;
  }
}

}  // namespace

bool polled_dispenser(const records::DispenserEntity& d) {
  return d.id && !d.nozzles.empty() && d.state != records::DispenserState::Inactive && d.port;
}

std::string sorted_lines(const std::vector<records::DispenserEntity>& dispensers) {
  std::vector<std::string> lines;
  for (const auto& d : dispensers) {
    if (polled_dispenser(d)) lines.push_back(layout_line(d));
  }
  return sorted_joined(std::move(lines), '\n');
}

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

#include "station/command_context.hpp"

#include "repositories/settings/device_config_repository.hpp"

namespace dorvant::station {

using types::AppError;

namespace {

template <class T>
bool look_up(const host::AppHandle& app, std::shared_ptr<T>& out) {
  out = app.state.try_get<T>();
  return out != nullptr;
}

}  // namespace

types::Result<CommandContext> build_command_context(host::AppHandle& app) {
  CommandContext ctx;
  const bool found = look_up(app, ctx.active_orders_) && look_up(app, ctx.dispensers_) && look_up(app, ctx.session_) &&
                     look_up(app, ctx.current_shift_) && look_up(app, ctx.nozzle_index_) &&
                     look_up(app, ctx.port_manager_) && look_up(app, ctx.store_);
  if (!found) return std::unexpected(AppError::AppStarting());
  ctx.app_ = &app;
  ctx.dispenser_activity_ = std::make_shared<DispenserActivity>();
  ctx.device_config_cache_ = std::make_shared<DeviceConfigCache>();
  ctx.device_config_brief_cache_ = app.state.try_get<DeviceConfigBriefCache>();
  const auto clock = app.state.try_get<StationClock>();
  ctx.clock_ = clock && clock->clock ? clock->clock : &types::SystemClock::instance();
  return ctx;
}

types::Result<std::shared_ptr<CommandContext>> require_command_context(host::AppHandle& app) {
  auto ctx = DORVANT_TRY(build_command_context(app));
  return std::make_shared<CommandContext>(std::move(ctx));
}

void register_station_state(host::AppHandle& app, std::optional<records::ShiftEntity> open_shift) {
  app.state.manage(std::make_shared<DispenserMap>());
  app.state.manage(std::make_shared<PortManagerSlot>());
  app.state.manage(std::make_shared<NozzleIndex>());
  app.state.manage(std::make_shared<Session>());
  app.state.manage(std::make_shared<ActiveOrders>());
  app.state.manage(std::make_shared<DeviceConfigBriefCache>());
  auto shift = std::make_shared<CurrentShift>();
  shift->set(std::move(open_shift));
  app.state.manage(std::move(shift));
}

types::Result<records::DeviceConfigEntity> cached_device_config(const CommandContext& ctx) {
  auto& cache = ctx.device_config_cache();
  const auto generation = repositories::device_config_generation();
  auto held = cache.with([&](const std::optional<CachedDeviceConfig>& c) -> std::optional<records::DeviceConfigEntity> {
    if (c && c->generation == generation) return c->config;
    return std::nullopt;
  });
  if (held) return std::move(*held);
  auto loaded = DORVANT_TRY(repositories::load_device_config(ctx.store()));
  cache.set(CachedDeviceConfig{loaded, generation});
  return loaded;
}

types::Result<records::DeviceConfigBrief> device_config_brief(const CommandContext& ctx) {
  const auto generation = repositories::device_config_generation();
  auto held = ctx.device_config_cache().with(
      [&](const std::optional<CachedDeviceConfig>& c) -> std::optional<records::DeviceConfigBrief> {
        if (c && c->generation == generation) return repositories::device_config_brief(c->config);
        return std::nullopt;
      });
  if (held) return std::move(*held);
  auto* shared = ctx.device_config_brief_cache();
  if (!shared) return repositories::load_device_config_brief(ctx.store());
  auto kept =
      shared->with([&](const std::optional<CachedDeviceConfigBrief>& c) -> std::optional<records::DeviceConfigBrief> {
        if (c && c->generation == generation) return c->brief;
        return std::nullopt;
      });
  if (kept) return std::move(*kept);
  // Tagged with the generation read before the load: a change committed meanwhile moves the
  // generation past it, so the next command reads again.
  auto loaded = DORVANT_TRY(repositories::load_device_config_brief(ctx.store()));
  shared->set(CachedDeviceConfigBrief{loaded, generation});
  return loaded;
}

std::string stamping_device_id(records::DeviceConfigBrief brief) {
  return brief.device_id ? std::move(*brief.device_id) : std::move(brief.device_uuid);
}

types::Result<std::string> current_device_id(const CommandContext& ctx) {
  return stamping_device_id(repositories::device_config_brief(DORVANT_TRY(cached_device_config(ctx))));
}

void invalidate_device_config_cache(const CommandContext& ctx) { ctx.device_config_cache().set(std::nullopt); }

}  // namespace dorvant::station

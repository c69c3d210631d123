#include "station/dispenser_ops.hpp"
#include "shared/logging/console.hpp"

#include <algorithm>
#include <cstdio>
#include <map>

#include "repositories/catalogue/product_repository.hpp"
#include "station/event_hub.hpp"
#include "station/port_reload.hpp"

namespace dorvant::station {

using types::AppError;

std::optional<DispenserMap::WriteHandle> find_dispenser_by_nozzle(const CommandContext& ctx,
                                                                  const std::string& nozzle_id) {
  const auto dispenser_id = ctx.nozzle_index().with([&](const auto& index) -> std::optional<std::string> {
    const auto it = index.find(nozzle_id);
    if (it == index.end()) return std::nullopt;
    return it->second;
  });
  if (!dispenser_id) return std::nullopt;
  return ctx.dispensers().write(*dispenser_id);
}

types::Result<void> upsert_dispenser(const CommandContext& ctx, records::DispenserEntity dispenser) {
  request_port_reload(ctx);
  if (!dispenser.id) return std::unexpected(AppError::General(std::string(kDispenserIdMissing)));
  // Nozzles without an id are not indexed; they travel with the record.
  std::vector<std::string> nozzle_ids;
  for (const auto& n : dispenser.nozzles) {
    if (n.id) nozzle_ids.push_back(*n.id);
  }
  const std::string id = *dispenser.id;
  ctx.dispensers().insert(id, std::move(dispenser));
  for (const auto& nozzle_id : nozzle_ids) {
    ctx.nozzle_index().with([&](auto& index) { index[nozzle_id] = id; });
  }
  return {};
}

void remove_dispenser(const CommandContext& ctx, const std::string& dispenser_id) {
  request_port_reload(ctx);
  ctx.dispensers().erase(dispenser_id);
  ctx.nozzle_index().with(
      [&](auto& index) { std::erase_if(index, [&](const auto& e) { return e.second == dispenser_id; }); });
}

types::Result<void> upsert_nozzle_in_dispenser(const CommandContext& ctx, records::NozzleEntity nozzle) {
  request_port_reload(ctx);
  if (!nozzle.id) return std::unexpected(AppError::General(std::string(kNozzleIdMissing)));
  const std::string dispenser_id = nozzle.dispenser_id;
  ctx.nozzle_index().with([&](auto& index) { index[*nozzle.id] = dispenser_id; });
  if (auto entry = ctx.dispensers().write(dispenser_id)) {
    auto& nozzles = (*entry)->nozzles;
    const auto same = std::ranges::find_if(nozzles, [&](const auto& n) { return n.id == nozzle.id; });
    if (same != nozzles.end()) {
      *same = std::move(nozzle);
    } else {
      nozzles.push_back(std::move(nozzle));
    }
  }
  return {};
}

void remove_nozzle_from_dispenser(const CommandContext& ctx, const std::string& nozzle_id) {
  request_port_reload(ctx);
  if (auto entry = find_dispenser_by_nozzle(ctx, nozzle_id)) {
    std::erase_if((*entry)->nozzles, [&](const auto& n) { return n.id == nozzle_id; });
  }
  ctx.nozzle_index().with([&](auto& index) { index.erase(nozzle_id); });
}

std::vector<records::DispenserEntity> list_dispensers(const CommandContext& ctx) {
  logging::print_out("Getting dispensers from context");
  auto list = ctx.dispensers().values();
  logging::print_out("Dispensers count: " + std::to_string(list.size()));
  return list;
}

void apply_price_to_dispensers(const CommandContext& ctx, records::ProductEntity product) {
  ctx.dispensers().for_each_mut([&](records::DispenserEntity& d) {
    for (auto& nozzle : d.nozzles) {
      if (nozzle.tank && nozzle.tank->product && nozzle.tank->product->id == product.id) nozzle.tank->product = product;
    }
  });
  emit_hub_event(ctx.app(), records::hub::ProductUpdated{std::move(product)});
}

namespace {

struct PricesInEffect {
  types::Decimal sale;
  types::Decimal income;
  types::Decimal outcome;
};

PricesInEffect prices_in_effect(const records::ProductEntity& product, const types::UtcTime& now) {
  using records::PriceType;
  return {repositories::current_price(product.prices, PriceType::Sale, now),
          repositories::current_price(product.prices, PriceType::Income, now),
          repositories::current_price(product.prices, PriceType::Outcome, now)};
}

// The prices in effect at `now` when they are not the record's own (none for a record without
// prices).
std::optional<PricesInEffect> moved_prices(const records::ProductEntity& product, const types::UtcTime& now) {
  if (product.prices.empty()) return std::nullopt;
  auto in_effect = prices_in_effect(product, now);
  if (in_effect.sale == product.sale_price && in_effect.income == product.income_price &&
      in_effect.outcome == product.outcome_price)
    return std::nullopt;
  return in_effect;
}

void take_moved_prices(records::ProductEntity& product, const types::UtcTime& now) {
  if (auto in_effect = moved_prices(product, now)) {
    product.sale_price = in_effect->sale;
    product.income_price = in_effect->income;
    product.outcome_price = in_effect->outcome;
  }
}

}  // namespace

bool prices_moved_since_read(const records::ProductEntity& product, const types::UtcTime& now) {
  return moved_prices(product, now).has_value();
}

records::NozzleEntity nozzle_priced_at(records::NozzleEntity nozzle, const types::UtcTime& now) {
  if (nozzle.tank && nozzle.tank->product) take_moved_prices(*nozzle.tank->product, now);
  return nozzle;
}

std::vector<records::ProductEntity> apply_started_prices(const CommandContext& ctx) {
  const auto now = ctx.clock().now_utc();
  // Read first under the shared locks: most ticks find nothing to change.
  bool any = false;
  ctx.dispensers().for_each([&](const records::DispenserEntity& d) {
    for (const auto& n : d.nozzles)
      any = any || (n.tank && n.tank->product && prices_moved_since_read(*n.tank->product, now));
  });
  if (!any) return {};
  std::map<std::string, records::ProductEntity> changed;
  ctx.dispensers().for_each_mut([&](records::DispenserEntity& d) {
    for (auto& n : d.nozzles) {
      if (!n.tank || !n.tank->product || !prices_moved_since_read(*n.tank->product, now)) continue;
      auto& product = *n.tank->product;
      take_moved_prices(product, now);
      changed.insert_or_assign(product.id.value_or(""), product);
    }
  });
  std::vector<records::ProductEntity> out;
  for (auto& [id, product] : changed) {
    emit_hub_event(ctx.app(), records::hub::ProductUpdated{product});
    out.push_back(std::move(product));
  }
  return out;
}

}  // namespace dorvant::station

#pragma once
// Test support: the station's nozzle as the running core holds it in memory (get_dispensers), for
// tests of changes the running dispensers take without a restart.
//
//   EXPECT_EQ(dorvant::testing::running_sale_price(station), "13000.00");

#include <string>

#include "tools/support/pump_station.hpp"
#include "tools/support/sync_till.hpp"

namespace dorvant::testing {

// The station's nozzle in get_dispensers; null when none.
inline types::Json running_nozzle(PumpStation& station) {
  const auto dispensers = station.runner().data("get_dispensers");
  const auto* list = dispensers.as_array();
  if (!list) return types::Json();
  for (const auto& dispenser : *list) {
    const auto* nozzles = dispenser.find("nozzles");
    if (!nozzles || !nozzles->as_array()) continue;
    for (const auto& nozzle : *nozzles->as_array())
      if (sync_text(nozzle, "id") == station.ids().nozzle) return nozzle;
  }
  return types::Json();
}

// The sale price of its fuel there, as a figure with two places ("13000.00").
inline std::string running_sale_price(PumpStation& station) {
  const auto nozzle = running_nozzle(station);
  const auto* tank = nozzle.find("tank");
  const auto* product = tank ? tank->find("product") : nullptr;
  return product ? sync_figure(sync_text(*product, "sale_price")) : "<no product>";
}

}  // namespace dorvant::testing

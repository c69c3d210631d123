#pragma once
// The page the window shows until the front end's packed build is compiled in: it asks the
// core for its version through the bridge and shows the answer.

#include "app/asset_lookup.hpp"

namespace dorvant::desktop {

// A table with the keys "/index.html" and "/placeholder.js".
const app::AssetSource& placeholder_assets();

}  // namespace dorvant::desktop

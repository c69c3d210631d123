#pragma once
// The embedded-file origin: a custom URI scheme whose requests are answered from the
// front-end asset table.

#include "platform/desktop/asset_lookup.hpp"

typedef struct _WebKitWebContext WebKitWebContext;

namespace dorvant::desktop {

// Registers `scheme` on `context`, served from `assets` (which must outlive the context),
// and marks it secure and CORS-enabled so module scripts load from it.
void register_asset_scheme(WebKitWebContext* context, const char* scheme, const AssetSource& assets);

}  // namespace dorvant::desktop

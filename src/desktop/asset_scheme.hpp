#pragma once
// The embedded-file origin: a custom URI scheme whose requests are answered from the
// front-end asset table.

#include <string_view>

#include "app/asset_lookup.hpp"

typedef struct _WebKitWebContext WebKitWebContext;

namespace dorvant::desktop {

// The policy of every answer of the embedded origin: scripts, styles, fonts and pictures
// from the origin itself (inline styles for the splash and the component kit; pictures also
// as data: and blob: URLs), no plugins, frames or form posts elsewhere.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self' dorvant://localhost; script-src 'self' dorvant://localhost; "
    "style-src 'self' dorvant://localhost 'unsafe-inline'; img-src 'self' dorvant://localhost data: blob:; "
    "font-src 'self' dorvant://localhost data:; connect-src 'self' dorvant://localhost; object-src 'none'; "
    "base-uri 'none'; frame-ancestors 'none'; form-action 'none'";

// Registers `scheme` on `context`, served from `assets` (which must outlive the context),
// and marks it secure and CORS-enabled so module scripts load from it.
void register_asset_scheme(WebKitWebContext* context, const char* scheme, const app::AssetSource& assets);

}  // namespace dorvant::desktop

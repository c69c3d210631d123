/*
 * Serves a small built-in page and its script from constants. The page shows an ellipsis until the
 * script's version call through the bridge settles, then the version or the error text. The bridge
 * must be in place before the script runs, since it is used without a test.
 */
#include "desktop/placeholder_assets.hpp"

namespace dorvant::desktop {
namespace {

// The script element stands after the `version` element, so that element exists when the script
// looks it up.
constexpr std::string_view kIndexHtml = R"html(<!doctype html>
<html lang="en">
<head>
<meta charset="UTF-8">
<meta name="viewport" content="width=device-width, initial-scale=1.0">
<title>Dorvant</title>
<style>
  html, body { margin: 0; height: 100%; }
  body { display: flex; flex-direction: column; align-items: center; justify-content: center;
         gap: 12px; background: #09090b; color: #e4e4e7;
         font: 500 16px/1.4 system-ui, sans-serif; }
  #version { font-size: 40px; font-weight: 700; color: #facc15; }
</style>
</head>
<body>
<div>Dorvant</div>
<div id="version">…</div>
<script src="/placeholder.js"></script>
</body>
</html>
)html";

// A file of its own: the origin's policy runs no inline script.
constexpr std::string_view kPlaceholderAssetsScript = R"js(const out = document.getElementById('version');
window.__DORVANT__.invoke('get_version', {})
  .then((v) => { out.textContent = String(v); })
  .catch((e) => { out.textContent = 'error: ' + JSON.stringify(e); });
)js";

class PlaceholderAssets final : public app::AssetSource {
 public:
  std::optional<std::string> get(std::string_view key) const override {
    if (key == "/index.html") return std::string(kIndexHtml);
    if (key == "/placeholder.js") return std::string(kPlaceholderAssetsScript);
    return std::nullopt;
  }
};

}  // namespace

const app::AssetSource& placeholder_assets() {
  // Built on the first call and kept until the program exits, so callers may hold the reference;
  // the object has no state to share.
  static const PlaceholderAssets assets;
  return assets;
}

}  // namespace dorvant::desktop

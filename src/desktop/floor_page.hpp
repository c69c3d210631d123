#pragma once
// The floor of start-up timing: the packed front end's own page head (title, styles and the
// stylesheet it links) with its scripts taken out, and a static body that marks its first
// painted frame as the login screen does (`data-login-painted` on the document element). The
// window painting this page costs what the shell, the web view and the packed assets cost
// before any script of the front end runs; automated runs ask for it with
// DORVANT_TEST_PAGE=floor.

#include <string>
#include <string_view>

#include "app/asset_lookup.hpp"

namespace dorvant::desktop {

// The floor page built from the front end's index page `index_html`.
std::string floor_page_html(std::string_view index_html);

// `packed` with "/index.html" replaced by the floor page and "/floor.js" added (the origin's
// policy runs no inline script). Must not outlive `packed`.
class FloorAssets final : public app::AssetSource {
 public:
  explicit FloorAssets(const app::AssetSource& packed);
  std::optional<std::string> get(std::string_view key) const override;

 private:
  const app::AssetSource& packed_;
  std::string index_;
};

}  // namespace dorvant::desktop

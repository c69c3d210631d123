/*
 * Builds a static page from the head of the packed index page and serves it through a wrapper
 * around another asset source. The page is assembled once, in the wrapper's constructor, so later
 * lookups copy a finished string. Two keys are answered from here and the rest go to the wrapped
 * source.
 */
#include "desktop/floor_page.hpp"

namespace dorvant::desktop {
namespace {

constexpr std::string_view kBody = R"html(<body>
<main style="display:flex;height:100vh;align-items:center;justify-content:center;font:600 24px system-ui,sans-serif">Вход в систему</main>
<script src="/floor.js"></script>
</body>
</html>
)html";

// The mark is set in the second of two nested animation frames, because a callback runs before its
// own frame is painted; by the next one the first frame has had its turn.
constexpr std::string_view kFloorPageScript = R"js(requestAnimationFrame(() =>
  requestAnimationFrame(() => {
    performance.mark('dorvant:login-painted');
    document.documentElement.dataset.loginPainted = String(Math.round(performance.now()));
  }),
);
)js";

// Removes every element `<TAG ...>...</TAG>` (or a bare `<TAG ...>` when `closing` is empty)
// whose opening tag contains `marker`.
std::string drop_tags(std::string html, std::string_view open, std::string_view closing, std::string_view marker) {
  std::size_t from = 0;
  for (;;) {
    auto start = html.find(open, from);
    if (start == std::string::npos) return html;
    auto tag_end = html.find('>', start);
    if (tag_end == std::string::npos) return html;
    auto end = tag_end + 1;
    if (!closing.empty()) {
      auto close = html.find(closing, tag_end);
      if (close == std::string::npos) return html;
      end = close + closing.size();
    }
    // An empty `marker` is found in any tag, so passing "" drops every matched element. A tag
    // without the marker is stepped over whole, closing tag included.
    if (std::string_view(html).substr(start, tag_end - start).find(marker) == std::string_view::npos) {
      from = end;
      continue;
    }
    html.erase(start, end - start);
    // The text after the erased element has moved to `start`, so the search resumes there and
    // adjacent elements are not skipped.
    from = start;
  }
}

}  // namespace

std::string floor_page_html(std::string_view index_html) {
  std::string head(index_html.substr(0, index_html.find("<body")));
  // Without a "<body" `find` gives npos and `substr` returns the whole text, so equal sizes mean
  // no head could be cut off. An empty index also lands here.
  if (head.size() == index_html.size()) head = "<!doctype html><html><head><meta charset=\"UTF-8\"></head>\n";
  head = drop_tags(std::move(head), "<script", "</script>", "");
  head = drop_tags(std::move(head), "<link", "", "modulepreload");
  return head + std::string(kBody);
}

FloorAssets::FloorAssets(const app::AssetSource& packed)
    : packed_(packed), index_(floor_page_html(packed.get("/index.html").value_or(""))) {}

std::optional<std::string> FloorAssets::get(std::string_view key) const {
  if (key == "/index.html") return index_;
  if (key == "/floor.js") return std::string(kFloorPageScript);
  return packed_.get(key);
}

}  // namespace dorvant::desktop

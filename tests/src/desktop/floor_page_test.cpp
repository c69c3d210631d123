// The static page start-up timing measures against: the front end's head without its
// scripts, a body that marks its first frame, every other file from the packed table.

#include <gtest/gtest.h>

#include <map>

#include "desktop/floor_page.hpp"

namespace dorvant::desktop {
namespace {

// An in-memory table standing in for the packed one, which answers an unknown key with an empty
// optional.
class FloorTestTable final : public app::AssetSource {
 public:
  explicit FloorTestTable(std::map<std::string, std::string, std::less<>> files) : files_(std::move(files)) {}
  std::optional<std::string> get(std::string_view key) const override {
    auto it = files_.find(key);
    return it == files_.end() ? std::nullopt : std::optional(it->second);
  }

 private:
  // std::less<> lets find take the string_view directly, without building a string for each
  // lookup.
  std::map<std::string, std::string, std::less<>> files_;
};

// Holds each way the front end brings in code: a module script, a preload link and an inline
// script in the head, and a script in the body. The inline style and the stylesheet link are what
// must survive.
constexpr const char* kIndex = R"(<!doctype html>
<html lang="en">
  <head>
    <title>T</title>
    <style>#boot { color: red; }</style>
    <script type="module" crossorigin src="/assets/index-1.js"></script>
    <link rel="modulepreload" crossorigin href="/assets/react-2.js">
    <script>inline()</script>
    <link rel="stylesheet" crossorigin href="/assets/index-3.css">
  </head>
  <body><div id="root"></div><script type="module" src="/assets/late.js"></script></body>
</html>)";

TEST(FloorPage, KeepsTheHeadsStylesAndDropsEveryScriptOfTheFrontEnd) {
  const std::string page = floor_page_html(kIndex);
  struct Case {
    const char* text;
    bool present;
  };
  // The preload of react-2.js is a link and not a script element, yet it must go as well. The body
  // is replaced and not just stripped, as the missing root element and a login heading that kIndex
  // does not contain show.
  const Case cases[] = {
      {"<title>T</title>", true},
      {"#boot { color: red; }", true},
      {R"(<link rel="stylesheet" crossorigin href="/assets/index-3.css">)", true},
      {R"(<script src="/floor.js"></script>)", true},
      {"Вход в систему", true},
      {"index-1.js", false},
      {"react-2.js", false},
      {"inline()", false},
      {"late.js", false},
      {"id=\"root\"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(page.find(c.text) != std::string::npos, c.present) << c.text;
}

TEST(FloorPage, ServesTheFloorInPlaceOfTheIndexAndEverythingElseAsPacked) {
  FloorTestTable packed({{"/index.html", kIndex}, {"/assets/index-3.css", "body{}"}});
  FloorAssets floor(packed);
  EXPECT_EQ(floor.get("/index.html"), floor_page_html(kIndex));
  // The packed table has no such file, so this script comes from FloorAssets itself.
  auto script = floor.get("/floor.js");
  ASSERT_TRUE(script);
  EXPECT_NE(script->find("dataset.loginPainted"), std::string::npos);
  EXPECT_EQ(floor.get("/assets/index-3.css"), "body{}");
  // kIndex names this script but the table lacks it, so the lookup stays empty instead of falling
  // back to a page.
  EXPECT_EQ(floor.get("/assets/index-1.js"), std::nullopt);
  // Without an index page of its own the floor still is a page.
  FloorTestTable none({});
  auto bare = FloorAssets(none).get("/index.html");
  ASSERT_TRUE(bare);
  EXPECT_NE(bare->find("/floor.js"), std::string::npos);
}

}  // namespace
}  // namespace dorvant::desktop

/*
 * Checks the script text through which the desktop side answers the page and sends it events. Both
 * script builders wrap their JSON in a string literal, so the page receives text it still has to
 * parse.
 */
#include "desktop/js_bridge.hpp"

#include <gtest/gtest.h>

namespace dorvant::desktop {
namespace {

TEST(JsBridge, StringLiteralEscapesWhatEndsOrBreaksAScript) {
  struct Case {
    std::string text;
    std::string literal;
  };
  // "<" is escaped before a slash, where it could close a script element, but not in "a<b". The
  // explicit length 5 keeps the zero byte inside the last string.
  const Case cases[] = {
      {"", "\"\""},
      {"0.5.6", "\"0.5.6\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"line\nfeed\r\t", "\"line\\x0Afeed\\x0D\\x09\""},
      {"</script>", "\"\\x3C/script>\""},
      {"a<b", "\"a<b\""},
      {"\xE2\x80\xA8|\xE2\x80\xA9", "\"\\u2028|\\u2029\""},
      {"Приложение", "\"Приложение\""},
      {std::string("nul\0x", 5), "\"nul\\x00x\""},
  };
  for (const auto& c : cases) EXPECT_EQ(js_string_literal(c.text), c.literal);
}

TEST(JsBridge, SettleAndEventScriptsCarryTheJsonAsText) {
  EXPECT_EQ(settle_script(7, true, "\"0.5.6\""), "window.__DORVANT__._settle(7, true, \"\\\"0.5.6\\\"\");");
  EXPECT_EQ(settle_script(8, false, "\"Command x not found\""),
            "window.__DORVANT__._settle(8, false, \"\\\"Command x not found\\\"\");");
  // The event script first tests that the page's object exists, so it does nothing where that is
  // absent.
  EXPECT_EQ(event_script("sync:status", "{\"state\":\"Connected\"}"),
            "window.__DORVANT__ && window.__DORVANT__._event(\"sync:status\", \"{\\\"state\\\":\\\"Connected\\\"}\");");
}

}  // namespace
}  // namespace dorvant::desktop

// The device plugin on the desktop: every command's fixed answer, the strict reading of the
// `payload` records, and names that are not commands.

#include <gtest/gtest.h>

#include "plugins/iposprinter/src/lib.hpp"
#include "shared/types/json_kinds.hpp"

namespace dorvant::iposprinter {
namespace {

// The quotes are part of the value, because replies are compared as raw JSON text. The word
// Android in it is also what PayloadErrors searches for to tell this answer from an argument
// error.
constexpr const char* kError = "\"встроенный принтер доступен только на кассе под Android\"";

// `json` must match to the character, including member order and the absence of spaces. With `ok`
// false it holds the error value instead of the result.
struct Case {
  const char* command;
  const char* args;
  bool ok;
  std::string json;
};

class DesktopAnswers : public ::testing::TestWithParam<Case> {};

// A new Plugin for each case keeps one command from influencing the next. An empty reply would
// mean that the name is not a command at all, so that is ruled out before the content is read.
TEST_P(DesktopAnswers, AnswerIsFixed) {
  const auto& c = GetParam();
  auto reply = Plugin{}.handle(c.command, c.args);
  ASSERT_TRUE(reply) << c.command;
  EXPECT_EQ(reply->ok, c.ok) << c.command;
  EXPECT_EQ(reply->json, c.json) << c.command;
}

// Holds one row for each of the 22 names that command_names() is expected to return, so a new
// command needs a row here and a new count in the Commands test. Rows that expect kError still
// carry a payload that can be read, since a bad one would end in an argument error first.
// Switching something on succeeds but answers enabled false, and the extra member sent to
// nfc_set_reader is ignored.
INSTANTIATE_TEST_SUITE_P(
    EveryCommand, DesktopAnswers,
    ::testing::Values(Case{"is_available", "{}", true, R"({"available":false})"},
                      Case{"bt_devices", "{}", true, R"({"enabled":false,"devices":[]})"},
                      Case{"nfc_status", "{}", true, R"({"available":false,"enabled":false})"},
                      Case{"set_keep_screen_on", R"({"payload":{"enabled":true}})", true, R"({"enabled":false})"},
                      Case{"set_back_interception", R"({"payload":{"enabled":true}})", true, R"({"enabled":false})"},
                      Case{"nfc_set_reader", R"({"payload":{"enabled":true,"extra":[1]}})", true,
                           R"({"enabled":false})"},
                      Case{"ack_back", "{}", true, "null"}, Case{"nfc_cancel", "{}", true, "null"},
                      Case{"status", "{}", false, kError}, Case{"instruction_mode", "{}", false, kError},
                      Case{"exit_app", "{}", false, kError},
                      Case{"print_raw", R"({"payload":{"data":"AA=="}})", false, kError},
                      Case{"print_text", R"({"payload":{"text":"Итого"}})", false, kError},
                      Case{"print_qr_code", R"({"payload":{"data":"x"}})", false, kError},
                      Case{"print_barcode", R"({"payload":{"data":"123"}})", false, kError},
                      Case{"print_bitmap", R"({"payload":{"data":"AA=="}})", false, kError},
                      Case{"set_instruction_mode", R"({"payload":{"mode":1}})", false, kError},
                      Case{"set_system_bars_hidden", R"({"payload":{"hidden":true}})", false, kError},
                      Case{"bt_print_raw", R"({"payload":{"address":"00:11","data":"x"}})", false, kError},
                      Case{"nfc_read", R"({"payload":{}})", false, kError},
                      Case{"feed_lines", R"({"payload":{"data":"","feedLines":2}})", false, kError},
                      Case{"install_apk", R"({"payload":{"path":"/tmp/update.apk"}})", false, kError}));

// `fault` is only a fragment, such as the expected type or the missing member, so the rest of the
// message may change freely.
struct PayloadCase {
  const char* command;
  const char* args;
  const char* fault;  // text the argument error must contain
};

class PayloadErrors : public ::testing::TestWithParam<PayloadCase> {};

// The message must name both the `payload` argument and the command, in backticks. The last check
// proves the order of work: the payload is refused before the plugin gives its desktop answer.
TEST_P(PayloadErrors, FailWithTheShellsArgumentError) {
  const auto& c = GetParam();
  auto reply = Plugin{}.handle(c.command, c.args);
  ASSERT_TRUE(reply);
  EXPECT_FALSE(reply->ok);
  EXPECT_NE(reply->json.find(std::string("invalid args `payload` for command `") + c.command + "`"), std::string::npos)
      << reply->json;
  EXPECT_NE(reply->json.find(c.fault), std::string::npos) << reply->json;
  EXPECT_EQ(reply->json.find("Android"), std::string::npos) << "the plugin answered: " << reply->json;
}

// The reading converts nothing: 24.0 and "24" are refused as i32, 1 is refused as bool, and
// 3000000000 is above the i32 limit of 2147483647. A null typeface is an error although leaving
// the member out gives the default. The array with six values fails because the text record has
// five fields. An absent payload and an empty one give different faults, the second naming the
// required member.
INSTANTIATE_TEST_SUITE_P(
    StrictReading, PayloadErrors,
    ::testing::Values(PayloadCase{"print_text", "{}", "missing required key payload"},
                      PayloadCase{"print_text", R"({"payload":{}})", "text"},
                      PayloadCase{"print_text", R"({"payload":["a","ST",24,0,3,9]})", "invalid length"},
                      PayloadCase{"print_text", R"({"payload":{"text":"a","fontSize":24.0}})", "i32"},
                      PayloadCase{"print_text", R"({"payload":{"text":"a","fontSize":"24"}})", "i32"},
                      PayloadCase{"print_text", R"({"payload":{"text":"a","fontSize":3000000000}})", "i32"},
                      PayloadCase{"print_text", R"({"payload":{"text":"a","typeface":null}})", "string"},
                      PayloadCase{"print_text", R"({"payload":null})", "invalid type"},
                      PayloadCase{"set_back_interception", R"({"payload":{"enabled":"yes"}})", "bool"},
                      PayloadCase{"set_keep_screen_on", R"({"payload":{"enabled":1}})", "bool"},
                      PayloadCase{"feed_lines", R"({"payload":{"feedLines":2}})", "data"},
                      PayloadCase{"set_keep_screen_on", R"({"payload":"on"})", "invalid type"}));

// A record may come as an object or as an array by position. In both forms, missing trailing or
// optional values take the defaults, so ["a"] reads like {"text":"a"}.
TEST(PayloadRecords, DefaultsAndTheArrayForm) {
  auto text = types::read_json_text<TextRequest>(R"({"text":"a"})");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->typeface, "ST");
  EXPECT_EQ(text->fontSize, 24);
  EXPECT_EQ(text->alignment, 0);
  EXPECT_EQ(text->feedLines, 3);
  auto by_position = types::read_json_text<TextRequest>(R"(["a"])");
  ASSERT_TRUE(by_position);
  EXPECT_EQ(by_position->typeface, "ST");
  EXPECT_EQ(by_position->feedLines, 3);
  // Members may come in any order, and a size of -5 passes because only the type is checked here,
  // not whether the value makes sense.
  auto negative = types::read_json_text<TextRequest>(R"({"fontSize":-5,"text":"a"})");
  ASSERT_TRUE(negative);
  EXPECT_EQ(negative->fontSize, -5);

  // Defaults belong to each record: alignment is 1 for a bitmap but 0 for text.
  auto barcode = types::read_json_text<BarcodeRequest>(R"({"data":"1"})");
  ASSERT_TRUE(barcode);
  EXPECT_EQ(barcode->symbology, 8);
  EXPECT_EQ(barcode->height, 90);
  EXPECT_EQ(barcode->width, 2);
  EXPECT_EQ(barcode->textPosition, 2);
  auto bitmap = types::read_json_text<BitmapRequest>(R"({"data":"1"})");
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(bitmap->alignment, 1);
  EXPECT_EQ(bitmap->bitmapSize, 0);
  auto qr = types::read_json_text<QrRequest>(R"({"data":"1"})");
  ASSERT_TRUE(qr);
  EXPECT_EQ(qr->moduleSize, 6);
  EXPECT_EQ(qr->errorLevel, 3);
  // An empty object is enough here, which is why the nfc_read case above can send an empty payload
  // and still get the desktop answer.
  auto nfc = types::read_json_text<NfcReadRequest>("{}");
  ASSERT_TRUE(nfc);
  EXPECT_EQ(nfc->timeoutMs, 30000);
}

// The wrong names are near misses in case, length or suffix, plus the empty string, so a match by
// prefix or without regard to case would be caught.
TEST(Commands, NamesOutsideTheTwentyTwoAreNotHandled) {
  Plugin plugin;
  for (const char* name :
       {"print", "PRINT_TEXT", "print_tex", "statu", "is_available_now", "", "set_system_bars_hidden_"})
    EXPECT_FALSE(plugin.handle(name, "{}")) << name;
  EXPECT_EQ(command_names().size(), 22u);
  // Being handled means only that there is a reply. Several commands need members that this empty
  // payload lacks, and their reply is an argument error.
  for (auto name : command_names()) EXPECT_TRUE(plugin.handle(name, R"({"payload":{}})")) << name;
}

// The command name changes its underscores to hyphens, and the flag picks the allow or deny
// prefix.
TEST(Manifest, PermissionIdentifiersUseHyphens) {
  EXPECT_EQ(permission_id("set_system_bars_hidden", true), "allow-set-system-bars-hidden");
  EXPECT_EQ(permission_id("status", false), "deny-status");
}

}  // namespace
}  // namespace dorvant::iposprinter

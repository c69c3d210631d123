/*
 * Pins the exact text the headless runner reads and writes: a JSON request becomes a command,
 * arguments and an optional id, and answers, refusals and events become JSON objects. Arguments,
 * ids and payloads are handled as JSON text, so key order and quotes count in the comparisons.
 */
#include "tools/headless/wire.hpp"

#include <gtest/gtest.h>

namespace dorvant::headless {
namespace {

TEST(Wire, ReadsRequests) {
  struct Case {
    std::string line;
    std::string cmd;
    std::string args;
    std::optional<std::string> id;
  };
  // Missing and null args both give {}, and keys sent as name, id come out as id, name. An id
  // keeps its JSON form: 7 stays bare, "a-1" keeps its quotes.
  const Case cases[] = {
      {R"({"cmd":"get_version"})", "get_version", "{}", std::nullopt},
      {R"({"cmd":"save_mark","args":{"params":{"name":"Shop","id":null}},"id":7})", "save_mark",
       R"({"params":{"id":null,"name":"Shop"}})", "7"},
      {R"({"id":"a-1","args":null,"cmd":"x"})", "x", "{}", R"("a-1")"},
      {R"( {"cmd":"ünï","args":{}} )", "ünï", "{}", std::nullopt},
  };
  for (const auto& c : cases) {
    auto request = parse_request(c.line);
    ASSERT_TRUE(request) << c.line << ": " << request.error();
    EXPECT_EQ(request->cmd, c.cmd);
    EXPECT_EQ(request->args_json, c.args);
    EXPECT_EQ(request->id_json, c.id);
  }
}

TEST(Wire, RefusesWhatIsNoRequest) {
  for (std::string line : {"", "[]", "{}", R"({"cmd":5})", R"({"cmd":"x","args":[1]})", R"({"cmd":"x","args":"a"})",
                           R"({"cmd":"x"} trailing)", "{\"cmd\":\"x\""})
    EXPECT_FALSE(parse_request(line)) << line;
  EXPECT_EQ(parse_request(R"({"cmd":5})").error(), "\"cmd\" must be a text");
}

TEST(Wire, WritesAnswersAndEventsAroundTheCoreJson) {
  EXPECT_EQ(answer_text({true, "\"0.5.6\""}, std::nullopt), R"({"reply":"0.5.6"})");
  EXPECT_EQ(answer_text({false, "\"Command x not found\""}, "3"), R"({"id":3,"error":"Command x not found"})");
  EXPECT_EQ(answer_text({true, R"({"error":null,"result":{"data":null}})"}, R"("k")"),
            R"({"id":"k","reply":{"error":null,"result":{"data":null}}})");
  // An empty core text has to be written as null, or the object would not be valid JSON.
  EXPECT_EQ(answer_text({true, ""}, std::nullopt), R"({"reply":null})");
  // The reason is plain text, unlike the core's JSON, so its quotes must be escaped here.
  EXPECT_EQ(invalid_request_text("bad \"x\""), R"({"error":"invalid request: bad \"x\""})");
  EXPECT_EQ(event_text("sync:status", R"({"state":"Connected"})"),
            R"({"event":"sync:status","payload":{"state":"Connected"}})");
  EXPECT_EQ(event_text("device:registered", ""), R"({"event":"device:registered","payload":null})");
}

}  // namespace
}  // namespace dorvant::headless

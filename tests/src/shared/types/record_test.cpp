#include "shared/types/record.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dorvant::types {
namespace {

// ---- Fixtures: records shaped like the system's own ----

struct IdDTO {
  std::string id;
};
DORVANT_RECORD(IdDTO, id)

// A table row read in value mode ("struct Model").
struct Model {
  std::string id;
  std::string name;
  std::string device_id;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> deleted_at;
  std::int64_t version = 0;
};
DORVANT_RECORD(Model, id, name, device_id, created_at, updated_at, deleted_at, version)

template <class T>
struct ApiResponse {
  bool success = false;
  std::optional<T> data;
  std::optional<std::string> error;
};
template <class T>
constexpr auto dorvant_record(std::type_identity<ApiResponse<T>>) {
  using R = ApiResponse<T>;
  return record_def<R>("ApiResponse", field("success", &R::success), field("data", &R::data),
                       field("error", &R::error));
}

template <class T>
struct PaginatedResponse {
  std::vector<T> items;
  std::uint64_t total = 0;
  std::uint64_t page = 0;
  std::uint64_t limit = 0;
  std::uint64_t total_pages = 0;
};
template <class T>
constexpr auto dorvant_record(std::type_identity<PaginatedResponse<T>>) {
  using R = PaginatedResponse<T>;
  return record_def<R>("PaginatedResponse", field("items", &R::items), field("total", &R::total),
                       field("page", &R::page), field("limit", &R::limit), field("total_pages", &R::total_pages));
}

struct CommandResponse {
  std::string status;
  std::optional<std::string> message;
};
DORVANT_RECORD(CommandResponse, status, message)

struct StartDTO {
  std::string nozzle_id;
  std::optional<std::int32_t> soc;
  bool full_tank = false;
};
DORVANT_RECORD_FIELDS(StartDTO, DORVANT_FIELD(nozzle_id), DORVANT_FIELD(soc), DORVANT_FIELD(full_tank).with_default())

struct Session {
  std::string id;
  double energy_consumed_kwh = 0;
  std::uint64_t count = 0;
};
DORVANT_RECORD_FIELDS(Session, DORVANT_FIELD(id), DORVANT_FIELD(energy_consumed_kwh).alias("energy_kwh"),
                      DORVANT_FIELD(count).as_usize().with_default())

struct Numbers {
  std::int8_t i8 = 0;
  std::int32_t i32 = 0;
  std::int64_t i64 = 0;
  std::uint8_t u8 = 0;
  std::uint16_t u16 = 0;
  std::uint32_t u32 = 0;
  std::uint64_t u64 = 0;
  double f64 = 0;
  bool flag = false;
  std::vector<std::string> texts;
};
DORVANT_RECORD(Numbers, i8, i32, i64, u8, u16, u32, u64, f64, flag, texts)

struct Login {
  std::string login;
  std::string password;
  std::optional<std::string> token;
  std::optional<IdDTO> nested;
};
DORVANT_RECORD_FIELDS(Login, DORVANT_FIELD(login), DORVANT_FIELD(password).secret(), DORVANT_FIELD(token).secret(),
                      DORVANT_FIELD(nested))

// Secrets that never leave: read as texts, written as null, shown as "***".
struct Vault {
  std::string name;
  std::string key;
  std::optional<std::string> pin;
};
DORVANT_RECORD_FIELDS(Vault, DORVANT_FIELD(name), DORVANT_FIELD(key).secret(SecretMask::Quoted).written_as_null(),
                      DORVANT_FIELD(pin).secret(SecretMask::Quoted).written_as_null())

// Two records that hold each other: an owner its items (declared later), an item its owner.
struct Item;
struct Owner {
  std::string id;
  std::optional<std::vector<Item>> items;
};
DORVANT_RECORD(Owner, id, items)

struct Item {
  std::string id;
  std::optional<Owner> owner;
  std::vector<Item> parts;
};
DORVANT_RECORD(Item, id, owner, parts)

// Reads in value mode, as command arguments and sync items are read.
template <class T>
std::string value_error(std::string_view text) {
  auto json = parse_json(text);
  if (!json) return "bad fixture: " + json.error().message;
  auto r = read_json_value<T>(*json);
  return r ? "<read>" : r.error().message;
}

template <class T>
std::string text_error(std::string_view text) {
  auto r = read_json_text<T>(text);
  return r ? "<read>" : r.error().message;
}

struct Case {
  std::string json;
  std::string error;
};

TEST(RecordValueModeTest, ModelRowErrors) {
  const std::string full = R"("id":"m1","name":"Shop","device_id":"d","created_at":"c","updated_at":"u","version":3)";
  const Case cases[] = {
      {"{" + full + R"(,"colour":[1,{"x":null}]})", "<read>"},
      {R"({"id":"m1","name":null})", "invalid type: null, expected a string"},
      {R"({"id":"m1","name":5})", "invalid type: integer `5`, expected a string"},
      {R"({"version":1.0})", "invalid type: floating point `1.0`, expected i64"},
      {R"({"version":1.5})", "invalid type: floating point `1.5`, expected i64"},
      {R"({"version":9223372036854775808})", "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"version":"1"})", "invalid type: string \"1\", expected i64"},
      {R"({"deleted_at":false})", "invalid type: boolean `false`, expected a string"},
      {R"({"id":"m1","device_id":"d","created_at":"c","updated_at":"u"})", "missing field `name`"},
      {"{}", "missing field `id`"},
      {R"({"version":"x","name":5})", "invalid type: integer `5`, expected a string"},
      {R"({"version":1.5,"name":"n"})", "invalid type: floating point `1.5`, expected i64"},
      {R"({"Name":"x","id":"m1"," name":"y"})", "missing field `name`"},
      {"null", "invalid type: null, expected struct Model"},
      {"\"m1\"", "invalid type: string \"m1\", expected struct Model"},
      {"true", "invalid type: boolean `true`, expected struct Model"},
      {"-7", "invalid type: integer `-7`, expected struct Model"},
      // value mode: a repeated key keeps its last value
      {"{" + full + R"(,"version":"late"})", "invalid type: string \"late\", expected i64"},
      {R"({"version":"early",)" + full + "}", "<read>"},
  };
  for (const auto& c : cases) EXPECT_EQ(value_error<Model>(c.json), c.error) << c.json;

  auto row =
      read_json_value<Model>(*parse_json(R"({"version":-9223372036854775808,"id":"a","name":"b",)"
                                         R"("device_id":"c","created_at":"d","updated_at":"e","deleted_at":null})"));
  ASSERT_TRUE(row) << row.error().message;
  EXPECT_EQ(row->version, INT64_MIN);
  EXPECT_FALSE(row->deleted_at);
}

TEST(RecordValueModeTest, CommandArgumentShapes) {
  const Case cases[] = {
      {"null", "invalid type: null, expected struct IdDTO"},
      {"[]", "invalid length 0, expected struct IdDTO with 1 element"},
      {R"(["a","b"])", "invalid length 2, expected fewer elements in array"},
      {R"(["a"])", "<read>"},
      {R"({"id":5})", "invalid type: integer `5`, expected a string"},
      {"{}", "missing field `id`"},
      {R"({"id":"x","extra":{"deep":[1,2]}})", "<read>"},
      {R"({"ID":"x"})", "missing field `id`"},
  };
  for (const auto& c : cases) EXPECT_EQ(value_error<IdDTO>(c.json), c.error) << c.json;
}

TEST(RecordTextModeTest, EnvelopeErrorsCarryPositions) {
  using Api = ApiResponse<CommandResponse>;
  const Case cases[] = {
      {R"({"success":true})", "<read>"},
      {R"({"data":null,"error":"e"})", "missing field `success` at line 1 column 25"},
      {R"({"success":null})", "invalid type: null, expected a boolean at line 1 column 15"},
      {R"({"success":1})", "invalid type: integer `1`, expected a boolean at line 1 column 12"},
      {R"({"success":"true"})", "invalid type: string \"true\", expected a boolean at line 1 column 17"},
      {R"({"success":true,"success":true})", "duplicate field `success` at line 1 column 26"},
      {R"({"success":true,"data":null,"data":null})", "duplicate field `data` at line 1 column 35"},
      {R"({"x":{"a":[null,{"b":[]}]},"success":true})", "<read>"},
      {"[true,null,null]", "<read>"},
      {"[true]", "invalid length 1, expected struct ApiResponse with 3 elements at line 1 column 6"},
      {"[true,null,null,4]", "trailing characters at line 1 column 17"},
      {"[true,null,null,]", "trailing comma at line 1 column 17"},
      {"\"s\"", "invalid type: string \"s\", expected struct ApiResponse at line 1 column 3"},
      {"12", "invalid type: integer `12`, expected struct ApiResponse at line 1 column 2"},
      {"{\"success\":true} x", "trailing characters at line 1 column 18"},
      {"\n {\"success\":true} \r\n ", "<read>"},
      {"  ", "EOF while parsing a value at line 1 column 2"},
      {R"({"success":true,"data":{"message":"m"}})", "missing field `status` at line 1 column 38"},
      {R"({"success":true,"data":{"status":"ok","status":"ok"}})", "duplicate field `status` at line 1 column 47"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_error<Api>(c.json), c.error) << c.json;

  auto ok = read_json_text<Api>(R"({"success":false,"data":{"status":"Accepted"},"error":"e"})");
  ASSERT_TRUE(ok);
  EXPECT_FALSE(ok->success);
  EXPECT_EQ(ok->data->status, "Accepted");
  EXPECT_EQ(ok->error, "e");

  using ListApi = ApiResponse<std::vector<IdDTO>>;
  EXPECT_EQ(text_error<ListApi>(R"({"success":true,"data":[]})"), "<read>");
  EXPECT_EQ(text_error<ListApi>(R"({"success":true,"data":{}})"),
            "invalid type: map, expected a sequence at line 1 column 23");
  EXPECT_EQ(text_error<ApiResponse<std::string>>(R"({"success":true,"data":"done"})"), "<read>");
  EXPECT_EQ(text_error<ApiResponse<std::string>>(R"({"success":true,"data":{}})"),
            "invalid type: map, expected a string at line 1 column 23");
}

TEST(RecordTextModeTest, PagesAndCounts) {
  using Page = PaginatedResponse<IdDTO>;
  const Case cases[] = {
      {R"({"items":[],"total":0,"page":1,"limit":20,"total_pages":0,"per_page":20})", "<read>"},
      {R"({"items":[],"total":-1,"page":1,"limit":20,"total_pages":0})",
       "invalid value: integer `-1`, expected u64 at line 1 column 22"},
      {R"({"items":[],"total":1.0})", "invalid type: floating point `1.0`, expected u64 at line 1 column 23"},
      {R"({"items":[],"total":1e2})", "invalid type: floating point `100.0`, expected u64 at line 1 column 23"},
      {R"({"items":[],"total":18446744073709551616})",
       "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 40"},
      {R"({"items":null})", "invalid type: null, expected a sequence at line 1 column 13"},
      {R"({"items":[],"total":0,"page":1,"total_pages":0})", "missing field `limit` at line 1 column 47"},
      {R"({"items":[],"page":1,"total_pages":0})", "missing field `total` at line 1 column 37"},
      {"[[],0,1,20,0]", "<read>"},
      {"[[],0,1]", "invalid length 3, expected struct PaginatedResponse with 5 elements at line 1 column 8"},
      {R"({"items":[{"id":"a"},{"id":1}]})", "invalid type: integer `1`, expected a string at line 1 column 28"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_error<Page>(c.json), c.error) << c.json;
  auto page = read_json_text<Page>(
      R"({"items":[{"id":"a"},["b"]],"total":18446744073709551615,"page":1,"limit":2,"total_pages":1})");
  ASSERT_TRUE(page);
  ASSERT_EQ(page->items.size(), 2u);
  EXPECT_EQ(page->items[1].id, "b");
  EXPECT_EQ(page->total, UINT64_MAX);
}

TEST(RecordKindsTest, IntegerRangesAndKinds) {
  const Case cases[] = {
      {R"({"i8":-128})", "missing field `i32`"},
      {R"({"i8":128})", "invalid value: integer `128`, expected i8"},
      {R"({"i8":-129})", "invalid value: integer `-129`, expected i8"},
      {R"({"i32":2147483648})", "invalid value: integer `2147483648`, expected i32"},
      {R"({"i32":-2147483649})", "invalid value: integer `-2147483649`, expected i32"},
      {R"({"i32":3000000000})", "invalid value: integer `3000000000`, expected i32"},
      {R"({"i32":1.0})", "invalid type: floating point `1.0`, expected i32"},
      {R"({"i32":"2"})", "invalid type: string \"2\", expected i32"},
      {R"({"u8":256})", "invalid value: integer `256`, expected u8"},
      {R"({"u8":-1})", "invalid value: integer `-1`, expected u8"},
      {R"({"u16":65536})", "invalid value: integer `65536`, expected u16"},
      {R"({"u32":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"u64":-1})", "invalid value: integer `-1`, expected u64"},
      {R"({"u64":1e3})", "invalid type: floating point `1000.0`, expected u64"},
      {R"({"f64":"3"})", "invalid type: string \"3\", expected f64"},
      {R"({"flag":1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"flag":"true"})", "invalid type: string \"true\", expected a boolean"},
      {R"({"texts":"a"})", "invalid type: string \"a\", expected a sequence"},
      {R"({"texts":[1]})", "invalid type: integer `1`, expected a string"},
      {R"({"texts":{}})", "invalid type: map, expected a sequence"},
  };
  for (const auto& c : cases) EXPECT_EQ(value_error<Numbers>(c.json), c.error) << c.json;

  auto n = read_json_value<Numbers>(
      *parse_json(R"({"i8":127,"i32":-2147483648,"i64":-1,"u8":255,"u16":65535,"u32":4294967295,)"
                  R"("u64":18446744073709551615,"f64":22,"flag":true,"texts":["a","b"]})"));
  ASSERT_TRUE(n) << n.error().message;
  EXPECT_EQ(n->f64, 22.0);
  EXPECT_EQ(write_json(*n), R"({"i8":127,"i32":-2147483648,"i64":-1,"u8":255,"u16":65535,"u32":4294967295,)"
                            R"("u64":18446744073709551615,"f64":22.0,"flag":true,"texts":["a","b"]})");
}

TEST(RecordKindsTest, DefaultsAliasAndCountName) {
  const Case start_cases[] = {
      {R"({"nozzle_id":"n"})", "<read>"},
      {R"({"nozzle_id":"n","full_tank":null})", "invalid type: null, expected a boolean"},
      {R"({"soc":null,"nozzle_id":"n"})", "<read>"},
      {R"(["n",null])", "<read>"},
      {R"(["n"])", "invalid length 1, expected struct StartDTO with 3 elements"},
      {R"(["n",5,true,1])", "invalid length 4, expected fewer elements in array"},
  };
  for (const auto& c : start_cases) EXPECT_EQ(value_error<StartDTO>(c.json), c.error) << c.json;
  auto full = read_json_value<StartDTO>(*parse_json(R"(["n",5,true])"));
  ASSERT_TRUE(full);
  EXPECT_TRUE(full->full_tank);
  EXPECT_EQ(full->soc, 5);

  const Case session_cases[] = {
      {R"({"id":"s","energy_kwh":1.5})", "<read>"},
      {R"({"id":"s","energy_consumed_kwh":1.5})", "<read>"},
      {R"({"id":"s"})", "missing field `energy_consumed_kwh`"},
      {R"({"id":"s","energy_kwh":1,"count":-1})", "invalid value: integer `-1`, expected usize"},
      {R"(["s",1])", "<read>"},
      {R"(["s"])", "invalid length 1, expected struct Session with 3 elements"},
  };
  for (const auto& c : session_cases) EXPECT_EQ(value_error<Session>(c.json), c.error) << c.json;
  EXPECT_EQ(text_error<Session>(R"({"id":"s","energy_kwh":1,"energy_consumed_kwh":2})"),
            "duplicate field `energy_consumed_kwh` at line 1 column 47");
  auto s = read_json_text<Session>(R"({"energy_kwh":2.5,"id":"s"})");
  ASSERT_TRUE(s);
  EXPECT_EQ(write_json(*s), R"({"id":"s","energy_consumed_kwh":2.5,"count":0})");
}

TEST(RecordFormsTest, WriterValueAndDiagnosticForms) {
  Login l{"op\"1", "pa\nss", std::nullopt, IdDTO{"x"}};
  EXPECT_EQ(write_json(l), R"({"login":"op\"1","password":"pa\nss","token":null,"nested":{"id":"x"}})");
  EXPECT_EQ(to_json_text(to_json_value(l)),
            R"({"login":"op\"1","nested":{"id":"x"},"password":"pa\nss","token":null})");
  EXPECT_EQ(debug_text(l), R"(Login { login: "op\"1", password: ***, token: None, nested: Some(IdDTO { id: "x" }) })");
  l.token = "t0k";
  EXPECT_EQ(debug_text(l),
            R"(Login { login: "op\"1", password: ***, token: Some(***), nested: Some(IdDTO { id: "x" }) })");

  Model m{"m1", "Shop", "d", "c", "u", std::nullopt, 3};
  EXPECT_EQ(
      to_json_text(to_json_value(m)),
      R"({"created_at":"c","deleted_at":null,"device_id":"d","id":"m1","name":"Shop","updated_at":"u","version":3})");
  // What the writer gives back reads to an equal record, in both modes.
  auto text = write_json(m);
  auto back = read_json_text<Model>(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(write_json(*back), text);
  auto from_value = read_json_value<Model>(to_json_value(m));
  ASSERT_TRUE(from_value);
  EXPECT_EQ(write_json(*from_value), text);
}

TEST(RecordFormsTest, SecretsWrittenAsNull) {
  auto v = read_json_text<Vault>(R"({"name":"n","key":"k\"ey","pin":"1234"})");
  ASSERT_TRUE(v) << v.error().message;
  EXPECT_EQ(v->key, "k\"ey");
  EXPECT_EQ(v->pin, "1234");
  EXPECT_EQ(write_json(*v), R"({"name":"n","key":null,"pin":null})");
  EXPECT_EQ(to_json_text(to_json_value(*v)), R"({"key":null,"name":"n","pin":null})");
  EXPECT_EQ(debug_text(*v), R"(Vault { name: "n", key: "***", pin: Some("***") })");
  v->pin.reset();
  EXPECT_EQ(debug_text(*v), R"(Vault { name: "n", key: "***", pin: None })");
  // Reading still checks the value: a written-as-null field is not optional for that.
  EXPECT_EQ(value_error<Vault>(R"({"name":"n","key":null})"), "invalid type: null, expected a string");
  EXPECT_EQ(value_error<Vault>(R"({"name":"n"})"), "missing field `key`");
}

TEST(RecordKindsTest, RecordsThatHoldEachOther) {
  const std::string text = R"({"id":"o","items":[{"id":"i","owner":{"id":"o","items":null},"parts":[]}]})";
  auto o = read_json_text<Owner>(text);
  ASSERT_TRUE(o) << o.error().message;
  ASSERT_TRUE(o->items);
  ASSERT_EQ(o->items->size(), 1u);
  ASSERT_TRUE((*o->items)[0].owner);
  EXPECT_EQ((*o->items)[0].owner->id, "o");
  EXPECT_EQ(write_json(*o), text);
  EXPECT_EQ(debug_text(*o),
            R"(Owner { id: "o", items: Some([Item { id: "i", owner: Some(Owner { id: "o", items: None }), )"
            R"(parts: [] }]) })");
  auto from_value = read_json_value<Owner>(to_json_value(*o));
  ASSERT_TRUE(from_value);
  EXPECT_EQ(write_json(*from_value), text);
  // A failure deep inside the nesting comes out as the innermost reader gave it.
  EXPECT_EQ(
      value_error<Owner>(R"({"id":"o","items":[{"id":"i","parts":[{"id":"p","owner":{"items":[]},"parts":[]}]}]})"),
      "missing field `id`");
  EXPECT_EQ(text_error<Item>(R"(["i",["o",[["j",null,[],1]]],[]])"), "trailing characters at line 1 column 25");
}

}  // namespace
}  // namespace dorvant::types

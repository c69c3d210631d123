#include "records/user_records.hpp"

#include <gtest/gtest.h>

#include "record_cases.hpp"

namespace dorvant::records {
namespace {

using testing::ReadCase;

UserEntity sample_user() {
  UserEntity u;
  u.id = "u-1";
  u.full_name = "Али Валиев";
  u.username = "ali";
  u.phone_number = "+998";
  u.roles = {RoleType::Administrator, RoleType::Seller};
  u.device_id = "dev";
  u.created_at = "2025-01-01T00:00:00+00:00";
  u.updated_at = "2025-01-02T00:00:00+00:00";
  u.version = 3;
  return u;
}

TEST(UserRecordsTest, UserEntityWrittenAndReadBack) {
  const UserEntity u = sample_user();
  const std::string json = types::write_json(u);
  EXPECT_EQ(
      json,
      R"({"id":"u-1","full_name":"Али Валиев","username":"ali","phone_number":"+998","roles":["Administrator","Seller"],)"
      R"("device_id":"dev","created_at":"2025-01-01T00:00:00+00:00","updated_at":"2025-01-02T00:00:00+00:00",)"
      R"("deleted_at":null,"version":3})");
  auto back = testing::read_ok<UserEntity>(json);
  EXPECT_EQ(types::write_json(back), json);
  UserEntity bare;
  EXPECT_EQ(
      types::write_json(bare),
      R"({"id":null,"full_name":"","username":"","phone_number":"","roles":[],"device_id":"","created_at":"","updated_at":"","deleted_at":null,"version":1})");

  static constexpr ReadCase kCases[] = {
      {R"({"full_name":"a","username":"b","phone_number":"","roles":[],"device_id":"d","created_at":"x","updated_at":"y","version":1,"password":"p"})",
       "ok"},
      {R"({"full_name":"a","username":"b","phone_number":"","roles":[],"device_id":"d","created_at":"x","updated_at":"y"})",
       "missing field `version`"},
      {R"(["u",null,"b","c",[],"d","x","y",null])", "invalid type: null, expected a string"},
      {R"(["u","a","b","c",[],"d","x","y",null])", "invalid length 9, expected struct UserEntity with 10 elements"},
      {R"(["u","a","b","c",["Remote"],"d","x","y",null,1])", "ok"},
  };
  testing::expect_outcomes<UserEntity>(kCases);
}

TEST(UserRecordsTest, ArgumentRecords) {
  static constexpr ReadCase kLogin[] = {
      {R"({"username":"a","password":"","extra":[1]})", "ok"},
      {R"(["a"])", "invalid length 1, expected struct LoginDTO with 2 elements"},
      {R"({"username":"a"})", "missing field `password`"},
  };
  testing::expect_outcomes<LoginDTO>(kLogin);
  static constexpr ReadCase kCreate[] = {
      {R"({"full_name":"a","username":"b","phone_number":"c","password":"d","roles":[]})", "ok"},
      {R"({"full_name":"a","username":"b","phone_number":"c","password":"d"})", "missing field `roles`"},
      {R"({"full_name":"a","username":"b","phone_number":"c","password":"d","roles":"Manager"})",
       "invalid type: string \"Manager\", expected a sequence"},
      {R"({"full_name":"a","username":"b","phone_number":"c","password":"d","roles":["Manager","Boss"]})",
       "unknown variant `Boss`, expected one of `Administrator`, `Manager`, `Seller`, `Operator`, `Remote`"},
      {R"(["a","b","c","d"])", "invalid length 4, expected struct CreateUserDTO with 5 elements"},
  };
  testing::expect_outcomes<CreateUserDTO>(kCreate);
  EXPECT_EQ(testing::read_outcome<ChangePasswordDTO>("[]"),
            "invalid length 0, expected struct ChangePasswordDTO with 2 elements");
  EXPECT_EQ(testing::read_outcome<UpdateUserDTO>(
                R"({"id":"u","full_name":"f","phone_number":"p","roles":[],"username":1,"password":2})"),
            "ok");
  EXPECT_EQ(testing::read_outcome<UpdateUserDTO>("[1]"), "invalid type: integer `1`, expected a string");
  EXPECT_EQ(testing::read_outcome<ShiftDTO>("{}"), "missing field `data`");
  EXPECT_EQ(testing::read_outcome<DateTimeDTO>("[]"), "invalid length 0, expected struct DateTimeDTO with 1 element");
  EXPECT_EQ(testing::read_outcome<DateTimeDTO>(R"({"at":"2025-03-01T10:00:00"})"), "premature end of input");
  EXPECT_EQ(testing::read_ok<DateTimeDTO>(R"({"at":"2025-03-01T10:00:00+05:00"})").at,
            testing::read_ok<DateTimeDTO>(R"({"at":"2025-03-01T05:00:00Z"})").at);

  auto roles = testing::read_ok<CreateUserDTO>(
      R"({"full_name":"a","username":"b","phone_number":"c","password":"pw","roles":["Manager",{"Manager":null}]})");
  EXPECT_EQ(roles.roles, (std::vector<RoleType>{RoleType::Manager, RoleType::Manager}));
  EXPECT_EQ(roles.password.text(), "pw");
}

TEST(UserRecordsTest, PasswordsAreMaskedInDiagnostics) {
  auto login = testing::read_ok<LoginDTO>(R"({"username":"ali","password":"s3cret"})");
  EXPECT_EQ(types::debug_text(login), R"(LoginDTO { username: "ali", password: "***" })");
  auto create = testing::read_ok<CreateUserDTO>(
      R"({"full_name":"A","username":"a","phone_number":"1","password":"s3cret","roles":["Operator"]})");
  EXPECT_EQ(
      types::debug_text(create),
      R"(CreateUserDTO { full_name: "A", username: "a", phone_number: "1", password: "***", roles: [Operator] })");
  EXPECT_EQ(types::debug_text(testing::read_ok<ChangePasswordDTO>(R"(["u","x"])")),
            R"(ChangePasswordDTO { id: "u", password: "***" })");
}

ShiftData sample_tank() {
  ShiftData d;
  d.number = 1;
  d.gas = "AI-92";
  d.temperature = 21.5;
  d.density = 0.74;
  d.level_current = 100;
  return d;
}

TEST(UserRecordsTest, ShiftEntityWritten) {
  ShiftEntity s;
  s.id = "s-1";
  s.d_open = *UtcTime::from_unix(1740816000);  // 2025-03-01T08:00:00Z
  s.user_open = sample_user();
  s.device_id = "dev";
  s.created_at = "c";
  s.updated_at = "u";
  const std::string user = types::write_json(sample_user());
  EXPECT_EQ(types::write_json(s), R"({"id":"s-1","d_open":"2025-03-01T08:00:00Z","d_close":null,"user_open":)" + user +
                                      R"(,"user_close":null,"data_open":[],"data_close":null,"device_id":"dev",)"
                                      R"("created_at":"c","updated_at":"u","deleted_at":null,"version":1})");
  s.d_open = *UtcTime::from_unix(1740816000, 500'000'000);
  s.d_close = *UtcTime::from_unix(1740816000, 1'000);
  s.data_close = std::vector<ShiftData>{};
  const std::string json = types::write_json(s);
  EXPECT_NE(json.find(R"("d_open":"2025-03-01T08:00:00.500Z","d_close":"2025-03-01T08:00:00.000001Z")"),
            std::string::npos);
  EXPECT_NE(json.find(R"("data_close":[])"), std::string::npos);
}

TEST(UserRecordsTest, ShiftSnapshotReadAndStored) {
  static constexpr ReadCase kCases[] = {
      {R"([{"number":-5,"gas":"g","temperature":1,"density":1,"level_current":1,"volume_current":1,"level_water":1,"volume_water":1,"level_measure":1,"level_water_measure":1,"volume_gas_calc":1,"volume_gas_measure":1,"volume_gas_corr":1}])",
       "ok"},
      {R"([[1,"g",1,1,1,1,1,1,1,1,1,1,1]])", "invalid length 13, expected struct ShiftData with 14 elements"},
      {R"([[1,"g",1,1,1,1,1,1,1,1,1,1,1,null]])", "ok"},
      {R"([[3.0,"g",1,1,1,1,1,1,1,1,1,1,1,null]])", "invalid type: floating point `3.0`, expected i32"},
      {R"([[1,"g",null,1,1,1,1,1,1,1,1,1,1,null]])", "invalid type: null, expected f64"},
      {R"([[1,"g",1,1,1,1,1,1,1,1,1,1,1,[{"dispenser_name":"D","nozzle_address":"1","shift_volume":1,"shift_amount":1,"total_volume":1,"total_amount":1,"calc_volume":1,"calc_amount":1}]]])",
       "missing field `nozzle_addres`"},
      {R"([[1,"g",1,1,1,1,1,1,1,1,1,1,1,[["D","1",1,1,1,1,1]]]])",
       "invalid length 7, expected struct ShiftDispenserData with 8 elements"},
  };
  testing::expect_outcomes<std::vector<ShiftData>>(kCases);

  ShiftData tank = sample_tank();
  EXPECT_EQ(
      shift_data_text(std::vector<ShiftData>{tank}),
      R"([{"number":1,"gas":"AI-92","temperature":21.5,"density":0.74,"level_current":100.0,"volume_current":0.0,)"
      R"("level_water":0.0,"volume_water":0.0,"level_measure":0.0,"level_water_measure":0.0,"volume_gas_calc":0.0,)"
      R"("volume_gas_measure":0.0,"volume_gas_corr":0.0,"dispensers_data":null}])");
  tank.dispensers_data = std::vector<ShiftDispenserData>{{"D-1", "2", 10, 20, 1000.5, 2000, 0, 0}};
  const std::string text = shift_data_text(std::vector<ShiftData>{tank});
  EXPECT_NE(text.find(R"("dispensers_data":[{"dispenser_name":"D-1","nozzle_addres":"2","shift_volume":10.0,)"),
            std::string::npos);
  auto back = read_shift_data_text(" \n" + text + "\t");
  ASSERT_TRUE(back);
  EXPECT_EQ(shift_data_text(*back), text);

  EXPECT_EQ(shift_data_text(std::vector<ShiftData>{}), "[]");
  EXPECT_EQ(shift_data_text(std::optional<std::vector<ShiftData>>{}), "null");
  EXPECT_TRUE(read_shift_data_text("[]").value().empty());
  EXPECT_FALSE(read_shift_data_text("null"));
  EXPECT_FALSE(read_shift_data_text("not json"));
  EXPECT_FALSE(read_shift_data_text("[] []"));
  auto empty_nozzles = read_shift_data_text(R"([[1,"g",1,1,1,1,1,1,1,1,1,1,1,[]]])");
  ASSERT_TRUE(empty_nozzles);
  EXPECT_TRUE((*empty_nozzles)[0].dispensers_data.has_value());
}

TEST(UserRecordsTest, ShiftDebugText) {
  ShiftDTO dto{{sample_tank()}};
  EXPECT_EQ(types::debug_text(dto),
            R"(ShiftDTO { data: [ShiftData { number: 1, gas: "AI-92", temperature: 21.5, density: 0.74, )"
            R"(level_current: 100.0, volume_current: 0.0, level_water: 0.0, volume_water: 0.0, level_measure: 0.0, )"
            R"(level_water_measure: 0.0, volume_gas_calc: 0.0, volume_gas_measure: 0.0, volume_gas_corr: 0.0, )"
            R"(dispensers_data: None }] })");
}

TEST(UserRecordsTest, CloseBlockerWritten) {
  ShiftCloseBlocker b{"Pouring", "ТРК-1", std::nullopt, std::nullopt, Decimal(0)};
  EXPECT_EQ(types::write_json(b),
            R"({"reason":"Pouring","dispenser":"ТРК-1","nozzle":null,"order_id":null,"summ":0.0})");
  b.nozzle = 2;
  b.summ = *Decimal::parse("12.50");
  EXPECT_EQ(types::write_json(b), R"({"reason":"Pouring","dispenser":"ТРК-1","nozzle":2,"order_id":null,"summ":12.5})");
}

}  // namespace
}  // namespace dorvant::records

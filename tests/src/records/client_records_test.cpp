#include "records/client_records.hpp"

#include <gtest/gtest.h>

#include "records/contract_records.hpp"
#include "record_cases.hpp"

namespace dorvant::records {
namespace {

using testing::ReadCase;

ClientEntity sample_client() {
  ClientEntity c;
  c.id = "c-1";
  c.device_id = "dev";
  c.client_type = ClientType::Juridical;
  c.name = "ООО Ромашка";
  c.name_short = "Ромашка";
  c.login = "romashka";
  c.password = SecretText("pa$$");
  c.created_at = "c";
  c.updated_at = "u";
  return c;
}

constexpr const char* kClientJson =
    R"({"id":"c-1","device_id":"dev","cards":null,"client_type":"Juridical","name":"ООО Ромашка","name_short":"Ромашка",)"
    R"("document_code":null,"address":null,"tax_code":null,"bank":null,"contact":null,"login":"romashka",)"
    R"("password":null,"created_at":"c","updated_at":"u","deleted_at":null,"version":1})";

TEST(ClientRecordsTest, ClientWrittenWithoutPassword) {
  EXPECT_EQ(types::write_json(sample_client()), kClientJson);
  EXPECT_TRUE(types::to_json_value(sample_client()).find("password")->is_null());
  const std::string debug = types::debug_text(sample_client());
  EXPECT_NE(debug.find(R"(login: "romashka", password: ***)"), std::string::npos);
  EXPECT_EQ(debug.find("pa$$"), std::string::npos);
}

TEST(ClientRecordsTest, ClientArgument) {
  static constexpr ReadCase kCases[] = {
      {R"({"client_type":"Seller","name":"a","name_short":"b","login":"l","password":""})", "ok"},
      {R"({})", "missing field `client_type`"},
      {R"({"client_type":"Seller","name":"a","name_short":"b","login":"l"})", "ok"},
      {R"({"client_type":"Seller","name":"a","name_short":"b","login":"l","password":null})", "ok"},
      {R"({"client_type":"Seller","name":"a","name_short":"b","password":""})", "missing field `login`"},
      {R"({"client_type":"Seller","name":"a","name_short":"b","login":"l","password":7})",
       "invalid type: integer `7`, expected a string"},
      {R"({"client_type":"seller","name":"a","name_short":"b","login":"l","password":""})",
       "unknown variant `seller`, expected one of `Juridical`, `Physical`, `Postpayment`, `Prepayment`, `Seller`"},
      {R"([null,"Physical","a","b",null,null,null,null,null,"l","p"])", "ok"},
      {R"([null,"Physical","a","b",null,null,null,null,null,"l"])",
       "invalid length 10, expected struct ClientDTO with 11 elements"},
  };
  testing::expect_outcomes<ClientDTO>(kCases);
  auto dto = testing::read_ok<ClientDTO>(
      R"({"client_type":"Postpayment","name":"a","name_short":"b","login":"l","password":"hunter2","bank":null})");
  ASSERT_TRUE(dto.password);
  EXPECT_EQ(dto.password->text(), "hunter2");
  EXPECT_FALSE(
      testing::read_ok<ClientDTO>(R"({"client_type":"Seller","name":"a","name_short":"b","login":"l"})").password);
  EXPECT_FALSE(dto.bank);
  EXPECT_EQ(types::debug_text(dto),
            R"(ClientDTO { id: None, client_type: Postpayment, name: "a", name_short: "b", document_code: None, )"
            R"(address: None, tax_code: None, bank: None, contact: None, login: "l", password: Some(***) })");
  EXPECT_EQ(testing::read_outcome<TopupCardDTO>(R"(["c"])"),
            "invalid length 1, expected struct TopupCardDTO with 3 elements");
}

constexpr const char* kCardFields =
    R"("name":"Card","balance":"150.50","reserved":0,"d_begin":"2025-01-01T05:00:00+05:00",)"
    R"("d_end":"2026-01-01T00:00:00Z","state":"Pour","comment":"","created_at":"c","updated_at":"u")";

TEST(ClientRecordsTest, CardReadAndWritten) {
  const std::string card = std::string(R"({"device_id":"dev",)") + kCardFields + R"(,"version":1})";
  auto c = testing::read_ok<CardEntity>(card);
  EXPECT_FALSE(c.client);
  EXPECT_FALSE(c.topups);
  EXPECT_EQ(types::write_json(c),
            R"({"id":null,"device_id":"dev","client_id":null,"client":null,"topups":null,"name":"Card","hw_id":null,)"
            R"("contract_car_id":null,"balance":"150.50","reserved":"0","d_begin":"2025-01-01T00:00:00Z",)"
            R"("d_end":"2026-01-01T00:00:00Z","state":"Pour","comment":"","created_at":"c","updated_at":"u",)"
            R"("deleted_at":null,"version":1})");

  const std::string head = std::string(R"({"device_id":"dev",)") + kCardFields;
  EXPECT_EQ(testing::read_outcome<CardEntity>(head + R"(,"version":-4})"), "ok");
  EXPECT_EQ(testing::read_outcome<CardEntity>(head + "}"), "missing field `version`");
  EXPECT_EQ(testing::read_outcome<CardEntity>("[]"), "invalid length 0, expected struct CardEntity with 18 elements");
  EXPECT_EQ(testing::read_outcome<CardEntity>(head + R"(,"version":1,"state":"Lost"})"),
            "unknown variant `Lost`, expected one of `Ready`, `Pour`, `Blocked`");

  // A card sent with its client and top-ups, as `save_card` takes it.
  const std::string with_client =
      head + R"(,"version":1,"client":{"device_id":"dev","client_type":"Physical","name":"n","name_short":"s",)"
             R"("login":"l","password":"top-secret","created_at":"","updated_at":"","version":1},)"
             R"("topups":[["t-1","c-1","25.00",null,"",null,"dev","c",1]]})";
  auto full = testing::read_ok<CardEntity>(with_client);
  ASSERT_TRUE(full.client);
  EXPECT_EQ(full.client->password.text(), "top-secret");
  ASSERT_TRUE(full.topups);
  EXPECT_EQ((*full.topups)[0].amount.to_string(), "25.00");
  const std::string written = types::write_json(full);
  EXPECT_EQ(written.find("top-secret"), std::string::npos);
  EXPECT_NE(written.find(R"("login":"l","password":null)"), std::string::npos);
  EXPECT_NE(written.find(R"("topups":[{"id":"t-1","card_id":"c-1","amount":"25.00","order_id":null,"comment":"",)"
                         R"("created_by":null,"device_id":"dev","created_at":"c","version":1}])"),
            std::string::npos);
  const std::string debug = types::debug_text(full);
  EXPECT_EQ(debug.find("top-secret"), std::string::npos);
  EXPECT_NE(debug.find(R"(login: "l", password: ***)"), std::string::npos);
}

TEST(ClientRecordsTest, ClientWithItsCards) {
  ClientEntity client = sample_client();
  CardEntity card;
  card.id = "k-1";
  card.client_id = client.id;
  card.client = client;  // the nested client carries no cards
  client.cards = std::vector<CardEntity>{card};
  const std::string json = types::write_json(client);
  EXPECT_NE(
      json.find(
          R"("cards":[{"id":"k-1","device_id":"","client_id":"c-1","client":{"id":"c-1","device_id":"dev","cards":null,)"),
      std::string::npos);
  client.cards = std::vector<CardEntity>{};
  EXPECT_NE(types::write_json(client).find(R"("cards":[])"), std::string::npos);
}

}  // namespace
}  // namespace dorvant::records

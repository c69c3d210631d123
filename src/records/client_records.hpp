#pragma once
// Client and card records. A client's password never leaves the core: both records write it as
// null, and their diagnostic forms show *** in its place.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/enums.hpp"
#include "records/value_kinds.hpp"
#include "shared/types/record.hpp"

namespace dorvant::records {

struct CardEntity;

// A card holds its client, the client its cards.
struct ClientEntity {
  std::optional<std::string> id;
  std::string device_id;
  std::optional<std::vector<CardEntity>> cards;
  ClientType client_type = ClientType::Physical;
  std::string name;
  std::string name_short;
  std::optional<std::string> document_code;
  std::optional<std::string> address;
  std::optional<std::string> tax_code;
  std::optional<std::string> bank;
  std::optional<std::string> contact;
  std::string login;
  SecretText password;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> deleted_at;
  std::int64_t version = 1;
};
DORVANT_RECORD_FIELDS(ClientEntity, DORVANT_FIELD(id), DORVANT_FIELD(device_id), DORVANT_FIELD(cards),
                      DORVANT_FIELD(client_type), DORVANT_FIELD(name), DORVANT_FIELD(name_short),
                      DORVANT_FIELD(document_code), DORVANT_FIELD(address), DORVANT_FIELD(tax_code),
                      DORVANT_FIELD(bank), DORVANT_FIELD(contact), DORVANT_FIELD(login),
                      DORVANT_FIELD(password).secret().written_as_null(), DORVANT_FIELD(created_at),
                      DORVANT_FIELD(updated_at), DORVANT_FIELD(deleted_at), DORVANT_FIELD(version))

struct CardTopupEntity {
  std::optional<std::string> id;
  std::string card_id;
  Decimal amount;
  std::optional<std::string> order_id;
  std::string comment;
  std::optional<std::string> created_by;
  std::string device_id;
  std::string created_at;
  std::int64_t version = 1;
};
DORVANT_RECORD(CardTopupEntity, id, card_id, amount, order_id, comment, created_by, device_id, created_at, version)

// A fuel card; also read, as the argument of `save_card`.
struct CardEntity {
  std::optional<std::string> id;
  std::string device_id;
  std::optional<std::string> client_id;
  std::optional<ClientEntity> client;
  std::optional<std::vector<CardTopupEntity>> topups;
  std::string name;
  std::optional<std::string> hw_id;
  std::optional<std::string> contract_car_id;
  Decimal balance;
  Decimal reserved;
  UtcTime d_begin;
  UtcTime d_end;
  CardState state = CardState::Ready;
  std::string comment;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> deleted_at;
  std::int64_t version = 1;
};
DORVANT_RECORD(CardEntity, id, device_id, client_id, client, topups, name, hw_id, contract_car_id, balance, reserved,
               d_begin, d_end, state, comment, created_at, updated_at, deleted_at, version)

// The argument of `save_client`. A password absent, null or empty keeps the stored one (a new
// client without one has an empty password); any other text replaces it.
struct ClientDTO {
  std::optional<std::string> id;
  ClientType client_type = ClientType::Physical;
  std::string name;
  std::string name_short;
  std::optional<std::string> document_code;
  std::optional<std::string> address;
  std::optional<std::string> tax_code;
  std::optional<std::string> bank;
  std::optional<std::string> contact;
  std::string login;
  std::optional<SecretText> password;
};
DORVANT_RECORD_FIELDS(ClientDTO, DORVANT_FIELD(id), DORVANT_FIELD(client_type), DORVANT_FIELD(name),
                      DORVANT_FIELD(name_short), DORVANT_FIELD(document_code), DORVANT_FIELD(address),
                      DORVANT_FIELD(tax_code), DORVANT_FIELD(bank), DORVANT_FIELD(contact), DORVANT_FIELD(login),
                      DORVANT_FIELD(password).secret().written_as_null())

struct TopupCardDTO {
  std::string card_id;
  Decimal amount;
  std::string comment;
};
DORVANT_RECORD(TopupCardDTO, card_id, amount, comment)

}  // namespace dorvant::records

// The codecs of these records are compiled once, in client_records.cpp.
DORVANT_RECORD_CODEC(dorvant::records::ClientEntity);
DORVANT_RECORD_CODEC(dorvant::records::CardTopupEntity);
DORVANT_RECORD_CODEC(dorvant::records::CardEntity);
DORVANT_RECORD_CODEC(dorvant::records::ClientDTO);
DORVANT_RECORD_CODEC(dorvant::records::TopupCardDTO);

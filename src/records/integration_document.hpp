#pragma once
// The accounting document of one order as the Integration API receives it: the document, its
// lines, products, units, pours, nozzles, payments and references. Each record is written in
// its declared member order (the snapshot text stored in `integration_documents.payload`) and
// as a value whose objects list their members in byte order of the keys (the `document` of an
// event's data); both read back to the same record.
//
//   std::string stored = types::write_json(document);            // snapshot payload
//   types::Json data = types::to_json_value(document);           // event data
//   auto back = types::read_json_text<records::Document>(stored);
//
// Doubles are written in their shortest form with a fraction (15000.0); a value that is not
// finite is written as null, which the required doubles do not read back.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/types/record.hpp"

namespace dorvant::records {

// A plain reference: the creator or poster of a document, a line's tank, a pour's dispenser, a
// payment's card, the department of a source block.
struct Ref {
  std::string id;
  std::string name;
  friend bool operator==(const Ref&, const Ref&) = default;
};
DORVANT_RECORD(Ref, id, name)

// The client of a document.
struct Counterparty {
  std::string id;
  std::string name;
  std::optional<std::string> tax_id;
  std::string type;
  std::string phone;
  friend bool operator==(const Counterparty&, const Counterparty&) = default;
};
DORVANT_RECORD(Counterparty, id, name, tax_id, type, phone)

// The fleet contract of a document.
struct ContractRef {
  std::string id;
  std::string name;
  std::string number;
  friend bool operator==(const ContractRef&, const ContractRef&) = default;
};
DORVANT_RECORD(ContractRef, id, name, number)

// The contract car of a document.
struct Vehicle {
  std::string id;
  std::string plate_number;
  friend bool operator==(const Vehicle&, const Vehicle&) = default;
};
DORVANT_RECORD(Vehicle, id, plate_number)

// A document this one is based on (never filled by the builder; read and written in full).
struct BaseDocument {
  std::string id;
  std::string number;
  std::string type;
  friend bool operator==(const BaseDocument&, const BaseDocument&) = default;
};
DORVANT_RECORD(BaseDocument, id, number, type)

// The shift during which a document was posted; `number` is its ordinal on the device.
struct ShiftRef {
  std::string id;
  std::int64_t number = 0;
  std::string opened_at;
  friend bool operator==(const ShiftRef&, const ShiftRef&) = default;
};
DORVANT_RECORD(ShiftRef, id, number, opened_at)

struct DocUnit {
  std::string id;
  std::string name;
  std::string short_name;
  friend bool operator==(const DocUnit&, const DocUnit&) = default;
};
DORVANT_RECORD(DocUnit, id, name, short_name)

// The product of a line; the unit stands before barcode and article.
struct DocProduct {
  std::string id;
  std::string name;
  std::string short_name;
  std::string type;
  std::optional<DocUnit> unit;
  std::string barcode;
  std::string article;
  friend bool operator==(const DocProduct&, const DocProduct&) = default;
};
DORVANT_RECORD(DocProduct, id, name, short_name, type, unit, barcode, article)

struct DocNozzle {
  std::string id;
  std::optional<std::int32_t> number;
  friend bool operator==(const DocNozzle&, const DocNozzle&) = default;
};
DORVANT_RECORD(DocNozzle, id, number)

// The pour behind a fuel line.
struct DocFueling {
  std::string id;
  std::string type;
  std::optional<Ref> dispenser;
  DocNozzle nozzle;
  std::string preset_type;
  double preset_volume = 0;
  double preset_amount = 0;
  double volume = 0;
  double amount = 0;
  std::optional<std::string> started_at;
  std::optional<std::string> finished_at;
  friend bool operator==(const DocFueling&, const DocFueling&) = default;
};
DORVANT_RECORD(DocFueling, id, type, dispenser, nozzle, preset_type, preset_volume, preset_amount, volume, amount,
               started_at, finished_at)

// One line; `line` counts from 1 in the order of the document's items.
struct DocItem {
  std::string id;
  std::uint32_t line = 0;
  std::optional<DocProduct> product;
  double quantity = 0;
  double price = 0;
  std::optional<double> base_price;
  double discount = 0;
  double amount = 0;
  std::optional<double> tax_rate;
  double tax = 0;
  std::optional<Ref> tank;
  std::optional<DocFueling> fueling;
  friend bool operator==(const DocItem&, const DocItem&) = default;
};
DORVANT_RECORD(DocItem, id, line, product, quantity, price, base_price, discount, amount, tax_rate, tax, tank, fueling)

// One payment: kind code, caption, provider ("yandex" for the aggregator), amount, time, card.
struct DocPayment {
  std::string id;
  std::string type;
  std::string type_name;
  std::optional<std::string> provider;
  double amount = 0;
  std::string paid_at;
  std::optional<Ref> card;
  std::string transaction_id;
  std::string voucher_number;
  friend bool operator==(const DocPayment&, const DocPayment&) = default;
};
DORVANT_RECORD(DocPayment, id, type, type_name, provider, amount, paid_at, card, transaction_id, voucher_number)

// The accounting document of one order: 22 members, `id` first and `checksum` last.
struct Document {
  std::string id;
  std::string number;
  std::string type;
  std::int32_t direction = -1;
  std::string currency;
  std::string created_at;
  std::string posted_at;
  std::optional<std::string> received_at;
  std::optional<ShiftRef> shift;
  std::optional<Ref> created_by;
  std::optional<Ref> posted_by;
  std::optional<Counterparty> counterparty;
  std::optional<ContractRef> contract;
  std::optional<Vehicle> vehicle;
  std::optional<BaseDocument> base_document;
  std::string comment;
  double amount = 0;
  double discount = 0;
  double tax = 0;
  std::vector<DocItem> items;
  std::vector<DocPayment> payments;
  std::string checksum;
  friend bool operator==(const Document&, const Document&) = default;
};
DORVANT_RECORD(Document, id, number, type, direction, currency, created_at, posted_at, received_at, shift, created_by,
               posted_by, counterparty, contract, vehicle, base_document, comment, amount, discount, tax, items,
               payments, checksum)

}  // namespace dorvant::records

// The codecs of these records are compiled once, in integration_document.cpp.
DORVANT_RECORD_CODEC(dorvant::records::Ref);
DORVANT_RECORD_CODEC(dorvant::records::Counterparty);
DORVANT_RECORD_CODEC(dorvant::records::ContractRef);
DORVANT_RECORD_CODEC(dorvant::records::Vehicle);
DORVANT_RECORD_CODEC(dorvant::records::BaseDocument);
DORVANT_RECORD_CODEC(dorvant::records::ShiftRef);
DORVANT_RECORD_CODEC(dorvant::records::DocUnit);
DORVANT_RECORD_CODEC(dorvant::records::DocProduct);
DORVANT_RECORD_CODEC(dorvant::records::DocNozzle);
DORVANT_RECORD_CODEC(dorvant::records::DocFueling);
DORVANT_RECORD_CODEC(dorvant::records::DocItem);
DORVANT_RECORD_CODEC(dorvant::records::DocPayment);
DORVANT_RECORD_CODEC(dorvant::records::Document);

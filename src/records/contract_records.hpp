/*
 * Defines plain value structs, each followed by a macro line that names its members again for the
 * codec, so a member and its entry there change together. Argument records refer to related
 * records by id text, while entities can embed them whole. ContractEntity is the root of the
 * entity tree: it holds the client, quotas, cars and payments, and a car in turn holds cards and
 * limits. The structs have no methods, so nothing here keeps related fields in step.
 */
#pragma once
// Contract records: the contract argument records and the contract entities written to the
// front end (cars, limits, product quotas, payments, contracts).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/catalogue_records.hpp"
#include "records/client_records.hpp"
#include "records/enums.hpp"
#include "records/value_kinds.hpp"
#include "shared/types/record.hpp"

namespace dorvant::records {

// ---- Arguments ----

struct ContractDTO {
  std::optional<std::string> id;
  std::string device_id;
  std::optional<std::string> client_id;
  std::string name;
  std::string contract_name;
  // The term has three forms: ContractDate here, UtcTime in ContractEntity and plain text in
  // RenewContractDTO. Code that carries a term from one to another has to mind the conversion.
  ContractDate d_begin;
  ContractDate d_end;
  // Optional text here, an optional Decimal in ContractEntity. Null and an empty string are
  // different values at this stage, and parsing is left to the code that takes the record.
  std::optional<std::string> limit_amount;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> deleted_at;
  std::int64_t version = 1;
};
DORVANT_RECORD(ContractDTO, id, device_id, client_id, name, contract_name, d_begin, d_end, limit_amount, created_at,
               updated_at, deleted_at, version)

struct ContractCarDTO {
  std::optional<std::string> id;
  std::string device_id;
  std::string contract_id;
  std::string name;
  std::string comment;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> deleted_at;
  std::int64_t version = 1;
};
DORVANT_RECORD(ContractCarDTO, id, device_id, contract_id, name, comment, created_at, updated_at, deleted_at, version)

struct ContractProductDTO {
  std::optional<std::string> id;
  std::string device_id;
  std::string contract_id;
  std::optional<std::string> product_id;
  // A plain number beside an optional product: 0 is the initial value, so it can't be told apart
  // from an article never set.
  std::int32_t article = 0;
  Decimal count;
  // Only the id travels in the argument; ContractProductEntity carries the whole discount instead.
  std::optional<std::string> discount_id;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> deleted_at;
  std::int64_t version = 1;
};
DORVANT_RECORD(ContractProductDTO, id, device_id, contract_id, product_id, article, count, discount_id, created_at,
               updated_at, deleted_at, version)

struct LimitDTO {
  std::optional<std::string> id;
  std::string device_id;
  std::string contract_car_id;
  // A default-built limit is Unlimited over the Total period with a value of 0. That 0 is only the
  // initial value, so read `limit_value` together with `limit_type`.
  LimitType limit_type = LimitType::Unlimited;
  LimitPeriodType period_type = LimitPeriodType::Total;
  std::optional<std::string> product_id;
  UtcTime d_begin;
  UtcTime d_end;
  bool include_holidays = false;
  // Binary floating point, unlike the Decimal counts of the quotas. Fractions such as 0.1 are held
  // approximately, so an exact comparison with a Decimal amount needs care.
  double limit_value = 0;
  std::optional<std::string> discount_id;
  std::string comment;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> deleted_at;
  std::int64_t version = 1;
};
DORVANT_RECORD(LimitDTO, id, device_id, contract_car_id, limit_type, period_type, product_id, d_begin, d_end,
               include_holidays, limit_value, discount_id, comment, created_at, updated_at, deleted_at, version)

// The price as decimal text, unparsed here.
struct SetContractPriceDTO {
  std::string contract_id;
  // Null and empty text reach the command as different values. ContractEntity::contract_price is
  // optional too, so a contract without a price can be represented.
  std::optional<std::string> price;
};
DORVANT_RECORD(SetContractPriceDTO, contract_id, price)

// `summ` is decimal text; the command checks it.
struct AddContractPaymentDTO {
  std::string contract_id;
  PaymentType payment_type = PaymentType::Cash;
  // Becomes a Decimal in ContractPaymentEntity; as text it can still hold something that is not a
  // number.
  std::string summ;
  std::string transaction;
  std::string data;
};
DORVANT_RECORD(AddContractPaymentDTO, contract_id, payment_type, summ, transaction, data)

struct RemoveContractPaymentDTO {
  // The contract isn't named here; the payment's own `contract_id` links the two.
  std::string payment_id;
};
DORVANT_RECORD(RemoveContractPaymentDTO, payment_id)

struct SignContractDTO {
  // Who signed and when are not part of the argument, although ContractEntity records both.
  std::string contract_id;
};
DORVANT_RECORD(SignContractDTO, contract_id)

// The new term as texts, unparsed here.
struct RenewContractDTO {
  std::string contract_id;
  std::string d_begin;
  std::string d_end;
};
DORVANT_RECORD(RenewContractDTO, contract_id, d_begin, d_end)

// ---- Entities (written) ----

struct LimitEntity;

// A limit holds its car, the car its limits.
struct ContractCarEntity {
  std::optional<std::string> id;
  std::string contract_id;
  std::string name;
  std::string comment;
  std::string device_id;
  // Null and an empty list are distinct here and in `limits`, so test the optional before walking
  // the vector.
  std::optional<std::vector<CardEntity>> cards;
  // LimitEntity is only declared at this point. std::vector accepts an incomplete element type,
  // but std::optional needs a complete one, so the car must be defined before the limit that holds
  // it in an optional; the reverse order would not compile.
  std::optional<std::vector<LimitEntity>> limits;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> deleted_at;
  std::int64_t version = 1;
};
DORVANT_RECORD(ContractCarEntity, id, contract_id, name, comment, device_id, cards, limits, created_at, updated_at,
               deleted_at, version)

struct LimitEntity {
  std::optional<std::string> id;
  // Held by value: this is a copy of the car, not a link back to the one whose `limits` contain
  // this limit. A change to one copy doesn't show in the other, and the nesting must end somewhere
  // with a null car or with no limits.
  std::optional<ContractCarEntity> contract_car;
  LimitType limit_type = LimitType::Unlimited;
  LimitPeriodType period_type = LimitPeriodType::Total;
  std::optional<ProductEntity> product;
  UtcTime d_begin;
  UtcTime d_end;
  bool include_holidays = false;
  double limit_value = 0;
  std::optional<DiscountEntity> discount;
  // The device, timestamps and version that LimitDTO carries have no place in this record.
  std::string comment;
};
DORVANT_RECORD(LimitEntity, id, contract_car, limit_type, period_type, product, d_begin, d_end, include_holidays,
               limit_value, discount, comment)

// A sold line in short form; every amount a decimal string.
struct OrderItemBrief {
  // The one `id` in these records that isn't optional.
  std::string id;
  std::string order_id;
  Decimal count;
  Decimal price;
  Decimal discount;
  Decimal cost;
  Decimal tax;
};
DORVANT_RECORD(OrderItemBrief, id, order_id, count, price, discount, cost, tax)

struct ContractProductEntity {
  std::optional<std::string> id;
  std::string contract_id;
  std::optional<ProductEntity> product;
  // A plain vector, so having no sold lines is an empty list, never null.
  std::vector<OrderItemBrief> order_items;
  std::int32_t article = 0;
  Decimal count;
  Decimal reserved;
  // A different enum from the LimitType of car limits. ContractProductDTO has no matching field,
  // so the kind can't be passed through that record.
  ContractLimitType limit_type = ContractLimitType::Volume;
  std::optional<DiscountEntity> discount;
};
DORVANT_RECORD(ContractProductEntity, id, contract_id, product, order_items, article, count, reserved, limit_type,
               discount)

struct ContractPaymentEntity {
  std::optional<std::string> id;
  std::string contract_id;
  PaymentType payment_type = PaymentType::Cash;
  Decimal summ;
  std::string transaction;
  std::string data;
  std::optional<std::string> created_by;
  std::string d_created;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> deleted_at;
  std::int64_t version = 1;
};
// The fields are listed one by one because `summ` needs its own mark, as_number(). Decimals
// without it, such as those of OrderItemBrief, are decimal strings, so removing the mark would
// change the format the front end receives.
DORVANT_RECORD_FIELDS(ContractPaymentEntity, DORVANT_FIELD(id), DORVANT_FIELD(contract_id), DORVANT_FIELD(payment_type),
                      DORVANT_FIELD(summ).as_number(), DORVANT_FIELD(transaction), DORVANT_FIELD(data),
                      DORVANT_FIELD(created_by), DORVANT_FIELD(d_created), DORVANT_FIELD(created_at),
                      DORVANT_FIELD(updated_at), DORVANT_FIELD(deleted_at), DORVANT_FIELD(version))

// `total_paid` and `products_total` are computed when the contract is loaded; `products_total`
// values the quotas still left. `products_bought` is what the quotas were bought for when the
// contract was signed on this till (null before signing, or when it was signed elsewhere).
struct ContractEntity {
  std::optional<std::string> id;
  std::string device_id;
  std::optional<ClientEntity> client;
  std::string name;
  std::string contract_name;
  UtcTime d_begin;
  UtcTime d_end;
  std::vector<ContractProductEntity> contract_products;
  std::vector<ContractCarEntity> contract_cars;
  // Null is not the same as 0: null says that no amount is set, 0 is an amount. The reserved and
  // spent figures below exist in either case.
  std::optional<Decimal> limit_amount;
  Decimal limit_reserved;
  Decimal limit_spent;
  // A default-built contract is a Draft with no signing time or signer. Nothing in the struct ties
  // these three fields together, so code that changes one must set the others.
  ContractStatus status = ContractStatus::Draft;
  std::optional<std::string> signed_at;
  std::optional<std::string> signed_by;
  std::vector<ContractPaymentEntity> payments;
  // Editing `payments` or `contract_products` in a loaded object leaves this total and
  // `products_total` as they were.
  Decimal total_paid;
  Decimal products_total;
  std::optional<Decimal> contract_price;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> deleted_at;
  std::int64_t version = 1;
  // Stays fixed while `products_total` falls as quotas are used. At unchanged prices, quotas
  // bought for 1000 of which 400 worth is used give 1000 here and 600 there.
  std::optional<Decimal> products_bought;
};
// Two Decimals, `total_paid` and `products_total`, are marked as numbers; `contract_price`,
// `products_bought` and the limit amounts are not, so one contract mixes both forms.
// `products_bought` is also the one field marked with_default().
DORVANT_RECORD_FIELDS(ContractEntity, DORVANT_FIELD(id), DORVANT_FIELD(device_id), DORVANT_FIELD(client),
                      DORVANT_FIELD(name), DORVANT_FIELD(contract_name), DORVANT_FIELD(d_begin), DORVANT_FIELD(d_end),
                      DORVANT_FIELD(contract_products), DORVANT_FIELD(contract_cars), DORVANT_FIELD(limit_amount),
                      DORVANT_FIELD(limit_reserved), DORVANT_FIELD(limit_spent), DORVANT_FIELD(status),
                      DORVANT_FIELD(signed_at), DORVANT_FIELD(signed_by), DORVANT_FIELD(payments),
                      DORVANT_FIELD(total_paid).as_number(), DORVANT_FIELD(products_total).as_number(),
                      DORVANT_FIELD(contract_price), DORVANT_FIELD(created_at), DORVANT_FIELD(updated_at),
                      DORVANT_FIELD(deleted_at), DORVANT_FIELD(version), DORVANT_FIELD(products_bought).with_default())

}  // namespace dorvant::records

// The codecs of these records are compiled once, in contract_records.cpp.
DORVANT_RECORD_CODEC(dorvant::records::ContractDTO);
DORVANT_RECORD_CODEC(dorvant::records::ContractCarDTO);
DORVANT_RECORD_CODEC(dorvant::records::ContractProductDTO);
DORVANT_RECORD_CODEC(dorvant::records::LimitDTO);
DORVANT_RECORD_CODEC(dorvant::records::SetContractPriceDTO);
DORVANT_RECORD_CODEC(dorvant::records::AddContractPaymentDTO);
DORVANT_RECORD_CODEC(dorvant::records::RemoveContractPaymentDTO);
DORVANT_RECORD_CODEC(dorvant::records::SignContractDTO);
DORVANT_RECORD_CODEC(dorvant::records::RenewContractDTO);
// ContractCarEntity and LimitEntity refer to each other, and both are complete by this point. The
// lines stand outside the namespace, hence the full names.
DORVANT_RECORD_CODEC(dorvant::records::ContractCarEntity);
DORVANT_RECORD_CODEC(dorvant::records::LimitEntity);
DORVANT_RECORD_CODEC(dorvant::records::OrderItemBrief);
DORVANT_RECORD_CODEC(dorvant::records::ContractProductEntity);
DORVANT_RECORD_CODEC(dorvant::records::ContractPaymentEntity);
DORVANT_RECORD_CODEC(dorvant::records::ContractEntity);

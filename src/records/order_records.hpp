#pragma once
// Order records: the order, item and payment argument records, and the order entities written
// to the front end (fuelling orders, line taxes and discounts, order lines, payments, orders).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/catalogue_records.hpp"
#include "records/client_records.hpp"
#include "records/contract_records.hpp"
#include "records/enums.hpp"
#include "records/equipment_records.hpp"
#include "records/value_kinds.hpp"
#include "shared/types/record.hpp"

namespace dorvant::records {

// ---- Arguments ----

struct PaymentDTO {
  PaymentType payment_type = PaymentType::Cash;
  Decimal summ;
  std::int32_t delivery = 0;
  std::string transaction;
  std::string ticket;
  std::string data;
  std::optional<std::string> card_id;
};
DORVANT_RECORD(PaymentDTO, payment_type, summ, delivery, transaction, ticket, data, card_id)

struct CloseOrderDTO {
  std::string order_id;
  std::vector<PaymentDTO> payments;
};
DORVANT_RECORD(CloseOrderDTO, order_id, payments)

struct CreatePaymentDTO {
  std::string order_id;
  PaymentType payment_type = PaymentType::Cash;
  Decimal summ;
  std::int32_t delivery = 0;
  std::string transaction;
  std::string ticket;
  std::string data;
  std::optional<std::string> card_id;
};
DORVANT_RECORD(CreatePaymentDTO, order_id, payment_type, summ, delivery, transaction, ticket, data, card_id)

struct UpdateOrderCommentDTO {
  std::string order_id;
  std::optional<std::string> comment;
};
DORVANT_RECORD(UpdateOrderCommentDTO, order_id, comment)

struct AddProductDTO {
  std::string order_id;
  std::string product_id;
  Decimal count;
  std::optional<Decimal> price;
};
DORVANT_RECORD_FIELDS(AddProductDTO, DORVANT_FIELD(order_id), DORVANT_FIELD(product_id), DORVANT_FIELD(count),
                      DORVANT_FIELD(price).with_default())

struct SetOrderItemPriceDTO {
  std::string order_id;
  std::string order_item_id;
  Decimal price;
};
DORVANT_RECORD(SetOrderItemPriceDTO, order_id, order_item_id, price)

struct RemoveOrderItemDTO {
  std::string order_id;
  std::string order_item_id;
};
DORVANT_RECORD(RemoveOrderItemDTO, order_id, order_item_id)

struct SetOrderReceivedDateDTO {
  std::string order_id;
  std::optional<UtcTime> d_received;
};
DORVANT_RECORD(SetOrderReceivedDateDTO, order_id, d_received)

// ---- Entities (written) ----

struct FuelingOrderEntity {
  std::optional<std::string> id;
  std::string title;
  std::string order_item_id;
  std::string nozzle_id;
  UtcTime d_created;
  std::optional<UtcTime> d_move;
  Decimal volume;
  Decimal amount;
  Decimal preset_volume;
  Decimal preset_amount;
  PresetType preset_type = PresetType::Volume;
  FuelingType fueling_type = FuelingType::Regular;
  std::optional<std::int32_t> csms_transaction_id;
  std::optional<double> energy_kwh;
  std::optional<double> power_kw;
  std::optional<std::int32_t> soc_percent;
  std::optional<std::int32_t> soc_start;
  std::optional<std::int32_t> preset_soc;
  std::optional<std::string> card_id;
  std::optional<std::string> contract_product_id;
  Decimal unit_price;
};
DORVANT_RECORD_FIELDS(FuelingOrderEntity, DORVANT_FIELD(id), DORVANT_FIELD(title), DORVANT_FIELD(order_item_id),
                      DORVANT_FIELD(nozzle_id), DORVANT_FIELD(d_created), DORVANT_FIELD(d_move),
                      DORVANT_FIELD(volume).as_number(), DORVANT_FIELD(amount).as_number(),
                      DORVANT_FIELD(preset_volume).as_number(), DORVANT_FIELD(preset_amount).as_number(),
                      DORVANT_FIELD(preset_type), DORVANT_FIELD(fueling_type), DORVANT_FIELD(csms_transaction_id),
                      DORVANT_FIELD(energy_kwh), DORVANT_FIELD(power_kw), DORVANT_FIELD(soc_percent),
                      DORVANT_FIELD(soc_start), DORVANT_FIELD(preset_soc), DORVANT_FIELD(card_id),
                      DORVANT_FIELD(contract_product_id), DORVANT_FIELD(unit_price).as_number())

struct OrderItemTaxEntity {
  std::optional<std::string> id;
  std::string order_item_id;
  std::string name;
  Decimal value;
  std::optional<Decimal> rate;
};
DORVANT_RECORD_FIELDS(OrderItemTaxEntity, DORVANT_FIELD(id), DORVANT_FIELD(order_item_id), DORVANT_FIELD(name),
                      DORVANT_FIELD(value).as_number(), DORVANT_FIELD(rate).as_number())

struct OrderItemDiscountEntity {
  std::optional<std::string> id;
  std::string order_item_id;
  std::string name;
  Decimal value;
  std::optional<DiscountUnitType> unit_type;
  std::optional<Decimal> rate;
  std::optional<Decimal> bound;
  std::optional<DiscountBoundType> bound_type;
  bool only_above_bound = false;
  std::optional<Decimal> applied_count;
};
DORVANT_RECORD_FIELDS(OrderItemDiscountEntity, DORVANT_FIELD(id), DORVANT_FIELD(order_item_id), DORVANT_FIELD(name),
                      DORVANT_FIELD(value).as_number(), DORVANT_FIELD(unit_type), DORVANT_FIELD(rate).as_number(),
                      DORVANT_FIELD(bound).as_number(), DORVANT_FIELD(bound_type), DORVANT_FIELD(only_above_bound),
                      DORVANT_FIELD(applied_count).as_number())

struct OrderItemEntity {
  std::optional<std::string> id;
  std::string order_id;
  std::optional<ProductEntity> product;
  std::optional<ContractProductEntity> contract_product;
  std::optional<FuelingOrderEntity> fueling_order;
  Decimal count;
  Decimal price;
  Decimal discount;
  Decimal cost;
  Decimal tax;
  std::vector<OrderItemTaxEntity> taxes;
  std::vector<OrderItemDiscountEntity> discounts;
  std::optional<Decimal> base_price;
};
DORVANT_RECORD_FIELDS(OrderItemEntity, DORVANT_FIELD(id), DORVANT_FIELD(order_id), DORVANT_FIELD(product),
                      DORVANT_FIELD(contract_product), DORVANT_FIELD(fueling_order), DORVANT_FIELD(count).as_number(),
                      DORVANT_FIELD(price).as_number(), DORVANT_FIELD(discount).as_number(),
                      DORVANT_FIELD(cost).as_number(), DORVANT_FIELD(tax).as_number(), DORVANT_FIELD(taxes),
                      DORVANT_FIELD(discounts), DORVANT_FIELD(base_price).as_number())

struct PaymentEntity;

struct OrderEntity {
  std::optional<std::string> id;
  OrderType order_type = OrderType::Sale;
  UtcTime d_created;
  std::optional<UtcTime> d_move;
  Decimal summ;
  Decimal tax;
  std::optional<std::string> discard;
  std::optional<std::string> comment;
  std::optional<ClientEntity> client;
  std::optional<ContractEntity> contract;
  std::optional<ContractCarEntity> contract_car;
  std::vector<OrderItemEntity> items;
  std::optional<std::string> fueling_order_item_id;
  std::vector<PaymentEntity> payments;
  std::vector<OrderPhoto> pictures;
  std::string device_id;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> deleted_at;
  std::int64_t version = 1;
  std::optional<UtcTime> d_received;
  std::optional<std::string> created_by_user_id;
  std::optional<std::string> moved_by_user_id;
  // The stored `contract_id` / `contract_car_id` of the row. Reads fill them; a write-back keeps
  // them unless `contract` / `contract_car` name other ids, so a read that leaves the records
  // empty never clears the links.
  std::optional<std::string> contract_id;
  std::optional<std::string> contract_car_id;
};
DORVANT_RECORD_FIELDS(OrderEntity, DORVANT_FIELD(id), DORVANT_FIELD(order_type), DORVANT_FIELD(d_created),
                      DORVANT_FIELD(d_move), DORVANT_FIELD(summ).as_number(), DORVANT_FIELD(tax).as_number(),
                      DORVANT_FIELD(discard), DORVANT_FIELD(comment), DORVANT_FIELD(client), DORVANT_FIELD(contract),
                      DORVANT_FIELD(contract_car), DORVANT_FIELD(items), DORVANT_FIELD(fueling_order_item_id),
                      DORVANT_FIELD(payments), DORVANT_FIELD(pictures), DORVANT_FIELD(device_id),
                      DORVANT_FIELD(created_at), DORVANT_FIELD(updated_at), DORVANT_FIELD(deleted_at),
                      DORVANT_FIELD(version), DORVANT_FIELD(d_received), DORVANT_FIELD(created_by_user_id),
                      DORVANT_FIELD(moved_by_user_id), DORVANT_FIELD(contract_id).with_default(),
                      DORVANT_FIELD(contract_car_id).with_default())

// A payment of an order; `order` may hold the order it pays.
struct PaymentEntity {
  std::optional<std::string> id;
  std::optional<OrderEntity> order;
  PaymentType payment_type = PaymentType::Cash;
  Decimal summ;
  std::int32_t delivery = 0;
  std::string transaction;
  std::string ticket;
  std::optional<std::string> discard;
  std::string data;
  std::optional<CardEntity> card;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> deleted_at;
  std::int64_t version = 1;
};
DORVANT_RECORD(PaymentEntity, id, order, payment_type, summ, delivery, transaction, ticket, discard, data, card,
               created_at, updated_at, deleted_at, version)

}  // namespace dorvant::records

// The codecs of these records are compiled once, in order_records.cpp.
DORVANT_RECORD_CODEC(dorvant::records::PaymentDTO);
DORVANT_RECORD_CODEC(dorvant::records::CloseOrderDTO);
DORVANT_RECORD_CODEC(dorvant::records::CreatePaymentDTO);
DORVANT_RECORD_CODEC(dorvant::records::UpdateOrderCommentDTO);
DORVANT_RECORD_CODEC(dorvant::records::AddProductDTO);
DORVANT_RECORD_CODEC(dorvant::records::SetOrderItemPriceDTO);
DORVANT_RECORD_CODEC(dorvant::records::RemoveOrderItemDTO);
DORVANT_RECORD_CODEC(dorvant::records::SetOrderReceivedDateDTO);
DORVANT_RECORD_CODEC(dorvant::records::FuelingOrderEntity);
DORVANT_RECORD_CODEC(dorvant::records::OrderItemTaxEntity);
DORVANT_RECORD_CODEC(dorvant::records::OrderItemDiscountEntity);
DORVANT_RECORD_CODEC(dorvant::records::OrderItemEntity);
DORVANT_RECORD_CODEC(dorvant::records::OrderEntity);
DORVANT_RECORD_CODEC(dorvant::records::PaymentEntity);

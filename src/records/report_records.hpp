#pragma once
// Report rows and totals, written only. Keys are camelCase except in the detail rows and
// totals, the limit consumption and the nozzle totals; dates here are texts as stored.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/value_kinds.hpp"
#include "shared/types/record.hpp"

namespace dorvant::records {

struct TaxReportRow {
  std::string taxName;
  Decimal totalValue;
  std::int64_t ordersCount = 0;
  std::optional<double> rate;
};
DORVANT_RECORD_FIELDS(TaxReportRow, DORVANT_FIELD(taxName), DORVANT_FIELD(totalValue).as_number(),
                      DORVANT_FIELD(ordersCount), DORVANT_FIELD(rate))

struct ClientReportRow {
  std::string clientId;
  std::string clientName;
  std::string clientType;
  std::int64_t ordersCount = 0;
  Decimal saleSum;
  Decimal returnsSum;
  Decimal paidSum;
  Decimal debt;
};
DORVANT_RECORD_FIELDS(ClientReportRow, DORVANT_FIELD(clientId), DORVANT_FIELD(clientName), DORVANT_FIELD(clientType),
                      DORVANT_FIELD(ordersCount), DORVANT_FIELD(saleSum).as_number(),
                      DORVANT_FIELD(returnsSum).as_number(), DORVANT_FIELD(paidSum).as_number(),
                      DORVANT_FIELD(debt).as_number())

struct CategoryReportRow {
  std::string groupId;
  std::string groupName;
  Decimal incomeSum;
  Decimal saleSum;
  Decimal returnsSum;
  Decimal outcomeSum;
  Decimal writeoffSum;
  std::int64_t itemsCount = 0;
};
DORVANT_RECORD_FIELDS(CategoryReportRow, DORVANT_FIELD(groupId), DORVANT_FIELD(groupName),
                      DORVANT_FIELD(incomeSum).as_number(), DORVANT_FIELD(saleSum).as_number(),
                      DORVANT_FIELD(returnsSum).as_number(), DORVANT_FIELD(outcomeSum).as_number(),
                      DORVANT_FIELD(writeoffSum).as_number(), DORVANT_FIELD(itemsCount))

struct ContractReportRow {
  std::string contractId;
  std::string contractName;
  std::string clientName;
  std::string status;
  std::string dBegin;
  std::string dEnd;
  std::optional<std::string> signedAt;
  Decimal contractPrice;
  Decimal totalPaid;
  Decimal paymentDebt;
  // What the payments hold beyond what the contract needs (its limit and quotas when signed on
  // this till, or as they stand for a draft); 0 when they do not exceed it or it is not known.
  Decimal paymentExcess;
  Decimal limitAmount;
  Decimal limitSpent;
  Decimal limitReserved;
  Decimal limitRemaining;
  Decimal dispensedSum;
  Decimal dispensedCount;
  std::int64_t operationsCount = 0;
};
DORVANT_RECORD_FIELDS(ContractReportRow, DORVANT_FIELD(contractId), DORVANT_FIELD(contractName),
                      DORVANT_FIELD(clientName), DORVANT_FIELD(status), DORVANT_FIELD(dBegin), DORVANT_FIELD(dEnd),
                      DORVANT_FIELD(signedAt), DORVANT_FIELD(contractPrice).as_number(),
                      DORVANT_FIELD(totalPaid).as_number(), DORVANT_FIELD(paymentDebt).as_number(),
                      DORVANT_FIELD(paymentExcess).as_number(), DORVANT_FIELD(limitAmount).as_number(),
                      DORVANT_FIELD(limitSpent).as_number(), DORVANT_FIELD(limitReserved).as_number(),
                      DORVANT_FIELD(limitRemaining).as_number(), DORVANT_FIELD(dispensedSum).as_number(),
                      DORVANT_FIELD(dispensedCount).as_number(), DORVANT_FIELD(operationsCount))

struct ContractOperationRow {
  std::string orderId;
  std::string orderItemId;
  std::string date;
  std::string orderType;
  std::optional<std::string> carName;
  std::string productName;
  Decimal count;
  Decimal price;
  Decimal discount;
  Decimal cost;
  Decimal tax;
};
DORVANT_RECORD_FIELDS(ContractOperationRow, DORVANT_FIELD(orderId), DORVANT_FIELD(orderItemId), DORVANT_FIELD(date),
                      DORVANT_FIELD(orderType), DORVANT_FIELD(carName), DORVANT_FIELD(productName),
                      DORVANT_FIELD(count).as_number(), DORVANT_FIELD(price).as_number(),
                      DORVANT_FIELD(discount).as_number(), DORVANT_FIELD(cost).as_number(),
                      DORVANT_FIELD(tax).as_number())

struct ProductMovementRow {
  std::string productId;
  std::string productName;
  std::optional<std::string> productShortName;
  std::optional<std::string> unitName;
  std::optional<std::string> groupId;
  std::optional<std::string> groupName;
  Decimal startBalance;
  Decimal incomeQty;
  Decimal incomeSum;
  Decimal saleQty;
  Decimal saleSum;
  Decimal saleDiscount;
  Decimal returnsQty;
  Decimal returnsSum;
  Decimal outcomeQty;
  Decimal outcomeSum;
  Decimal writeoffQty;
  Decimal writeoffSum;
  Decimal endBalance;
  Decimal diff;
};
DORVANT_RECORD_FIELDS(ProductMovementRow, DORVANT_FIELD(productId), DORVANT_FIELD(productName),
                      DORVANT_FIELD(productShortName), DORVANT_FIELD(unitName), DORVANT_FIELD(groupId),
                      DORVANT_FIELD(groupName), DORVANT_FIELD(startBalance).as_number(),
                      DORVANT_FIELD(incomeQty).as_number(), DORVANT_FIELD(incomeSum).as_number(),
                      DORVANT_FIELD(saleQty).as_number(), DORVANT_FIELD(saleSum).as_number(),
                      DORVANT_FIELD(saleDiscount).as_number(), DORVANT_FIELD(returnsQty).as_number(),
                      DORVANT_FIELD(returnsSum).as_number(), DORVANT_FIELD(outcomeQty).as_number(),
                      DORVANT_FIELD(outcomeSum).as_number(), DORVANT_FIELD(writeoffQty).as_number(),
                      DORVANT_FIELD(writeoffSum).as_number(), DORVANT_FIELD(endBalance).as_number(),
                      DORVANT_FIELD(diff).as_number())

struct ProductMovementReport {
  std::vector<ProductMovementRow> items;
  std::string dateFrom;
  std::string dateTo;
};
DORVANT_RECORD(ProductMovementReport, items, dateFrom, dateTo)

struct ProductHistoryRow {
  std::string orderId;
  std::string orderType;
  std::string dMove;
  Decimal quantity;
  Decimal price;
  Decimal cost;
  Decimal discount;
  std::optional<std::string> clientName;
  std::optional<std::string> comment;
};
DORVANT_RECORD_FIELDS(ProductHistoryRow, DORVANT_FIELD(orderId), DORVANT_FIELD(orderType), DORVANT_FIELD(dMove),
                      DORVANT_FIELD(quantity).as_number(), DORVANT_FIELD(price).as_number(),
                      DORVANT_FIELD(cost).as_number(), DORVANT_FIELD(discount).as_number(), DORVANT_FIELD(clientName),
                      DORVANT_FIELD(comment))

struct OrderItemDetailRow {
  std::string item_id;
  std::string order_id;
  std::string order_type;
  std::optional<std::string> d_move;
  std::string product_name;
  std::string product_short_name;
  std::string unit_name;
  std::string group_name;
  Decimal count;
  Decimal price;
  Decimal cost;
  Decimal discount;
  std::optional<std::string> client_name;
  std::optional<std::string> shift_open;
  std::optional<std::string> shift_user_name;
  std::optional<std::string> comment;
  std::optional<std::int32_t> nozzle_address;
  std::optional<std::string> dispenser_name;
};
DORVANT_RECORD_FIELDS(OrderItemDetailRow, DORVANT_FIELD(item_id), DORVANT_FIELD(order_id), DORVANT_FIELD(order_type),
                      DORVANT_FIELD(d_move), DORVANT_FIELD(product_name), DORVANT_FIELD(product_short_name),
                      DORVANT_FIELD(unit_name), DORVANT_FIELD(group_name), DORVANT_FIELD(count).as_number(),
                      DORVANT_FIELD(price).as_number(), DORVANT_FIELD(cost).as_number(),
                      DORVANT_FIELD(discount).as_number(), DORVANT_FIELD(client_name), DORVANT_FIELD(shift_open),
                      DORVANT_FIELD(shift_user_name), DORVANT_FIELD(comment), DORVANT_FIELD(nozzle_address),
                      DORVANT_FIELD(dispenser_name))

struct OrderItemDetailTotals {
  Decimal total_count;
  Decimal total_cost;
  Decimal total_discount;
};
DORVANT_RECORD_FIELDS(OrderItemDetailTotals, DORVANT_FIELD(total_count).as_number(),
                      DORVANT_FIELD(total_cost).as_number(), DORVANT_FIELD(total_discount).as_number())

struct FuelingOrderDetailRow {
  std::string id;
  std::optional<std::string> d_move;
  Decimal volume;
  Decimal amount;
  std::optional<std::int32_t> nozzle_address;
  std::optional<std::string> dispenser_name;
  std::optional<std::string> product_name;
  std::optional<std::string> client_name;
  bool is_contract = false;
};
DORVANT_RECORD_FIELDS(FuelingOrderDetailRow, DORVANT_FIELD(id), DORVANT_FIELD(d_move),
                      DORVANT_FIELD(volume).as_number(), DORVANT_FIELD(amount).as_number(),
                      DORVANT_FIELD(nozzle_address), DORVANT_FIELD(dispenser_name), DORVANT_FIELD(product_name),
                      DORVANT_FIELD(client_name), DORVANT_FIELD(is_contract))

// Three totals (sum, tax, discount) for each kind of movement.
struct MovementTotals {
  Decimal incomeSum, incomeTax, incomeDiscount;
  Decimal outcomeSum, outcomeTax, outcomeDiscount;
  Decimal saleSum, saleTax, saleDiscount;
  Decimal saleDispenserSum, saleDispenserTax, saleDispenserDiscount;
  Decimal returnsSum, returnsTax, returnsDiscount;
  Decimal incomeFuelSum, incomeFuelTax, incomeFuelDiscount;
  Decimal incomeGoodsSum, incomeGoodsTax, incomeGoodsDiscount;
  Decimal outcomeFuelSum, outcomeFuelTax, outcomeFuelDiscount;
  Decimal outcomeGoodsSum, outcomeGoodsTax, outcomeGoodsDiscount;
  Decimal writeoffSum, writeoffTax, writeoffDiscount;
  Decimal contractSaleSum, contractSaleTax, contractSaleDiscount;
};
#define DORVANT_NUMBER_FIELD(m) DORVANT_FIELD(m).as_number()
DORVANT_RECORD_FIELDS(MovementTotals,
                      DORVANT_PP_FOR_EACH(DORVANT_NUMBER_FIELD, incomeSum, incomeTax, incomeDiscount, outcomeSum,
                                          outcomeTax, outcomeDiscount, saleSum, saleTax, saleDiscount, saleDispenserSum,
                                          saleDispenserTax, saleDispenserDiscount, returnsSum, returnsTax,
                                          returnsDiscount, incomeFuelSum, incomeFuelTax, incomeFuelDiscount,
                                          incomeGoodsSum, incomeGoodsTax, incomeGoodsDiscount, outcomeFuelSum,
                                          outcomeFuelTax, outcomeFuelDiscount, outcomeGoodsSum, outcomeGoodsTax,
                                          outcomeGoodsDiscount, writeoffSum, writeoffTax, writeoffDiscount,
                                          contractSaleSum, contractSaleTax, contractSaleDiscount))

struct MovementReport {
  Decimal totalSum;
  Decimal totalTax;
  Decimal totalDiscount;
  Decimal totalIncoming;
  Decimal totalOutgoing;
  MovementTotals totalsByType;
  Decimal contractIncome;
};
DORVANT_RECORD_FIELDS(MovementReport, DORVANT_FIELD(totalSum).as_number(), DORVANT_FIELD(totalTax).as_number(),
                      DORVANT_FIELD(totalDiscount).as_number(), DORVANT_FIELD(totalIncoming).as_number(),
                      DORVANT_FIELD(totalOutgoing).as_number(), DORVANT_FIELD(totalsByType),
                      DORVANT_FIELD(contractIncome).as_number())

struct ItemTotals {
  Decimal totalVolume;
  Decimal totalAmount;
};
DORVANT_RECORD(ItemTotals, totalVolume, totalAmount)

// `base` is quantity × price to 2 places, `total` = base − discount.
struct PriceBreakdown {
  Decimal base;
  Decimal discount;
  Decimal total;
};
DORVANT_RECORD_FIELDS(PriceBreakdown, DORVANT_FIELD(base).as_number(), DORVANT_FIELD(discount).as_number(),
                      DORVANT_FIELD(total).as_number())

struct LimitConsumption {
  double total_volume = 0;
  double total_amount = 0;
};
DORVANT_RECORD(LimitConsumption, total_volume, total_amount)

struct NozzleSummaryTotals {
  std::string nozzle_id;
  Decimal fo_volume;
  Decimal fo_amount;
  Decimal oi_volume;
  Decimal oi_amount;
};
DORVANT_RECORD(NozzleSummaryTotals, nozzle_id, fo_volume, fo_amount, oi_volume, oi_amount)

// The reply of the per-nozzle totals: one member per nozzle, in the order given.
void write_nozzle_summary(types::JsonWriter& w, const std::vector<NozzleSummaryTotals>& totals);

}  // namespace dorvant::records

// The codecs of these records are compiled once, in report_records.cpp.
DORVANT_RECORD_CODEC(dorvant::records::TaxReportRow);
DORVANT_RECORD_CODEC(dorvant::records::ClientReportRow);
DORVANT_RECORD_CODEC(dorvant::records::CategoryReportRow);
DORVANT_RECORD_CODEC(dorvant::records::ContractReportRow);
DORVANT_RECORD_CODEC(dorvant::records::ContractOperationRow);
DORVANT_RECORD_CODEC(dorvant::records::ProductMovementRow);
DORVANT_RECORD_CODEC(dorvant::records::ProductMovementReport);
DORVANT_RECORD_CODEC(dorvant::records::ProductHistoryRow);
DORVANT_RECORD_CODEC(dorvant::records::OrderItemDetailRow);
DORVANT_RECORD_CODEC(dorvant::records::OrderItemDetailTotals);
DORVANT_RECORD_CODEC(dorvant::records::FuelingOrderDetailRow);
DORVANT_RECORD_CODEC(dorvant::records::MovementTotals);
DORVANT_RECORD_CODEC(dorvant::records::MovementReport);
DORVANT_RECORD_CODEC(dorvant::records::ItemTotals);
DORVANT_RECORD_CODEC(dorvant::records::PriceBreakdown);
DORVANT_RECORD_CODEC(dorvant::records::LimitConsumption);
DORVANT_RECORD_CODEC(dorvant::records::NozzleSummaryTotals);

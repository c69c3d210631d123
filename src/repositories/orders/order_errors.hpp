#pragma once
// Error codes of the order area: the order store, order lines, payments and incomes.
// The reply shows the kind's prefix and the code ("dispenser_error.order_not_found"); each
// code says the kind it is raised with.

namespace dorvant::error_codes {

// Dispenser: no order row has the id.
inline constexpr char kOrderNotFound[] = "order_not_found";
// Dispenser: the order given has no id.
inline constexpr char kOrderIdNotFound[] = "order_id_not_found";
// Dispenser: the stored order is already moved (closed) and takes no change.
inline constexpr char kOrderAlreadyMoved[] = "order_already_moved";
// Dispenser: a pour of the order is still running.
inline constexpr char kOrderHasActiveFueling[] = "order_has_active_fueling";
// Dispenser: no line of the order has the id.
inline constexpr char kOrderItemNotFound[] = "order_item_not_found";
// Dispenser: the line belongs to another order.
inline constexpr char kOrderItemMismatch[] = "order_item_mismatch";
// Dispenser: the new payment is not in the order read back.
inline constexpr char kPaymentNotCreated[] = "payment_not_created";
// Dispenser: no payment row has the id.
inline constexpr char kPaymentNotFound[] = "payment_not_found";
// Dispenser: the payment belongs to another order.
inline constexpr char kPaymentOrderMismatch[] = "payment_order_mismatch";
// Database: the line's product has no id.
inline constexpr char kProductIdNotFound[] = "product_id_not_found";
// Validation: a page of 0 rows was asked for.
inline constexpr char kRowsMustBePositive[] = "rows_must_be_positive";
// Validation: an income line's price below zero.
inline constexpr char kIncomePriceNegative[] = "income_price_negative";
// Validation: an income's price changed while price edits are off.
inline constexpr char kIncomePriceEditForbidden[] = "income_price_edit_forbidden";
// Validation: an income dated after today.
inline constexpr char kIncomeDateInFuture[] = "income_date_in_future";
// Validation: an income dated back while dating back is off.
inline constexpr char kIncomeBackdateForbidden[] = "income_backdate_forbidden";
// Validation: an income dated back further than allowed.
inline constexpr char kIncomeBackdateTooOld[] = "income_backdate_too_old";
// Validation: the order is not an income.
inline constexpr char kOrderNotIncome[] = "order_not_income";

}  // namespace dorvant::error_codes

#pragma once
// Error codes of the client area: clients and their cards.
// The reply shows the kind's prefix and the code ("dispenser_error.order_not_found"); each
// code says the kind it is raised with.

namespace dorvant::error_codes {

// DBDataNotFound: no card row has the id.
inline constexpr char kCardNotFound[] = "card_not_found";
// DBDataNotFound: no live card has the hardware id.
inline constexpr char kCardNotFoundByHwId[] = "card_not_found_by_hw_id";
// Validation: the card is blocked.
inline constexpr char kCardBlocked[] = "card_blocked";
// Validation: the card's validity ended.
inline constexpr char kCardExpired[] = "card_expired";
// Validation: the card's validity has not begun.
inline constexpr char kCardNotYetActive[] = "card_not_yet_active";
// Validation: the change would take the card's balance below zero.
inline constexpr char kInsufficientCardBalance[] = "insufficient_card_balance";
// Validation: the change would take the card's reserved amount below zero.
inline constexpr char kInvalidCardReserved[] = "invalid_card_reserved";
// Validation: a top-up of zero or less.
inline constexpr char kTopupAmountMustBePositive[] = "topup_amount_must_be_positive";
// Validation: a client saved with a login another client (a deleted one too) holds.
inline constexpr char kClientLoginExists[] = "client_login_exists";
// Validation: a client list sorted by a column it may not be sorted by.
inline constexpr char kSortFieldNotAllowed[] = "sort_field_not_allowed";

}  // namespace dorvant::error_codes

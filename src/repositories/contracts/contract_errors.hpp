#pragma once
// Error codes of the contract area: contracts, their products, payments and limits.
// The reply shows the kind's prefix and the code ("dispenser_error.order_not_found"); each
// code says the kind it is raised with.

namespace dorvant::error_codes {

// DBDataNotFound: no contract payment row has the id.
inline constexpr char kContractPaymentNotFound[] = "contract_payment_not_found";
// DBDataNotFound: no limit row has the id.
inline constexpr char kLimitNotFound[] = "limit_not_found";
// Validation: only an active contract is renewed.
inline constexpr char kRenewRequiresActiveContract[] = "renew_requires_active_contract";
// Validation: the contract is not active.
inline constexpr char kContractNotActive[] = "contract_not_active";
// Validation: the contract's term ended.
inline constexpr char kContractExpired[] = "contract_expired";
// Validation: an active (signed) contract takes no such change.
inline constexpr char kContractAlreadySigned[] = "contract_already_signed";
// Validation: an active contract is locked against this change.
inline constexpr char kContractLocked[] = "contract_locked";
// Validation: an amount that does not read, or of zero or less.
inline constexpr char kInvalidAmount[] = "invalid_amount";
// Validation: a date that does not read.
inline constexpr char kInvalidDate[] = "invalid_date";
// Validation: a term that ends before it begins.
inline constexpr char kInvalidDateRange[] = "invalid_date_range";
// Validation: a new contract saved without its client (the row keeps a client for every contract).
inline constexpr char kContractClientRequired[] = "contract_client_required";
// Validation: a new product line of a contract saved without its product.
inline constexpr char kContractProductRequired[] = "contract_product_required";
// Validation: a contract product that is not fuel.
inline constexpr char kContractProductOnlyFuelAllowed[] = "contract_product_only_fuel_allowed";
// Validation: the pour would pass the money limit.
inline constexpr char kLimitSummExceeded[] = "limit_summ_exceeded";
// Validation: the pour would pass the volume limit.
inline constexpr char kLimitVolumeExceeded[] = "limit_volume_exceeded";

}  // namespace dorvant::error_codes

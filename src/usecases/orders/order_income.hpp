#pragma once
// The rules of income orders (goods receipts): who may change a line's price and how far back
// the received date may lie. Three switches of the device configuration and the user's roles
// decide; Administrator and Manager are privileged and pass the price and back-dating rules.
//
//   auto settings = income_settings_from_config(config);
//   DORVANT_TRY(check_income_price(settings, roles, line.price, new_price));
//   DORVANT_TRY(check_income_date(settings, roles, d_received, order.d_created, now, true));

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/device_config_entity.hpp"
#include "records/enums.hpp"
#include "records/order_records.hpp"
#include "shared/types/app_error.hpp"

namespace dorvant::usecases {

// How close to now, and to the order's creation, a received date counts as "now".
inline constexpr std::int64_t kIncomeClockToleranceSeconds = 300;

struct IncomeSettings {
  std::int32_t max_days = 7;  // 1..365
  bool price_edit_allowed = false;
  bool backdate_allowed = false;
};

// The logged-in user's roles and id with the switches, for one command.
struct IncomeContext {
  std::vector<records::RoleType> roles;
  std::optional<std::string> user_id;
  IncomeSettings settings;
};

// The switches of the configuration, max_days clamped to 1..365.
IncomeSettings income_settings_from_config(const records::DeviceConfigEntity& config);
IncomeSettings income_settings_from_config(const records::DeviceConfigBrief& config);

bool has_privileged_role(const std::vector<records::RoleType>& roles);

// Validation "income_price_negative" below 0 (every role); an equal price (10.0 = 10.00) passes;
// a privileged role passes; else Validation "income_price_edit_forbidden" unless edits are allowed.
[[nodiscard]] types::Result<void> check_income_price(const IncomeSettings& settings,
                                                     const std::vector<records::RoleType>& roles,
                                                     const types::Decimal& old_price, const types::Decimal& new_price);

// Validation "income_date_in_future" after now + 300 s (every role); a privileged role passes;
// with `check_backdate`, "income_backdate_forbidden" before reference − 300 s unless back-dating
// is allowed; "income_backdate_too_old" before reference − max_days.
[[nodiscard]] types::Result<void> check_income_date(const IncomeSettings& settings,
                                                    const std::vector<records::RoleType>& roles,
                                                    const types::UtcTime& date, const types::UtcTime& reference,
                                                    const types::UtcTime& now, bool check_backdate);

// Dispenser "order_already_moved" for a moved order, then Validation "order_not_income".
[[nodiscard]] types::Result<void> require_open_income_order(const records::OrderEntity& order);

// The received date of an income order checked again when it is closed (no back-dating switch).
[[nodiscard]] types::Result<void> check_income_close_date(const IncomeContext& context,
                                                          const records::OrderEntity& order, const types::UtcTime& now);

}  // namespace dorvant::usecases

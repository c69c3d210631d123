#include "usecases/orders/order_income.hpp"

#include <algorithm>
#include <chrono>

#include "repositories/orders/order_errors.hpp"

namespace dorvant::usecases {

using types::AppError;
template <class T>
using Result = types::Result<T>;

namespace {

template <class Config>
IncomeSettings income_settings_of(const Config& config) {
  return IncomeSettings{std::clamp(config.income_backdate_max_days, 1, 365), config.income_price_edit_allowed,
                        config.income_backdate_allowed};
}

}  // namespace

IncomeSettings income_settings_from_config(const records::DeviceConfigEntity& config) {
  return income_settings_of(config);
}

IncomeSettings income_settings_from_config(const records::DeviceConfigBrief& config) {
  return income_settings_of(config);
}

bool has_privileged_role(const std::vector<records::RoleType>& roles) {
  return std::ranges::any_of(roles, [](records::RoleType r) {
    return r == records::RoleType::Administrator || r == records::RoleType::Manager;
  });
}

Result<void> check_income_price(const IncomeSettings& settings, const std::vector<records::RoleType>& roles,
                                const types::Decimal& old_price, const types::Decimal& new_price) {
  if (new_price < types::Decimal()) return std::unexpected(AppError::Validation(error_codes::kIncomePriceNegative));
  if (new_price == old_price || has_privileged_role(roles)) return {};
  if (!settings.price_edit_allowed)
    return std::unexpected(AppError::Validation(error_codes::kIncomePriceEditForbidden));
  return {};
}

Result<void> check_income_date(const IncomeSettings& settings, const std::vector<records::RoleType>& roles,
                               const types::UtcTime& date, const types::UtcTime& reference, const types::UtcTime& now,
                               bool check_backdate) {
  const std::chrono::seconds tolerance{kIncomeClockToleranceSeconds};
  if (date > now + tolerance) return std::unexpected(AppError::Validation(error_codes::kIncomeDateInFuture));
  if (has_privileged_role(roles)) return {};
  if (check_backdate && date < reference - tolerance && !settings.backdate_allowed)
    return std::unexpected(AppError::Validation(error_codes::kIncomeBackdateForbidden));
  if (date < reference - std::chrono::seconds{std::int64_t{settings.max_days} * 86400})
    return std::unexpected(AppError::Validation(error_codes::kIncomeBackdateTooOld));
  return {};
}

Result<void> require_open_income_order(const records::OrderEntity& order) {
  if (order.d_move) return std::unexpected(AppError::Dispenser(error_codes::kOrderAlreadyMoved));
  if (order.order_type != records::OrderType::Income)
    return std::unexpected(AppError::Validation(error_codes::kOrderNotIncome));
  return {};
}

Result<void> check_income_close_date(const IncomeContext& context, const records::OrderEntity& order,
                                     const types::UtcTime& now) {
  if (order.order_type != records::OrderType::Income || !order.d_received) return {};
  return check_income_date(context.settings, context.roles, *order.d_received, order.d_created, now, false);
}

}  // namespace dorvant::usecases

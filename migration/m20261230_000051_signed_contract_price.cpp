#include "migration/modules.hpp"
#include "migration/pending_push.hpp"

#include <string>
#include <vector>

#include "shared/types/decimal.hpp"
#include "shared/types/try.hpp"

namespace dorvant::migration {

namespace m20261230_000051 {

// A contract signed by an earlier version kept no price, and its price was read from what is left
// of its limit and quotas, which shrink as it is poured. Each signed contract without a price
// that reads as a decimal gets what was paid for it: the sum of its live payments. The row's
// version goes up and the row is queued for the central server.
StepResult up(SchemaManager& schema) {
  DORVANT_MIGRATION_TRY(create_pending_row_push(schema));
  const auto contracts = DORVANT_TRY(schema.query("SELECT id, contract_price FROM contracts WHERE status = 'Active'"));
  for (const auto& row : contracts) {
    const auto id = as_text(row.find("id"));
    if (!id) continue;
    if (const auto price = as_text(row.find("contract_price")); price && types::Decimal::parse(*price)) continue;
    const std::vector<SqlValue> of_contract{*id};
    const auto payments = DORVANT_TRY(
        schema.query("SELECT summ FROM contract_payments WHERE deleted_at IS NULL AND contract_id = ?", of_contract));
    types::Decimal paid;
    for (const auto& payment : payments) {
      const auto summ = as_text(payment.find("summ"));
      if (!summ) continue;
      if (const auto value = types::Decimal::parse(*summ)) paid = paid + *value;
    }
    const std::vector<SqlValue> update{paid.to_string(), *id};
    DORVANT_TRY(schema.execute("UPDATE contracts SET contract_price = ?, version = version + 1 WHERE id = ?", update));
    DORVANT_TRY(schema.execute(
        "INSERT OR IGNORE INTO _pending_row_push (entity_type, entity_id) VALUES ('contracts', ?)", of_contract));
  }
  return {};
}

}  // namespace m20261230_000051

Migration m20261230_000051_signed_contract_price() {
  return {"m20261230_000051_signed_contract_price", &m20261230_000051::up, &no_change};
}

}  // namespace dorvant::migration

/*
 * Declares the row of one settlement step. Its time columns are listed by hand instead of through
 * DORVANT_SYNC_STAMPS, so it has no device_id, deleted_at or version.
 */
#pragma once
// Table `settlement_journal`. Settlement steps of closed orders; the deltas are decimal text.

#include "entity/active_model.hpp"

namespace dorvant::entity::settlement_journal {

// The deltas are Text, not Dec, so reading a row does not parse them as numbers; last_error is the
// only optional column.
#define DORVANT_SETTLEMENT_JOURNAL_COLUMNS(C) \
  C(id, Text)                                 \
  C(order_id, Text)                           \
  C(op, Text)                                 \
  C(target_id, Text)                          \
  C(delta_a, Text)                            \
  C(delta_b, Text)                            \
  C(status, Text)                             \
  C(attempts, I32)                            \
  C(last_error, OptText)                      \
  C(created_at, Text)                         \
  C(updated_at, Text)
DORVANT_ENTITY(settlement_journal, DORVANT_SETTLEMENT_JOURNAL_COLUMNS, natural_key, Column::id)
#undef DORVANT_SETTLEMENT_JOURNAL_COLUMNS

}  // namespace dorvant::entity::settlement_journal

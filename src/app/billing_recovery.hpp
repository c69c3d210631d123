#pragma once
// Start-up recovery of unfinished billing: the contract and quota settlements that failed when
// their order was closed are applied again (each row applied and marked done in one
// transaction), cards left in Pour by a pour that no longer exists go back to Ready, and the
// reserved sums of quotas and contract money limits are recomputed from the pours still open.
//
// Each of the four operations runs on a connection of its own, whatever the previous one did;
// failures and counts are written to standard output as "[billing-recovery] ..." lines and
// never stop the start-up.

#include "database/data_store.hpp"
#include "repositories/orders/settlement_journal_repository.hpp"
#include "shared/types/time.hpp"

namespace dorvant::app {

// Every row it writes is stamped `now`.
void recover_contract_billing(const database::DataStore& store, const repositories::HoldTargets& targets,
                              const types::UtcTime& now);

}  // namespace dorvant::app

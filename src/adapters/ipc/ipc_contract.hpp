#pragma once
// The fleet-contract commands: contracts (list, record, save, deletion, restoration, permanent
// deletion), their product quotas and cars, payments, pricing, signing, renewal and the two
// contract reports.

#include "app/router.hpp"

namespace dorvant::ipc {

void register_contract_commands(app::Router& router);

}  // namespace dorvant::ipc

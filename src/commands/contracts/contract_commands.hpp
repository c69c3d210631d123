#pragma once
// The fleet-contract commands: contracts (list, record, save, deletion, restoration, permanent
// deletion), their product quotas and cars, payments, pricing, signing, renewal and the two
// contract reports.

#include "commands/router.hpp"

namespace dorvant::commands {

void register_contract_commands(commands::Router& router);

}  // namespace dorvant::commands

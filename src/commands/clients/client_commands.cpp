#include "commands/clients/client_commands.hpp"

#include "commands/command.hpp"
#include "commands/stamps.hpp"
#include "records/catalogue_records.hpp"
#include "records/client_records.hpp"
#include "records/filters.hpp"
#include "usecases/clients/client_usecases.hpp"

namespace dorvant::commands {

template <class T>
using Result = types::Result<T>;

namespace {

using Ctx = station::CommandContext;
using records::IdDTO;

}  // namespace

void register_client_commands(commands::Router& router) {
  command<records::ClientTableRequest>(router, {"get_clients", station::kLoggedIn, kAuditAction},
                                       [](const Ctx& c, const records::ClientTableRequest& request) {
                                         return usecases::get_clients(c.store(), request);
                                       });
  command<records::ClientDTO>(router, {"save_client", station::kAdministratorOrManager, kAuditData},
                              [](const Ctx& c, const records::ClientDTO& dto) -> Result<records::ClientEntity> {
                                return usecases::save_client(c.store(), dto, DORVANT_TRY(change_stamp(c)));
                              });
  command<records::IdWithIncludeDTO>(router, {"get_client_by_id", station::kLoggedIn, kAuditAction},
                                     [](const Ctx& c, const records::IdWithIncludeDTO& dto) {
                                       return usecases::get_client_by_id(c.store(), dto.id, dto.include_nested);
                                     });
  command<IdDTO>(
      router, {"delete_client", station::kAdministratorOrManager, kAuditData},
      [](const Ctx& c, const IdDTO& dto) { return usecases::delete_client(c.store(), dto.id, c.clock().now_utc()); });
  command<IdDTO>(
      router, {"restore_client", station::kAdministratorOrManager, kAuditData},
      [](const Ctx& c, const IdDTO& dto) { return usecases::restore_client(c.store(), dto.id, c.clock().now_utc()); });
  command(router, {"get_all_clients", station::kAdministrator, kAuditAction},
          [](const Ctx& c) { return usecases::get_all_clients(c.store()); });
  command<IdDTO>(router, {"delete_client_permanent", station::kAdministrator, kAuditData},
                 [](const Ctx& c, const IdDTO& dto) { return usecases::delete_client_permanent(c.store(), dto.id); });
  command<records::ClientReportFilter>(router, {"get_client_report", station::kLoggedIn, kAuditAction},
                                       [](const Ctx& c, const records::ClientReportFilter& filter) {
                                         return usecases::get_client_report(c.store(), filter);
                                       });
}

}  // namespace dorvant::commands

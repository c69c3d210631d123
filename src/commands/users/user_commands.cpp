#include "commands/users/user_commands.hpp"

#include "commands/command.hpp"
#include "commands/stamps.hpp"
#include "records/catalogue_records.hpp"
#include "usecases/users/user_usecases.hpp"
#include "station/session.hpp"

namespace dorvant::commands {

template <class T>
using Result = types::Result<T>;

namespace {

using Ctx = station::CommandContext;
using records::ChangePasswordDTO;
using records::CreateUserDTO;
using records::IdDTO;
using records::UpdateUserDTO;

// `create_user` logs the name, the full name and the roles; never the password or the phone.
auto create_user_audit(const CreateUserDTO& d) { return station::debug_group(d.username, d.full_name, d.roles); }

// `change_user_password` logs the target id alone; the new password goes only to the hasher.
std::string change_password_audit(const ChangePasswordDTO& d) { return d.id; }

Result<records::UserEntity> change_user_password(const Ctx& c, const ChangePasswordDTO& dto) {
  const auto actor = station::current_user(c);
  if (!actor) return std::unexpected(types::AppError::NotLoggedIn());
  return usecases::change_user_password(c.store(), actor->roles, dto);
}

}  // namespace

void register_user_commands(commands::Router& router) {
  command(router, {"list_user", station::kAdministratorOrManager, kAuditAction},
          [](const Ctx& c) { return usecases::list_user(c.store()); });
  command(router, {"get_all_users", station::kAdministrator, kAuditAction},
          [](const Ctx& c) { return usecases::get_all_users(c.store()); });
  command<CreateUserDTO>(router, {"create_user", station::kAdministrator, create_user_audit},
                         [](const Ctx& c, const CreateUserDTO& dto) -> Result<records::UserEntity> {
                           return usecases::create_user(c.store(), dto, DORVANT_TRY(change_stamp(c)));
                         });
  command<UpdateUserDTO>(router, {"update_user", station::kAdministrator, kAuditData},
                         [](const Ctx& c, const UpdateUserDTO& dto) -> Result<records::UserEntity> {
                           return usecases::update_user(c.store(), dto, DORVANT_TRY(change_stamp(c)));
                         });
  command<IdDTO>(router, {"delete_user", station::kAdministrator, kAuditData}, [](const Ctx& c, const IdDTO& dto) {
    return usecases::delete_user(c.store(), dto.id, c.clock().now_utc());
  });
  command<IdDTO>(
      router, {"restore_user", station::kAdministratorOrManager, kAuditData},
      [](const Ctx& c, const IdDTO& dto) { return usecases::restore_user(c.store(), dto.id, c.clock().now_utc()); });
  command<ChangePasswordDTO>(router, {"change_user_password", station::kAdministratorOrManager, change_password_audit},
                             change_user_password);
  command<IdDTO>(router, {"delete_user_permanent", station::kAdministrator, kAuditData},
                 [](const Ctx& c, const IdDTO& dto) { return usecases::delete_user_permanent(c.store(), dto.id); });
}

}  // namespace dorvant::commands

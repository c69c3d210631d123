#pragma once
// The lookup with which the start-up restores the session's user: a live user by id, with the
// roles the database holds now.

#include <string>

#include "domain/entities/user_records.hpp"
#include "infrastructure/datasources/database/data_store.hpp"
#include "shared/types/app_error.hpp"

namespace dorvant::app {

types::Result<entities::UserEntity> find_session_user(const database::DataStore& store, const std::string& id);

}  // namespace dorvant::app

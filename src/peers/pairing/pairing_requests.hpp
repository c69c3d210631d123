#pragma once
// The pairing requests to the central server and what follows a successful one.
//
//   login_and_fetch_companies / fetch_departments   an employee's login, then the company's
//                                                  departments (nothing stored)
//   claim_device_by_uuid, redeem_setup_code,         ask the server for this till's credentials;
//   create_key_and_register_device                  on success the credentials are stored
//                                                  (the token sealed) first, then the local data
//                                                  is wiped or merged (apply_pairing)
//
// Every failure the code detects is AppError::Validation with the Russian message the front end
// shows ("validation_error." + message). No log line carries a password or a token.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/sync_setup_records.hpp"
#include "database/data_store.hpp"
#include "peers/pairing/pairing_http.hpp"
#include "platform/os_family.hpp"
#include "shared/types/app_error.hpp"
#include "shared/types/json.hpp"
#include "sync/device_settings.hpp"
#include "sync/pairing.hpp"

namespace dorvant::pairing {

inline constexpr std::string_view kPairingAppVersion = "0.5.6";
inline constexpr std::string_view kPairingOsInfo = platform::kOsFamily;

// What a pairing request needs besides its own inputs.
struct PairingEnv {
  const database::DataStore* store = nullptr;
  // The device configuration of `store`: the credentials are stored there.
  std::shared_ptr<const sync::DeviceSettings> settings;
  HttpOptions http;
  std::optional<std::string> host_name;  // none when it cannot be read
  std::string machine_id;                // a stable identifier of this PC
  // Runs before a wipe the pairing orders (the commands: a connected engine pushes what is queued
  // and is stopped); null: nothing.
  std::function<void()> before_wipe;
};

// This computer's host name, or none.
std::optional<std::string> local_host_name();
// /etc/machine-id, or the host name, or "unknown".
std::string local_machine_id();
// The installation's environment: the options above, read from this computer.
PairingEnv local_pairing_env(const database::DataStore& store, std::shared_ptr<const sync::DeviceSettings> settings);

struct EmployeeLogin {
  std::string access_token;
  std::vector<records::NamedRef> companies;
};

[[nodiscard]] types::Result<EmployeeLogin> login_and_fetch_companies(std::string_view base_url, std::string_view login,
                                                                     std::string_view password,
                                                                     const HttpOptions& http = {});
[[nodiscard]] types::Result<std::vector<records::NamedRef>> fetch_departments(std::string_view base_url,
                                                                              std::string_view access_token,
                                                                              std::string_view company_id,
                                                                              const HttpOptions& http = {});
records::LoginReply login_reply(const types::Result<EmployeeLogin>& outcome);
records::DepartmentsReply departments_reply(const types::Result<std::vector<records::NamedRef>>& outcome);

struct PairingCredentials {
  std::string company_name;
  std::string device_id;
  std::string device_uuid;
  std::string device_token;
};

struct ClaimOutcome {
  enum class Kind { AwaitingClaim, AlreadyRegistered, Claimed };
  Kind kind = Kind::AwaitingClaim;
  std::optional<std::string> company_name;  // AlreadyRegistered: as stored
  std::optional<std::string> device_id;
  PairingCredentials credentials;  // Claimed
};

// The claim request's body: {"app_version","device_name","device_uuid","os_info"}.
std::string claim_request_body(std::string_view device_name, std::string_view device_uuid);

[[nodiscard]] types::Result<ClaimOutcome> claim_device_by_uuid(const PairingEnv& env, std::string_view base_url,
                                                               sync::PairingMode mode);
[[nodiscard]] types::Result<PairingCredentials> redeem_setup_code(const PairingEnv& env, std::string_view base_url,
                                                                  std::string_view code, sync::PairingMode mode);

struct CompanyChoice {
  std::string access_token;
  std::string company_id;
  std::string company_name;
  std::string department_id;
  std::string department_name;
};

[[nodiscard]] types::Result<PairingCredentials> create_key_and_register_device(const PairingEnv& env,
                                                                               std::string_view base_url,
                                                                               const CompanyChoice& choice,
                                                                               sync::PairingMode mode);

// A member of a server answer when it is a JSON string, else the empty text.
std::string answer_text(const types::Json& answer, std::string_view key);

}  // namespace dorvant::pairing

#pragma once
// The replies of the pairing commands. They are the commands' results as they stand (never
// inside the reply envelope): a failure is `success` false with the error's code text in
// `error`, and every member is written, an absent text as null.

#include <optional>
#include <string>
#include <vector>

#include "records/catalogue_records.hpp"
#include "shared/types/record.hpp"

namespace dorvant::records {

// The companies and departments are NamedRef lists (catalogue_records.hpp).

// `sync_setup_login`: the employee's access token and companies.
struct LoginReply {
  bool success = false;
  std::optional<std::string> access_token;
  std::vector<NamedRef> companies;
  std::optional<std::string> error;
};
DORVANT_RECORD_FIELDS(LoginReply, DORVANT_FIELD(success), DORVANT_FIELD(access_token).secret(),
                      DORVANT_FIELD(companies), DORVANT_FIELD(error))

// `sync_setup_departments`: the departments of one company.
struct DepartmentsReply {
  bool success = false;
  std::vector<NamedRef> departments;
  std::optional<std::string> error;
};
DORVANT_RECORD(DepartmentsReply, success, departments, error)

// `sync_setup_claim_by_uuid`: paired (now or before), still waiting for a claim, or failed.
struct ClaimReply {
  bool success = false;
  bool pending = false;
  std::optional<std::string> company_name;
  std::optional<std::string> device_id;
  std::optional<std::string> error;
};
DORVANT_RECORD(ClaimReply, success, pending, company_name, device_id, error)

// `sync_setup_by_code`, `sync_setup_complete` and `sync_setup`.
struct SetupReply {
  bool success = false;
  std::optional<std::string> company_name;
  std::optional<std::string> device_id;
  std::optional<std::string> error;
};
DORVANT_RECORD(SetupReply, success, company_name, device_id, error)

}  // namespace dorvant::records

// The codecs of these records are compiled once, in sync_setup_records.cpp.
DORVANT_RECORD_CODEC(dorvant::records::LoginReply);
DORVANT_RECORD_CODEC(dorvant::records::DepartmentsReply);
DORVANT_RECORD_CODEC(dorvant::records::ClaimReply);
DORVANT_RECORD_CODEC(dorvant::records::SetupReply);

/*
 * Talks to the central server over HTTP to log an employee in, list companies and departments, and
 * obtain the credentials that bind this device to a company. Three routes end in a pairing: a
 * claim by device UUID, a setup code, and an API key created with an employee's token. They bring
 * the server's answer into one PairingAnswer and pass it to finish_pairing, which saves the device
 * configuration first and then changes the local data. The access token from the login is not kept
 * here; it comes back in through CompanyChoice when the caller has picked a company and
 * department.
 */
#include "peers/pairing/pairing_requests.hpp"

#include <unistd.h>

#include <array>
#include <climits>
#include <fstream>
#include <utility>

#include "peers/pairing/pairing_local.hpp"
#include "shared/logging/logging.hpp"
#include "shared/types/url_text.hpp"
#include "sync/sync_log.hpp"

namespace dorvant::pairing {

template <class T>
using Result = types::Result<T>;

namespace {

using records::NamedRef;
using types::AppError;
using types::Json;

auto requests_log() { return logging::logger(sync::kPairingTarget); }

AppError pairing_refusal(std::string message) { return AppError::Validation(std::move(message)); }

// Redirects count as failures, since 302 lies outside the range. 204 counts as success, which is
// why claim_device_by_uuid has to look for it before calling this.
bool success_status(long status) { return status >= 200 && status <= 299; }

// A body that cannot be read as JSON counts as null.
Json body_json(const std::string& body) {
  // The parse error is dropped here: a non-JSON body sent with status 200 leads to the caller's
  // own check for a missing token or an empty list, and that message is what the user sees.
  auto parsed = types::parse_json(body);
  return parsed ? std::move(*parsed) : Json();
}

// A missing member and an empty list both give an empty vector, so the callers need a single
// empty() check for the two cases.
std::vector<NamedRef> named_refs(const Json& answer, std::string_view key) {
  const auto* list = answer.find(key);
  return list ? records::pick_named_refs(*list) : std::vector<NamedRef>{};
}

// Keeps an id inside one path segment: an unescaped '/' would add a segment and a '?' would start
// the query. Encoding goes byte by byte, so a two-byte UTF-8 letter becomes two escapes.
std::string percent_encoded_segment(std::string_view text) {
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  std::string out;
  // The unsigned type matters: as a signed char, a byte above 0x7F would be negative and c >> 4
  // would index before the start of the digit table.
  for (const unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // High half first, then the low one: '/' is 0x2F, so the indexes are 2 and 15 and the output
      // is "%2F".
      out += kHexDigits[c >> 4];
      out += kHexDigits[c & 0xF];
    }
  }
  return out;
}

std::string bearer(std::string_view token) { return "Bearer " + std::string(token); }

// The name the device goes by: its configured name, else the host name, else "unknown".
std::string local_device_name(const records::DeviceConfigEntity& config, const PairingEnv& env) {
  if (!config.device_name.empty()) return config.device_name;
  return env.host_name.value_or("unknown");
}

// The members of a successful claim or redemption answer.
struct PairingAnswer {
  // A member the server left out is an empty string here. The claim and the redemption refuse an
  // empty device_token before using the rest, while an empty sync_mode means that the server made
  // no choice.
  std::string device_id, device_token, company_id, company_name, department_id, department_name, sync_mode;
};

// The values are matched to PairingAnswer by position. As the members are all strings, reordering
// them in the struct without reordering this list would still compile and would swap values
// silently.
PairingAnswer read_pairing_answer(const Json& answer) {
  return {answer_text(answer, "device_id"),     answer_text(answer, "device_token"),
          answer_text(answer, "company_id"),    answer_text(answer, "company_name"),
          answer_text(answer, "department_id"), answer_text(answer, "department_name"),
          answer_text(answer, "sync_mode")};
}

// What every pairing route stores before the local data changes: the credentials first, so a
// failure to store them leaves the local data as it was.
struct StoredPairing {
  // Filled by position in finish_pairing, so the declaration order is part of the contract; note
  // that company_name comes before company_id here, unlike in PairingAnswer.
  std::string server_url, device_token, company_name, company_id, department_id, department_name, device_id;
};

// Works on the configuration row the caller loaded, so fields not assigned here, device_uuid among
// them, are saved back with the values they had.
Result<records::DeviceConfigEntity> store_pairing(const PairingEnv& env, records::DeviceConfigEntity config,
                                                  const StoredPairing& pairing) {
  config.server_url = pairing.server_url;
  config.device_token = pairing.device_token;
  config.company_name = pairing.company_name;
  config.company_id = pairing.company_id;
  config.department_id = pairing.department_id;
  config.department_name = pairing.department_name;
  config.is_registered = true;
  config.device_id = pairing.device_id;
  // The same fallback as local_device_name, so the name saved here is the one the request has
  // already sent to the server.
  if (config.device_name.empty()) config.device_name = env.host_name.value_or("unknown");
  return env.settings->save(config);
}

// The server's choice wins over the one the user asked for. With asked = Merge, an answer of
// "WIPE" is folded to "wipe" and gives Wipe; an empty or unknown text leaves Merge.
sync::PairingMode answered_mode(const PairingAnswer& answer, sync::PairingMode asked) {
  const auto lower = [&] {
    std::string out = answer.sync_mode;
    // Folds ASCII letters by arithmetic, independent of the locale: 'W' is 87, and 87 - 65 + 97 =
    // 119, which is 'w'.
    for (auto& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return out;
  }();
  if (lower == "wipe") return sync::PairingMode::Wipe;
  if (lower == "merge") return sync::PairingMode::Merge;
  return asked;
}

// Stores the answer's credentials, then pairs the local data; the credentials for the caller.
Result<PairingCredentials> finish_pairing(const PairingEnv& env, std::string_view base_url,
                                          records::DeviceConfigEntity config, const PairingAnswer& answer,
                                          std::string_view label, sync::PairingMode mode) {
  // Both copies must be taken before config is moved away below. The old device id would also be
  // lost because store_pairing overwrites it, and apply_pairing needs it to know the previous
  // identity.
  const auto previous = config.device_id;
  const auto device_uuid = config.device_uuid;
  DORVANT_TRY(store_pairing(env, std::move(config),
                            {sync::strip_api_v1_suffix(base_url), answer.device_token, answer.company_name,
                             answer.company_id, answer.department_id, answer.department_name, answer.device_id}));
  // apply_pairing returns nothing, so once the credentials are saved the pairing is reported as
  // successful, whatever became of the local data.
  apply_pairing(*env.store, {answer.device_id, answer.company_id, std::string(label), previous,
                             answered_mode(answer, mode), env.before_wipe});
  return PairingCredentials{answer.company_name, answer.device_id, device_uuid, answer.device_token};
}

}  // namespace

// A number is not converted: {"id": 7} gives the empty text for "id". Callers therefore treat a
// wrong type exactly like a missing member.
std::string answer_text(const Json& answer, std::string_view key) {
  const auto* member = answer.find(key);
  return member && member->as_string() ? *member->as_string() : std::string();
}

std::optional<std::string> local_host_name() {
  // The array starts zeroed and gethostname is told it is one byte shorter than it is, so the last
  // byte stays zero and the text is terminated even if the name was cut off.
  std::array<char, HOST_NAME_MAX + 1> name{};
  if (::gethostname(name.data(), name.size() - 1) != 0 || name[0] == '\0') return std::nullopt;
  return std::string(name.data());
}

std::string local_machine_id() {
  std::ifstream file("/etc/machine-id");
  std::string id;
  // Takes the first line without its newline. The fallback below is less stable than the file,
  // since renaming the computer changes it.
  if (file && std::getline(file, id) && !id.empty()) return id;
  return local_host_name().value_or("unknown");
}

// The environment keeps a plain pointer to `store`, so the store must outlive it. before_wipe is
// left empty; a caller with a running engine sets it afterwards.
PairingEnv local_pairing_env(const database::DataStore& store, std::shared_ptr<const sync::DeviceSettings> settings) {
  return {&store, std::move(settings), installation_http_options(), local_host_name(), local_machine_id(), {}};
}

// Makes two requests in a row, the second authorised by the token from the first. The token is
// returned only together with at least one company; a failure in the second request discards it.
Result<EmployeeLogin> login_and_fetch_companies(std::string_view base_url, std::string_view login,
                                                std::string_view password, const HttpOptions& http) {
  auto log = requests_log();
  log->info("🔄 Sync login: '{}'…", login);
  Json body = Json::object();
  body.set("device_info", "DRVT Desktop");
  body.set("identifier", login);
  body.set("password", password);
  auto answer = http_request({"POST", sync::api_url(base_url, "/auth/login"), {}, types::to_json_text(body)}, http);
  if (!answer) return std::unexpected(pairing_refusal("Не удалось подключиться к серверу: " + answer.error().text()));
  if (!success_status(answer->status)) {
    // Only the status goes into the log and the message; the body of a refused login is left out
    // of both.
    log->warn("Sync login failed: HTTP {}", answer->status);
    return std::unexpected(pairing_refusal("Ошибка авторизации (" + std::to_string(answer->status) + ")"));
  }
  // Parses directly instead of through body_json, so that the reason for an unreadable answer can
  // be put into the message.
  auto parsed = types::parse_json(answer->body);
  if (!parsed) return std::unexpected(pairing_refusal("Не удалось прочитать ответ сервера: " + parsed.error().message));
  const auto* token = parsed->find("access_token");
  // The null test has to come first, as the second half dereferences the pointer. A token of
  // another JSON type is refused like a missing one.
  if (token == nullptr || !token->as_string())
    return std::unexpected(pairing_refusal("Сервер не вернул токен доступа"));
  EmployeeLogin out{*token->as_string(), {}};
  log->info("🔄 Sync login: fetching companies…");
  auto companies = http_request(
      {"GET", sync::api_url(base_url, "/companies"), {{"Authorization", bearer(out.access_token)}}, {}}, http);
  if (!companies) return std::unexpected(pairing_refusal("Ошибка при получении компаний: " + companies.error().text()));
  if (!success_status(companies->status))
    return std::unexpected(pairing_refusal("Не удалось получить список компаний"));
  out.companies = named_refs(body_json(companies->body), "companies");
  if (out.companies.empty()) return std::unexpected(pairing_refusal("Сотрудник не привязан ни к одной компании"));
  log->info("✅ Sync login: {} companies found", out.companies.size());
  return out;
}

// Expects the access token and a company id as login_and_fetch_companies returned them. An
// unreadable body and a company without departments end in the same refusal, because both give an
// empty list.
Result<std::vector<NamedRef>> fetch_departments(std::string_view base_url, std::string_view access_token,
                                                std::string_view company_id, const HttpOptions& http) {
  auto log = requests_log();
  log->info("🔄 Fetching departments for company {}…", company_id);
  const auto path = "/companies/" + percent_encoded_segment(company_id) + "/departments";
  auto answer =
      http_request({"GET", sync::api_url(base_url, path), {{"Authorization", bearer(access_token)}}, {}}, http);
  if (!answer) return std::unexpected(pairing_refusal("Ошибка при получении департаментов: " + answer.error().text()));
  if (!success_status(answer->status))
    return std::unexpected(
        pairing_refusal("Не удалось получить департаменты (" + std::to_string(answer->status) + ")"));
  auto departments = named_refs(body_json(answer->body), "departments");
  if (departments.empty()) return std::unexpected(pairing_refusal("У компании нет департаментов"));
  log->info("✅ {} departments found", departments.size());
  return departments;
}

// Turns the outcome into the record for the front end: a failure carries just the error text, a
// success has no error. The values are positional, so they must follow the field order of
// LoginReply.
records::LoginReply login_reply(const Result<EmployeeLogin>& outcome) {
  if (!outcome) return {false, std::nullopt, {}, types::fmt_app_error(outcome.error())};
  return {true, outcome->access_token, outcome->companies, std::nullopt};
}

records::DepartmentsReply departments_reply(const Result<std::vector<NamedRef>>& outcome) {
  if (!outcome) return {false, {}, types::fmt_app_error(outcome.error())};
  return {true, *outcome, std::nullopt};
}

std::string claim_request_body(std::string_view device_name, std::string_view device_uuid) {
  Json body = Json::object();
  body.set("app_version", kPairingAppVersion);
  body.set("device_name", device_name);
  body.set("device_uuid", device_uuid);
  body.set("os_info", kPairingOsInfo);
  return types::to_json_text(body);
}

// Asks whether somebody has assigned this device on the server yet. AwaitingClaim is a normal
// result, not an error, so a caller can ask again later; the configuration and local data change
// only when the answer holds a token.
Result<ClaimOutcome> claim_device_by_uuid(const PairingEnv& env, std::string_view base_url, sync::PairingMode mode) {
  auto config = DORVANT_TRY(env.settings->load());
  if (config.device_uuid.empty()) return std::unexpected(pairing_refusal("device_uuid не инициализирован"));
  // A registered device gets its stored names back without a request, and `mode` has no effect.
  // The UUID test above runs first, so an empty UUID is refused even on a registered device.
  if (config.is_registered) {
    ClaimOutcome out;
    out.kind = ClaimOutcome::Kind::AlreadyRegistered;
    out.company_name = config.company_name;
    out.device_id = config.device_id;
    return out;
  }
  const auto name = local_device_name(config, env);
  auto answer = http_request({"POST",
                              sync::api_url(base_url, "/public/devices/claim-by-uuid"),
                              {},
                              claim_request_body(name, config.device_uuid)},
                             env.http);
  if (!answer) return std::unexpected(pairing_refusal("Ошибка подключения к серверу: " + answer.error().text()));
  // 204 means not claimed yet, and the default ClaimOutcome says so. Tested after success_status,
  // it would pass as a success, its empty body would yield no token, and waiting would look like
  // an error.
  if (answer->status == 204) return ClaimOutcome{};
  if (!success_status(answer->status))
    return std::unexpected(
        pairing_refusal("Claim failed (" + status_with_reason(answer->status) + "): " + answer->body));
  const auto read = read_pairing_answer(body_json(answer->body));
  if (read.device_token.empty()) return std::unexpected(pairing_refusal("Сервер не вернул токен устройства"));
  ClaimOutcome out;
  out.kind = ClaimOutcome::Kind::Claimed;
  out.credentials = DORVANT_TRY(finish_pairing(env, base_url, std::move(config), read, "claim_by_uuid", mode));
  requests_log()->info("🔄 Claim by UUID: config saved (base={})",
                       types::url_for_display(sync::strip_api_v1_suffix(base_url)));
  return out;
}

// Unlike the claim, this does not stop at is_registered: a device that is already paired is paired
// anew, and finish_pairing hands its old id to apply_pairing.
Result<PairingCredentials> redeem_setup_code(const PairingEnv& env, std::string_view base_url, std::string_view code,
                                             sync::PairingMode mode) {
  auto config = DORVANT_TRY(env.settings->load());
  const auto name = local_device_name(config, env);
  requests_log()->info("🔄 Setup by code: redeeming token…");
  Json body = Json::object();
  body.set("app_version", kPairingAppVersion);
  body.set("device_name", name);
  body.set("machine_id", env.machine_id);
  body.set("os_info", kPairingOsInfo);
  body.set("token", code);
  auto answer = http_request(
      {"POST", sync::api_url(base_url, "/public/devices/redeem-token"), {}, types::to_json_text(body)}, env.http);
  if (!answer) return std::unexpected(pairing_refusal("Ошибка подключения к серверу: " + answer.error().text()));
  if (!success_status(answer->status))
    return std::unexpected(pairing_refusal("Не удалось активировать код: " + answer->body));
  const auto read = read_pairing_answer(body_json(answer->body));
  // Must stay ahead of finish_pairing, which does not look at the token itself and would mark the
  // device as registered with an empty one.
  if (read.device_token.empty()) return std::unexpected(pairing_refusal("Сервер не вернул токен устройства"));
  auto credentials = DORVANT_TRY(finish_pairing(env, base_url, std::move(config), read, "setup_by_code", mode));
  requests_log()->info("🔄 Setup by code: config saved (base={})",
                       types::url_for_display(sync::strip_api_v1_suffix(base_url)));
  return credentials;
}

// Two requests depend on each other: the first creates an API key under the employee's token, the
// second registers the device with that key. The key then serves as the device token, so nothing
// is stored locally until the registration has succeeded.
Result<PairingCredentials> create_key_and_register_device(const PairingEnv& env, std::string_view base_url,
                                                          const CompanyChoice& choice, sync::PairingMode mode) {
  auto log = requests_log();
  const auto key_name = "DRVT-" + env.host_name.value_or("unknown");
  log->info("🔄 Setup: creating API key '{}'…", key_name);
  Json key_body = Json::object();
  key_body.set("company_id", choice.company_id);
  key_body.set("expires_in_days", 3650);
  key_body.set("name", key_name);
  key_body.set("rate_limit", 1000);
  key_body.set("service", "drvt");
  const std::vector<HttpHeader> key_headers = {{"Authorization", bearer(choice.access_token)},
                                               {"X-Company-Id", choice.company_id}};
  auto key_answer = http_request(
      {"POST", sync::api_url(base_url, "/auth/api-keys"), key_headers, types::to_json_text(key_body)}, env.http);
  if (!key_answer)
    return std::unexpected(pairing_refusal("Ошибка при создании API ключа: " + key_answer.error().text()));
  if (!success_status(key_answer->status))
    return std::unexpected(pairing_refusal("Не удалось создать API ключ: " + key_answer->body));
  const auto key_json = body_json(key_answer->body);
  const auto key_id = answer_text(key_json, "id");
  const auto key = answer_text(key_json, "key");
  // The key is both an input of the registration and the later device token, so the route ends
  // here without it. An empty key_id is not refused and is sent as it is.
  if (key.empty()) return std::unexpected(pairing_refusal("Сервер не вернул API ключ"));

  auto config = DORVANT_TRY(env.settings->load());
  const auto name = local_device_name(config, env);
  log->info("🔄 Setup: registering device '{}'…", config.device_uuid);
  Json register_body = Json::object();
  register_body.set("api_key", key);
  register_body.set("api_key_id", key_id);
  register_body.set("app_version", kPairingAppVersion);
  register_body.set("company_id", choice.company_id);
  register_body.set("department_id", choice.department_id);
  register_body.set("device_uuid", config.device_uuid);
  register_body.set("machine_id", env.machine_id);
  register_body.set("name", name);
  register_body.set("os_info", kPairingOsInfo);
  // A copy of the first request's headers, because the registration needs the same authorisation
  // and company plus the department.
  auto register_headers = key_headers;
  register_headers.push_back({"X-Department-Id", choice.department_id});
  auto registered = http_request(
      {"POST", sync::api_url(base_url, "/devices/register"), register_headers, types::to_json_text(register_body)},
      env.http);
  if (!registered)
    return std::unexpected(pairing_refusal("Ошибка при регистрации устройства: " + registered.error().text()));
  if (!success_status(registered->status))
    return std::unexpected(pairing_refusal("Не удалось зарегистрировать устройство: " + registered->body));
  const auto device = body_json(registered->body);
  // The id is accepted under either name, "id" taking precedence: {"id":"a","device_id":"b"} gives
  // "a".
  auto device_id = answer_text(device, "id");
  if (device_id.empty()) device_id = answer_text(device, "device_id");

  // Built from the user's choice instead of the server's answer. sync_mode stays empty, so
  // answered_mode falls back to the `mode` the caller asked for.
  PairingAnswer answer;
  answer.device_id = device_id;
  answer.device_token = key;
  answer.company_id = choice.company_id;
  answer.company_name = choice.company_name;
  answer.department_id = choice.department_id;
  answer.department_name = choice.department_name;
  auto credentials = DORVANT_TRY(finish_pairing(env, base_url, std::move(config), answer, "setup_complete", mode));
  log->info("🔄 Setup: config saved");
  return credentials;
}

}  // namespace dorvant::pairing

#include "peers/pairing/auto_claim.hpp"

#include <utility>

#include "peers/pairing/pairing_local.hpp"
#include "peers/pairing/pairing_requests.hpp"
#include "shared/logging/logging.hpp"
#include "shared/types/json.hpp"
#include "shared/types/url_text.hpp"
#include "sync/pairing.hpp"

namespace dorvant::pairing {

namespace {

using types::Json;

auto claim_log() { return logging::logger("dorvant_lib::app::auto_claim"); }

std::optional<std::string> claim_member(const Json& answer, std::string_view key) {
  const auto* member = answer.find(key);
  if (member == nullptr || !member->as_string()) return std::nullopt;
  return *member->as_string();
}

Json optional_text_json(const std::optional<std::string>& text) { return text ? Json(*text) : Json(); }

}  // namespace

AutoClaimPoller::AutoClaimPoller(std::shared_ptr<const database::DataStore> store,
                                 std::shared_ptr<const sync::DeviceSettings> settings, AutoClaimHooks hooks,
                                 HttpOptions http, std::optional<std::string> host_name)
    : store_(std::move(store)),
      settings_(std::move(settings)),
      hooks_(std::move(hooks)),
      http_(std::move(http)),
      host_name_(std::move(host_name)) {}

AutoClaimPoller::CycleEnd AutoClaimPoller::run_cycle() {
  auto log = claim_log();
  std::string server_url(sync::kDefaultBaseUrl);
  if (auto first = settings_->load(); first && first->base_url && !first->base_url->empty())
    server_url = *first->base_url;
  const auto base_url = sync::strip_api_v1_suffix(server_url);
  auto config = settings_->load();
  if (!config) return {};
  if (config->is_registered) {
    log->debug("Auto-claim poller: device registered, stopping loop");
    return {true, {}};
  }
  const auto device_name = !config->device_name.empty() ? config->device_name : host_name_.value_or("DRVT-device");
  log->debug("Auto-claim poller: sending claim request to {}", types::url_for_display(base_url));
  log->debug("device_uuid: {}, device_name: {}, app_version: {}, os_info: {}", config->device_uuid, device_name,
             kPairingAppVersion, kPairingOsInfo);
  auto answer = http_request({"POST",
                              sync::api_url(base_url, "/public/devices/claim-by-uuid"),
                              {},
                              claim_request_body(device_name, config->device_uuid)},
                             http_);
  if (!answer) {
    ++consecutive_;
    log->warn("Auto-claim: network error ({}): {}", consecutive_, answer.error().text());
    if (consecutive_ >= 3 && hooks_.emit) {
      Json payload = Json::object();
      payload.set("consecutive", consecutive_);
      payload.set("kind", "network");
      payload.set("message", answer.error().text());
      hooks_.emit("sync:claim-error", types::to_json_text(payload));
    }
    return {};
  }
  const long status = answer->status;
  if (status == 204) {
    consecutive_ = 0;
    return {};
  }
  if (status >= 200 && status <= 299) {
    consecutive_ = 0;
    return register_device(base_url, answer->body);
  }
  ++consecutive_;
  if (status == 429) {
    const auto wait = sync::claim_retry_after(answer->body);
    log->warn("Auto-claim: 429 Too Many Requests — backing off {}s: {}", wait.count(), answer->body);
    return {false, wait};
  }
  log->warn("Auto-claim: server returned {} ({}): {}", status_with_reason(status), consecutive_, answer->body);
  if (consecutive_ >= 3 && hooks_.emit) {
    Json payload = Json::object();
    payload.set("consecutive", consecutive_);
    payload.set("kind", "server");
    payload.set("message", answer->body);
    payload.set("status", static_cast<std::int64_t>(status));
    hooks_.emit("sync:claim-error", types::to_json_text(payload));
  }
  return {};
}

AutoClaimPoller::CycleEnd AutoClaimPoller::register_device(const std::string& base_url, const std::string& body) {
  auto log = claim_log();
  auto parsed = types::parse_json(body);
  if (!parsed) return {};
  const auto token = claim_member(*parsed, "device_token").value_or("");
  if (token.empty()) {
    log->warn("Auto-claim: server returned 200 but no device_token");
    return {};
  }
  // The configuration is read again here rather than kept from the cycle's start: a pairing
  // command may have stored other credentials meanwhile.
  auto config = settings_->load();
  if (!config) return {};
  if (config->is_registered) return {true, {}};
  const auto previous = config->device_id;
  config->server_url = base_url;
  config->device_token = token;
  config->company_name = claim_member(*parsed, "company_name");
  config->company_id = claim_member(*parsed, "company_id");
  config->department_id = claim_member(*parsed, "department_id");
  config->department_name = claim_member(*parsed, "department_name");
  config->device_id = claim_member(*parsed, "device_id");
  config->is_registered = true;
  auto saved = settings_->save(*config);
  if (!saved) {
    log->warn("Auto-claim: failed to save config: {}", types::fmt_app_error(saved.error()));
    return {};
  }
  log->info("✅ Auto-claim: device registered as {}, starting sync engine…",
            saved->device_id ? "Some(\"" + *saved->device_id + "\")" : std::string("None"));
  if (hooks_.emit) {
    Json payload = Json::object();
    payload.set("company_name", optional_text_json(saved->company_name));
    payload.set("device_id", optional_text_json(saved->device_id));
    hooks_.emit("device:registered", types::to_json_text(payload));
  }
  if (!store_->connection()) return {true, {}};
  const auto* mode = parsed->find("sync_mode");
  const bool wipe = sync::claim_wants_wipe(
      mode && mode->as_string() ? std::optional<std::string_view>(*mode->as_string()) : std::nullopt);
  apply_pairing(*store_, {saved->device_id.value_or(""),
                          saved->company_id.value_or(""),
                          "auto-claim",
                          previous,
                          wipe ? sync::PairingMode::Wipe : sync::PairingMode::Merge,
                          {}});
  if (hooks_.start_engine) hooks_.start_engine({base_url, saved->device_uuid, token});
  return {true, {}};
}

AutoClaimTask::AutoClaimTask(std::unique_ptr<AutoClaimPoller> poller, std::chrono::milliseconds period)
    : poller_(std::move(poller)) {
  poller_->http().cancel = &stopping_;
  thread_ = std::thread([this, period] { loop(period); });
}

AutoClaimTask::~AutoClaimTask() { stop(); }

void AutoClaimTask::stop() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

bool AutoClaimTask::wait_for(std::chrono::milliseconds span) {
  std::unique_lock lock(mutex_);
  return !wake_.wait_for(lock, span, [this] { return stopping_.load(); });
}

void AutoClaimTask::loop(std::chrono::milliseconds period) {
  while (wait_for(period)) {
    const auto end = poller_->run_cycle();
    if (end.task_ended) break;
    if (end.back_off.count() > 0 && !wait_for(end.back_off)) break;
  }
  finished_ = true;
}

}  // namespace dorvant::pairing

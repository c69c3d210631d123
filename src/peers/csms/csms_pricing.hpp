#pragma once
// The charging-station management service's price request: one connector's price per kWh.
//
//   auto client = csms::make_http_pricing_client({"https://csms.example", "Bearer abc"});
//   auto done = client->update_connector_pricing("CP-1", 1, {150000});
//   if (!done) log(done.error().display());
//
// PUT <base>/api/v1/charge-points/<charge point>/connectors/<n>/pricing with the Authorization
// header as given and the body {"price_per_kwh":<tiyin>,"currency":"UZS"}. A 2xx answer that
// reads as the service's envelope {success, data, error} is accepted (whatever `success` says);
// every other outcome is a CsmsError. One attempt, 10 seconds at most; never retried.

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace dorvant::csms {

struct ConnectorPricing {
  std::int64_t price_per_kwh = 0;  // tiyin per kWh; the currency is always "UZS"
};

// {"price_per_kwh":150000,"currency":"UZS"}
std::string pricing_body(const ConnectorPricing& pricing);

// <base>/api/v1/charge-points/<charge point>/connectors/<connector>/pricing
std::string pricing_url(std::string_view base_url, std::string_view charge_point, std::uint32_t connector);

struct CsmsError {
  enum class Kind { ConnectionRefused, Request, Unauthorized, Api, Parse };
  Kind kind = Kind::Request;
  std::string text;  // the display text

  const std::string& display() const { return text; }
};

// What the price push needs of the service.
class PricingClient {
 public:
  virtual ~PricingClient() = default;
  [[nodiscard]] virtual std::expected<void, CsmsError> update_connector_pricing(
      std::string_view charge_point, std::uint32_t connector, const ConnectorPricing& pricing) const = 0;
};

// The charging-service client of the station, kept in the managed state. Empty while no
// service is configured: the price push then does nothing.
//
//   app.state.manage(std::make_shared<csms::PricingClientSlot>());
//   slot->set(csms::make_http_pricing_client(endpoint));   // once the service is configured
//   if (auto client = slot->get()) push(*client, ...);
class PricingClientSlot {
 public:
  std::shared_ptr<const PricingClient> get() const {
    const std::lock_guard lock(mutex_);
    return client_;
  }
  void set(std::shared_ptr<const PricingClient> client) {
    const std::lock_guard lock(mutex_);
    client_ = std::move(client);
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const PricingClient> client_;
};

struct CsmsEndpoint {
  std::string base_url;       // without a trailing slash
  std::string authorization;  // the Authorization header's value: the key, or "Bearer <token>"
  long timeout_seconds = 10;
};

// The service over HTTP(S) (libcurl).
std::unique_ptr<PricingClient> make_http_pricing_client(CsmsEndpoint endpoint);

// The error of a non-2xx answer: 401/403 → Unauthorized; else the body's "error" text, or
// "HTTP <code> <reason>".
CsmsError status_error(long status, std::string_view reason, std::string_view body);

}  // namespace dorvant::csms

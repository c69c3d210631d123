#pragma once
// The charging-station management service's price request: one connector's price per kWh.
//
//   auto client = csms::make_http_pricing_client({"https://csms.example", "Bearer abc"});
//   auto done = client->update_connector_pricing("CP-1", 1, {150000});
//   if (!done) log(done.error().display());
//
// PUT <base>/api/v1/charge-points/<charge point>/connectors/<n>/pricing (the charge point one
// percent-encoded path segment) with the Authorization header as given and the body
// {"price_per_kwh":<tiyin>,"currency":"UZS"}. A 2xx answer that reads as the service's envelope
// {success, data, error} is accepted (whatever `success` or `data` say); every other outcome is
// a CsmsError. One attempt, 10 seconds at most; never retried.

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace dorvant::csms {

struct ConnectorPricing {
  std::int64_t price_per_kwh = 0;  // tiyin per kWh; the currency is always "UZS"
};

// The failure of a charging-service request, with its display text: Request ("HTTP request
// failed: <why>"), Api (the service's text or "HTTP <status>"), Parse ("Failed to parse
// response: <why>"), ConnectionRefused ("Connection refused — CSMS server not reachable at
// <base>"), Unauthorized ("Authentication failed — check API key"), NotConfigured.
struct CsmsError {
  enum class Kind { ConnectionRefused, Request, Unauthorized, Api, Parse, NotConfigured };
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
// service is connected: the price push then does nothing.
//
//   app.state.manage(std::make_shared<csms::PricingClientSlot>());
//   slot->set(client);   // whenever the connected client changes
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
  // A product's price push waiting to be sent: one at a time per product, as a push reads the
  // price it sends when it runs (prices written meanwhile ride on it). False when one already
  // waits; `push_taken` as it starts (or when it could not be queued).
  bool push_queued(const std::string& product_id) {
    const std::lock_guard lock(mutex_);
    return queued_.insert(product_id).second;
  }
  void push_taken(const std::string& product_id) {
    const std::lock_guard lock(mutex_);
    queued_.erase(product_id);
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const PricingClient> client_;
  std::set<std::string> queued_;
};

struct CsmsEndpoint {
  std::string base_url;       // without a trailing slash
  std::string authorization;  // the Authorization header's value: the key, or "Bearer <token>"
};

// The service over HTTP(S) (the REST client of csms_client.hpp).
std::unique_ptr<PricingClient> make_http_pricing_client(CsmsEndpoint endpoint);

// The error of a non-2xx answer: 401/403 → Unauthorized; else the body's "error" text, or
// "HTTP <code> <reason>".
CsmsError status_error(long status, std::string_view body);

}  // namespace dorvant::csms

#pragma once
// The charging service's analytics and live monitoring, read as the service computes them: one
// GET each, without retry; the till converts and keeps nothing.
//
//   auto revenue = csms::analytics_revenue(client, "month", 30);   // ?granularity=month&days=30

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "peers/csms/csms_pricing.hpp"
#include "records/csms_records.hpp"

namespace dorvant::csms {

class CsmsClient;

template <class T>
using AnalyticsResult = std::expected<records::ApiResponse<T>, CsmsError>;

[[nodiscard]] AnalyticsResult<records::CsmsStationUptimeData> analytics_station_uptime(const CsmsClient& client);
// "days" only when given.
[[nodiscard]] AnalyticsResult<records::CsmsPeakHoursData> analytics_peak_hours(const CsmsClient& client,
                                                                               std::optional<std::uint32_t> days);
// "granularity" (the text given, else "day"), then "days" only when given.
[[nodiscard]] AnalyticsResult<records::CsmsEnergyData> analytics_energy(const CsmsClient& client,
                                                                        const std::optional<std::string>& granularity,
                                                                        std::optional<std::uint32_t> days);
[[nodiscard]] AnalyticsResult<records::CsmsRevenueData> analytics_revenue(const CsmsClient& client,
                                                                          const std::optional<std::string>& granularity,
                                                                          std::optional<std::uint32_t> days);
[[nodiscard]] AnalyticsResult<records::CsmsAnalyticsSummary> analytics_summary(const CsmsClient& client);

[[nodiscard]] AnalyticsResult<records::CsmsMonitoringStats> monitoring_stats(const CsmsClient& client);
[[nodiscard]] AnalyticsResult<std::vector<records::CsmsHeartbeatInfo>> monitoring_heartbeats(const CsmsClient& client);

}  // namespace dorvant::csms

#include "peers/csms/csms_analytics.hpp"

#include "peers/csms/csms_client.hpp"

namespace dorvant::csms {

namespace {

QueryPairs period_query(const std::optional<std::string>& granularity, std::optional<std::uint32_t> days) {
  QueryPairs query{{"granularity", granularity.value_or("day")}};
  if (days) query.emplace_back("days", std::to_string(*days));
  return query;
}

}  // namespace

AnalyticsResult<records::CsmsStationUptimeData> analytics_station_uptime(const CsmsClient& client) {
  return client.get<records::ApiResponse<records::CsmsStationUptimeData>>("/api/v1/analytics/station-uptime");
}

AnalyticsResult<records::CsmsPeakHoursData> analytics_peak_hours(const CsmsClient& client,
                                                                 std::optional<std::uint32_t> days) {
  QueryPairs query;
  if (days) query.emplace_back("days", std::to_string(*days));
  return client.get<records::ApiResponse<records::CsmsPeakHoursData>>("/api/v1/analytics/peak-hours", query);
}

AnalyticsResult<records::CsmsEnergyData> analytics_energy(const CsmsClient& client,
                                                          const std::optional<std::string>& granularity,
                                                          std::optional<std::uint32_t> days) {
  return client.get<records::ApiResponse<records::CsmsEnergyData>>("/api/v1/analytics/energy",
                                                                   period_query(granularity, days));
}

AnalyticsResult<records::CsmsRevenueData> analytics_revenue(const CsmsClient& client,
                                                            const std::optional<std::string>& granularity,
                                                            std::optional<std::uint32_t> days) {
  return client.get<records::ApiResponse<records::CsmsRevenueData>>("/api/v1/analytics/revenue",
                                                                    period_query(granularity, days));
}

AnalyticsResult<records::CsmsAnalyticsSummary> analytics_summary(const CsmsClient& client) {
  return client.get<records::ApiResponse<records::CsmsAnalyticsSummary>>("/api/v1/analytics/summary");
}

AnalyticsResult<records::CsmsMonitoringStats> monitoring_stats(const CsmsClient& client) {
  return client.get<records::ApiResponse<records::CsmsMonitoringStats>>("/api/v1/monitoring/stats");
}

AnalyticsResult<std::vector<records::CsmsHeartbeatInfo>> monitoring_heartbeats(const CsmsClient& client) {
  return client.get<records::ApiResponse<std::vector<records::CsmsHeartbeatInfo>>>("/api/v1/monitoring/heartbeats");
}

}  // namespace dorvant::csms

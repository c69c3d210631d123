/*
 * Writes the remote-start body by hand and compiles the codecs that csms_records.hpp declares. The
 * body is not left to a record codec because a codec writes none as null, while here an unset
 * member must leave no key at all. The instance list below has the same entries as the codec list
 * that ends the header, so a record added to one needs its line in the other.
 */
#include "records/csms_records.hpp"

#include "shared/types/json_writer.hpp"

namespace dorvant::records {

// Members come out in the order of the calls below. With id_tag "A1", connector_id 2 and the rest
// none, the result is {"id_tag":"A1","connector_id":2}.
std::string remote_start_body(const CsmsRemoteStartRequest& request) {
  std::string out;
  // The writer appends to `out` as it goes, so `out` is declared first and is complete only after
  // end_object.
  types::JsonWriter w(out);
  w.begin_object();
  w.key("id_tag");
  w.string(request.id_tag);
  // Tests presence, not value: a connector_id of 0 is still written.
  if (request.connector_id) {
    w.key("connector_id");
    // Widening from 32 to 64 unsigned bits changes no value.
    w.integer(static_cast<std::uint64_t>(*request.connector_id));
  }
  if (request.limit_type) {
    w.key("limit_type");
    w.string(*request.limit_type);
  }
  // A limit of 0.0 counts as set and is sent.
  if (request.limit_value) {
    w.key("limit_value");
    w.number(*request.limit_value);
  }
  if (request.external_order_id) {
    w.key("external_order_id");
    w.string(*request.external_order_id);
  }
  w.end_object();
  return out;
}

}  // namespace dorvant::records

// Each record of csms_records.hpp: its codec compiled here once.
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::CommandResponse);
// The envelope templates have no entry in this list, as they are no single type until T is known.
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::CsmsLoginRequest);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::LoginUser);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::LoginData);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::LoginApiResp);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::CsmsComponentHealth);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::CsmsHealthResponse);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::CsmsConnectionStatus);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::CsmsConnector);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::CsmsChargePoint);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::CsmsCreateChargePointRequest);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::CsmsConnectorPricingRequest);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::CsmsConfigValue);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::CsmsConfigurationResponse);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::CsmsTransaction);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::CsmsTransactionStats);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::CsmsRemoteStopRequest);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::CsmsIdTag);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::CsmsCreateIdTagRequest);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::CsmsUpdateIdTagRequest);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::CsmsApiKey);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::CsmsCreateApiKeyRequest);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::CsmsCreatedApiKeyResponse);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::CsmsAnalyticsSummary);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::CsmsRevenueBucket);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::CsmsRevenueData);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::CsmsEnergyBucket);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::CsmsEnergyData);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::CsmsPeakHourEntry);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::CsmsPeakHoursData);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::CsmsMonitoringStats);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::CsmsHeartbeatInfo);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::CsmsStationUptime);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::CsmsStationUptimeData);

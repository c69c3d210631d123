/*
 * Provides the single compiled codec for each record of the Integration API: the requests, their
 * answers, the parts nested in them, and the stored reconciliation summary. A record added to the
 * header's codec list needs its line here too.
 */
#include "records/integration_api.hpp"

// Each record of integration_api.hpp: its codec compiled here once.
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::SourceCompany);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::SourceDevice);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::EventSource);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::LoginRequest);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::LoginInfo);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::PingInfo);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::ErrorBody);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::EventEnvelope);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::EventsRequest);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::EventResult);
// EventResultStatus, used inside EventResult, has no line here because dorvant_enum in the header
// describes it.
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::EventsResponse);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::ReconcilePeriod);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::ReconcileDocument);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::ReconcileRequest);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::ReconcileResponse);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::ReconcileSummary);

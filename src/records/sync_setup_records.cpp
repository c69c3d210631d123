#include "records/sync_setup_records.hpp"

// Each record of sync_setup_records.hpp: its codec compiled here once.
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::LoginReply);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::DepartmentsReply);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::ClaimReply);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::SetupReply);

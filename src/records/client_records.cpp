#include "records/client_records.hpp"

// Each record of client_records.hpp: its codec compiled here once.
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::ClientEntity);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::CardTopupEntity);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::CardEntity);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::ClientDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::TopupCardDTO);

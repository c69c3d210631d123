#include "records/ev_records.hpp"

// Each record of ev_records.hpp: its codec compiled here once.
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::EvShiftConnectorRow);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::LinkedDispenserDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::CsmsLoginResult);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::CsmsQuickSetupResult);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::EvHeldCharge);

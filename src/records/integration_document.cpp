#include "records/integration_document.hpp"

// Each record of integration_document.hpp: its codec compiled here once.
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::Ref);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::Counterparty);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::ContractRef);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::Vehicle);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::BaseDocument);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::ShiftRef);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::DocUnit);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::DocProduct);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::DocNozzle);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::DocFueling);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::DocItem);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::DocPayment);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::Document);

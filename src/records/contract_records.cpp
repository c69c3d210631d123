/*
 * Instantiates the codecs of the contract records in this one translation unit, the counterpart of
 * the DORVANT_RECORD_CODEC lines that close the header. Both lists name the same fifteen records,
 * so a record added or renamed there has to be changed here as well.
 */
#include "records/contract_records.hpp"

// Each record of contract_records.hpp: its codec compiled here once.
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::ContractDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::ContractCarDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::ContractProductDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::LimitDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::SetContractPriceDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::AddContractPaymentDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::RemoveContractPaymentDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::SignContractDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::RenewContractDTO);
// CardEntity and ClientEntity, nested in the entities below, have their codec instances in
// client_records.cpp.
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::ContractCarEntity);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::LimitEntity);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::OrderItemBrief);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::ContractProductEntity);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::ContractPaymentEntity);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::ContractEntity);

#include "records/order_records.hpp"

// Each record of order_records.hpp: its codec compiled here once.
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::PaymentDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::CloseOrderDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::CreatePaymentDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::UpdateOrderCommentDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::AddProductDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::SetOrderItemPriceDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::RemoveOrderItemDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::SetOrderReceivedDateDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::FuelingOrderEntity);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::OrderItemTaxEntity);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::OrderItemDiscountEntity);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::OrderItemEntity);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::OrderEntity);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::PaymentEntity);

/*
 * Provides the single compiled codec for every record declared in filters.hpp, so a source that
 * includes the header uses these instead of building its own; the two lists name the same records
 * and have to change together.
 */
#include "records/filters.hpp"

// Each record of filters.hpp: its codec compiled here once.
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::ShiftFilter);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::OrderFilter);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::ClientFilter);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::ContractFilter);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::OrderItemFilter);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::FuelingOrderFilter);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::ProductFilter);
// The table filters end above. Their LazyTableStateDTO requests have no line in this list; from
// here on come the report arguments.
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::OrderItemDetailPagedFilter);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::FuelingOrderDetailPagedFilter);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::OrderItemDetailFilter);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::SummaryTotalsParams);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::ProductMovementFilter);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::ProductHistoryFilter);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::TaxReportFilter);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::ClientReportFilter);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::CategoryReportFilter);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::ContractReportFilter);

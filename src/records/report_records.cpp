#include "records/report_records.hpp"

namespace dorvant::records {

void write_nozzle_summary(types::JsonWriter& w, const std::vector<NozzleSummaryTotals>& totals) {
  w.begin_object();
  for (const NozzleSummaryTotals& t : totals) {
    w.key(t.nozzle_id);
    types::write_json(w, t);
  }
  w.end_object();
}

}  // namespace dorvant::records

// Each record of report_records.hpp: its codec compiled here once.
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::TaxReportRow);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::ClientReportRow);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::CategoryReportRow);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::ContractReportRow);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::ContractOperationRow);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::ProductMovementRow);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::ProductMovementReport);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::ProductHistoryRow);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::OrderItemDetailRow);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::OrderItemDetailTotals);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::FuelingOrderDetailRow);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::MovementTotals);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::MovementReport);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::ItemTotals);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::PriceBreakdown);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::LimitConsumption);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::NozzleSummaryTotals);

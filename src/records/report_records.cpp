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

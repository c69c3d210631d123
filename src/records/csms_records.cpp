#include "records/csms_records.hpp"

#include "shared/types/json_writer.hpp"

namespace dorvant::records {

std::string remote_start_body(const CsmsRemoteStartRequest& request) {
  std::string out;
  types::JsonWriter w(out);
  w.begin_object();
  w.key("id_tag");
  w.string(request.id_tag);
  if (request.connector_id) {
    w.key("connector_id");
    w.integer(static_cast<std::uint64_t>(*request.connector_id));
  }
  if (request.limit_type) {
    w.key("limit_type");
    w.string(*request.limit_type);
  }
  if (request.limit_value) {
    w.key("limit_value");
    w.number(*request.limit_value);
  }
  if (request.external_order_id) {
    w.key("external_order_id");
    w.string(*request.external_order_id);
  }
  w.end_object();
  return out;
}

}  // namespace dorvant::records

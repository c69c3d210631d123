#include "records/catalogue_records.hpp"

namespace dorvant::records {

std::vector<NamedRef> pick_named_refs(const types::Json& list) {
  std::vector<NamedRef> out;
  const auto* items = list.as_array();
  if (!items) return out;
  for (const types::Json& item : *items) {
    const types::Json* id = item.find("id");
    const types::Json* name = item.find("name");
    if (!id || !name || !id->is_string() || !name->is_string()) continue;
    out.push_back(NamedRef{*id->as_string(), *name->as_string()});
  }
  return out;
}

}  // namespace dorvant::records

/*
 * Picks usable id and name pairs out of a JSON list, and is the one place where the codecs of the
 * catalogue records are compiled. The instance lines match the codec lines at the end of the
 * header one for one and in the same order, so a record added there needs its line here too.
 */
#include "records/catalogue_records.hpp"

namespace dorvant::records {

std::vector<NamedRef> pick_named_refs(const types::Json& list) {
  std::vector<NamedRef> out;
  const auto* items = list.as_array();
  // Anything but an array gives an empty result, the same as an empty array does: the caller
  // cannot tell a malformed answer from an empty list.
  if (!items) return out;
  for (const types::Json& item : *items) {
    const types::Json* id = item.find("id");
    const types::Json* name = item.find("name");
    // Both kinds are checked before as_string() is dereferenced below. A bad element costs only
    // itself: [{"id":"a","name":"X"},{"id":7,"name":"Y"}] gives the one pair a/X. Empty strings
    // and repeated ids pass.
    if (!id || !name || !id->is_string() || !name->is_string()) continue;
    out.push_back(NamedRef{*id->as_string(), *name->as_string()});
  }
  return out;
}

}  // namespace dorvant::records

// Each record of catalogue_records.hpp: its codec compiled here once.
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::IdDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::OptionIdDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::IdWithIncludeDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::GroupDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::MarkDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::UnitDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::TaxDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::PriceDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::ProductInputDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::CopyProductImageDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::StoreProductImageDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::DeleteProductImageDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::ResolveProductImageDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::DiscountDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::DiscountPreviewDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::NamedRef);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::MarkEntity);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::UnitEntity);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::TaxEntity);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::DiscountTargets);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::DiscountEntity);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::GroupEntity);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::PriceEntity);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::ProductEntity);

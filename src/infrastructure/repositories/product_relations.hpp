#pragma once
// The relations a product record carries, read for many products at once: their taxes and
// discounts (through the link tables), groups (with mark and discounts) and units. Each reader
// runs one statement per chunk of ids (repositories::kIdChunk) and gives a map keyed by id;
// soft-deleted rows are read like live ones, and a link whose target row is missing adds
// nothing. Unparsable enumeration texts read as the enumeration's first variant.

#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "domain/records/catalogue_records.hpp"
#include "infrastructure/datasources/database/statement_exec.hpp"
#include "shared/types/app_error.hpp"

namespace dorvant::repositories {

template <class T>
using ById = std::unordered_map<std::string, T>;

// Product id → its linked taxes / discounts, in the order the link rows come back.
types::Result<ById<std::vector<records::TaxEntity>>> find_taxes_by_product_ids(const database::Conn& conn,
                                                                               std::span<const std::string> ids);
types::Result<ById<std::vector<records::DiscountEntity>>> find_discounts_by_product_ids(
    const database::Conn& conn, std::span<const std::string> ids);

// The same links with each target written once as its record's JSON text: `texts` by target id,
// and for each entry of `ids` (at its position; an id named twice: at its first) pointers into
// `texts`, in the order the link rows come back. A product's list then costs no copy of its
// records, and the caller walking `ids` finds it without a look-up.
struct LinkedJson {
  ById<std::string> texts;
  std::vector<std::vector<const std::string*>> by_position;
};
types::Result<LinkedJson> find_tax_json_by_product_ids(const database::Conn& conn, std::span<const std::string> ids);
types::Result<LinkedJson> find_discount_json_by_product_ids(const database::Conn& conn,
                                                            std::span<const std::string> ids);

// Group id → the group with its mark (when its row exists) and its linked discounts.
types::Result<ById<records::GroupEntity>> group_map_by_ids(const database::Conn& conn,
                                                           std::span<const std::string> ids);

// Unit id → the unit.
types::Result<ById<records::UnitEntity>> unit_map_by_ids(const database::Conn& conn, std::span<const std::string> ids);

// Beyond this many chunks, a link table is read whole rather than chunk by chunk.
inline constexpr std::size_t kWholeTableAfterChunks = 4;

// The ids once each, in first-seen order, split into IN lists of at most kIdChunk.
std::vector<std::vector<std::string>> id_chunks(std::span<const std::string> ids);

}  // namespace dorvant::repositories

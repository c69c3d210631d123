/*
 * Defines the plain structs that carry catalogue data as command arguments and as entities, each
 * followed by a macro line that names its fields for the codec. Arguments point to other records
 * by identifier, while entities hold them whole: a product contains its unit, group, prices,
 * discounts and taxes, and a group contains its mark and discounts. Because they are held by
 * value, a contained struct has to be defined above the one that holds it. A new member also has
 * to go into the macro line, and a new struct into the codec list at the end.
 */
#pragma once
// Catalogue records: the identifier arguments most commands take, the catalogue argument
// records, and the catalogue entities written to the front end (marks, units, taxes,
// discounts, groups, prices, products).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/enums.hpp"
#include "records/value_kinds.hpp"
#include "shared/types/json.hpp"
#include "shared/types/record.hpp"

namespace dorvant::records {

// ---- Identifier arguments ----

struct IdDTO {
  std::string id;
};
DORVANT_RECORD(IdDTO, id)

struct OptionIdDTO {
  // Unlike in IdDTO, the id can be absent, which stays distinct from an empty string.
  std::optional<std::string> id;
};
DORVANT_RECORD(OptionIdDTO, id)

struct IdWithIncludeDTO {
  std::string id;
  bool include_nested = false;
};
DORVANT_RECORD(IdWithIncludeDTO, id, include_nested)

// ---- Catalogue arguments ----

struct GroupDTO {
  std::optional<std::string> id;
  GroupType group_type = GroupType::No;
  // Only the identifier of the mark; GroupEntity carries the whole record in `mark`.
  std::optional<std::string> mark_id;
  std::string name;
  std::optional<std::string> parent_id;
  // A plain list has no state for "not given": an empty one can only say that there are no
  // discounts. DiscountDTO wraps its lists in optional where that difference counts.
  std::vector<std::string> discount_ids;
};
DORVANT_RECORD(GroupDTO, id, group_type, mark_id, name, parent_id, discount_ids)

struct MarkDTO {
  std::optional<std::string> id;
  std::string name;
};
DORVANT_RECORD(MarkDTO, id, name)

struct UnitDTO {
  std::optional<std::string> id;
  std::string name;
  std::string short_name;
};
DORVANT_RECORD(UnitDTO, id, name, short_name)

struct TaxDTO {
  std::optional<std::string> id;
  std::string name;
  std::string short_name;
  Decimal rate;
  bool is_inclusive = false;
  // A parsed time, unlike the created_at and updated_at of the entities, which are held as text.
  UtcTime d_begin;
  OrderType order_type = OrderType::Sale;
};
DORVANT_RECORD(TaxDTO, id, name, short_name, rate, is_inclusive, d_begin, order_type)

struct PriceDTO {
  std::optional<std::string> id;
  std::string product_id;
  UtcTime start_time;
  Decimal value;
  PriceType price_type = PriceType::Sale;
};
DORVANT_RECORD(PriceDTO, id, product_id, start_time, value, price_type)

struct ProductInputDTO {
  std::optional<std::string> id;
  std::string name;
  std::string short_name;
  ProductType product_type = ProductType::Product;
  std::optional<std::string> unit_id;
  std::string bar_code;
  std::string article;
  std::optional<std::string> group_id;
  std::vector<std::string> discount_ids;
  std::vector<std::string> tax_ids;
  std::vector<std::string> image_paths;
};
DORVANT_RECORD(ProductInputDTO, id, name, short_name, product_type, unit_id, bar_code, article, group_id, discount_ids,
               tax_ids, image_paths)

struct CopyProductImageDTO {
  std::string source_path;
  std::string product_id;
};
DORVANT_RECORD(CopyProductImageDTO, source_path, product_id)

// A picture sent whole by the page (the browser's own file chooser gives no path): its file
// name as the person chose it and its bytes in standard base64.
struct StoreProductImageDTO {
  std::string product_id;
  std::string file_name;
  // Base64 turns every 3 bytes into 4 characters, so a picture of 300 000 bytes arrives as 400 000
  // characters. A limit on the picture's size has to count decoded bytes, not the length of this
  // string.
  std::string data;
};
DORVANT_RECORD(StoreProductImageDTO, product_id, file_name, data)

struct DeleteProductImageDTO {
  std::string image_path;
};
DORVANT_RECORD(DeleteProductImageDTO, image_path)

struct ResolveProductImageDTO {
  std::string image_path;
};
DORVANT_RECORD(ResolveProductImageDTO, image_path)

struct DiscountDTO {
  std::optional<std::string> id;
  std::string name;
  DiscountType discount_type = DiscountType::Price;
  DiscountBoundType discount_bound_type = DiscountBoundType::Money;
  // The unit is not part of the numbers below: a `value` of 10 is the same Decimal under Percent
  // as under any other unit, so code that reads the number has to read this field with it.
  DiscountUnitType discount_unit_type = DiscountUnitType::Percent;
  std::optional<ProductType> product_type;
  Decimal bound;
  Decimal value;
  OrderType order_type = OrderType::Sale;
  // Stands beside the single order_type and has three states: absent, empty and filled.
  // DiscountEntity keeps a plain list, so whoever turns this record into an entity has to decide
  // what absent becomes.
  std::optional<std::vector<OrderType>> order_types;
  // Absent, false and true are three different inputs here; the entity's plain bool can hold only
  // two of them.
  std::optional<bool> only_above_bound;
  std::optional<std::vector<std::string>> product_ids;
  std::optional<std::vector<std::string>> group_ids;
};
// The long form of the macro is there for the option on only_above_bound; the short form used by
// most records takes bare field names.
DORVANT_RECORD_FIELDS(DiscountDTO, DORVANT_FIELD(id), DORVANT_FIELD(name), DORVANT_FIELD(discount_type),
                      DORVANT_FIELD(discount_bound_type), DORVANT_FIELD(discount_unit_type),
                      DORVANT_FIELD(product_type), DORVANT_FIELD(bound), DORVANT_FIELD(value),
                      DORVANT_FIELD(order_type), DORVANT_FIELD(order_types),
                      DORVANT_FIELD(only_above_bound).with_default(), DORVANT_FIELD(product_ids),
                      DORVANT_FIELD(group_ids))

struct DiscountPreviewDTO {
  // The whole discount rather than its id. As DiscountDTO::id is optional, a discount that has no
  // identifier yet can be previewed.
  DiscountDTO discount;
  std::string product_id;
  Decimal count;
};
DORVANT_RECORD(DiscountPreviewDTO, discount, product_id, count)

// A company or department of the central server's lists: {id, name}.
struct NamedRef {
  // pick_named_refs fills both members from JSON strings only; a numeric id is not converted, its
  // element is dropped.
  std::string id;
  std::string name;
};
DORVANT_RECORD(NamedRef, id, name)

// The pairs of a server list whose `id` and `name` are both strings, in list order; every
// other element is dropped.
std::vector<NamedRef> pick_named_refs(const types::Json& list);

// ---- Catalogue entities (written) ----

struct MarkEntity {
  std::optional<std::string> id;
  std::string name;
  std::string device_id;
  std::string created_at;
  std::string updated_at;
  // Optional, unlike the two times above, so a mark without a deletion time is told apart by the
  // empty optional and not by an empty string.
  std::optional<std::string> deleted_at;
  // A newly constructed entity starts at version 1, not 0; the other entities with a version do
  // the same.
  std::int64_t version = 1;
};
DORVANT_RECORD(MarkEntity, id, name, device_id, created_at, updated_at, deleted_at, version)

struct UnitEntity {
  std::optional<std::string> id;
  std::string name;
  std::string short_name;
  std::string device_id;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> deleted_at;
  std::int64_t version = 1;
};
DORVANT_RECORD(UnitEntity, id, name, short_name, device_id, created_at, updated_at, deleted_at, version)

struct TaxEntity {
  // The first seven members repeat TaxDTO, so a change to one of the two structs usually concerns
  // the other.
  std::optional<std::string> id;
  std::string name;
  std::string short_name;
  Decimal rate;
  bool is_inclusive = false;
  UtcTime d_begin;
  OrderType order_type = OrderType::Sale;
  std::string device_id;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> deleted_at;
  std::int64_t version = 1;
};
DORVANT_RECORD(TaxEntity, id, name, short_name, rate, is_inclusive, d_begin, order_type, device_id, created_at,
               updated_at, deleted_at, version)

struct DiscountTargets {
  std::vector<std::string> product_ids;
  std::vector<std::string> group_ids;
};
DORVANT_RECORD(DiscountTargets, product_ids, group_ids)

struct DiscountEntity {
  std::optional<std::string> id;
  std::string name;
  DiscountType discount_type = DiscountType::Price;
  DiscountBoundType discount_bound_type = DiscountBoundType::Money;
  DiscountUnitType discount_unit_type = DiscountUnitType::Percent;
  std::optional<ProductType> product_type;
  Decimal bound;
  Decimal value;
  OrderType order_type = OrderType::Sale;
  std::vector<OrderType> order_types;
  bool only_above_bound = false;
  // Empty can mean two things: no targets at all, or targets whose two lists are empty.
  // DiscountDTO holds the same ids as two separate optionals: product_ids ["p1"] with group_ids
  // absent can only become {["p1"], []} here, where the missing list looks like an empty one.
  std::optional<DiscountTargets> targets;
  std::string device_id;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> deleted_at;
  std::int64_t version = 1;
};
DORVANT_RECORD(DiscountEntity, id, name, discount_type, discount_bound_type, discount_unit_type, product_type, bound,
               value, order_type, order_types, only_above_bound, targets, device_id, created_at, updated_at, deleted_at,
               version)

struct GroupEntity {
  std::optional<std::string> id;
  GroupType group_type = GroupType::No;
  std::optional<MarkEntity> mark;
  std::string name;
  // The parent is named by id and not nested: a struct cannot hold an optional of itself by value.
  // Walking up the tree therefore needs a lookup for each level.
  std::optional<std::string> parent_id;
  std::string device_id;
  std::vector<DiscountEntity> discounts;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> deleted_at;
  std::int64_t version = 1;
};
DORVANT_RECORD(GroupEntity, id, group_type, mark, name, parent_id, device_id, discounts, created_at, updated_at,
               deleted_at, version)

// A price row; also read, as the argument of `delete_price`.
struct PriceEntity {
  // Can be empty even when the record is read as an argument, so code that deletes by it has to
  // handle a price without an id.
  std::optional<std::string> id;
  std::string product_id;
  UtcTime start_time;
  Decimal value;
  PriceType price_type = PriceType::Sale;
  std::string device_id;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> deleted_at;
  std::int64_t version = 1;
};
// as_number() is set per field and does not follow from the Decimal type: TaxEntity::rate and the
// bound and value of DiscountEntity go without it. A new Decimal field needs its own choice.
DORVANT_RECORD_FIELDS(PriceEntity, DORVANT_FIELD(id), DORVANT_FIELD(product_id), DORVANT_FIELD(start_time),
                      DORVANT_FIELD(value).as_number(), DORVANT_FIELD(price_type), DORVANT_FIELD(device_id),
                      DORVANT_FIELD(created_at), DORVANT_FIELD(updated_at), DORVANT_FIELD(deleted_at),
                      DORVANT_FIELD(version))

struct ProductEntity {
  std::optional<std::string> id;
  std::string name;
  std::string short_name;
  ProductType product_type = ProductType::Product;
  std::optional<UnitEntity> unit;
  std::string bar_code;
  std::string article;
  Decimal balance;
  // Brings the group's mark and discounts along, so one product can be a deep record.
  std::optional<GroupEntity> group;
  std::string device_id;
  std::vector<PriceEntity> prices;
  // Separate from the discounts inside `group`: a discount attached to both appears twice, and
  // nothing in these structs merges them.
  std::vector<DiscountEntity> discounts;
  std::vector<TaxEntity> taxes;
  // This price and the two below stand beside the `prices` list, and nothing here keeps them in
  // step with it; the code that fills the record has to set both.
  Decimal sale_price;
  Decimal income_price;
  Decimal outcome_price;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> deleted_at;
  std::int64_t version = 1;
  std::vector<std::string> image_paths;
};
DORVANT_RECORD_FIELDS(ProductEntity, DORVANT_FIELD(id), DORVANT_FIELD(name), DORVANT_FIELD(short_name),
                      DORVANT_FIELD(product_type), DORVANT_FIELD(unit), DORVANT_FIELD(bar_code), DORVANT_FIELD(article),
                      DORVANT_FIELD(balance).as_number(), DORVANT_FIELD(group), DORVANT_FIELD(device_id),
                      DORVANT_FIELD(prices), DORVANT_FIELD(discounts), DORVANT_FIELD(taxes),
                      DORVANT_FIELD(sale_price).as_number(), DORVANT_FIELD(income_price).as_number(),
                      DORVANT_FIELD(outcome_price).as_number(), DORVANT_FIELD(created_at), DORVANT_FIELD(updated_at),
                      DORVANT_FIELD(deleted_at), DORVANT_FIELD(version), DORVANT_FIELD(image_paths))

}  // namespace dorvant::records

// The codecs of these records are compiled once, in catalogue_records.cpp.
DORVANT_RECORD_CODEC(dorvant::records::IdDTO);
// These lines stand outside the namespace, so the record names are written in full.
DORVANT_RECORD_CODEC(dorvant::records::OptionIdDTO);
DORVANT_RECORD_CODEC(dorvant::records::IdWithIncludeDTO);
DORVANT_RECORD_CODEC(dorvant::records::GroupDTO);
DORVANT_RECORD_CODEC(dorvant::records::MarkDTO);
DORVANT_RECORD_CODEC(dorvant::records::UnitDTO);
DORVANT_RECORD_CODEC(dorvant::records::TaxDTO);
DORVANT_RECORD_CODEC(dorvant::records::PriceDTO);
DORVANT_RECORD_CODEC(dorvant::records::ProductInputDTO);
DORVANT_RECORD_CODEC(dorvant::records::CopyProductImageDTO);
DORVANT_RECORD_CODEC(dorvant::records::StoreProductImageDTO);
DORVANT_RECORD_CODEC(dorvant::records::DeleteProductImageDTO);
DORVANT_RECORD_CODEC(dorvant::records::ResolveProductImageDTO);
DORVANT_RECORD_CODEC(dorvant::records::DiscountDTO);
DORVANT_RECORD_CODEC(dorvant::records::DiscountPreviewDTO);
DORVANT_RECORD_CODEC(dorvant::records::NamedRef);
DORVANT_RECORD_CODEC(dorvant::records::MarkEntity);
DORVANT_RECORD_CODEC(dorvant::records::UnitEntity);
DORVANT_RECORD_CODEC(dorvant::records::TaxEntity);
// A record that this header uses only as a member of another one still has its own line here and
// in the source file.
DORVANT_RECORD_CODEC(dorvant::records::DiscountTargets);
DORVANT_RECORD_CODEC(dorvant::records::DiscountEntity);
DORVANT_RECORD_CODEC(dorvant::records::GroupEntity);
DORVANT_RECORD_CODEC(dorvant::records::PriceEntity);
DORVANT_RECORD_CODEC(dorvant::records::ProductEntity);

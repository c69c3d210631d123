#pragma once
// The relations a product record carries, read for many products at once: their taxes and
// discounts (through the link tables), groups (with mark and discounts) and units. Each reader
// runs one statement per chunk of ids (repositories::kIdChunk) and gives a map keyed by id;
// soft-deleted rows are read like live ones, and a link whose target row is missing adds
// nothing. Unparsable enumeration texts read as the enumeration's first variant.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "records/catalogue_records.hpp"
#include "database/statement_exec.hpp"
#include "repositories/catalogue/text_key_index.hpp"
#include "shared/types/app_error.hpp"

namespace dorvant::repositories {

template <class T>
using ById = std::unordered_map<std::string, T>;

// Product id → its linked taxes / discounts, in the order the link rows come back.
types::Result<ById<std::vector<records::TaxEntity>>> find_taxes_by_product_ids(const database::Conn& conn,
                                                                               std::span<const std::string> ids);
types::Result<ById<std::vector<records::DiscountEntity>>> find_discounts_by_product_ids(
    const database::Conn& conn, std::span<const std::string> ids);

// Every product's taxes and discounts, each target written once as its record's JSON text, by
// product id: the form a whole list is written from (one scan of each link table, no id list to
// look up, one look-up per product). A product's texts come in the order its link rows come back;
// links without a target add nothing.
class ProductLinkTexts {
 public:
  using Texts = std::span<const std::string* const>;
  struct Linked {
    Texts taxes;
    Texts discounts;
  };
  enum class List { Taxes, Discounts };
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  // A link table's targets: id → its text, each text at one place for as long as this object lives.
  using TargetTexts = std::unordered_map<std::string, std::string, TextHash, std::equal_to<>>;

  // Room for this many products.
  explicit ProductLinkTexts(std::size_t products) : products_(products) {}

  // The texts linked to `product_id` (none: both empty). Only after `seal`.
  Linked of(std::string_view product_id) const;

  // Reading: the targets of a list's table, then each link in the order read, then `seal`.
  TargetTexts& targets(List list) { return lists_[index(list)].targets; }
  void link(List list, std::string_view product_id, const std::string* text);
  void seal();

 private:
  struct Pending {
    std::uint32_t product;
    const std::string* text;
  };
  struct Links {
    TargetTexts targets;
    std::vector<Pending> pending;
    // The texts of product n are texts[start[n]] up to texts[start[n + 1]].
    std::vector<std::uint32_t> start;
    std::vector<const std::string*> texts;
  };
  static std::size_t index(List list) { return list == List::Taxes ? 0 : 1; }
  Texts texts_of(const Links& links, std::uint32_t product) const;

  TextKeyIndex products_;
  Links lists_[2];
};
// Room is made for `products` products.
types::Result<ProductLinkTexts> find_all_link_texts_by_product(const database::Conn& conn, std::size_t products);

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

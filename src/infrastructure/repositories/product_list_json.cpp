#include "infrastructure/repositories/product_list_json.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "infrastructure/repositories/price_repository.hpp"
#include "infrastructure/repositories/product_relations.hpp"
#include "infrastructure/repositories/product_repository.hpp"
#include "shared/types/json_writer.hpp"

namespace dorvant::repositories {

namespace {

// Products written before the room for the whole list is guessed from their length.
constexpr std::size_t kListedProductsSampled = 64;

// Room past this size is worth large pages.
constexpr std::size_t kListedLargePageRoom = std::size_t{8} << 20;

// Asks for large pages over the room reserved past the text: the text of a long list then takes
// a page fault for each 2 MB it grows instead of one for each 4 KB (which dominated its writing).
// Only advice: where the kernel has none to give, the room stays in small pages.
void advise_listed_large_pages(std::string& out) {
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
  if (out.capacity() - out.size() < kListedLargePageRoom) return;
  const auto begin = (reinterpret_cast<std::uintptr_t>(out.data() + out.size()) + kLargePage - 1) & ~(kLargePage - 1);
  const auto end = reinterpret_cast<std::uintptr_t>(out.data() + out.capacity()) & ~(kLargePage - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)out;
#endif
}

// A product's prices as its record's list is written (the objects, comma-joined) and its current
// sale, income and outcome prices.
struct ListedPrices {
  std::string json;
  CurrentPricePick sale;
  CurrentPricePick income;
  CurrentPricePick outcome;

  void add(const PriceEntity& price, const types::UtcTime& now) {
    if (!json.empty()) json += ',';
    types::JsonWriter w(json);
    types::write_json(w, price);
    if (price.price_type == records::PriceType::Sale) sale.offer(price, now);
    if (price.price_type == records::PriceType::Income) income.offer(price, now);
    if (price.price_type == records::PriceType::Outcome) outcome.offer(price, now);
  }
};

// The prices of a block of products (the ids of one price statement), read just before the
// block is written: each row becomes its text at once, no price record is kept, and the room of
// the texts serves block after block.
class ListedPriceBlock {
 public:
  types::Result<void> read(const database::Conn& conn, std::span<const std::string> ids, const types::UtcTime& now) {
    if (prices_.size() < ids.size()) prices_.resize(ids.size());
    slots_.clear();
    for (std::size_t i = 0; i < ids.size(); ++i) {
      slots_.emplace(ids[i], i);
      prices_[i].json.clear();
      prices_[i].sale = prices_[i].income = prices_[i].outcome = {};
    }
    return for_each_price_of_products(conn, ids, [&](PriceEntity&& price) {
      if (auto slot = slots_.find(price.product_id); slot != slots_.end()) prices_[slot->second].add(price, now);
    });
  }
  // The prices of the block's `i`th product.
  const ListedPrices& at(std::size_t i) const { return prices_[i]; }

 private:
  std::vector<ListedPrices> prices_;
  std::unordered_map<std::string_view, std::size_t> slots_;
};

// The JSON texts of one product's relations (none: the field is empty).
struct ListedRelationsJson {
  const std::string* prices = nullptr;
  const std::string* unit = nullptr;
  const std::string* group = nullptr;
  const std::vector<const std::string*>* taxes = nullptr;
  const std::vector<const std::string*>* discounts = nullptr;
};

template <class T>
ById<std::string> listed_json_by_id(const ById<T>& records) {
  ById<std::string> out;
  out.reserve(records.size());
  for (const auto& [id, record] : records) out.emplace(id, types::write_json(record));
  return out;
}

template <class T>
const T* listed_find(const ById<T>& map, const std::string& key) {
  auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

void write_listed_texts(types::JsonWriter& w, const std::vector<const std::string*>* texts) {
  w.begin_array();
  if (texts) {
    for (const auto* text : *texts) {
      w.element();
      w.raw(*text);
    }
  }
  w.end_array();
}

// One member as the record writer writes it, the relations taken from their texts.
template <class F>
void write_listed_member(types::JsonWriter& w, const ProductEntity& p, const ListedRelationsJson& related,
                         const F& field) {
  using Member = typename F::Member;
  w.key(field.key);
  if constexpr (std::is_same_v<Member, std::vector<PriceEntity>>) {
    w.begin_array();
    if (related.prices) w.raw(*related.prices);
    w.end_array();
  } else if constexpr (std::is_same_v<Member, std::optional<records::UnitEntity>>) {
    w.raw(related.unit ? std::string_view(*related.unit) : std::string_view("null"));
  } else if constexpr (std::is_same_v<Member, std::optional<records::GroupEntity>>) {
    w.raw(related.group ? std::string_view(*related.group) : std::string_view("null"));
  } else if constexpr (std::is_same_v<Member, std::vector<records::TaxEntity>>) {
    write_listed_texts(w, related.taxes);
  } else if constexpr (std::is_same_v<Member, std::vector<records::DiscountEntity>>) {
    write_listed_texts(w, related.discounts);
  } else if (field.null_written) {
    w.null();
  } else {
    types::write_json(w, p.*(field.member), field.opts);
  }
}

// The record's object in its declared member order.
void write_listed_product(types::JsonWriter& w, const ProductEntity& p, const ListedRelationsJson& related) {
  constexpr const auto& kProductDef = types::FieldKind<ProductEntity>::kDef;
  w.begin_object();
  std::apply([&](const auto&... field) { (write_listed_member(w, p, related, field), ...); }, kProductDef.fields);
  w.end_object();
}

}  // namespace

types::Result<void> write_product_list_json(const database::Conn& conn, Liveness which, const types::UtcTime& now,
                                            std::string& out) {
  auto rows = DORVANT_TRY(find_product_rows(conn, which));
  const auto ids = product_relation_ids(rows);
  // The same statements as a loaded list (the prices' chunk by chunk below).
  const auto taxes = DORVANT_TRY(find_tax_json_by_product_ids(conn, ids.products));
  const auto discounts = DORVANT_TRY(find_discount_json_by_product_ids(conn, ids.products));
  const auto groups = listed_json_by_id(DORVANT_TRY(group_map_by_ids(conn, ids.groups)));
  const auto units = listed_json_by_id(DORVANT_TRY(unit_map_by_ids(conn, ids.units)));

  ListedPriceBlock price_block;
  types::JsonWriter w(out);
  const std::size_t start = out.size();
  w.begin_array();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i == kListedProductsSampled && rows.size() > 2 * kListedProductsSampled) {
      // Room for the rest, so the text is not moved again and again while it grows (room
      // reserved beyond the text is never touched).
      const std::size_t each = (out.size() - start) / i + 1;
      out.reserve(out.size() + each * (rows.size() - i) / 8 * 9 + 64);
      advise_listed_large_pages(out);
    }
    auto& row = rows[i];
    // Product ids are the table's key, so the blocks are the price statement's chunks.
    if (i % kIdChunk == 0)
      DORVANT_TRY(price_block.read(conn, std::span(ids.products).subspan(i, std::min(kIdChunk, rows.size() - i)), now));
    const auto& own_prices = price_block.at(i % kIdChunk);
    const ListedRelationsJson related{&own_prices.json, listed_find(units, row.unit_id),
                                      listed_find(groups, row.group_id), &taxes.by_position[i],
                                      &discounts.by_position[i]};
    auto product = product_from_model(std::move(row), {}, {}, {}, std::nullopt, std::nullopt, now);
    product.sale_price = own_prices.sale.value;
    product.income_price = own_prices.income.value;
    product.outcome_price = own_prices.outcome.value;
    w.element();
    write_listed_product(w, product, related);
  }
  w.end_array();
  return {};
}

}  // namespace dorvant::repositories

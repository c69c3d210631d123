#include "repositories/catalogue/product_list_json.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "repositories/catalogue/price_repository.hpp"
#include "repositories/catalogue/product_relations.hpp"
#include "repositories/catalogue/product_repository.hpp"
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
  std::span<const std::string* const> taxes;
  std::span<const std::string* const> discounts;
};

// The texts of the groups or units the products name, read as blocks of products bring new
// ids: a list names few of them, so after its first block hardly any are read.
template <class Record>
class ListedTargets {
 public:
  using Read = types::Result<ById<Record>> (*)(const database::Conn&, std::span<const std::string>);
  explicit ListedTargets(Read read) : read_(read) {}

  // Reads the targets of `ids` not seen before.
  types::Result<void> add(const database::Conn& conn, std::span<const std::string> ids) {
    wanted_.clear();
    for (const auto& id : ids) {
      if (!texts_.contains(id)) {
        // An id with no row is remembered as an empty text, so it is looked up once.
        texts_.emplace(id, std::string());
        wanted_.push_back(id);
      }
    }
    if (wanted_.empty()) return {};
    for (auto& [id, record] : DORVANT_TRY(read_(conn, wanted_))) texts_[id] = types::write_json(record);
    return {};
  }
  // The target's text, or null when it has no row.
  const std::string* find(const std::string& id) const {
    auto it = texts_.find(id);
    return it == texts_.end() || it->second.empty() ? nullptr : &it->second;
  }

 private:
  Read read_;
  ById<std::string> texts_;
  std::vector<std::string> wanted_;
};

void write_listed_texts(types::JsonWriter& w, std::span<const std::string* const> texts) {
  w.begin_array();
  for (const auto* text : texts) {
    w.element();
    w.raw(*text);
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
  const auto listed = static_cast<std::size_t>(DORVANT_TRY(count_product_rows(conn, which)));
  const auto links = DORVANT_TRY(find_all_link_texts_by_product(conn, listed));
  ListedTargets<records::GroupEntity> groups(group_map_by_ids);
  ListedTargets<records::UnitEntity> units(unit_map_by_ids);
  ListedPriceBlock price_block;
  std::vector<std::string> ids;
  std::vector<std::string> group_ids;
  std::vector<std::string> unit_ids;

  types::JsonWriter w(out);
  const std::size_t start = out.size();
  std::size_t written = 0;
  const auto write_block = [&](std::vector<ProductRow>& rows) -> types::Result<void> {
    ids.clear();
    group_ids.clear();
    unit_ids.clear();
    for (const auto& row : rows) {
      ids.push_back(row.id);
      group_ids.push_back(row.group_id);
      unit_ids.push_back(row.unit_id);
    }
    DORVANT_TRY(price_block.read(conn, ids, now));
    DORVANT_TRY(groups.add(conn, group_ids));
    DORVANT_TRY(units.add(conn, unit_ids));
    for (std::size_t i = 0; i < rows.size(); ++i, ++written) {
      if (written == kListedProductsSampled && listed > 2 * kListedProductsSampled) {
        // Room for the rest, so the text is not moved again and again while it grows (room
        // reserved beyond the text is never touched).
        const std::size_t each = (out.size() - start) / written + 1;
        out.reserve(out.size() + each * (listed - written) / 8 * 9 + 64);
        advise_listed_large_pages(out);
      }
      auto& row = rows[i];
      const auto& own_prices = price_block.at(i);
      const auto linked = links.of(row.id);
      const ListedRelationsJson related{&own_prices.json, units.find(row.unit_id), groups.find(row.group_id),
                                        linked.taxes, linked.discounts};
      auto product = product_from_model(std::move(row), {}, {}, {}, std::nullopt, std::nullopt, now);
      product.sale_price = own_prices.sale.value;
      product.income_price = own_prices.income.value;
      product.outcome_price = own_prices.outcome.value;
      w.element();
      write_listed_product(w, product, related);
    }
    return {};
  };
  w.begin_array();
  // Product ids are the table's key, so a block's ids are one price statement's chunk.
  DORVANT_TRY(for_each_product_row_block(conn, which, kIdChunk, write_block));
  w.end_array();
  return {};
}

}  // namespace dorvant::repositories

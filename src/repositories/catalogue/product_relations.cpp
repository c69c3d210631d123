/*
 * Gathers what products point to, for many ids at once, in two forms: records keyed by id for
 * chosen products, and ready JSON texts for every product. The record readers cut their ids with
 * `id_chunks` and look them up chunk by chunk; links go through `read_linked`, which scans the
 * whole link table once the chunks are many. For the text form each link table is scanned once,
 * the links are queued in a `ProductLinkTexts`, and `seal` then turns the queue into one range per
 * product for `of` to hand out. So `seal` has to follow the last `link` and come before the first
 * `of`.
 */
#include "repositories/catalogue/product_relations.hpp"

#include <algorithm>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

#include "entity/crud.hpp"
#include "entity/discount_to_group.hpp"
#include "entity/discount_to_product.hpp"
#include "entity/discounts.hpp"
#include "entity/groups.hpp"
#include "entity/marks.hpp"
#include "entity/tax_to_product.hpp"
#include "entity/taxes.hpp"
#include "entity/units.hpp"
#include "database/statement.hpp"
#include "repositories/db_result.hpp"
#include "repositories/catalogue/product_repository.hpp"
#include "repositories/catalogue/reference_repository.hpp"
#include "shared/types/json.hpp"
#include "shared/types/record_enum.hpp"

namespace dorvant::repositories {

namespace {

using database::Value;

// The values are made from views of the ids, one per id in the same order. Each caller keeps its
// chunk alive until the statement's rows have been read.
std::vector<Value> bind_ids(const std::vector<std::string>& ids) {
  std::vector<Value> out;
  out.reserve(ids.size());
  for (const auto& id : ids) out.emplace_back(std::string_view(id));
  return out;
}

// Every row of `Link` (columns under "A_") with its row of `Target` (under "B_") joined on
// `link_target` = `target_key`; NULL target columns where there is none.
template <class Link, class Target>
database::Select link_joined_select(typename Link::Column link_target, typename Target::Column target_key) {
  // The prefixes keep columns of the same name in the two tables apart. The row readers look their
  // columns up under the same "A_" and "B_", so a change here has to be made there too.
  database::Select select(Link::info, "A_");
  select.join(database::JoinKind::Left, Target::info,
              database::ColumnRef(Link::info, static_cast<std::size_t>(link_target)),
              database::ColumnRef(Target::info, static_cast<std::size_t>(target_key)), "B_");
  return select;
}

// Rows of `Link` whose `link_col` is one of `ids`, each with its target row of `Target` joined on
// `link_target` = `target_key`; links without a target are left out. A chunk of ids is looked up
// in the link table's index on `link_col` (the product links' and the group links' own); a long
// list reads the table once instead and keeps the rows of its ids.
//
// `add(link, record)` gets the target as its record, `convert(target model)`. Many links name
// the same few targets (every product its one tax), so each target row is read and converted
// once per call and its record copied for the links after.
template <class Link, class Target, class Convert, class Add>
types::Result<void> read_linked(const database::Conn& conn, std::span<const std::string> ids,
                                typename Link::Column link_col, typename Link::Column link_target,
                                typename Target::Column target_key, Convert&& convert, Add&& add) {
  const auto link_ref = [](typename Link::Column c) {
    return database::ColumnRef(Link::info, static_cast<std::size_t>(c));
  };
  const auto joined = [&] { return link_joined_select<Link, Target>(link_target, target_key); };
  using Record = std::invoke_result_t<Convert, typename Target::Model>;
  // Declared outside the chunk loop, so a tax named by products of the first chunk and again in
  // the third is converted once. The key is the text held in the link's target column.
  ById<Record> converted;
  // Steps the joined rows, keeping the links `keep` accepts.
  const auto read_rows = [&](database::Rows& rows, auto&& keep) -> types::Result<void> {
    const entity::RowReader<Link> link_reader(rows, "A_");
    const entity::RowReader<Target> target_reader(rows, "B_");
    while (DORVANT_TRY(from_db(rows.next()))) {
      // The left join still returns a link whose target row is missing, with its "B_" columns
      // NULL. It has to be dropped here, before `target_reader.read` decodes those columns as a
      // model.
      if (target_reader.key_is_null(rows)) continue;
      auto link = DORVANT_TRY(from_db(link_reader.read(rows)));
      // Asked before the target is looked at, so a scan of the whole table converts no target that
      // is named only by links of unwanted ids.
      if (!keep(link)) continue;
      const auto key = entity::get<Link>(link, link_target);
      const auto* text = key.template as<std::string>();
      // Both tests are needed before `**text`: the pointer is null when the value is not text, and
      // what it points to may itself be empty.
      if (!text || !*text) continue;
      auto found = converted.find(**text);
      if (found == converted.end()) {
        auto record = convert(DORVANT_TRY(from_db(target_reader.read(rows))));
        found = converted.emplace(**text, std::move(record)).first;
      }
      // The link is moved from only here, after `keep` and the target look-up have used it. The
      // record goes out as a reference into `converted`, so an `add` that keeps it has to copy it.
      add(std::move(link), found->second);
    }
    return {};
  };
  const auto chunks = id_chunks(ids);
  // With the limit at 4, four chunks still use IN lists and a fifth switches to the scan. Chunks
  // hold distinct ids, so repeated ids do not push a list over the limit.
  if (chunks.size() > kWholeTableAfterChunks) {
    // Holds views into the caller's ids, which outlive this call. It stands in for the IN list:
    // the scan returns every link, and the filter below keeps those whose `link_col` is in the
    // set.
    std::unordered_set<std::string_view> wanted(ids.begin(), ids.end());
    const auto built = DORVANT_TRY(from_db(joined().build()));
    auto rows = DORVANT_TRY(from_db(database::run(conn, built)));
    return read_rows(rows, [&](const typename Link::Model& link) {
      const auto key = entity::get<Link>(link, link_col);
      const auto* text = key.template as<std::string>();
      return text && *text && wanted.contains(**text);
    });
  }
  // The statement of a chunk of a length is built once (entity::in_list_text).
  struct Site {};
  // Packs the three column numbers into one, so that different joins through the same `Site` get
  // different keys. With 5 link columns and 10 target columns, link column 1, link target 2 and
  // target key 0 give (1 * 5 + 2) * 10 + 0 = 70, and no other valid triple gives 70.
  const std::size_t shape =
      (static_cast<std::size_t>(link_col) * entity::column_count<Link> + static_cast<std::size_t>(link_target)) *
          entity::column_count<Target> +
      static_cast<std::size_t>(target_key);
  for (const auto& chunk : chunks) {
    const auto values = bind_ids(chunk);
    const auto select = [&] {
      auto out = joined();
      out.where(database::is_in(link_ref(link_col), values));
      return out.build();
    };
    // The text depends on the shape and the number of values, not on the values, which are bound
    // anew for each chunk. A null text is not an error: the chunk's statement is then built for
    // this run alone.
    const auto* text = DORVANT_TRY(from_db(entity::in_list_text<Site>(shape, values.size(), select)));
    if (text) {
      auto rows = DORVANT_TRY(from_db(entity::detail::run_text(conn, *text, values)));
      DORVANT_TRY(read_rows(rows, [](const typename Link::Model&) { return true; }));
    } else {
      const auto built = DORVANT_TRY(from_db(select()));
      auto rows = DORVANT_TRY(from_db(database::run(conn, built)));
      DORVANT_TRY(read_rows(rows, [](const typename Link::Model&) { return true; }));
    }
  }
  return {};
}

// Every row of `Link` with its target's text: one scan of the link table joined to `Target` on
// `link_target` = `target_key`. Only the product and target keys of a link row are looked at, in
// place; each target row is decoded and written once.
template <class Link, class Target, class ToRecord>
types::Result<void> read_all_linked_texts(const database::Conn& conn, typename Link::Column link_product,
                                          typename Link::Column link_target, typename Target::Column target_key,
                                          ToRecord&& to_record, ProductLinkTexts::List list, ProductLinkTexts& out) {
  const auto built = DORVANT_TRY(from_db((link_joined_select<Link, Target>(link_target, target_key).build())));
  auto rows = DORVANT_TRY(from_db(database::run(conn, built)));
  const entity::RowReader<Target> target_reader(rows, "B_");
  const auto column = [&](const auto& info, std::string_view prefix, std::size_t at) {
    return rows.column_index(std::string(prefix) + std::string(info.columns[at].name));
  };
  // Positions are looked up by name once, before stepping, and each row is then read by number.
  const int product_at = column(Link::info, "A_", static_cast<std::size_t>(link_product));
  const int target_at = column(Link::info, "A_", static_cast<std::size_t>(link_target));
  auto& targets = out.targets(list);
  while (DORVANT_TRY(from_db(rows.next()))) {
    if (target_reader.key_is_null(rows)) continue;
    // Both views show the current row and are good only until the next step. That is why a new
    // target's key is copied into the map, and why `link` turns the product id into a number at
    // once.
    const auto product = database::column_text_view(rows.stmt(), product_at);
    const auto target = database::column_text_view(rows.stmt(), target_at);
    // A key that is not text names no product or target (their ids are text): the link adds nothing.
    if (!product || !target || target->empty()) continue;
    auto kept = targets.find(*target);
    if (kept == targets.end())
      kept = targets
                 .emplace(std::string(*target),
                          types::write_json(to_record(DORVANT_TRY(from_db(target_reader.read(rows))))))
                 .first;
    // An `unordered_map` leaves its elements in place when it rehashes, so this address stays good
    // while later targets are added. Erasing a target would leave its links dangling.
    const std::string* text = &kept->second;
    out.link(list, *product, text);
  }
  return {};
}

}  // namespace

std::vector<std::vector<std::string>> id_chunks(std::span<const std::string> ids) {
  std::vector<std::vector<std::string>> out;
  // The products of one order are a few: each is compared with those before it; a long list
  // is hashed.
  constexpr std::size_t kComparedInPlace = 16;
  // Up to 16 ids cost at most 120 comparisons (16 * 15 / 2) and need no hash set.
  const bool few = ids.size() <= kComparedInPlace;
  std::unordered_set<std::string_view> seen;
  if (!few) seen.reserve(ids.size());
  for (auto at = ids.begin(); at != ids.end(); ++at) {
    // For a, b, a the search before the third id stops at the first, short of `at`, so the id is a
    // repeat. In the hashed case `insert` reports false for an id already in the set.
    const bool again = few ? std::find(ids.begin(), at, *at) != at : !seen.insert(*at).second;
    if (again) continue;
    // A chunk is opened only when an id is there to go into it. Empty input therefore gives no
    // chunks, and the loops over them run no statement with an empty IN list.
    if (out.empty() || out.back().size() == kIdChunk)
      out.emplace_back().reserve(std::min<std::size_t>(kIdChunk, static_cast<std::size_t>(ids.end() - at)));
    out.back().push_back(*at);
  }
  return out;
}

// A product without linked taxes gets no entry at all, rather than an empty list.
types::Result<ById<std::vector<records::TaxEntity>>> find_taxes_by_product_ids(const database::Conn& conn,
                                                                               std::span<const std::string> ids) {
  namespace link = entity::tax_to_product;
  ById<std::vector<records::TaxEntity>> out;
  // The doubled parentheses shield the comma between the template arguments, which the macro would
  // otherwise take as separating two arguments of its own.
  DORVANT_TRY((read_linked<link::Entity, entity::taxes::Entity>(
      conn, ids, link::Column::product_id, link::Column::tax_id, entity::taxes::Column::id,
      [](entity::taxes::Model t) { return tax_from_model(std::move(t)); },
      [&](const link::Model& l, const records::TaxEntity& t) { out[l.product_id].push_back(t); })));
  return out;
}

types::Result<ById<std::vector<records::DiscountEntity>>> find_discounts_by_product_ids(
    const database::Conn& conn, std::span<const std::string> ids) {
  namespace link = entity::discount_to_product;
  ById<std::vector<records::DiscountEntity>> out;
  // Uses the same conversion as the discounts of a group in `group_map_by_ids`, so a discount
  // gives the same record whichever link leads to it.
  DORVANT_TRY((read_linked<link::Entity, entity::discounts::Entity>(
      conn, ids, link::Column::product_id, link::Column::discount_id, entity::discounts::Column::id,
      [](entity::discounts::Model d) { return linked_discount_from_model(std::move(d)); },
      [&](const link::Model& l, const records::DiscountEntity& d) { out[l.product_id].push_back(d); })));
  return out;
}

// One product number serves both lists, because `link` numbers the products of both through the
// same index. A product with taxes alone gets an empty discount range, and an id seen in no link
// gets two.
ProductLinkTexts::Linked ProductLinkTexts::of(std::string_view product_id) const {
  const auto product = products_.find(product_id);
  if (!product) return {};
  return {texts_of(lists_[0], *product), texts_of(lists_[1], *product)};
}

ProductLinkTexts::Texts ProductLinkTexts::texts_of(const Links& links, std::uint32_t product) const {
  // `start` holds one entry more than there are products, as the end of n is the start of n + 1.
  // Before `seal` it is empty, and this test then answers with no texts. Widening first keeps the
  // + 1 from wrapping at 32 bits.
  if (std::size_t{product} + 1 >= links.start.size()) return {};
  return Texts(links.texts).subspan(links.start[product], links.start[product + 1] - links.start[product]);
}

// Only queues the pair. The text is not owned here: it has to point into `targets` of the same
// object.
void ProductLinkTexts::link(List list, std::string_view product_id, const std::string* text) {
  lists_[index(list)].pending.push_back({products_.add(product_id), text});
}

void ProductLinkTexts::seal() {
  for (auto& links : lists_) {
    // Counted, then placed: each product's texts end up together, in the order they were read.
    links.start.assign(products_.size() + 1, 0);
    // Each count goes one place to the right, so the running sum turns counts into starts. Links
    // to products 1, 0, 1 give 0, 1, 2 and then 0, 1, 3: product 0 owns texts[0], product 1 owns
    // texts[1] and texts[2].
    for (const auto& p : links.pending) ++links.start[p.product + 1];
    for (std::size_t n = 1; n < links.start.size(); ++n) links.start[n] += links.start[n - 1];
    // A copy serves as the write cursors, since placing moves them on while `start` has to stay as
    // it is. `start` has at least one entry even without products, so `end() - 1` is valid.
    std::vector<std::uint32_t> next(links.start.begin(), links.start.end() - 1);
    links.texts.resize(links.pending.size());
    for (const auto& p : links.pending) links.texts[next[p.product]++] = p.text;
    // With the queue emptied, a second `seal` would count nothing and leave every product without
    // texts, so it is to run once.
    links.pending = {};
  }
}

types::Result<ProductLinkTexts> find_all_link_texts_by_product(const database::Conn& conn, std::size_t products) {
  ProductLinkTexts out(products);
  {
    namespace link = entity::tax_to_product;
    DORVANT_TRY((read_all_linked_texts<link::Entity, entity::taxes::Entity>(
        conn, link::Column::product_id, link::Column::tax_id, entity::taxes::Column::id,
        [](entity::taxes::Model t) { return tax_from_model(std::move(t)); }, ProductLinkTexts::List::Taxes, out)));
  }
  {
    namespace link = entity::discount_to_product;
    DORVANT_TRY((read_all_linked_texts<link::Entity, entity::discounts::Entity>(
        conn, link::Column::product_id, link::Column::discount_id, entity::discounts::Column::id,
        [](entity::discounts::Model d) { return linked_discount_from_model(std::move(d)); },
        ProductLinkTexts::List::Discounts, out)));
  }
  // Comes after both scans, since each `start` is sized by the products seen in either: one with a
  // discount but no tax still needs its empty tax range.
  out.seal();
  // Returned by move, which carries the map elements along where they stand. A copy would hold
  // pointers into the maps of the object it was copied from.
  return out;
}

types::Result<ById<records::GroupEntity>> group_map_by_ids(const database::Conn& conn,
                                                           std::span<const std::string> ids) {
  namespace groups = entity::groups;
  std::vector<groups::Model> rows;
  for (const auto& chunk : id_chunks(ids)) {
    auto found =
        DORVANT_TRY(from_db(entity::fetch_where_in<groups::Entity>(conn, groups::Column::id, bind_ids(chunk))));
    std::move(found.begin(), found.end(), std::back_inserter(rows));
  }
  // Without groups there are no marks or links to look for, so no further statement is run.
  if (rows.empty()) return ById<records::GroupEntity>{};

  std::vector<std::string> group_ids;
  std::vector<std::string> mark_ids;
  for (const auto& g : rows) {
    group_ids.push_back(g.id);
    if (g.mark_id) mark_ids.push_back(*g.mark_id);
  }
  ById<records::MarkEntity> marks;
  // `id_chunks` drops repeats, so a mark shared by many groups is read once.
  for (const auto& chunk : id_chunks(mark_ids)) {
    for (auto& m : DORVANT_TRY(from_db(
             entity::fetch_where_in<entity::marks::Entity>(conn, entity::marks::Column::id, bind_ids(chunk))))) {
      // Copied out first, because the order in which the arguments of the next call are evaluated
      // is not fixed and one of them moves the model away.
      auto id = m.id;
      marks.emplace(std::move(id), mark_from_model(std::move(m)));
    }
  }
  namespace link = entity::discount_to_group;
  ById<std::vector<records::DiscountEntity>> discounts;
  DORVANT_TRY((read_linked<link::Entity, entity::discounts::Entity>(
      conn, group_ids, link::Column::group_id, link::Column::discount_id, entity::discounts::Column::id,
      [](entity::discounts::Model d) { return linked_discount_from_model(std::move(d)); },
      [&](const link::Model& l, const records::DiscountEntity& d) { discounts[l.group_id].push_back(d); })));

  ById<records::GroupEntity> out;
  out.reserve(rows.size());
  // `row.id` is copied, not moved, as it is still needed for the discounts and as the key of the
  // result. A mark id without a row leaves `g.mark` unset, and a group without links keeps an
  // empty discount list.
  for (auto& row : rows) {
    records::GroupEntity g;
    g.id = row.id;
    g.group_type = group_type_from_text(row.group_type);
    if (row.mark_id) {
      if (auto m = marks.find(*row.mark_id); m != marks.end()) g.mark = m->second;
    }
    g.name = std::move(row.name);
    g.parent_id = std::move(row.parent_id);
    g.device_id = std::move(row.device_id);
    if (auto d = discounts.find(row.id); d != discounts.end()) g.discounts = d->second;
    g.created_at = std::move(row.created_at);
    g.updated_at = std::move(row.updated_at);
    g.deleted_at = std::move(row.deleted_at);
    g.version = row.version;
    out.insert_or_assign(row.id, std::move(g));
  }
  return out;
}

// An id without a row has no entry in the map, so a caller can tell a missing unit from one that
// was read.
types::Result<ById<records::UnitEntity>> unit_map_by_ids(const database::Conn& conn, std::span<const std::string> ids) {
  namespace units = entity::units;
  ById<records::UnitEntity> out;
  for (const auto& chunk : id_chunks(ids)) {
    for (auto& u :
         DORVANT_TRY(from_db(entity::fetch_where_in<units::Entity>(conn, units::Column::id, bind_ids(chunk))))) {
      auto id = u.id;
      out.insert_or_assign(std::move(id), unit_from_model(std::move(u)));
    }
  }
  return out;
}

}  // namespace dorvant::repositories

/*
 * Reads what products refer to (taxes, discounts, groups and units) in batches instead of one
 * query per product. Taxes and discounts sit behind link tables and go through read_linked, either
 * as records grouped by product id or, by way of read_linked_json, as shared JSON texts by
 * position. Groups and units are fetched directly by id, and group_map_by_ids adds marks and
 * discounts in further batches. id_chunks splits the ids on each of these paths. The first
 * database error ends a call, and its partial result is dropped.
 */
#include "infrastructure/repositories/product_relations.hpp"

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
#include "infrastructure/datasources/database/statement.hpp"
#include "infrastructure/repositories/db_result.hpp"
#include "infrastructure/repositories/product_repository.hpp"
#include "infrastructure/repositories/reference_repository.hpp"
#include "shared/types/json.hpp"
#include "shared/types/record_enum.hpp"

namespace dorvant::repositories {

namespace {

using database::Value;

// One bound value per id, for the IN list of a single chunk from id_chunks, which keeps that list
// bounded.
std::vector<Value> bind_ids(const std::vector<std::string>& ids) {
  std::vector<Value> out;
  out.reserve(ids.size());
  for (const auto& id : ids) out.emplace_back(std::string_view(id));
  return out;
}

// Rows of `Link` whose `link_col` is one of `ids`, each with its target row of `Target` joined on
// `link_target` = `target_key`; links without a target are left out. The link tables have no
// index on their product column, so each IN list scans the table: a long list reads the table
// once instead and keeps the rows of its ids.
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
  // The prefixes A_ and B_ keep the columns of the two tables apart within one row; the row
  // readers below must be given the same ones.
  const auto joined = [&] {
    database::Select select(Link::info, "A_");
    select.join(database::JoinKind::Left, Target::info, link_ref(link_target),
                database::ColumnRef(Target::info, static_cast<std::size_t>(target_key)), "B_");
    return select;
  };
  using Record = std::invoke_result_t<Convert, typename Target::Model>;
  // Lives outside read_rows, so a target met in the first chunk is not converted again in the
  // third.
  ById<Record> converted;
  // Steps the joined rows, keeping the links `keep` accepts.
  const auto read_rows = [&](const database::Select& select, auto&& keep) -> types::Result<void> {
    const auto built = DORVANT_TRY(from_db(select.build()));
    auto rows = DORVANT_TRY(from_db(database::run(conn, built)));
    const entity::RowReader<Link> link_reader(rows, "A_");
    const entity::RowReader<Target> target_reader(rows, "B_");
    while (DORVANT_TRY(from_db(rows.next()))) {
      // The left join returns a link without a target as a row with null B_ columns, which has to
      // be skipped before the target is read.
      if (target_reader.key_is_null(rows)) continue;
      auto link = DORVANT_TRY(from_db(link_reader.read(rows)));
      // Asked before the target is read, so a whole-table pass does not convert targets that only
      // unwanted links name.
      if (!keep(link)) continue;
      const auto key = entity::get<Link>(link, link_target);
      const auto* text = key.template as<std::string>();
      if (!text || !*text) continue;
      // Only the first link to a target decodes its columns. With 500 products on one tax, convert
      // runs once and add 500 times.
      auto found = converted.find(**text);
      if (found == converted.end()) {
        auto record = convert(DORVANT_TRY(from_db(target_reader.read(rows))));
        found = converted.emplace(**text, std::move(record)).first;
      }
      add(std::move(link), found->second);
    }
    return {};
  };
  const auto chunks = id_chunks(ids);
  // The count is taken after repeats are removed. Past the limit, one pass over the table replaces
  // the IN lists and the wanted set does their filtering. Neither way sets an order, so the links
  // of one product come as the statement yields them.
  if (chunks.size() > kWholeTableAfterChunks) {
    std::unordered_set<std::string_view> wanted(ids.begin(), ids.end());
    return read_rows(joined(), [&](const typename Link::Model& link) {
      const auto key = entity::get<Link>(link, link_col);
      const auto* text = key.template as<std::string>();
      return text && *text && wanted.contains(**text);
    });
  }
  for (const auto& chunk : chunks) {
    auto select = joined();
    select.where(database::is_in(link_ref(link_col), bind_ids(chunk)));
    // The IN list has already chosen the links, so nothing is left to test.
    DORVANT_TRY(read_rows(select, [](const typename Link::Model&) { return true; }));
  }
  return {};
}

// The links of `read_linked` per product, each target's record written once as JSON.
template <class Link, class Target, class ToRecord>
types::Result<LinkedJson> read_linked_json(const database::Conn& conn, std::span<const std::string> ids,
                                           typename Link::Column link_col, typename Link::Column link_target,
                                           typename Target::Column target_key, ToRecord&& to_record) {
  // by_position[i] belongs to ids[i] and is empty if that product has no link. Its pointers lead
  // to strings in texts of the same object, so they must not be used after it is gone.
  LinkedJson out;
  out.by_position.resize(ids.size());
  std::unordered_map<std::string_view, std::size_t> position;
  position.reserve(ids.size());
  // emplace keeps the first position of a repeated id: for p1, p2, p1 the links of p1 go to slot 0
  // and slot 2 stays empty.
  for (std::size_t i = 0; i < ids.size(); ++i) position.emplace(ids[i], i);
  // The double parentheses keep the comma between the template arguments from splitting the
  // macro's argument.
  DORVANT_TRY((read_linked<Link, Target>(
      conn, ids, link_col, link_target, target_key,
      [&](typename Target::Model target) -> const std::string* {
        auto id = target.id;
        auto text = types::write_json(to_record(std::move(target)));
        // The converted record is a pointer to the stored text, so further links to this target
        // copy a pointer and not the JSON.
        return &out.texts.insert_or_assign(std::move(id), std::move(text)).first->second;
      },
      [&](const typename Link::Model& link, const std::string* text) {
        // Rows are placed by product_id, so link_col has to be the product column as well.
        if (auto at = position.find(link.product_id); at != position.end()) out.by_position[at->second].push_back(text);
      })));
  return out;
}

}  // namespace

// Drops repeats and keeps the order of first appearance. With a chunk size of 3, the ids a, b, a,
// c, d give [a, b, c] and [d]; no ids give no chunks, and so no statement in the callers.
std::vector<std::vector<std::string>> id_chunks(std::span<const std::string> ids) {
  std::vector<std::vector<std::string>> out;
  std::unordered_set<std::string_view> seen;
  seen.reserve(ids.size());
  for (const auto& id : ids) {
    if (!seen.insert(id).second) continue;
    // A chunk is opened only when an id is ready for it, so no chunk is empty and each IN list has
    // at least one value.
    if (out.empty() || out.back().size() == kIdChunk) out.emplace_back().reserve(kIdChunk);
    out.back().push_back(id);
  }
  return out;
}

// A product without taxes gets no entry, so look-ups must treat a missing key as an empty list.
types::Result<ById<std::vector<records::TaxEntity>>> find_taxes_by_product_ids(const database::Conn& conn,
                                                                               std::span<const std::string> ids) {
  namespace link = entity::tax_to_product;
  ById<std::vector<records::TaxEntity>> out;
  DORVANT_TRY((read_linked<link::Entity, entity::taxes::Entity>(
      conn, ids, link::Column::product_id, link::Column::tax_id, entity::taxes::Column::id,
      [](entity::taxes::Model t) { return tax_from_model(std::move(t)); },
      [&](const link::Model& l, const records::TaxEntity& t) { out[l.product_id].push_back(t); })));
  return out;
}

// Groups like the tax version, with the same conversion that group_map_by_ids uses for the
// discounts of a group.
types::Result<ById<std::vector<records::DiscountEntity>>> find_discounts_by_product_ids(
    const database::Conn& conn, std::span<const std::string> ids) {
  namespace link = entity::discount_to_product;
  ById<std::vector<records::DiscountEntity>> out;
  DORVANT_TRY((read_linked<link::Entity, entity::discounts::Entity>(
      conn, ids, link::Column::product_id, link::Column::discount_id, entity::discounts::Column::id,
      [](entity::discounts::Model d) { return linked_discount_from_model(std::move(d)); },
      [&](const link::Model& l, const records::DiscountEntity& d) { out[l.product_id].push_back(d); })));
  return out;
}

// Shares its link and tax_from_model with find_taxes_by_product_ids; the two have to change
// together, or the listed JSON would differ from that of loaded records.
types::Result<LinkedJson> find_tax_json_by_product_ids(const database::Conn& conn, std::span<const std::string> ids) {
  namespace link = entity::tax_to_product;
  return read_linked_json<link::Entity, entity::taxes::Entity>(
      conn, ids, link::Column::product_id, link::Column::tax_id, entity::taxes::Column::id,
      [](entity::taxes::Model t) { return tax_from_model(std::move(t)); });
}

types::Result<LinkedJson> find_discount_json_by_product_ids(const database::Conn& conn,
                                                            std::span<const std::string> ids) {
  namespace link = entity::discount_to_product;
  return read_linked_json<link::Entity, entity::discounts::Entity>(
      conn, ids, link::Column::product_id, link::Column::discount_id, entity::discounts::Column::id,
      [](entity::discounts::Model d) { return linked_discount_from_model(std::move(d)); });
}

// Fetches the group rows, then the marks and discounts they name, and puts the records together
// last. Deleted groups come back as well, with their deleted_at; an id without a row is simply
// missing from the map.
types::Result<ById<records::GroupEntity>> group_map_by_ids(const database::Conn& conn,
                                                           std::span<const std::string> ids) {
  namespace groups = entity::groups;
  std::vector<groups::Model> rows;
  for (const auto& chunk : id_chunks(ids)) {
    database::Select select(groups::table);
    select.where(database::is_in(groups::ref(groups::Column::id), bind_ids(chunk)));
    auto found = DORVANT_TRY(from_db(entity::fetch_all<groups::Entity>(conn, select)));
    std::move(found.begin(), found.end(), std::back_inserter(rows));
  }
  if (rows.empty()) return ById<records::GroupEntity>{};

  std::vector<std::string> group_ids;
  std::vector<std::string> mark_ids;
  for (const auto& g : rows) {
    group_ids.push_back(g.id);
    // Groups may share a mark, so this list can hold repeats; id_chunks drops them.
    if (g.mark_id) mark_ids.push_back(*g.mark_id);
  }
  ById<records::MarkEntity> marks;
  for (const auto& chunk : id_chunks(mark_ids)) {
    database::Select select(entity::marks::table);
    select.where(database::is_in(entity::marks::ref(entity::marks::Column::id), bind_ids(chunk)));
    for (auto& m : DORVANT_TRY(from_db(entity::fetch_all<entity::marks::Entity>(conn, select)))) {
      // Copied in a statement of its own: the order in which a call's arguments are evaluated is
      // not fixed, so the move could empty the id first.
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
  for (auto& row : rows) {
    records::GroupEntity g;
    // row.id is copied, since the discount look-up and the map key below still need it.
    g.id = row.id;
    g.group_type = group_type_from_text(row.group_type);
    if (row.mark_id) {
      // Copied, as other groups may carry the same mark. A mark id without a row is no error.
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

// Ids without a row are left out rather than reported, so callers must expect a missing key.
types::Result<ById<records::UnitEntity>> unit_map_by_ids(const database::Conn& conn, std::span<const std::string> ids) {
  namespace units = entity::units;
  ById<records::UnitEntity> out;
  for (const auto& chunk : id_chunks(ids)) {
    database::Select select(units::table);
    select.where(database::is_in(units::ref(units::Column::id), bind_ids(chunk)));
    for (auto& u : DORVANT_TRY(from_db(entity::fetch_all<units::Entity>(conn, select)))) {
      auto id = u.id;
      out.insert_or_assign(std::move(id), unit_from_model(std::move(u)));
    }
  }
  return out;
}

}  // namespace dorvant::repositories

#pragma once
// Relations between tables and the join paths the program follows. A relation is a constant
// description: joins use its tables and columns; its actions are declarations only.

#include <optional>
#include <string_view>

namespace dorvant::entity {

// Belongs-to is kept as has-one without the owner mark; has-one and has-many of the referenced
// table carry it.
enum class RelationKind { HasOne, HasMany };

enum class ForeignKeyAction { Restrict, Cascade, SetNull, NoAction, SetDefault };

// "RESTRICT", "CASCADE", "SET NULL", "NO ACTION", "SET DEFAULT"
std::string_view sql_text(ForeignKeyAction action);

struct RelationDef {
  RelationKind kind = RelationKind::HasOne;
  bool is_owner = false;
  std::string_view from_table, from_col, to_table, to_col;
  std::optional<ForeignKeyAction> on_delete, on_update;

  constexpr bool belongs_to() const { return kind == RelationKind::HasOne && !is_owner; }

  // From and to swapped, the owner mark flipped; kind and actions kept.
  constexpr RelationDef reverse() const {
    return {kind, !is_owner, to_table, to_col, from_table, from_col, on_delete, on_update};
  }
  constexpr bool operator==(const RelationDef&) const = default;
};

// The start of a belongs-to relation between two tables; a definition once both columns are
// given.
class RelationStart {
 public:
  constexpr RelationStart(std::string_view from_table, std::string_view to_table)
      : def_{RelationKind::HasOne, false, from_table, {}, to_table, {}, {}, {}} {}

  constexpr RelationStart& from(std::string_view col) {
    def_.from_col = col;
    return *this;
  }
  constexpr RelationStart& to(std::string_view col) {
    def_.to_col = col;
    return *this;
  }
  constexpr RelationStart& on_delete(ForeignKeyAction a) {
    def_.on_delete = a;
    return *this;
  }
  constexpr RelationStart& on_update(ForeignKeyAction a) {
    def_.on_update = a;
    return *this;
  }

  // The definition, or nothing while a column is missing.
  constexpr std::optional<RelationDef> build() const {
    if (def_.from_col.empty() || def_.to_col.empty()) return std::nullopt;
    return def_;
  }

 private:
  RelationDef def_;
};

// A belongs-to definition in one go (both columns and both actions).
constexpr RelationDef belongs_to(std::string_view from_table, std::string_view from_col, std::string_view to_table,
                                 std::string_view to_col, ForeignKeyAction on_delete, ForeignKeyAction on_update) {
  return *RelationStart(from_table, to_table)
              .from(from_col)
              .to(to_col)
              .on_delete(on_delete)
              .on_update(on_update)
              .build();
}

// The has-many (or has-one) side built from the other table's belongs-to definition: reversed,
// owned, without actions.
constexpr RelationDef has_many_from(const RelationDef& other_belongs_to, RelationKind kind = RelationKind::HasMany) {
  auto r = other_belongs_to.reverse();
  return {kind, true, r.from_table, r.from_col, r.to_table, r.to_col, std::nullopt, std::nullopt};
}

// A join path: the relation that reaches the target table and, through a link table, the one
// that leads from the start table into the link table.
struct JoinPath {
  RelationDef target;
  std::optional<RelationDef> via;
  constexpr bool operator==(const JoinPath&) const = default;
};

}  // namespace dorvant::entity

/*
 * Gives foreign key actions their SQL words.
 */
#include "entity/relation.hpp"

namespace dorvant::entity {

std::string_view sql_text(ForeignKeyAction action) {
  switch (action) {
    case ForeignKeyAction::Restrict:
      return "RESTRICT";
    case ForeignKeyAction::Cascade:
      return "CASCADE";
    case ForeignKeyAction::SetNull:
      return "SET NULL";
    case ForeignKeyAction::NoAction:
      return "NO ACTION";
    case ForeignKeyAction::SetDefault:
      return "SET DEFAULT";
  }
  // Reached only by a value cast from outside the five enumerators, since each of those returns
  // above.
  return "NO ACTION";
}

}  // namespace dorvant::entity

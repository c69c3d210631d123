#pragma once
// The change-tracking form of a row record: one slot per column, each set (to be written),
// unchanged (as read; an update leaves it alone) or not set (holds nothing).

#include <array>
#include <optional>
#include <vector>

#include "entity/table.hpp"

namespace dorvant::entity {

enum class SlotState : std::uint8_t { NotSet, Unchanged, Set };

// A slot's state and value, for the set and unchanged states.
struct Tracked {
  SlotState state;
  database::Value value;
  bool operator==(const Tracked&) const = default;
};

template <class E>
class ActiveModel {
 public:
  using Model = typename E::Model;
  using Column = typename E::Column;
  static constexpr std::size_t size = column_count<E>;

  // Every slot not set.
  ActiveModel() = default;

  // Every slot unchanged, holding the record's values.
  static ActiveModel from_model(Model model) {
    ActiveModel am;
    am.values_ = std::move(model);
    am.states_.fill(SlotState::Unchanged);
    return am;
  }

  SlotState state(Column c) const { return states_[pos(c)]; }

  // The slot's state and a copy of its value; nothing when not set.
  std::optional<Tracked> get(Column c) const {
    if (state(c) == SlotState::NotSet) return std::nullopt;
    return Tracked{state(c), entity::get<E>(values_, c)};
  }

  // As get, moving the value out; the slot becomes not set.
  std::optional<Tracked> take(Column c) {
    auto out = get(c);
    clear(c);
    return out;
  }

  // Sets a slot from a value of exactly the column's kind (for an optional column, also the
  // null of that kind). Anything else fails with the value-type error and changes nothing.
  [[nodiscard]] database::DbResult<void> set(Column c, database::Value value) {
    const bool ok = visit_field<E>(pos(c), [&](auto i) {
      using F = field_at<E, decltype(i)::value>;
      using V = typename F::spec::value_type;
      auto* held = value.template as<V>();
      if (!held) return false;
      if constexpr (F::spec::nullable) {
        values_.*F::member = std::move(*held);
      } else {
        if (!held->has_value()) return false;
        values_.*F::member = std::move(**held);
      }
      return true;
    });
    if (!ok) return std::unexpected(database::value_type_error());
    states_[pos(c)] = SlotState::Set;
    return {};
  }

  // The typed form of set, checked when compiled.
  template <Column C>
  void put(typename field_at<E, static_cast<std::size_t>(C)>::type value) {
    values_.*field_at<E, static_cast<std::size_t>(C)>::member = std::move(value);
    states_[static_cast<std::size_t>(C)] = SlotState::Set;
  }

  // The slot becomes not set; its value is dropped.
  void clear(Column c) {
    visit_field<E>(pos(c), [&](auto i) {
      using F = field_at<E, decltype(i)::value>;
      values_.*F::member = typename F::type{};
    });
    states_[pos(c)] = SlotState::NotSet;
  }

  // The row record; fails naming the first slot, in declared order, that is not set.
  [[nodiscard]] database::DbResult<Model> into_model() const& { return ActiveModel(*this).into_model(); }
  [[nodiscard]] database::DbResult<Model> into_model() && {
    for (std::size_t i = 0; i < size; ++i)
      if (states_[i] == SlotState::NotSet)
        return std::unexpected(database::attribute_not_set_error(E::info.columns[i].name));
    return std::move(values_);
  }

  // The key value (one value per key column), when every key slot is set or unchanged.
  std::optional<std::vector<database::Value>> key_value() const {
    std::vector<database::Value> out;
    for (const auto k : E::info.key) {
      if (states_[k] == SlotState::NotSet) return std::nullopt;
      out.push_back(entity::get<E>(values_, static_cast<Column>(k)));
    }
    return out;
  }

  // The values as held, whatever the states (not-set slots hold their type's default).
  const Model& values() const { return values_; }
  bool present(std::size_t i) const { return states_[i] != SlotState::NotSet; }
  bool operator==(const ActiveModel&) const = default;

 private:
  static constexpr std::size_t pos(Column c) { return static_cast<std::size_t>(c); }

  Model values_{};
  std::array<SlotState, size> states_{};
};

}  // namespace dorvant::entity

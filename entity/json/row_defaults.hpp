#pragma once
// What a table's JSON form adds to its declaration: the members that take a value of their own
// when an object lacks them or an array ends before them. Tables without such members use the
// primary template (no defaults).

#include <array>
#include <cstddef>

#include "entity/cards.hpp"
#include "entity/contract_products.hpp"
#include "entity/contracts.hpp"
#include "entity/discounts.hpp"
#include "entity/limits.hpp"

namespace dorvant::entity::json {

template <class E>
struct RowDefaults {
  // One flag per column, in declared order: true where the member has a default.
  static constexpr std::array<bool, column_count<E>> defaulted{};
  // Puts the default values into a fresh row record before it is read.
  static void fill(typename E::Model&) {}
};

namespace detail {

// The flags of the named columns of E.
template <class E, std::size_t K>
constexpr std::array<bool, column_count<E>> flags(const std::array<typename E::Column, K>& columns) {
  std::array<bool, column_count<E>> out{};
  for (const auto c : columns) out[static_cast<std::size_t>(c)] = true;
  return out;
}

}  // namespace detail

template <>
struct RowDefaults<cards::Entity> {
  using C = cards::Column;
  static constexpr auto defaulted =
      detail::flags<cards::Entity>(std::array{C::contract_car_id, C::hw_id, C::balance, C::reserved});
  // Balance and reserved are zero, the two ids empty: the record's own initial values.
  static void fill(cards::Model&) {}
};

template <>
struct RowDefaults<limits::Entity> {
  using C = limits::Column;
  static constexpr auto defaulted = detail::flags<limits::Entity>(std::array{C::contract_car_id, C::period_type});
  static void fill(limits::Model& m) { m.period_type = "Total"; }
};

template <>
struct RowDefaults<contracts::Entity> {
  using C = contracts::Column;
  static constexpr auto defaulted = detail::flags<contracts::Entity>(std::array{
      C::limit_amount, C::limit_reserved, C::limit_spent, C::contract_price, C::status, C::signed_at, C::signed_by});
  static void fill(contracts::Model& m) {
    m.limit_reserved = "0";
    m.limit_spent = "0";
    m.status = "Draft";
  }
};

template <>
struct RowDefaults<contract_products::Entity> {
  using C = contract_products::Column;
  static constexpr auto defaulted = detail::flags<contract_products::Entity>(std::array{C::reserved, C::limit_type});
  // Reserved is zero and the limit type the empty text, as a fresh record holds them.
  static void fill(contract_products::Model&) {}
};

template <>
struct RowDefaults<discounts::Entity> {
  using C = discounts::Column;
  static constexpr auto defaulted = detail::flags<discounts::Entity>(std::array{C::only_above_bound});
  static void fill(discounts::Model& m) { m.only_above_bound = false; }
};

}  // namespace dorvant::entity::json

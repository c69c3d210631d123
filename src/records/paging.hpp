#pragma once
// The paged-table request and the paged reply.
//
//   LazyTableStateDTO<Column, Filter>  {first, rows, page, sort_field, sort_order, filters}
//   PagedResponse<T>                   {page, count, limit, pageCount, items}
//   PagedResponse<T, Meta>             the same with `meta` after `items`
//
// The sort column reaches the repositories only as a column enumeration; column_name() gives
// the table column it stands for from a fixed table, so no text of a request reaches SQL.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "shared/types/record_enum.hpp"

namespace dorvant::records {

enum class SortOrder { Asc, Desc };
DORVANT_ENUM(SortOrder, Asc, Desc)

enum class ProductColumn { Name, Article, ProductType, Balance, CreatedAt, UpdatedAt };
DORVANT_ENUM(ProductColumn, Name, Article, ProductType, Balance, CreatedAt, UpdatedAt)

enum class OrderColumn {
  Id,
  OrderType,
  DCreated,
  DMove,
  Summ,
  Tax,
  Discard,
  Comment,
  ClientId,
  ContractId,
  ContractCarId
};
DORVANT_ENUM(OrderColumn, Id, OrderType, DCreated, DMove, Summ, Tax, Discard, Comment, ClientId, ContractId,
             ContractCarId)

enum class ShiftColumn { Id, DOpen, DClose, UserOpenId, UserCloseId };
DORVANT_ENUM(ShiftColumn, Id, DOpen, DClose, UserOpenId, UserCloseId)

enum class ClientColumn {
  Id,
  DeviceId,
  ClientType,
  Name,
  NameShort,
  DocumentCode,
  Address,
  TaxCode,
  Bank,
  Contact,
  Login,
  Password
};
DORVANT_ENUM(ClientColumn, Id, DeviceId, ClientType, Name, NameShort, DocumentCode, Address, TaxCode, Bank, Contact,
             Login, Password)

enum class ContractColumn { Id, DeviceId, ClientId, Name, ContractName, DBegin, DEnd };
DORVANT_ENUM(ContractColumn, Id, DeviceId, ClientId, Name, ContractName, DBegin, DEnd)

enum class OrderItemColumn { Id, OrderId, ProductId, Count, Price, Discount, Cost, Tax };
DORVANT_ENUM(OrderItemColumn, Id, OrderId, ProductId, Count, Price, Discount, Cost, Tax)

enum class FuelingOrderColumn {
  Id,
  OrderItemId,
  NozzleId,
  DCreated,
  DMove,
  Volume,
  Amount,
  PresetVolume,
  PresetAmount,
  PresetType,
  FuelingType,
  Title
};
DORVANT_ENUM(FuelingOrderColumn, Id, OrderItemId, NozzleId, DCreated, DMove, Volume, Amount, PresetVolume, PresetAmount,
             PresetType, FuelingType, Title)

namespace detail {

template <class E, std::size_t N>
constexpr std::string_view column_at(E value, const std::array<std::string_view, N>& names) {
  const auto i = static_cast<std::size_t>(value);
  return i < N ? names[i] : std::string_view{};
}

}  // namespace detail

// The column of the table that a sort column stands for (snake_case, a fixed known name).
constexpr std::string_view column_name(ProductColumn c) {
  return detail::column_at(
      c, std::array<std::string_view, 6>{"name", "article", "product_type", "balance", "created_at", "updated_at"});
}
constexpr std::string_view column_name(OrderColumn c) {
  return detail::column_at(
      c, std::array<std::string_view, 11>{"id", "order_type", "d_created", "d_move", "summ", "tax", "discard",
                                          "comment", "client_id", "contract_id", "contract_car_id"});
}
constexpr std::string_view column_name(ShiftColumn c) {
  return detail::column_at(c,
                           std::array<std::string_view, 5>{"id", "d_open", "d_close", "user_open_id", "user_close_id"});
}
constexpr std::string_view column_name(ClientColumn c) {
  return detail::column_at(
      c, std::array<std::string_view, 12>{"id", "device_id", "client_type", "name", "name_short", "document_code",
                                          "address", "tax_code", "bank", "contact", "login", "password"});
}
constexpr std::string_view column_name(ContractColumn c) {
  return detail::column_at(
      c, std::array<std::string_view, 7>{"id", "device_id", "client_id", "name", "contract_name", "d_begin", "d_end"});
}
constexpr std::string_view column_name(OrderItemColumn c) {
  return detail::column_at(
      c, std::array<std::string_view, 8>{"id", "order_id", "product_id", "count", "price", "discount", "cost", "tax"});
}
constexpr std::string_view column_name(FuelingOrderColumn c) {
  return detail::column_at(
      c, std::array<std::string_view, 12>{"id", "order_item_id", "nozzle_id", "d_created", "d_move", "volume", "amount",
                                          "preset_volume", "preset_amount", "preset_type", "fueling_type", "title"});
}
// The products table orders its article text as a whole number (article 9 before 10).
constexpr bool sorts_as_integer(ProductColumn c) { return c == ProductColumn::Article; }

template <class Column, class Filter>
struct LazyTableStateDTO {
  std::uint64_t first = 0;
  std::uint64_t rows = 0;
  std::uint64_t page = 0;
  Column sort_field{};
  SortOrder sort_order = SortOrder::Asc;
  Filter filters{};
};

template <class Column, class Filter>
constexpr auto dorvant_record(std::type_identity<LazyTableStateDTO<Column, Filter>>) {
  using Self = LazyTableStateDTO<Column, Filter>;
  using types::field;
  return types::record_def<Self>("LazyTableStateDTO", field("first", &Self::first).as_usize(),
                                 field("rows", &Self::rows).as_usize(), field("page", &Self::page).as_usize(),
                                 field("sort_field", &Self::sort_field), field("sort_order", &Self::sort_order),
                                 field("filters", &Self::filters));
}

// Where a page starts: page 0 counts as page 1.
struct PageWindow {
  std::uint64_t page = 1;    // the page served, from 1
  std::uint64_t offset = 0;  // the first row of the page
  std::uint64_t limit = 0;   // rows per page as asked
};

constexpr PageWindow page_window(std::uint64_t page, std::uint64_t rows) {
  const std::uint64_t p = page == 0 ? 1 : page;
  const std::uint64_t size = rows == 0 ? 1 : rows;  // a page of 0 rows is served as 1 row
  const std::uint64_t before = p - 1;
  const std::uint64_t offset = before > std::numeric_limits<std::uint64_t>::max() / size
                                   ? std::numeric_limits<std::uint64_t>::max()
                                   : before * size;
  return PageWindow{p, offset, rows};
}

// Number of pages of `count` rows at `rows` a page (0 rows a page counts as 1); 0 for no rows.
constexpr std::uint64_t page_count(std::uint64_t count, std::uint64_t rows) {
  const std::uint64_t size = rows == 0 ? 1 : rows;
  return count / size + (count % size != 0 ? 1 : 0);
}

struct NoMeta {};

template <class T, class Meta = NoMeta>
struct PagedResponse {
  std::uint32_t page = 1;
  std::uint32_t count = 0;
  std::uint32_t limit = 0;
  std::uint32_t pageCount = 0;
  std::vector<T> items;
  Meta meta{};
};

template <class T, class Meta>
constexpr auto dorvant_record(std::type_identity<PagedResponse<T, Meta>>) {
  using Self = PagedResponse<T, Meta>;
  using types::field;
  if constexpr (std::is_same_v<Meta, NoMeta>) {
    return types::record_def<Self>("PagedResponse", field("page", &Self::page), field("count", &Self::count),
                                   field("limit", &Self::limit), field("pageCount", &Self::pageCount),
                                   field("items", &Self::items));
  } else {
    return types::record_def<Self>("PagedResponse", field("page", &Self::page), field("count", &Self::count),
                                   field("limit", &Self::limit), field("pageCount", &Self::pageCount),
                                   field("items", &Self::items), field("meta", &Self::meta));
  }
}

namespace detail {
constexpr std::uint32_t clamp_u32(std::uint64_t v) {
  return v > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                       : static_cast<std::uint32_t>(v);
}
}  // namespace detail

// The reply for the rows of one page, `count` rows selected over all pages.
template <class T, class Meta = NoMeta>
PagedResponse<T, Meta> make_paged_response(const PageWindow& window, std::uint64_t count, std::vector<T> items,
                                           Meta meta = {}) {
  PagedResponse<T, Meta> r;
  r.page = detail::clamp_u32(window.page);
  r.count = detail::clamp_u32(count);
  r.limit = detail::clamp_u32(window.limit);
  r.pageCount = detail::clamp_u32(page_count(count, window.limit));
  r.items = std::move(items);
  r.meta = std::move(meta);
  return r;
}

}  // namespace dorvant::records

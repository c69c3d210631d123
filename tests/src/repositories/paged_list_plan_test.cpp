// The paged lists over the big tables read one page in index order: over a station database
// with tens of thousands of products, orders, lines and pours, no page statement a list runs for
// any sort key the screens offer may sort the whole table ("USE TEMP B-TREE FOR ORDER BY").
// Every statement a list runs is caught by a statement trace on the connection and its plan read
// with EXPLAIN QUERY PLAN, so the check follows whatever SQL the repositories build.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "database/statement_value.hpp"
#include "repositories/catalogue/product_repository.hpp"
#include "repositories/orders/line_list_repository.hpp"
#include "repositories/orders/order_list_repository.hpp"
#include "repositories/reports/order_report_repository.hpp"
#include "shared/types/time_parse.hpp"
#include "support/migrated_store.hpp"

namespace dorvant::repositories {
namespace {

constexpr int kBigTableRows = 30000;

// Tens of thousands of rows in each big table, written in one transaction without the foreign
// key checks (the plans do not depend on what the rows point to).
void fill_big_tables(const dorvant::testing::MigratedStore& station) {
  auto db = station.open_connection();
  db->exec("PRAGMA foreign_keys = OFF");
  db->exec("BEGIN");
  const std::string numbers = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                              std::to_string(kBigTableRows) + ") ";
  // Tens of thousands of rows, generated in SQL.
  db->exec(
      numbers +
      "INSERT INTO products (id, name, short_name, product_type, unit_id, bar_code, article, balance, group_id, "
      "device_id, created_at, updated_at) SELECT 'bulk-p' || i, 'Product ' || (i * 7919 % 30011), 'P' || i, "
      "CASE i % 3 WHEN 0 THEN 'Product' WHEN 1 THEN 'Service' ELSE 'FuelLiquid' END, 'u', 'bulk-bc' || i, "
      "CAST(500000 + i * 7919 % 30011 AS TEXT) || CASE WHEN i % 50 = 0 THEN 'x' ELSE '' END, (i % 997) * 1.5, 'g', "
      "'dev', '2026-01-01T00:00:00+00:00', '2026-01-01T00:00:00+00:00' FROM n");
  db->exec(numbers +
           "INSERT INTO orders (id, order_type, d_created, d_move, d_received, summ, tax, device_id, created_at, "
           "updated_at, deleted_at) SELECT 'bulk-o' || i, CASE i % 4 WHEN 0 THEN 'Income' ELSE 'Sale' END, "
           "datetime('2025-01-01', '+' || i || ' minutes'), CASE WHEN i % 10 = 0 THEN NULL ELSE "
           "datetime('2025-01-01', '+' || (i + 3) || ' minutes') END, CASE WHEN i % 7 = 0 THEN "
           "datetime('2025-01-01', '+' || (i + 5) || ' minutes') END, (i % 1013) * 2.5, (i % 101) * 0.25, 'dev', "
           "'2025-01-01T00:00:00+00:00', '2025-01-01T00:00:00+00:00', CASE WHEN i % 97 = 0 THEN "
           "'2025-02-01T00:00:00+00:00' END FROM n");
  db->exec(numbers +
           "INSERT INTO order_items (id, order_id, product_id, count, price, discount, cost, tax, created_at, "
           "updated_at) SELECT 'bulk-i' || i, 'bulk-o' || i, 'bulk-p' || (i % 500 + 1), i % 9 + 1, 10.0, 0.0, "
           "(i % 9 + 1) * 10.0, 1.0, '2025-01-01T00:00:00+00:00', '2025-01-01T00:00:00+00:00' FROM n");
  db->exec(numbers +
           "INSERT INTO fueling_order (id, title, d_created, d_move, order_item_id, nozzle_id, preset_volume, "
           "preset_amount, volume, amount, preset_type, fueling_type, created_at, updated_at) SELECT 'bulk-f' || i, "
           "'Pour ' || i, datetime('2025-01-01', '+' || i || ' minutes'), datetime('2025-01-01', '+' || (i + 4) || "
           "' minutes'), 'bulk-i' || i, 'nozzle-' || (i % 8), 10.0, 0.0, 10.0, 100.0, 'Volume', 'Regular', "
           "'2025-01-01T00:00:00+00:00', '2025-01-01T00:00:00+00:00' FROM n");
  db->exec("COMMIT");
}

// Catches the text, values filled in, of every statement stepped on a connection.
class PlanTrace {
 public:
  explicit PlanTrace(SQLite::Database& db) : db_(db.getHandle()) {
    sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, &PlanTrace::on_statement, this);
  }
  ~PlanTrace() { sqlite3_trace_v2(db_, 0, nullptr, nullptr); }
  PlanTrace(const PlanTrace&) = delete;
  PlanTrace& operator=(const PlanTrace&) = delete;

  std::vector<std::string> take() { return std::exchange(seen_, {}); }

 private:
  static int on_statement(unsigned, void* self, void* statement, void* text) {
    // A trigger's statements come as comments; only the statements themselves count.
    if (static_cast<const char*>(text)[0] == '-' && static_cast<const char*>(text)[1] == '-') return 0;
    char* expanded = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement));
    if (expanded) {
      static_cast<PlanTrace*>(self)->seen_.emplace_back(expanded);
      sqlite3_free(expanded);
    }
    return 0;
  }

  sqlite3* db_;
  std::vector<std::string> seen_;
};

// The page statements of a run (those that sort and stop at a limit).
std::vector<std::string> sorted_page_statements(const std::vector<std::string>& statements) {
  std::vector<std::string> out;
  for (const auto& sql : statements)
    if (sql.find("ORDER BY") != std::string::npos && sql.find("LIMIT") != std::string::npos) out.push_back(sql);
  return out;
}

// The plan of a statement, one detail line each.
std::string query_plan_of(SQLite::Database& db, const std::string& sql) {
  SQLite::Statement explain(db, "EXPLAIN QUERY PLAN " + sql);
  std::string out;
  while (explain.executeStep()) out += explain.getColumn(3).getString() + "\n";
  return out;
}

class PagedListPlans : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    station_ = new dorvant::testing::MigratedStore();
    fill_big_tables(*station_);
  }
  static void TearDownTestSuite() {
    delete station_;
    station_ = nullptr;
  }

  // Runs one list with the statement trace on the pool's connection (a single caller is lent the
  // one idle connection again and again); the statements it ran, each with its plan.
  static void trace_statements(const std::string& what, const std::function<void()>& run,
                               std::vector<std::pair<std::string, std::string>>& planned) {
    std::unique_ptr<PlanTrace> trace;
    sqlite3* traced = nullptr;
    {
      auto lease = station_->pool()->acquire();
      ASSERT_TRUE(lease) << lease.error().text();
      trace = std::make_unique<PlanTrace>(lease->db());
      traced = lease->db().getHandle();
    }
    run();
    auto lease = station_->pool()->acquire();
    ASSERT_TRUE(lease) << lease.error().text();
    ASSERT_EQ(lease->db().getHandle(), traced) << what << ": the list ran on a connection of its own";
    const auto statements = trace->take();
    trace.reset();
    ASSERT_EQ(station_->pool()->open_connections(), 1u) << what << ": the list ran on a connection of its own";
    for (const auto& sql : statements) planned.emplace_back(sql, query_plan_of(lease->db(), sql));
  }

  // Checks the plan of every page statement the list ran.
  void expect_no_full_sort(const std::string& what, const std::function<void()>& run) {
    std::vector<std::pair<std::string, std::string>> planned;
    trace_statements(what, run, planned);
    std::vector<std::string> ran;
    for (const auto& [sql, plan] : planned) ran.push_back(sql);
    const auto pages = sorted_page_statements(ran);
    ASSERT_FALSE(pages.empty()) << what << ": no page statement ran";
    for (const auto& [sql, plan] : planned) {
      if (std::ranges::find(pages, sql) == pages.end()) continue;
      EXPECT_EQ(plan.find("USE TEMP B-TREE FOR ORDER BY"), std::string::npos)
          << what << " sorts the whole table for one page:\n"
          << sql << "\n"
          << plan;
    }
  }

  // Runs a repository call on a pooled connection.
  template <class F>
  static auto on_connection(F f) {
    auto lease = station_->pool()->acquire();
    EXPECT_TRUE(lease);
    return f(database::Conn(lease->db()));
  }

  template <class Request, class Column>
  static Request page_request(Column column, records::SortOrder order) {
    Request request;
    request.first = 50;
    request.rows = 25;
    request.page = 3;
    request.sort_field = column;
    request.sort_order = order;
    return request;
  }

  static constexpr records::SortOrder kOrders[] = {records::SortOrder::Asc, records::SortOrder::Desc};
  static inline dorvant::testing::MigratedStore* station_ = nullptr;
  const types::UtcTime now_ = *types::parse_rfc3339("2026-02-01T00:00:00Z");
};

TEST_F(PagedListPlans, ProductsPageReadsInTheOrderOfEachSortKey) {
  using C = records::ProductColumn;
  for (const auto column : {C::Name, C::Article, C::ProductType, C::Balance}) {
    for (const auto order : kOrders) {
      const auto request = page_request<records::ProductTableRequest>(column, order);
      expect_no_full_sort("products by " + std::string(records::column_name(column)), [&] {
        const auto page = on_connection([&](const database::Conn& c) { return find_products_page(c, request, now_); });
        ASSERT_TRUE(page) << page.error().text();
        EXPECT_EQ(page->items.size(), 25u);
      });
    }
  }
}

// By article, the rows the page skips and the rows its count counts are tested for deletion in
// the article index, never read from the table: the page walks the index that holds the deletion
// mark beside the article, and the count reads that index alone.
TEST_F(PagedListPlans, ProductsByArticleTestDeletionInTheIndex) {
  for (const auto order : kOrders) {
    auto request = page_request<records::ProductTableRequest>(records::ProductColumn::Article, order);
    request.page = 400;  // far into the list: most of what the page reads is skipped
    std::vector<std::pair<std::string, std::string>> planned;
    trace_statements(
        "products by article",
        [&] {
          const auto page =
              on_connection([&](const database::Conn& c) { return find_products_page(c, request, now_); });
          ASSERT_TRUE(page) << page.error().text();
          EXPECT_EQ(page->items.size(), 25u);
          EXPECT_GE(page->count, static_cast<std::uint32_t>(kBigTableRows));
        },
        planned);
    int pages = 0, counts = 0;
    for (const auto& [sql, plan] : planned) {
      if (sql.starts_with("SELECT * FROM \"products\"") && sql.find("ORDER BY") != std::string::npos) {
        ++pages;
        EXPECT_NE(plan.find("USING INDEX idx_products_article_number_deleted_at"), std::string::npos) << sql << "\n"
                                                                                                      << plan;
      } else if (sql.starts_with("SELECT COUNT(*)") && sql.find("\"products\"") != std::string::npos) {
        ++counts;
        EXPECT_NE(plan.find("USING COVERING INDEX idx_products_article_number_deleted_at"), std::string::npos)
            << sql << "\n"
            << plan;
      }
    }
    EXPECT_EQ(pages, 1);
    EXPECT_EQ(counts, 1);
  }
}

// A page's links (taxes, discounts, its groups' discounts) are looked up by its products and
// groups in the link tables' indexes, never read by a scan of a whole link table.
TEST_F(PagedListPlans, ProductsPageLooksUpItsLinksByProductAndGroup) {
  // The products' group, so its discounts are read too.
  station_->open_connection()->exec(
      "INSERT OR IGNORE INTO groups (id, group_type, name, device_id, created_at, updated_at) VALUES ('g', "
      "'Product', 'Group', 'dev', '2026-01-01T00:00:00+00:00', '2026-01-01T00:00:00+00:00')");
  auto request = page_request<records::ProductTableRequest>(records::ProductColumn::Name, records::SortOrder::Asc);
  std::vector<std::pair<std::string, std::string>> planned;
  trace_statements(
      "products by name",
      [&] {
        const auto page = on_connection([&](const database::Conn& c) { return find_products_page(c, request, now_); });
        ASSERT_TRUE(page) << page.error().text();
        EXPECT_EQ(page->items.size(), 25u);
      },
      planned);
  const std::pair<const char*, const char*> links[] = {
      {"\"tax_to_product\"", "SEARCH tax_to_product USING INDEX idx_tax_to_product_product_id"},
      {"\"discount_to_product\"", "SEARCH discount_to_product USING INDEX idx_discount_to_product_product_id"},
      {"\"discount_to_group\"", "SEARCH discount_to_group USING INDEX idx_discount_to_group_group_id"}};
  for (const auto& [table, search] : links) {
    int reads = 0;
    for (const auto& [sql, plan] : planned) {
      if (sql.find(std::string("FROM ") + table) == std::string::npos) continue;
      ++reads;
      EXPECT_NE(plan.find(search), std::string::npos) << sql << "\n" << plan;
    }
    EXPECT_EQ(reads, 1) << table;
  }
}

TEST_F(PagedListPlans, OrderListsReadInTheOrderOfEachSortKey) {
  using C = records::OrderColumn;
  for (const auto column : {C::Id, C::OrderType, C::DCreated, C::DMove, C::Summ, C::Tax}) {
    for (const auto order : kOrders) {
      const auto request = page_request<records::OrderTableRequest>(column, order);
      const std::string key(records::column_name(column));
      expect_no_full_sort("orders by " + key, [&] {
        const auto page = on_connection([&](const database::Conn& c) { return list_order_rows_page(c, request); });
        ASSERT_TRUE(page) << page.error().text();
        EXPECT_EQ(page->rows.size(), 25u);
      });
      // The movement report sorts the move date as the effective date (received, else moved).
      expect_no_full_sort("movement report by " + key, [&] {
        const auto page = movement_report_totals(station_->store(), request, now_);
        ASSERT_TRUE(page) << page.error().text();
        EXPECT_EQ(page->items.size(), 25u);
      });
    }
  }
}

// Over a period that holds most orders, the documents pages are read in their order (no sort of
// the period) and follow one another by key; they are the period's orders as plain SQL sorts them.
TEST_F(PagedListPlans, MovementReportOverMostOrdersReadsItsPagesInOrder) {
  const records::DateRange period{*types::parse_rfc3339("2024-12-31T00:00:00Z"),
                                  *types::parse_rfc3339("2025-03-01T00:00:00Z")};
  for (const auto order : kOrders) {
    auto request = page_request<records::OrderTableRequest>(records::OrderColumn::DCreated, order);
    request.filters.d_move = period;
    std::vector<std::string> read;
    expect_no_full_sort("movement report over most orders", [&] {
      for (request.page = 1; request.page <= 3; ++request.page) {
        const auto page = movement_report_totals(station_->store(), request, now_);
        ASSERT_TRUE(page) << page.error().text();
        for (const auto& o : page->items) read.push_back(*o.id);
      }
    });
    auto db = station_->open_connection();
    const std::string dir = order == records::SortOrder::Desc ? " DESC" : " ASC";
    SQLite::Statement plain(*db,
                            "SELECT id FROM orders WHERE deleted_at IS NULL AND d_move IS NOT NULL AND "
                            "COALESCE(d_received, d_move) BETWEEN ? AND ? ORDER BY d_created" +
                                dir + ", id" + dir + " LIMIT 75");
    plain.bind(1, database::datetime_to_text(period.from));
    plain.bind(2, database::datetime_to_text(period.to));
    std::vector<std::string> want;
    while (plain.executeStep()) want.push_back(plain.getColumn(0).getString());
    EXPECT_EQ(read, want);
  }
}

TEST_F(PagedListPlans, LineListsReadInTheOrderOfEachSortKey) {
  for (const auto order : kOrders) {
    expect_no_full_sort("order lines by id", [&] {
      const auto request = page_request<records::OrderItemTableRequest>(records::OrderItemColumn::Id, order);
      const auto page = on_connection([&](const database::Conn& c) { return list_order_items_page(c, request, now_); });
      ASSERT_TRUE(page) << page.error().text();
    });
    for (const auto column : {records::FuelingOrderColumn::DCreated, records::FuelingOrderColumn::DMove}) {
      const auto request = page_request<records::FuelingOrderTableRequest>(column, order);
      const std::string key(records::column_name(column));
      expect_no_full_sort("pours by " + key, [&] {
        const auto page =
            on_connection([&](const database::Conn& c) { return list_fueling_order_items_page(c, request, now_); });
        ASSERT_TRUE(page) << page.error().text();
      });
      expect_no_full_sort("fuel sale report by " + key, [&] {
        const auto page = get_fueling_order_items_paged(station_->store(), request, now_);
        ASSERT_TRUE(page) << page.error().text();
      });
    }
  }
}

}  // namespace
}  // namespace dorvant::repositories

// Product lists over 50 000 products, each with two prices, a tax and a discount, in groups and
// units, through the headless runner (lines mode) as the front end calls them:
//   - get_products_paginated: a page of 25 with its relations, by article and by name over pages
//     spread over the list, and by article over the first pages;
//   - get_all_products: every product row with its relations.
// Beside each, in the same run and on the same file, the raw SQLite time of the statements the
// command runs (page, count and the five relation reads; the full list with its link tables read
// whole and its prices, groups and units in chunks of 500 ids), stepped and every column read,
// with no records built and no JSON written. The pages' statements run on the best plan the
// file offers (printed after the run): each page's links are looked up in the link tables'
// product index.
// Counters: p50/p99 of both, `ratio` = command p50 / raw p50 and `ratio_p99` likewise; for the
// full list also the first two calls after the runner's start (timed apart, see BM_AllProducts),
// the reply's size and the runner's peak resident memory.
// The runner is found through DORVANT_HEADLESS, else beside this program in ../tools.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <thread>
#include <tuple>

#include "usecases/catalogue/product_usecases.hpp"
#include "database/connection_pool.hpp"
#include "database/sqlite_url.hpp"
#include "lines_runner.hpp"
#include "plain_sql.hpp"
#include "tests/tools/support/headless_runner.hpp"

namespace {

using dorvant::testing::ChildProcess;
using dorvant::testing::TempDir;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kAdminPassword = "bench-admin-pw";
constexpr int kProducts = 50000;
constexpr int kPage = 25;
constexpr std::size_t kChunk = 500;

double percentile(std::vector<double> samples, double p) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  return samples[static_cast<std::size_t>(p * static_cast<double>(samples.size() - 1) + 0.5)];
}

using Runner = dorvant::bench::LinesRunner;

// The runner's peak resident memory so far (VmHWM), in megabytes; 0 when it cannot be read.
double runner_peak_mb(const Runner& runner) { return runner.peak_mb(); }

// The station file the runner uses, found under its data folder.
std::filesystem::path station_file(const TempDir& dir) { return dorvant::testing::runner_station_file(dir.path()); }

void fill_catalogue(const std::filesystem::path& file) {
  SQLite::Database db(file.string(), SQLite::OPEN_READWRITE);
  db.exec("BEGIN");
  db.exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20) "
      "INSERT INTO units (id, name, short_name, device_id, created_at, updated_at, version) "
      "SELECT 'unit-' || i, 'Unit ' || i, 'u', 'dev', 't', 't', 1 FROM n");
  db.exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50) "
      "INSERT INTO groups (id, group_type, name, device_id, created_at, updated_at, version) "
      "SELECT 'group-' || i, 'Product', 'Group ' || i, 'dev', 't', 't', 1 FROM n");
  db.exec(
      "INSERT INTO taxes (id, name, short_name, rate, is_inclusive, d_begin, order_type, device_id, created_at, "
      "updated_at, version) VALUES ('tax-1', 'VAT', 'V', 12, 1, '2026-01-01T00:00:00Z', 'Sale', 'dev', 't', 't', 1)");
  db.exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10) "
      "INSERT INTO discounts (id, name, discount_type, discount_bound_type, discount_unit_type, bound, value, "
      "order_type, order_types, only_above_bound, device_id, created_at, updated_at, version) "
      "SELECT 'disc-' || i, 'Discount ' || i, 'Price', 'Money', 'Percent', 0, 5, 'Sale', '[\"Sale\"]', 0, 'dev', "
      "'t', 't', 1 FROM n");
  db.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kProducts) +
          ") INSERT INTO products (id, name, short_name, product_type, unit_id, bar_code, article, balance, group_id, "
          "device_id, created_at, updated_at, version, image_paths) SELECT printf('prod-%06d', i), 'Product ' || i, "
          "'P' || i, 'Product', 'unit-' || (i % 20 + 1), 'bc-' || i, '' || (i + 1000000), 0, 'group-' || (i % 50 + 1), "
          "'dev', "
          "'t', 't', 1, '[]' FROM n");
  for (const char* type : {"Sale", "Income"})
    db.exec(std::string("INSERT INTO prices (id, product_id, start_time, value, price_type, device_id, created_at, "
                        "updated_at, version) SELECT id || '-") +
            type + "', id, '2026-01-01T00:00:00Z', 1000.5, '" + type +
            "', 'dev', 't', 't', 1 FROM products WHERE id LIKE 'prod-%'");
  db.exec("INSERT INTO tax_to_product (tax_id, product_id) SELECT 'tax-1', id FROM products WHERE id LIKE 'prod-%'");
  db.exec(
      "INSERT INTO discount_to_product (discount_id, product_id) SELECT 'disc-' || (rowid % 10 + 1), id FROM "
      "products WHERE id LIKE 'prod-%'");
  db.exec("COMMIT");
}

using dorvant::bench::drain;

std::string in_list(std::size_t n) {
  std::string s = "(";
  for (std::size_t i = 0; i < n; ++i) s += i ? ",?" : "?";
  return s + ")";
}

// The raw statements of one product list: the relation reads for these product, group and unit
// ids, in chunks, on prepared statements kept per chunk size.
struct RawRelations {
  SQLite::Database& db;
  std::map<std::pair<int, std::size_t>, std::unique_ptr<SQLite::Statement>> cache;

  SQLite::Statement& statement(int which, std::size_t n) {
    auto& st = cache[{which, n}];
    if (!st) {
      static const char* heads[] = {
          "SELECT * FROM prices WHERE product_id IN ",
          "SELECT tax_to_product.*, taxes.* FROM tax_to_product LEFT JOIN taxes ON tax_to_product.tax_id = taxes.id "
          "WHERE tax_to_product.product_id IN ",
          "SELECT discount_to_product.*, discounts.* FROM discount_to_product LEFT JOIN discounts ON "
          "discount_to_product.discount_id = discounts.id WHERE discount_to_product.product_id IN ",
          "SELECT * FROM groups WHERE id IN ", "SELECT * FROM units WHERE id IN "};
      std::string sql = std::string(heads[which]) + in_list(n);
      if (which == 0) sql += " ORDER BY start_time DESC";
      st = std::make_unique<SQLite::Statement>(db, sql);
    }
    return *st;
  }
  SQLite::Statement& whole(int which) {
    auto& st = cache[{which, 0}];
    if (!st) {
      st = std::make_unique<SQLite::Statement>(
          db, which == 1 ? "SELECT tax_to_product.*, taxes.* FROM tax_to_product LEFT JOIN taxes ON "
                           "tax_to_product.tax_id = taxes.id"
                         : "SELECT discount_to_product.*, discounts.* FROM discount_to_product LEFT JOIN discounts ON "
                           "discount_to_product.discount_id = discounts.id");
    }
    return *st;
  }
  void read(int which, const std::vector<std::string>& ids) {
    // As the loader does: a long list reads a link table whole, once.
    if ((which == 1 || which == 2) && ids.size() > 4 * kChunk) {
      auto& st = whole(which);
      drain(st);
      return;
    }
    for (std::size_t at = 0; at < ids.size(); at += kChunk) {
      const std::size_t n = std::min(kChunk, ids.size() - at);
      auto& st = statement(which, n);
      for (std::size_t i = 0; i < n; ++i) st.bind(static_cast<int>(i + 1), ids[at + i]);
      drain(st);
    }
  }
  // Products rows stepped, then their relations.
  std::size_t list(SQLite::Statement& products) {
    std::vector<std::string> ids, groups, units;
    std::set<std::string> g, u;
    while (products.executeStep()) {
      for (int c = 0; c < products.getColumnCount(); ++c) benchmark::DoNotOptimize(products.getColumn(c).getText());
      ids.push_back(products.getColumn("id").getString());
      if (auto [it, added] = g.insert(products.getColumn("group_id").getString()); added) groups.push_back(*it);
      if (auto [it, added] = u.insert(products.getColumn("unit_id").getString()); added) units.push_back(*it);
    }
    products.reset();
    products.clearBindings();
    read(0, ids);
    read(1, ids);
    read(2, ids);
    read(3, groups);
    read(4, units);
    return ids.size();
  }
};

struct Station {
  TempDir dir;
  std::unique_ptr<Runner> runner;
  std::unique_ptr<SQLite::Database> raw;

  bool start() {
    {
      Runner first(dir, kAdminPassword);
      if (!first.ready()) return false;
      first.stop();
    }
    fill_catalogue(station_file(dir));
    runner = std::make_unique<Runner>(dir, kAdminPassword);
    if (!runner->ready()) return false;
    const bool logged = runner->log_in(kAdminPassword);
    raw = std::make_unique<SQLite::Database>(station_file(dir).string(), SQLite::OPEN_READONLY);
    return logged;
  }
};

// Made by the first benchmark that runs, ended after the last (its runner stopped, its folder
// with the 50 000-product file removed).
std::unique_ptr<Station>& products_station() {
  static std::unique_ptr<Station> s;
  return s;
}

Station& station() {
  auto& s = products_station();
  if (!s) {
    s = std::make_unique<Station>();
    if (!s->start()) s->runner.reset();
  }
  return *s;
}

void close_station() {
  auto& s = products_station();
  if (s && s->runner) s->runner->stop();
  s.reset();
}

// The ratio lines printed after the run: label, command p50 and raw p50.
std::vector<std::tuple<std::string, double, double>>& ratio_lines() {
  static std::vector<std::tuple<std::string, double, double>> lines;
  return lines;
}

// The plans of each page row's reference statements (page, count, the five relation reads).
std::vector<std::string>& reference_plans() {
  static std::vector<std::string> plans;
  return plans;
}

void report(benchmark::State& state, std::vector<double> command, std::vector<double> raw) {
  const double c50 = percentile(command, 0.5), r50 = percentile(raw, 0.5);
  state.counters["command_p50_ms"] = c50;
  state.counters["command_p99_ms"] = percentile(command, 0.99);
  state.counters["raw_p50_ms"] = r50;
  state.counters["raw_p99_ms"] = percentile(raw, 0.99);
  state.counters["ratio"] = r50 > 0 ? c50 / r50 : 0;
  const double r99 = percentile(raw, 0.99);
  state.counters["ratio_p99"] = r99 > 0 ? percentile(command, 0.99) / r99 : 0;
}

double millis_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One row of pages: the command for pages `sort` by `column` (the front end's sort field) beside
// the same statements on the raw connection (`order_sql` the page's ORDER BY), the first pages
// only when `first_pages`, else pages spread over the list.
struct PageRow {
  const char* label;
  const char* sort;
  const char* order_sql;
  bool first_pages;
  // The same page with the sort key's index out of reach (`+article` is no indexed expression),
  // timed beside it: what the page cost before the index. None when null.
  const char* unindexed_order_sql = nullptr;
};

void page_row(benchmark::State& state, const PageRow& row) {
  auto& s = station();
  if (!s.runner) {
    state.SkipWithError("the runner did not start");
    return;
  }
  RawRelations relations{*s.raw, {}};
  const std::string head = "SELECT * FROM products WHERE deleted_at IS NULL ORDER BY ";
  SQLite::Statement page(*s.raw, head + row.order_sql + " LIMIT ? OFFSET ?");
  SQLite::Statement count(*s.raw,
                          "SELECT COUNT(*) AS num_items FROM (SELECT * FROM products WHERE deleted_at IS NULL) AS "
                          "sub_query");
  // The reference is the best plan the file offers (shown with the ratio line): the page walks
  // the sort key's index, the count reads the article index that holds the deletion mark alone,
  // and the links of the page's products are looked up by product.
  std::vector<std::string> ids;
  for (int i = 1; i <= kPage; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "prod-%06d", i);
    ids.emplace_back(id);
  }
  std::vector<std::pair<SQLite::Statement*, std::size_t>> planned{{&page, 0}, {&count, 0}};
  for (int which = 0; which < 5; ++which) planned.emplace_back(&relations.statement(which, kPage), kPage);
  std::string plans;
  for (const auto& [statement, binds] : planned) {
    SQLite::Statement explain(*s.raw, "EXPLAIN QUERY PLAN " + statement->getQuery());
    for (std::size_t i = 0; i < binds; ++i) explain.bind(static_cast<int>(i + 1), ids[i]);
    while (explain.executeStep()) plans += (plans.empty() ? "" : "; ") + explain.getColumn(3).getString();
  }
  reference_plans().push_back(std::string(row.label) + ": " + plans);
  std::unique_ptr<SQLite::Statement> unindexed;
  if (row.unindexed_order_sql)
    unindexed = std::make_unique<SQLite::Statement>(*s.raw, head + row.unindexed_order_sql + " LIMIT ? OFFSET ?");
  std::vector<double> command, raw, raw_unindexed;
  int n = 0;
  for (auto _ : state) {
    const int page_no = row.first_pages ? 1 + n++ % 4 : 1 + (n++ * 331) % (kProducts / kPage);
    auto start = Clock::now();
    auto line = s.runner->ask(R"({"cmd":"get_products_paginated","args":{"params":{"first":0,"rows":25,"page":)" +
                              std::to_string(page_no) + R"(,"sort_field":")" + row.sort +
                              R"(","sort_order":"Asc","filters":{}}}})");
    command.push_back(millis_since(start));
    if (!line || line->find("\"error\":null") == std::string::npos) {
      state.SkipWithError("wrong answer");
      return;
    }
    start = Clock::now();
    page.bind(1, kPage);
    page.bind(2, static_cast<std::int64_t>(page_no - 1) * kPage);
    if (relations.list(page) != kPage) state.SkipWithError("short page");
    drain(count);
    raw.push_back(millis_since(start));
    if (!unindexed) continue;
    start = Clock::now();
    unindexed->bind(1, kPage);
    unindexed->bind(2, static_cast<std::int64_t>(page_no - 1) * kPage);
    if (relations.list(*unindexed) != kPage) state.SkipWithError("short page");
    drain(count);
    raw_unindexed.push_back(millis_since(start));
  }
  ratio_lines().emplace_back(row.label, percentile(command, 0.5), percentile(raw, 0.5));
  if (unindexed) {
    state.counters["raw_unindexed_p50_ms"] = percentile(raw_unindexed, 0.5);
    state.counters["ratio_unindexed"] =
        percentile(raw, 0.5) > 0 ? percentile(raw_unindexed, 0.5) / percentile(raw, 0.5) : 0;
  }
  report(state, std::move(command), std::move(raw));
}

void BM_ProductsPage25(benchmark::State& state) {
  page_row(state, {"products_article_page", "Article", "CAST(article AS INTEGER) ASC", false,
                   "CAST(+article AS INTEGER) ASC"});
}
BENCHMARK(BM_ProductsPage25)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

void BM_ProductsPage25ByName(benchmark::State& state) {
  page_row(state, {"products_name_page", "Name", "name ASC", false});
}
BENCHMARK(BM_ProductsPage25ByName)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

// The first pages, where a cashier's list opens: little to skip, so what the command adds to the
// statements shows most.
void BM_ProductsFirstPages(benchmark::State& state) {
  page_row(state, {"products_first_pages", "Article", "CAST(article AS INTEGER) ASC", true});
}
BENCHMARK(BM_ProductsFirstPages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

void BM_AllProducts(benchmark::State& state) {
  auto& s = station();
  if (!s.runner) {
    state.SkipWithError("the runner did not start");
    return;
  }
  RawRelations relations{*s.raw, {}};
  SQLite::Statement all(*s.raw, "SELECT * FROM products");
  SQLite::Statement count(*s.raw, "SELECT COUNT(*) FROM products");
  std::vector<double> command, raw;
  std::size_t reply_bytes = 0;
  const auto ask_all = [&]() -> const std::string* {
    auto line = s.runner->ask(R"({"cmd":"get_all_products"})");
    if (!line || line->find("\"error\":null") == std::string::npos || line->size() < 1000000) {
      state.SkipWithError("wrong answer");
      return nullptr;
    }
    return line;
  };
  // The first calls after the runner's start are timed apart: they also make this program's two
  // answer buffers of some 80 MB (its reader's and the last answer's), which a client makes once.
  std::vector<double> first;
  for (int i = 0; i < 2; ++i) {
    const auto start = Clock::now();
    if (!ask_all()) return;
    first.push_back(millis_since(start));
  }
  for (auto _ : state) {
    auto start = Clock::now();
    const auto* line = ask_all();
    command.push_back(millis_since(start));
    if (!line) return;
    reply_bytes = line->size();
    start = Clock::now();
    drain(count);
    if (relations.list(all) < static_cast<std::size_t>(kProducts)) state.SkipWithError("short list");
    raw.push_back(millis_since(start));
  }
  report(state, std::move(command), std::move(raw));
  state.counters["first_call_ms"] = first[0];
  state.counters["second_call_ms"] = first[1];
  state.counters["reply_mb"] = static_cast<double>(reply_bytes) / 1e6;
  state.counters["runner_peak_mb"] = runner_peak_mb(*s.runner);
}
BENCHMARK(BM_AllProducts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The same list in this process, on the runner's file: the list written as the reply's JSON
// text, relations read (where a command's time goes besides the bridge).
void BM_AllProductsInProcess(benchmark::State& state) {
  auto& s = station();
  if (!s.runner) {
    state.SkipWithError("the runner did not start");
    return;
  }
  auto pool = dorvant::database::ConnectionPool::connect(dorvant::database::database_url(station_file(s.dir)));
  if (!pool) {
    state.SkipWithError("no database");
    return;
  }
  const dorvant::database::DataStore store(*pool, std::nullopt);
  std::vector<double> written;
  for (auto _ : state) {
    std::string out;
    const auto start = Clock::now();
    const auto all = dorvant::usecases::write_all_products_json(store, dorvant::types::UtcTime(), out);
    written.push_back(millis_since(start));
    if (!all || out.size() < 1000000) {
      state.SkipWithError("list failed");
      return;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["list_p50_ms"] = percentile(written, 0.5);
}
BENCHMARK(BM_AllProductsInProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  for (const auto& [label, command, raw] : ratio_lines())
    if (raw > 0)
      std::printf("ratio %s = command p50 %.2f ms / same statement p50 %.2f ms = %.2f\n", label.c_str(), command, raw,
                  command / raw);
  for (const auto& plan : reference_plans()) std::printf("reference plan: %s\n", plan.c_str());
  benchmark::Shutdown();
  close_station();
  return 0;
}

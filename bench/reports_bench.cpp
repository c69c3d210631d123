// The reports over a year of orders, through the headless runner (lines mode) as the screens call
// them, each beside the plain SQL of the same answer on the same file in the same run:
//   - documents_first_page: the documents report's first page of 25 with the period's count and
//     totals (get_movement_report), against the page's 25 orders with their lines, the period's
//     COUNT and its SUMs;
//   - summary_year: what the summary screen asks for the year (the movement report's first page
//     and the tax report), against the sums by order type, the period's count and the tax
//     report's own statement;
//   - documents_export_year: the year loaded as the documents export does (21 pages of 5 000,
//     the lines naming their products by id, each product once a page), against the same rows
//     and their lines paged in plain SQL with the totals read once;
//   - documents_export_year_decoded: the same load with each answer decoded as the client does,
//     by a JavaScript engine's JSON.parse (node, fed each answer line as the page's bridge hands
//     it over) with each line's product record put back from its page's list as the front end's
//     order API does, against the same plain SQL; documents_export_year_full_form_decoded is that
//     load in the full form, every line carrying its whole product record (what the export read
//     before), and documents_export_year_dom_decoded the by-page load parsed here into a
//     nlohmann::json document (a C++ client's decoding, several times slower than JSON.parse).
// The station: one of each sale the till makes (a shop sale with an exclusive and an inclusive
// tax, a card sale, a return) made through the core's commands, then copied in SQL to 100 000
// orders spread over the last year, with their lines, taxes and payments.
// Before each timed report a row is written, so no report finds the figures of the one before
// (a screen's first page follows a change of period or of the data).
// Counters: the runner's peak resident memory. Ratio lines: ours / plain SQL.
// The runner is found through DORVANT_HEADLESS, else beside this program in ../tools;
// BENCH_KEEP_DB=<path> keeps a copy of the station file there (to read its query plans).

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lines_runner.hpp"
#include "plain_sql.hpp"
#include "ratio_report.hpp"
#include "tests/tools/support/headless_runner.hpp"

namespace {

using dorvant::testing::ChildProcess;
using dorvant::testing::TempDir;
using namespace std::chrono_literals;

constexpr const char* kAdminPassword = "bench-admin-pw";
constexpr int kOrders = 100000;
constexpr int kExportPage = 5000;
constexpr int kExportPages = (kOrders + kExportPage - 1) / kExportPage + 1;  // the last one comes back short

std::string iso_time(std::chrono::system_clock::time_point t) {
  const auto secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

using dorvant::bench::drain;

std::string id_of(const std::string& answer) {
  const auto at = answer.find(R"("data":")");
  if (at == std::string::npos) return {};
  const auto from = at + 8;
  return answer.substr(from, answer.find('"', from) - from);
}

// The "id" member of the data object of an answer.
std::string data_id(const std::string& answer) {
  const auto at = answer.find(R"("data":{)");
  if (at == std::string::npos) return {};
  const auto key = answer.find(R"("id":")", at);
  if (key == std::string::npos) return {};
  return answer.substr(key + 6, answer.find('"', key + 6) - key - 6);
}

struct Station {
  TempDir dir;
  std::unique_ptr<dorvant::bench::LinesRunner> runner;
  std::unique_ptr<SQLite::Database> raw;     // the plain SQL's own connection
  std::unique_ptr<SQLite::Database> writer;  // writes the row that ends a report's figures
  std::string from, to;                      // the year
  bool ok = false;

  const std::string* ask(const std::string& cmd, const std::string& params) {
    auto line = runner->ask(R"({"cmd":")" + cmd + R"(","args":{"params":)" + params + "}}");
    if (!line || line->find("\"error\":null") == std::string::npos) {
      std::fprintf(stderr, "%s failed: %.300s\n", cmd.c_str(), line ? line->c_str() : "(no answer)");
      return nullptr;
    }
    return line;
  }

  // A product with a sale price and a tax; its id.
  std::string product(const std::string& name, const std::string& unit, const std::string& group,
                      const std::string& code, const std::string& price, const std::string& tax) {
    auto saved =
        ask("save_product", R"({"id":null,"name":")" + name + R"(","short_name":")" + name +
                                R"(","product_type":"Product","unit_id":")" + unit + R"(","bar_code":")" + code +
                                R"(","article":")" + code.substr(code.size() - 4) + R"(","group_id":")" + group +
                                R"(","discount_ids":[],"tax_ids":[")" + tax + R"("],"image_paths":[]})");
    if (!saved) return {};
    const auto id = data_id(*saved);
    if (!ask("save_price", R"({"product_id":")" + id + R"(","price_type":"Sale","value":")" + price +
                               R"(","start_time":"2020-01-01T00:00:00Z"})"))
      return {};
    return id;
  }

  // One order of the till: opened, its lines added, paid as it asks.
  bool order(const std::string& open, const std::vector<std::pair<std::string, int>>& lines,
             const std::string& payment) {
    auto opened = ask(open, R"({"id":null})");
    if (!opened) return false;
    const auto id = id_of(*opened);
    for (const auto& [product, count] : lines)
      if (!ask("add_item_to_order", R"({"order_id":")" + id + R"(","product_id":")" + product + R"(","count":")" +
                                        std::to_string(count) + R"(","price":null})"))
        return false;
    SQLite::Database db(dorvant::testing::runner_station_file(dir.path()).string(), SQLite::OPEN_READONLY);
    const auto due = db.execAndGet("SELECT summ FROM orders WHERE id = '" + id + "'").getString();
    return ask("close_active_order", R"({"order_id":")" + id + R"(","payments":[{"payment_type":")" + payment +
                                         R"(","summ":")" + due +
                                         R"(","delivery":0,"transaction":"","ticket":"","data":""}]})") != nullptr;
  }

  bool seed_sales() {
    auto units = runner->ask(R"({"cmd":"get_units"})");
    if (!units) return false;
    const auto unit_at = units->find(R"("id":")");
    const auto unit = units->substr(unit_at + 6, units->find('"', unit_at + 6) - unit_at - 6);
    auto group = ask("save_group", R"({"id":null,"group_type":"Product","mark_id":null,"name":"Напитки",)"
                                   R"("parent_id":null,"discount_ids":[]})");
    if (!group) return false;
    const auto group_id = data_id(*group);
    const auto tax = [&](const char* name, bool inclusive) {
      auto saved = ask("save_tax", std::string(R"({"id":null,"name":")") + name + R"(","short_name":")" + name +
                                       R"(","rate":"12","is_inclusive":)" + (inclusive ? "true" : "false") +
                                       R"(,"d_begin":"2020-01-01T00:00:00Z","order_type":"Sale"})");
      return saved ? data_id(*saved) : std::string();
    };
    const auto vat_on_top = tax("НДС сверху", false);
    const auto vat_inside = tax("НДС", true);
    const auto lemonade = product("Лимонад", unit, group_id, "4780000000101", "12000", vat_on_top);
    const auto water = product("Вода", unit, group_id, "4780000000102", "4000", vat_inside);
    if (lemonade.empty() || water.empty()) return false;
    if (!ask("open_shift", R"({"data":[]})")) return false;
    return order("add_sale_order", {{lemonade, 2}, {water, 1}}, "Cash") &&
           order("add_sale_order", {{water, 3}}, "CashlessCard") && order("add_sale_order", {{lemonade, 1}}, "Cash") &&
           order("add_return_order", {{water, 1}}, "Cash");
  }

  // The till's orders copied, each copy with ids of its own, created and moved over the last year.
  void copy_year() {
    SQLite::Database db(dorvant::testing::runner_station_file(dir.path()).string(), SQLite::OPEN_READWRITE, 60000);
    const auto columns = [&](const char* table) {
      std::vector<std::string> out;
      SQLite::Statement st(db, std::string("SELECT name FROM pragma_table_info('") + table + "') ORDER BY cid");
      while (st.executeStep()) out.push_back(st.getColumn(0).getString());
      return out;
    };
    const auto copy = [&](const char* table, const char* alias, const char* join,
                          const std::vector<std::pair<std::string, std::string>>& over) {
      std::string names, values;
      for (const auto& c : columns(table)) {
        std::string value = std::string(alias) + ".\"" + c + "\"";
        for (const auto& [column, expr] : over)
          if (column == c) value = expr;
        names += (names.empty() ? "\"" : ", \"") + c + "\"";
        values += (values.empty() ? "" : ", ") + value;
      }
      db.exec(std::string("INSERT INTO ") + table + " (" + names + ") SELECT " + values + " FROM bench_map m " + join);
    };
    db.exec("BEGIN");
    db.exec(
        "CREATE TEMP TABLE bench_templates AS SELECT row_number() OVER (ORDER BY d_created) - 1 AS k, id FROM orders "
        "WHERE d_move IS NOT NULL");
    const int templates = db.execAndGet("SELECT COUNT(*) FROM bench_templates").getInt();
    // Copy n lies n × (one year / orders) back from now.
    db.exec(
        "CREATE TEMP TABLE bench_map AS WITH RECURSIVE seq(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM seq "
        "WHERE n < " +
        std::to_string(kOrders - templates) +
        ") SELECT n, 'copy-' || n AS oid, t.id AS tid, strftime('%Y-%m-%dT%H:%M:%f+00:00', 'now', '-' || (n * "
        "31536 / " +
        std::to_string(kOrders / 100) + ") || ' seconds') AS at FROM seq JOIN bench_templates t ON t.k = n % " +
        std::to_string(templates));
    copy("orders", "o", "JOIN orders o ON o.id = m.tid",
         {{"id", "m.oid"}, {"d_created", "m.at"}, {"d_move", "m.at"}, {"d_received", "NULL"}});
    copy("order_items", "i", "JOIN order_items i ON i.order_id = m.tid",
         {{"id", "m.oid || '-' || i.id"}, {"order_id", "m.oid"}});
    copy("order_item_taxes", "x",
         "JOIN order_items i ON i.order_id = m.tid JOIN order_item_taxes x ON "
         "x.order_item_id = i.id",
         {{"id", "m.oid || '-' || x.id"}, {"order_item_id", "m.oid || '-' || i.id"}});
    copy("payments", "p", "JOIN payments p ON p.order_id = m.tid",
         {{"id", "m.oid || '-' || p.id"}, {"order_id", "m.oid"}});
    db.exec("DROP TABLE bench_map");
    db.exec("DROP TABLE bench_templates");
    db.exec("COMMIT");
  }

  bool start() {
    runner = std::make_unique<dorvant::bench::LinesRunner>(dir, kAdminPassword);
    if (!runner->ready() || !runner->log_in(kAdminPassword) || !seed_sales()) return false;
    copy_year();
    const auto now = std::chrono::system_clock::now();
    from = iso_time(now - std::chrono::hours(24 * 366));
    to = iso_time(now + std::chrono::hours(1));
    const auto file = dorvant::testing::runner_station_file(dir.path()).string();
    raw = std::make_unique<SQLite::Database>(file, SQLite::OPEN_READONLY);
    writer = std::make_unique<SQLite::Database>(file, SQLite::OPEN_READWRITE, 60000);
    const auto count = raw->execAndGet("SELECT COUNT(*) FROM orders").getInt();
    std::printf("station: %d orders, %d lines\n", count, raw->execAndGet("SELECT COUNT(*) FROM order_items").getInt());
    if (const char* keep = std::getenv("BENCH_KEEP_DB")) {
      SQLite::Database(file, SQLite::OPEN_READWRITE).exec("VACUUM INTO '" + std::string(keep) + "'");
    }
    return count >= kOrders;
  }

  // A write that every report after it must see (a write that changes nothing writes nothing).
  int touches = 0;
  void touch() {
    writer->exec("UPDATE orders SET comment = 'touched " + std::to_string(++touches) + "' WHERE id = 'copy-1'");
  }

  std::string movement_request(int page, int rows) const {
    return R"({"first":)" + std::to_string((page - 1) * rows) + R"(,"rows":)" + std::to_string(rows) + R"(,"page":)" +
           std::to_string(page) + R"(,"sort_field":"DCreated","sort_order":"Desc","filters":{"d_move":[")" + from +
           R"(",")" + to + R"("]}})";
  }

  // A page of the movement report as the export asks for it: its lines name their products by id
  // (`by_page`), or carry their whole records.
  const std::string* export_page(int page, bool by_page) {
    auto line = runner->ask(R"({"cmd":"get_movement_report","args":{"params":)" + movement_request(page, kExportPage) +
                            R"(,"products_by_page":)" + (by_page ? "true" : "false") + "}}");
    if (!line || line->find("\"error\":null") == std::string::npos) {
      std::fprintf(stderr, "export page %d failed: %.300s\n", page, line ? line->c_str() : "(no answer)");
      return nullptr;
    }
    return line;
  }
};

std::unique_ptr<Station>& shared_station() {
  static std::unique_ptr<Station> s;
  return s;
}

Station* station(benchmark::State& state) {
  auto& s = shared_station();
  if (!s) {
    s = std::make_unique<Station>();
    s->ok = s->start();
  }
  if (!s->ok) {
    state.SkipWithError("the station could not be made");
    return nullptr;
  }
  return s.get();
}

// ---- The plain SQL of the same answers ----

const char* kPeriod =
    "orders.deleted_at IS NULL AND COALESCE(orders.d_received, orders.d_move) BETWEEN ?1 AND ?2 AND orders.d_move IS "
    "NOT NULL";

std::string in_list(std::size_t n) {
  std::string s = "(";
  for (std::size_t i = 0; i < n; ++i) s += i ? ",?" : "?";
  return s + ")";
}

struct PlainSql {
  explicit PlainSql(SQLite::Database& database) : db(database) {}
  SQLite::Database& db;
  SQLite::Statement count{db, std::string("SELECT COUNT(*) FROM orders WHERE ") + kPeriod};
  SQLite::Statement sums{db, std::string("SELECT SUM(CAST(ROUND(order_items.cost * 1000000) AS INTEGER)), "
                                         "SUM(CAST(ROUND(order_items.tax * 1000000) AS INTEGER)), "
                                         "SUM(CAST(ROUND(order_items.discount * 1000000) AS INTEGER)) FROM "
                                         "order_items JOIN orders ON orders.id = order_items.order_id WHERE "
                                         "order_items.deleted_at IS NULL AND ") +
                                 kPeriod};
  SQLite::Statement by_type{db, std::string("SELECT orders.order_type, "
                                            "SUM(CAST(ROUND(order_items.cost * 1000000) AS INTEGER)), "
                                            "SUM(CAST(ROUND(order_items.tax * 1000000) AS INTEGER)), "
                                            "SUM(CAST(ROUND(order_items.discount * 1000000) AS INTEGER)) FROM "
                                            "order_items JOIN orders ON orders.id = order_items.order_id WHERE "
                                            "order_items.deleted_at IS NULL AND ") +
                                    kPeriod + " GROUP BY orders.order_type"};
  SQLite::Statement taxes{db,
                          "SELECT t.name, SUM(t.value), COUNT(DISTINCT o.id), AVG(t.rate) FROM order_item_taxes t "
                          "JOIN order_items oi ON oi.id = t.order_item_id JOIN orders o ON o.id = oi.order_id WHERE "
                          "o.deleted_at IS NULL AND oi.deleted_at IS NULL AND o.order_type IN ('Sale', "
                          "'SaleDispenser') AND COALESCE(o.d_received, o.d_move) BETWEEN ?1 AND ?2 AND o.d_move IS "
                          "NOT NULL GROUP BY t.name ORDER BY 2 DESC"};
  SQLite::Statement first_page{
      db, std::string("SELECT * FROM orders WHERE ") + kPeriod + " ORDER BY d_created DESC, id DESC LIMIT ?3"};
  SQLite::Statement next_page{db, std::string("SELECT * FROM orders WHERE ") + kPeriod +
                                      " AND (d_created, id) < (?4, ?5) ORDER BY d_created DESC, id DESC LIMIT ?3"};
  std::unique_ptr<SQLite::Statement> lines;
  std::size_t lines_for = 0;

  void period(SQLite::Statement& st, const Station& s) {
    st.bind(1, s.from);
    st.bind(2, s.to);
  }
  // A page of orders (after the key given, if any) and their lines; the key of its last row.
  std::size_t page(const Station& s, int rows, std::string& after_created, std::string& after_id) {
    auto& st = after_id.empty() ? first_page : next_page;
    period(st, s);
    st.bind(3, rows);
    if (!after_id.empty()) {
      st.bind(4, after_created);
      st.bind(5, after_id);
    }
    std::vector<std::string> ids;
    while (st.executeStep()) {
      for (int c = 0; c < st.getColumnCount(); ++c) benchmark::DoNotOptimize(st.getColumn(c).getText());
      ids.push_back(st.getColumn("id").getString());
      after_created = st.getColumn("d_created").getString();
    }
    st.reset();
    if (!ids.empty()) after_id = ids.back();
    for (std::size_t at = 0; at < ids.size(); at += 500) {
      const std::size_t n = std::min<std::size_t>(500, ids.size() - at);
      if (!lines || lines_for != n) {
        lines = std::make_unique<SQLite::Statement>(db, "SELECT * FROM order_items WHERE order_id IN " + in_list(n));
        lines_for = n;
      }
      for (std::size_t i = 0; i < n; ++i) lines->bind(static_cast<int>(i + 1), ids[at + i]);
      drain(*lines);
    }
    return ids.size();
  }
  void totals(const Station& s) {
    period(count, s);
    drain(count);
    period(sums, s);
    drain(sums);
  }
};

// Made on the raw connection when first used, ended before it.
std::unique_ptr<PlainSql>& plain_sql_holder() {
  static std::unique_ptr<PlainSql> p;
  return p;
}

std::unique_ptr<PlainSql>& plain_sql(Station& s) {
  auto& p = plain_sql_holder();
  if (!p) p = std::make_unique<PlainSql>(*s.raw);
  return p;
}

// ---- Ours ----

// Runs `body` once an iteration, each after a write that ends the figures read before (the write
// not timed); stops at the first failure.
template <class Body>
void after_each_write(benchmark::State& state, Station& s, Body body) {
  for (auto _ : state) {
    state.PauseTiming();
    s.touch();
    state.ResumeTiming();
    if (!body()) {
      state.SkipWithError("a step failed");
      return;
    }
  }
}

void BM_DocumentsFirstPage(benchmark::State& state) {
  auto* s = station(state);
  if (!s) return;
  after_each_write(state, *s, [&] { return s->ask("get_movement_report", s->movement_request(1, 25)) != nullptr; });
  state.counters["runner_peak_mb"] = s->runner->peak_mb();
}
BENCHMARK(BM_DocumentsFirstPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(15);

void BM_DocumentsFirstPagePlainSql(benchmark::State& state) {
  auto* s = station(state);
  if (!s) return;
  auto& sql = *plain_sql(*s);
  after_each_write(state, *s, [&] {
    std::string created, id;
    const bool full = sql.page(*s, 25, created, id) == 25;
    sql.totals(*s);
    return full;
  });
}
BENCHMARK(BM_DocumentsFirstPagePlainSql)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(15);

void BM_SummaryYear(benchmark::State& state) {
  auto* s = station(state);
  if (!s) return;
  after_each_write(state, *s, [&] {
    return s->ask("get_movement_report", s->movement_request(1, 25)) &&
           s->ask("get_tax_report", R"({"dateFrom":")" + s->from + R"(","dateTo":")" + s->to + R"("})");
  });
}
BENCHMARK(BM_SummaryYear)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(15);

void BM_SummaryYearPlainSql(benchmark::State& state) {
  auto* s = station(state);
  if (!s) return;
  auto& sql = *plain_sql(*s);
  after_each_write(state, *s, [&] {
    for (auto* st : {&sql.by_type, &sql.count, &sql.taxes}) {
      sql.period(*st, *s);
      drain(*st);
    }
    return true;
  });
}
BENCHMARK(BM_SummaryYearPlainSql)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(15);

void BM_DocumentsExportYear(benchmark::State& state) {
  auto* s = station(state);
  if (!s) return;
  std::size_t bytes = 0;
  after_each_write(state, *s, [&] {
    bytes = 0;
    for (int page = 1; page <= kExportPages; ++page) {
      auto line = s->export_page(page, true);
      if (!line) return false;
      bytes += line->size();
    }
    return true;
  });
  state.counters["answer_mb"] = static_cast<double>(bytes) / 1e6;
  state.counters["runner_peak_mb"] = s->runner->peak_mb();
}
BENCHMARK(BM_DocumentsExportYear)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// What the client does with one answer: the whole text parsed, and each line's product found
// (in the page's list when the lines name them by id); the orders of the page.
std::size_t decode_page(const std::string& line) {
  const auto answer = nlohmann::json::parse(line);
  const auto& data = answer.at("reply").at("result").at("data");
  std::unordered_map<std::string_view, const nlohmann::json*> products;
  if (const auto listed = data.find("products"); listed != data.end())
    for (const auto& p : *listed) products.emplace(p.at("id").get_ref<const std::string&>(), &p);
  const auto& orders = data.at("items");
  for (const auto& order : orders) {
    for (const auto& item : order.at("items")) {
      const auto& product = item.at("product");
      const nlohmann::json* record = &product;
      if (!products.empty() && product.is_object()) {
        const auto found = products.find(product.at("id").get_ref<const std::string&>());
        if (found != products.end()) record = found->second;
      }
      benchmark::DoNotOptimize(record);
    }
  }
  return orders.size();
}

// The front end's decoding of an answer: a node process that takes answer lines, parses each
// whole text with JSON.parse, puts each line's product record back from the page's list (as
// withLineProducts in frontend/src/features/orders/orderApi.ts) and answers the page's orders.
constexpr const char* kClientDecoder = R"js(
let pending = [];
process.stdin.on('data', (chunk) => {
  for (let at = chunk.indexOf(10); at !== -1; at = chunk.indexOf(10)) {
    pending.push(chunk.subarray(0, at));
    decode(Buffer.concat(pending).toString('utf8'));
    pending = [];
    chunk = chunk.subarray(at + 1);
  }
  if (chunk.length > 0) pending.push(chunk);
});
function decode(line) {
  const page = JSON.parse(line).reply.result.data;
  if (page.products) {
    const byId = new Map(page.products.map((p) => [p.id, p]));
    for (const order of page.items)
      for (const item of order.items) {
        const record = item.product && byId.get(item.product.id);
        if (record) item.product = record;
      }
  }
  process.stdout.write(page.items.length + '\n');
}
)js";

struct ClientDecoder {
  std::unique_ptr<ChildProcess> process;
  std::string answer;

  ClientDecoder() {
    std::string node;
    const char* path = std::getenv("PATH");
    for (std::string_view dirs = path ? path : ""; !dirs.empty();) {
      const auto colon = dirs.find(':');
      const auto candidate = std::filesystem::path(dirs.substr(0, colon)) / "node";
      if (::access(candidate.c_str(), X_OK) == 0) {
        node = candidate.string();
        break;
      }
      dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    }
    if (node.empty()) return;
    process = std::make_unique<ChildProcess>(std::vector<std::string>{node, "-e", kClientDecoder});
    process->keep_seen(false);
  }
  // The orders of the page the answer line holds; 0 when the decoder failed.
  std::size_t decode(const std::string& line) {
    using namespace std::chrono_literals;
    process->write(line);
    process->write("\n");
    if (!process->read_line(answer, 600s)) return 0;
    return static_cast<std::size_t>(std::strtoull(answer.c_str(), nullptr, 10));
  }
};

enum class Decoding { Client, Dom };

void export_year_decoded(benchmark::State& state, bool by_page, Decoding decoding) {
  auto* s = station(state);
  if (!s) return;
  ClientDecoder client;
  if (decoding == Decoding::Client && !client.process) {
    state.SkipWithError("no node on PATH to decode as the front end does");
    return;
  }
  std::size_t bytes = 0;
  after_each_write(state, *s, [&] {
    bytes = 0;
    std::size_t orders = 0;
    for (int page = 1; page <= kExportPages; ++page) {
      auto line = s->export_page(page, by_page);
      if (!line) return false;
      bytes += line->size();
      orders += decoding == Decoding::Client ? client.decode(*line) : decode_page(*line);
    }
    return orders >= static_cast<std::size_t>(kOrders);
  });
  state.counters["answer_mb"] = static_cast<double>(bytes) / 1e6;
  state.counters["bytes_per_order"] = static_cast<double>(bytes) / kOrders;
  state.counters["runner_peak_mb"] = s->runner->peak_mb();
}

void BM_DocumentsExportYearDecoded(benchmark::State& state) { export_year_decoded(state, true, Decoding::Client); }
BENCHMARK(BM_DocumentsExportYearDecoded)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_DocumentsExportYearFullFormDecoded(benchmark::State& state) {
  export_year_decoded(state, false, Decoding::Client);
}
BENCHMARK(BM_DocumentsExportYearFullFormDecoded)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_DocumentsExportYearDomDecoded(benchmark::State& state) { export_year_decoded(state, true, Decoding::Dom); }
BENCHMARK(BM_DocumentsExportYearDomDecoded)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_DocumentsExportYearPlainSql(benchmark::State& state) {
  auto* s = station(state);
  if (!s) return;
  auto& sql = *plain_sql(*s);
  after_each_write(state, *s, [&] {
    sql.totals(*s);
    std::string created, id;
    std::size_t rows = 0;
    for (int page = 1; page <= kExportPages; ++page) rows += sql.page(*s, kExportPage, created, id);
    return rows >= static_cast<std::size_t>(kOrders);
  });
}
BENCHMARK(BM_DocumentsExportYearPlainSql)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  const int code = dorvant::bench::run_with_ratios(
      argc, argv,
      {{"documents_first_page", "BM_DocumentsFirstPage", "BM_DocumentsFirstPagePlainSql"},
       {"summary_year", "BM_SummaryYear", "BM_SummaryYearPlainSql"},
       {"documents_export_year", "BM_DocumentsExportYear", "BM_DocumentsExportYearPlainSql"},
       {"documents_export_year_decoded", "BM_DocumentsExportYearDecoded", "BM_DocumentsExportYearPlainSql"},
       {"documents_export_year_full_form_decoded", "BM_DocumentsExportYearFullFormDecoded",
        "BM_DocumentsExportYearPlainSql"},
       {"documents_export_year_dom_decoded", "BM_DocumentsExportYearDomDecoded", "BM_DocumentsExportYearPlainSql"}});
  plain_sql_holder().reset();
  if (auto& s = shared_station(); s && s->runner) s->runner->stop();
  shared_station().reset();
  return code;
}

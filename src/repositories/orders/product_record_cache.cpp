#include "repositories/orders/product_record_cache.hpp"

#include <sqlite3.h>

#include <mutex>
#include <optional>
#include <unordered_map>

#include "repositories/catalogue/product_repository.hpp"
#include "repositories/db_result.hpp"
#include "repositories/orders/order_sql.hpp"

namespace dorvant::repositories {

using records::ProductEntity;
template <class T>
using Result = types::Result<T>;

namespace {

constexpr std::size_t kMaxFiles = 8;       // databases a process keeps records of (tests open many)
constexpr std::size_t kMaxRecords = 4096;  // records of one database

// What one statement tells of the asked products now: the catalogue's number (absent without
// the stamp's row) and the balance of each id that has a products row.
struct Current {
  std::optional<std::int64_t> stamp;
  std::unordered_map<std::string, types::Decimal> balances;
};

// The balances alone need no stamp table.
enum class WithStamp : bool { No, Yes };

// Up to this many ids are read one lookup each, in one statement (a UNION ALL of lookups): an
// `IN` list of more than one id builds a table of the ids first, which costs more than the
// lookups of a sale's few products.
constexpr std::size_t kLookupsPerStatement = 8;

Result<Current> read_current(const database::Conn& conn, const std::vector<std::string>& ids, WithStamp with) {
  const std::string_view head =
      with == WithStamp::Yes
          ? "SELECT \"id\", \"balance\", (SELECT \"stamp\" FROM \"catalogue_stamp\" WHERE \"id\" = 1) "
            "FROM \"products\" WHERE \"id\" "
          : "SELECT \"id\", \"balance\" FROM \"products\" WHERE \"id\" ";
  database::BuiltStatement statement;
  statement.binds.reserve(ids.size());
  if (ids.size() <= kLookupsPerStatement) {
    // One statement, so one reading of the file, as with the list.
    for (const auto& id : ids) {
      if (!statement.binds.empty()) statement.sql += " UNION ALL ";
      statement.sql += head;
      statement.sql += "= ?";
      statement.binds.emplace_back(id);
    }
  } else {
    statement.sql = head;
    statement.sql += "IN (";
    for (const auto& id : ids) {
      statement.sql += statement.binds.empty() ? "?" : ", ?";
      statement.binds.emplace_back(id);
    }
    statement.sql += ")";
  }
  auto rows = DORVANT_TRY(from_db(database::run(conn, statement)));
  Current current;
  while (DORVANT_TRY(from_db(rows.next()))) {
    auto id = DORVANT_TRY(from_db(database::FieldReader<std::string>::read(rows.stmt(), 0, "id")));
    current.balances.insert_or_assign(std::move(id), DORVANT_TRY(order_sql::read_sum(rows, 1)));
    if (with == WithStamp::Yes && sqlite3_column_type(rows.stmt(), 2) == SQLITE_INTEGER)
      current.stamp = sqlite3_column_int64(rows.stmt(), 2);
  }
  return current;
}

struct FileRecords {
  std::int64_t stamp = 0;
  std::unordered_map<std::string, ProductEntity> records;
};

class Records {
 public:
  // Copies of the kept records of `ids` under `stamp` into `out`; the ids not kept into `missing`.
  void take(const std::string& file, std::int64_t stamp, const std::vector<std::string>& ids, const Current& current,
            ProductsById& out, std::vector<std::string>& missing) {
    std::lock_guard lock(mutex_);
    auto& kept = under(file, stamp);
    for (const auto& id : ids) {
      if (!current.balances.contains(id)) continue;  // no such row: the loader finds none either
      if (const auto found = kept.records.find(id); found != kept.records.end())
        out.emplace(id, found->second);
      else
        missing.push_back(id);
    }
  }
  void keep(const std::string& file, std::int64_t stamp, const ProductsById& loaded) {
    if (loaded.size() > kMaxRecords) return;  // a report's worth: not kept
    std::lock_guard lock(mutex_);
    auto& kept = under(file, stamp);
    if (kept.records.size() + loaded.size() > kMaxRecords) kept.records.clear();
    for (const auto& [id, product] : loaded) kept.records.insert_or_assign(id, product);
  }

 private:
  FileRecords& under(const std::string& file, std::int64_t stamp) {
    if (!files_.contains(file) && files_.size() >= kMaxFiles) files_.clear();
    auto& kept = files_[file];
    if (kept.stamp != stamp) {
      kept.records.clear();
      kept.stamp = stamp;
    }
    return kept;
  }

  std::mutex mutex_;
  std::unordered_map<std::string, FileRecords> files_;
};

// Never destroyed: a thread that loads products while the process exits finds it still there.
Records& records() {
  static auto* kept = new Records;
  return *kept;
}

// The parts of a record that do not come from the kept rows: the balance read now and the
// current prices at `now`.
void refresh(ProductEntity& product, const Current& current, const types::UtcTime& now) {
  if (product.id) {
    if (const auto found = current.balances.find(*product.id); found != current.balances.end())
      product.balance = found->second;
  }
  product.sale_price = current_price(product.prices, records::PriceType::Sale, now);
  product.income_price = current_price(product.prices, records::PriceType::Income, now);
  product.outcome_price = current_price(product.prices, records::PriceType::Outcome, now);
}

}  // namespace

Result<std::unordered_map<std::string, types::Decimal>> read_product_balances(const database::Conn& conn,
                                                                              const std::vector<std::string>& ids) {
  if (ids.empty()) return std::unordered_map<std::string, types::Decimal>{};
  return std::move(DORVANT_TRY(read_current(conn, ids, WithStamp::No)).balances);
}

Result<ProductsById> load_products_through_cache(const database::Conn& conn, const std::vector<std::string>& ids,
                                                 const types::UtcTime& now, const ProductLoader& load) {
  if (ids.empty()) return ProductsById{};
  const char* file = sqlite3_db_filename(conn.handle(), "main");
  if (file == nullptr || *file == '\0') return load(conn, ids);
  auto current = read_current(conn, ids, WithStamp::Yes);
  if (!current || !current->stamp) return load(conn, ids);  // no stamp here: nothing can be kept

  const std::string key(file);
  ProductsById out;
  std::vector<std::string> missing;
  records().take(key, *current->stamp, ids, *current, out, missing);
  if (!missing.empty()) {
    auto loaded = DORVANT_TRY(load(conn, missing));
    if (sqlite3_get_autocommit(conn.handle()) == 0) records().keep(key, *current->stamp, loaded);
    for (auto& [id, product] : loaded) out.insert_or_assign(id, std::move(product));
  }
  for (auto& [id, product] : out) refresh(product, *current, now);
  return out;
}

}  // namespace dorvant::repositories

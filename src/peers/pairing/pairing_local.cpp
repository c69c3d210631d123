#include "peers/pairing/pairing_local.hpp"

#include <SQLiteCpp/Database.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <utility>
#include <vector>

#include "database/statement_exec.hpp"
#include "migration/seed_credentials.hpp"
#include "platform/private_file.hpp"
#include "shared/logging/logging.hpp"
#include "shared/types/ids.hpp"
#include "shared/types/password.hpp"
#include "sync/cursor.hpp"
#include "sync/queue.hpp"
#include "sync/sync_log.hpp"

namespace dorvant::pairing {

template <class T>
using Result = types::Result<T>;

namespace {

using database::BuiltStatement;
using database::Value;
using types::AppError;

auto local_pairing_log() { return logging::logger(sync::kPairingTarget); }

Result<std::int64_t> seed_exec(SQLite::Database& db, std::string sql, std::vector<Value> binds = {}) {
  const BuiltStatement stmt{std::move(sql), std::move(binds)};
  return database::to_result(database::execute(database::Conn(db), stmt));
}

// The first column of every row, as text; a row whose value is not text reads as absent.
Result<std::vector<std::vector<std::optional<std::string>>>> seed_query(SQLite::Database& db, std::string sql,
                                                                        int columns) {
  const BuiltStatement stmt{std::move(sql), {}};
  auto rows = database::run(database::Conn(db), stmt);
  if (!rows) return std::unexpected(database::to_app_error(rows.error()));
  std::vector<std::vector<std::optional<std::string>>> out;
  for (;;) {
    auto more = rows->next();
    if (!more) return std::unexpected(database::to_app_error(more.error()));
    if (!*more) return out;
    std::vector<std::optional<std::string>> row;
    for (int i = 0; i < columns; ++i) {
      sqlite3_stmt* raw = rows->stmt();
      if (sqlite3_column_type(raw, i) == SQLITE_TEXT) {
        row.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(raw, i)));
      } else {
        row.emplace_back(std::nullopt);
      }
    }
    out.push_back(std::move(row));
  }
}

// The seeded users' hashes, and the file of generated passwords waiting for the commit.
struct ProvisionedSeed {
  SeedUserHashes hashes;
  std::optional<platform::PendingFile> passwords_file;
};

std::filesystem::path database_folder(SQLite::Database& db) {
  const char* file = sqlite3_db_filename(db.getHandle(), "main");
  if (file == nullptr || *file == '\0') return {};
  return std::filesystem::path(file).parent_path();
}

Result<ProvisionedSeed> provision_seed_passwords(const database::DataStore& store) {
  auto passwords = migration::initial_passwords();
  if (!passwords) return std::unexpected(AppError::General(passwords.error()));
  ProvisionedSeed out;
  for (const auto& entry : *passwords) {
    auto hash = types::hash_password(entry.password);
    if (!hash) return std::unexpected(AppError::General(error_codes::kHashingFailed));
    (entry.user == "admin" ? out.hashes.admin : out.hashes.operator_user) = std::move(*hash);
  }
  const auto text = migration::generated_passwords_text(*passwords);
  if (text.empty()) return out;
  auto lease = DORVANT_TRY(store.acquire());
  const auto folder = database_folder(lease.db());
  if (folder.empty())
    return std::unexpected(
        AppError::General("generated initial passwords need a database file whose folder receives them"));
  auto prepared = platform::PendingFile::prepare(folder / migration::kInitialPasswordsFile, text);
  if (!prepared) return std::unexpected(AppError::General(prepared.error().message));
  out.passwords_file.emplace(std::move(*prepared));
  return out;
}

// After the commit: the generated passwords replace the file of the earlier ones, which no
// longer open anything.
void publish_seed_passwords(ProvisionedSeed& seed) {
  if (!seed.passwords_file) return;
  if (auto published = seed.passwords_file->publish(platform::WriteMode::Replace); !published) {
    seed.passwords_file->keep();
    local_pairing_log()->error("Initial passwords of the reseeded users could not be written ({}); they are in {}",
                               published.error().message, seed.passwords_file->temp_path().string());
    return;
  }
  local_pairing_log()->warn(
      "Initial passwords of the reseeded users were written to {}; sign in with them and change them",
      migration::kInitialPasswordsFile);
}

struct SeedUnit {
  std::string_view name, short_name;
};
constexpr SeedUnit kSeedUnits[] = {{"Килограм", "кг"}, {"Литр", "л"}, {"Сум", "с"}, {"Штук", "шт"}};
constexpr std::string_view kSeedMarks[] = {"Топливо", "Табачные изделия", "Обувь", "Одежда", "Медикаменты"};
struct SeedProduct {
  std::string_view name, short_name, code;
};
constexpr SeedProduct kSeedProducts[] = {{"Бензин АИ92", "АИ92", "1"},
                                         {"Бензин АИ95", "АИ95", "2"},
                                         {"Бензин АИ98", "АИ98", "3"},
                                         {"Бензин АИ100", "АИ100", "4"}};

// The default products of the first start's seed besides the petrol grades.
constexpr SeedProduct kSeedChargingProduct{"Электроэнергия", "Электро", "EV001"};

bool is_seed_product(const std::vector<std::optional<std::string>>& row) {
  const auto matches = [&](const SeedProduct& p) {
    return row[0] == std::string(p.name) && row[1] == std::string(p.short_name) && row[2] == std::string(p.code) &&
           row[3] == std::string(p.code);
  };
  return std::any_of(std::begin(kSeedProducts), std::end(kSeedProducts), matches) || matches(kSeedChargingProduct);
}

Result<std::optional<std::string>> first_text(SQLite::Database& db, std::string sql) {
  auto rows = DORVANT_TRY(seed_query(db, std::move(sql), 1));
  if (rows.empty()) return std::optional<std::string>();
  return rows.front().front();
}

// The unsent changes a wipe is about to drop, by entity type: "marks 2, users 1"; empty when none
// (or when they cannot be read: the wipe's own statements then report the database's trouble).
std::string unsent_changes_text(SQLite::Database& db, std::uint64_t& total) {
  total = 0;
  auto rows = seed_query(db,
                         "SELECT entity_type, CAST(COUNT(*) AS TEXT) FROM sync_queue WHERE synced = 0 "
                         "GROUP BY entity_type ORDER BY entity_type",
                         2);
  if (!rows) return {};
  std::string out;
  for (const auto& row : *rows) {
    if (!row[0] || !row[1]) continue;
    total += std::stoull(*row[1]);
    out += (out.empty() ? "" : ", ") + *row[0] + " " + *row[1];
  }
  return out;
}

// Logs what the wipe drops unsent, when anything.
void log_dropped_changes(SQLite::Database& db, std::string_view who) {
  std::uint64_t total = 0;
  const auto listed = unsent_changes_text(db, total);
  if (total > 0) local_pairing_log()->warn("{}: the wipe drops {} changes not yet sent: {}", who, total, listed);
}

constexpr std::string_view kResetDeviceConfigSql =
    "UPDATE device_config SET device_token = NULL, server_url = NULL, server_url_credentials = NULL, "
    "company_name = NULL, company_tax_code = NULL, "
    "company_address = NULL, company_phone = NULL, company_email = NULL, company_website = NULL, station_name = NULL, "
    "shop_name = NULL, is_registered = 0, company_id = NULL, department_id = NULL, department_name = NULL, "
    "last_sync_at = NULL, csms_enabled = 0, csms_url = NULL, csms_url_credentials = NULL, csms_api_key = NULL, "
    "income_price_edit_allowed = 0, income_backdate_allowed = 0, income_backdate_max_days = 7 WHERE id = 'singleton'";

}  // namespace

Result<bool> holds_business_data(SQLite::Database& db) {
  for (const char* sql : {"SELECT CAST(COUNT(*) AS TEXT) FROM (SELECT 1 FROM orders LIMIT 1)",
                          "SELECT CAST(COUNT(*) AS TEXT) FROM (SELECT 1 FROM shifts LIMIT 1)"}) {
    const auto count = DORVANT_TRY(first_text(db, sql));
    if (count && *count != "0") return true;
  }
  const auto products = DORVANT_TRY(seed_query(db, "SELECT name, short_name, article, bar_code FROM products", 4));
  return !std::all_of(products.begin(), products.end(), is_seed_product);
}

Result<void> restore_default_seed(SQLite::Database& db, std::string_view device_id, const SeedUserHashes& hashes) {
  std::map<std::string, std::string> roles;
  for (auto& row : DORVANT_TRY(seed_query(db, "SELECT id, name FROM roles", 2))) {
    if (row[0] && !row[0]->empty() && row[1] && !row[1]->empty()) roles[*row[1]] = *row[0];
  }
  const std::string device(device_id);
  const std::string admin = types::uuid_v4();
  const std::string operator_user = types::uuid_v4();
  const std::string user_sql =
      "INSERT INTO users (id, full_name, username, password, phone_number, device_id) VALUES (?, ?, ?, ?, "
      "'+998000000000', ?)";
  DORVANT_TRY(seed_exec(db, user_sql,
                        {Value(admin), Value("Administrator"), Value("admin"), Value(hashes.admin), Value(device)}));
  DORVANT_TRY(seed_exec(
      db, user_sql,
      {Value(operator_user), Value("Operator"), Value("operator"), Value(hashes.operator_user), Value(device)}));
  const std::pair<const std::string*, std::string_view> links[] = {
      {&admin, "Administrator"}, {&admin, "Seller"}, {&operator_user, "Seller"}, {&operator_user, "Operator"}};
  for (const auto& [user, role] : links) {
    const auto found = roles.find(std::string(role));
    if (found == roles.end()) continue;
    DORVANT_TRY(seed_exec(db, "INSERT OR IGNORE INTO user_to_role (user_id, role_id) VALUES (?, ?)",
                          {Value(*user), Value(found->second)}));
  }
  for (const auto& unit : kSeedUnits) {
    DORVANT_TRY(seed_exec(db, "INSERT INTO units (id, name, short_name, device_id) VALUES (?, ?, ?, ?)",
                          {Value(types::uuid_v4()), Value(unit.name), Value(unit.short_name), Value(device)}));
  }
  for (const auto mark : kSeedMarks) {
    DORVANT_TRY(seed_exec(db, "INSERT INTO marks (id, name, device_id) VALUES (?, ?, ?)",
                          {Value(types::uuid_v4()), Value(mark), Value(device)}));
  }
  const auto fuel_mark = DORVANT_TRY(first_text(db, "SELECT id FROM marks WHERE name = 'Топливо' LIMIT 1"));
  const auto litre = DORVANT_TRY(first_text(db, "SELECT id FROM units WHERE short_name = 'л' LIMIT 1"));
  const std::string shop_group = types::uuid_v4();
  DORVANT_TRY(seed_exec(db, "INSERT INTO groups (id, group_type, name, device_id) VALUES (?, 'No', ?, ?)",
                        {Value(shop_group), Value("Магазин"), Value(device)}));
  // Without the fuel mark no fuel group is made, and the products then stay in the shop group
  // rather than point at a group that does not exist.
  std::string fuel_group = shop_group;
  if (fuel_mark) {
    fuel_group = types::uuid_v4();
    DORVANT_TRY(seed_exec(db,
                          "INSERT INTO groups (id, group_type, mark_id, name, parent_id, device_id) VALUES (?, "
                          "'Product', ?, 'Жидкое топливо', ?, ?)",
                          {Value(fuel_group), Value(*fuel_mark), Value(shop_group), Value(device)}));
  }
  if (litre) {
    for (const auto& product : kSeedProducts) {
      DORVANT_TRY(seed_exec(db,
                            "INSERT INTO products (id, name, short_name, product_type, unit_id, bar_code, article, "
                            "balance, group_id, device_id) VALUES (?, ?, ?, 'FuelLiquid', ?, ?, ?, 0.0, ?, ?)",
                            {Value(types::uuid_v4()), Value(product.name), Value(product.short_name), Value(*litre),
                             Value(product.code), Value(product.code), Value(fuel_group), Value(device)}));
    }
  }
  DORVANT_TRY(seed_exec(db,
                        "INSERT INTO cameras (id, camera_type, name, address, device_id) VALUES (?, 'Local', "
                        "'Camera #1', '127.0.0.1', ?)",
                        {Value(types::uuid_v4()), Value(device)}));
  local_pairing_log()->info("✅ Default seed data restored");
  return {};
}

void apply_pairing(const database::DataStore& store, const PairingTarget& target, const types::Clock& clock) {
  auto log = local_pairing_log();
  if (target.mode == sync::PairingMode::Merge) {
    auto lease = store.acquire();
    if (!lease) {
      log->warn("Pairing ({}): не удалось забыть прошлый сервер: {}", target.label, lease.error().text());
      return;
    }
    std::optional<std::string_view> previous;
    if (target.previous_device_id) previous = *target.previous_device_id;
    sync::merge_for_pairing(lease->db(), target.label, previous, target.new_device_id, target.company_id, clock);
    return;
  }
  log->info("♻️  Pairing ({}): WIPE mode — clearing local tenant tables", target.label);
  if (target.before_wipe) target.before_wipe();
  auto seed = provision_seed_passwords(store);
  if (!seed) {
    // Wiping without the passwords of the reseed would leave a till nobody can sign in to.
    log->warn("Pairing wipe failed (continuing): {}", seed.error().text());
    return;
  }
  auto wiped = store.in_transaction([&](SQLite::Database& tx) -> Result<void> {
    log_dropped_changes(tx, "Pairing (" + target.label + ")");
    if (auto forgot = sync::forget_previous_server(tx); !forgot)
      log->warn("Pairing ({}): не удалось забыть прошлый сервер: {}", target.label, forgot.error().text());
    DORVANT_TRY(sync::wipe_local_tables(tx));
    log->info("♻️  Pairing ({}): восстанавливаю учётные записи по умолчанию",
              target.label);
    if (auto seeded = restore_default_seed(tx, target.new_device_id, seed->hashes); !seeded) {
      log->warn("Pairing wipe: пересев умолчаний не удался: {}", seeded.error().text());
      return seeded;
    }
    return {};
  });
  if (!wiped) {
    log->warn("Pairing wipe failed (continuing): {}", wiped.error().text());
    return;
  }
  publish_seed_passwords(*seed);
}

Result<void> factory_reset(const database::DataStore& store, const sync::DeviceSettings& settings) {
  auto seed = DORVANT_TRY(provision_seed_passwords(store));
  DORVANT_TRY(store.in_transaction([&](SQLite::Database& tx) -> Result<void> {
    log_dropped_changes(tx, "Factory reset");
    DORVANT_TRY(sync::wipe_local_tables(tx));
    DORVANT_TRY(seed_exec(tx, std::string(kResetDeviceConfigSql)));
    auto device_id = DORVANT_TRY(first_text(tx, "SELECT device_id FROM device_config WHERE id = 'singleton'"));
    return restore_default_seed(tx, device_id.value_or(std::string(kDefaultSeedDeviceId)), seed.hashes);
  }));
  settings.note_changed();
  publish_seed_passwords(seed);
  local_pairing_log()->info("✅ Factory reset complete: credentials cleared, defaults restored");
  return {};
}

bool flush_before_unpair(const UnpairFlush& flush) {
  auto log = local_pairing_log();
  const auto pending = flush.pending();
  if (pending == 0) return true;
  log->info("🔄 {}: flushing {} pending changes before {}", flush.route, pending, flush.before);
  flush.force();
  bool drained = false;
  for (int pass = 0; pass < 30; ++pass) {
    flush.pause(std::chrono::milliseconds(500));
    if (flush.pending() == 0) {
      log->info("✅ {}: push queue drained", flush.route);
      drained = true;
      break;
    }
  }
  if (const auto left = flush.pending(); left > 0) {
    log->warn("⚠️  {}: {} changes still pending after flush window — proceeding anyway", flush.route, left);
    return false;
  }
  return drained;
}

}  // namespace dorvant::pairing

#include "repositories/settings/device_config_repository.hpp"

#include <atomic>

#include "entity/crud.hpp"
#include "repositories/db_result.hpp"
#include "shared/print_templates/print_templates.hpp"
#include "repositories/settings/settings_errors.hpp"
#include "repositories/url_credentials.hpp"
#include "shared/keystore/keystore.hpp"
#include "shared/logging/logging.hpp"
#include "shared/types/clock.hpp"
#include "shared/types/ids.hpp"
#include "shared/types/time_format.hpp"

namespace dorvant::repositories {

namespace dc = entity::device_config;
using database::Conn;
using types::AppError;

namespace {

std::atomic<std::uint64_t> g_generation{0};

// A secret sealed under a key that is gone (the key file was lost and a new key made) cannot
// be opened any more: it reads as unset, so that the device asks for a new one, rather than
// passing its sealed text on as the secret.
std::optional<std::string> open_secret(const database::DataStore& store, std::string_view field,
                                       std::optional<std::string> stored) {
  if (!stored || !store.keystore_key()) return stored;
  auto secret = keystore::open_stored_secret(*store.keystore_key(), *stored);
  if (!secret) {
    logging::logger("dorvant_lib::infrastructure::repositories")
        ->error("device_config.{} was sealed under another keystore key and cannot be opened; treated as unset", field);
  }
  return secret;
}

DeviceConfigEntity opened(const database::DataStore& store, dc::Model row) {
  auto server_credentials = std::move(row.server_url_credentials);
  auto base_credentials = std::move(row.base_url_credentials);
  auto csms_credentials = std::move(row.csms_url_credentials);
  auto config = device_config_from_model(std::move(row));
  config.device_token = open_secret(store, "device_token", std::move(config.device_token));
  config.csms_api_key = open_secret(store, "csms_api_key", std::move(config.csms_api_key));
  config.server_url = open_url_credentials(store, "device_config.server_url_credentials", std::move(config.server_url),
                                           server_credentials);
  config.base_url =
      open_url_credentials(store, "device_config.base_url_credentials", std::move(config.base_url), base_credentials);
  config.csms_url =
      open_url_credentials(store, "device_config.csms_url_credentials", std::move(config.csms_url), csms_credentials);
  return config;
}

types::Result<std::optional<std::string>> sealed(const database::DataStore& store,
                                                 const std::optional<std::string>& clear) {
  if (!clear) return std::optional<std::string>();
  if (!store.keystore_key()) return std::unexpected(AppError::General(error_codes::kKeystoreNotLoaded));
  return std::optional<std::string>(keystore::keystore_encrypt(*store.keystore_key(), *clear));
}

// The row for a record; the stamps as given.
dc::Model to_model(const DeviceConfigEntity& c, std::string created_at, std::string updated_at) {
  dc::Model m;
  m.id = c.id;
  m.device_uuid = c.device_uuid;
  m.device_id = c.device_id;
  m.device_name = c.device_name;
  m.device_token = c.device_token;
  m.server_url = c.server_url;
  m.company_name = c.company_name;
  m.company_tax_code = c.company_tax_code;
  m.company_address = c.company_address;
  m.station_name = c.station_name;
  m.shop_name = c.shop_name;
  m.last_sync_at = c.last_sync_at;
  m.is_registered = c.is_registered;
  m.created_at = std::move(created_at);
  m.updated_at = std::move(updated_at);
  m.company_phone = c.company_phone;
  m.company_email = c.company_email;
  m.company_website = c.company_website;
  m.receipt_footer = c.receipt_footer;
  m.receipt_template58mm = c.receipt_template_58mm;
  m.receipt_template80mm = c.receipt_template_80mm;
  m.qr_code_url = c.qr_code_url;
  m.logo_path = c.logo_path;
  m.label_template = c.label_template;
  m.company_id = c.company_id;
  m.department_id = c.department_id;
  m.department_name = c.department_name;
  m.csms_enabled = c.csms_enabled;
  m.csms_url = c.csms_url;
  m.csms_api_key = c.csms_api_key;
  m.base_url = c.base_url;
  m.income_price_edit_allowed = c.income_price_edit_allowed;
  m.income_backdate_allowed = c.income_backdate_allowed;
  m.income_backdate_max_days = c.income_backdate_max_days;
  return m;
}

types::Result<std::optional<dc::Model>> find_row(const Conn& conn, std::string_view id) {
  return from_db(entity::find_by_key<dc::Entity>(conn, {database::Value(std::string(id))}));
}

// Inserts the row unless one with its key exists already (two first loads may race).
types::Result<void> insert_if_missing(const Conn& conn, const dc::Model& row) {
  std::vector<std::size_t> columns;
  std::vector<database::Value> values;
  for (std::size_t i = 0; i < entity::column_count<dc::Entity>; ++i) {
    columns.push_back(i);
    values.push_back(entity::get<dc::Entity>(row, static_cast<dc::Column>(i)));
  }
  const std::vector<std::vector<database::Value>> rows{std::move(values)};
  auto stmt = database::insert_statement(dc::Entity::info, columns, rows);
  if (!stmt) return std::unexpected(database::to_app_error(stmt.error()));
  stmt->sql.replace(0, std::string_view("INSERT").size(), "INSERT OR IGNORE");
  auto done = database::execute(conn, *stmt);
  if (!done) return std::unexpected(database::to_app_error(done.error()));
  return {};
}

// Writes the row: an update of every column but `id` when the singleton row exists, else an
// insert. The row as stored.
types::Result<dc::Model> write_row(const Conn& conn, const std::optional<dc::Model>& existing, dc::Model row) {
  if (!existing)
    return from_db(entity::insert_and_fetch<dc::Entity>(conn, entity::ActiveModel<dc::Entity>::from_model(row)));
  auto form = entity::ActiveModel<dc::Entity>::from_model(row);
  for (std::size_t i = 1; i < entity::column_count<dc::Entity>; ++i) {
    const auto c = static_cast<dc::Column>(i);
    // The value is the column's own, read from the same entity: never refused.
    (void)form.set(c, entity::get<dc::Entity>(row, c));
  }
  if (DORVANT_TRY(from_db(entity::update<dc::Entity>(conn, form))) == 0)
    return std::unexpected(AppError::Database("None of the database rows are affected"));
  auto stored = DORVANT_TRY(find_row(conn, row.id));
  if (!stored) return std::unexpected(AppError::Database("None of the database rows are affected"));
  return std::move(*stored);
}

}  // namespace

std::uint64_t device_config_generation() { return g_generation.load(std::memory_order_acquire); }
void note_device_config_changed() { g_generation.fetch_add(1, std::memory_order_acq_rel); }

DeviceConfigEntity device_config_from_model(dc::Model m) {
  DeviceConfigEntity c;
  c.id = std::move(m.id);
  c.device_uuid = std::move(m.device_uuid);
  c.device_id = std::move(m.device_id);
  c.device_name = std::move(m.device_name);
  c.device_token = std::move(m.device_token);
  c.server_url = std::move(m.server_url);
  c.company_name = std::move(m.company_name);
  c.company_tax_code = std::move(m.company_tax_code);
  c.company_address = std::move(m.company_address);
  c.company_phone = std::move(m.company_phone);
  c.company_email = std::move(m.company_email);
  c.company_website = std::move(m.company_website);
  c.station_name = std::move(m.station_name);
  c.shop_name = std::move(m.shop_name);
  c.receipt_footer = std::move(m.receipt_footer);
  c.receipt_template_58mm = std::move(m.receipt_template58mm);
  c.receipt_template_80mm = std::move(m.receipt_template80mm);
  c.label_template = std::move(m.label_template);
  c.qr_code_url = std::move(m.qr_code_url);
  c.logo_path = std::move(m.logo_path);
  c.last_sync_at = std::move(m.last_sync_at);
  c.is_registered = m.is_registered;
  c.company_id = std::move(m.company_id);
  c.department_id = std::move(m.department_id);
  c.department_name = std::move(m.department_name);
  c.csms_enabled = m.csms_enabled;
  c.csms_url = std::move(m.csms_url);
  c.csms_api_key = std::move(m.csms_api_key);
  c.base_url = std::move(m.base_url);
  c.income_price_edit_allowed = m.income_price_edit_allowed;
  c.income_backdate_allowed = m.income_backdate_allowed;
  c.income_backdate_max_days = m.income_backdate_max_days;
  return c;
}

DeviceConfigEntity default_device_config() {
  DeviceConfigEntity c;
  c.id = std::string(kDeviceConfigKey);
  c.device_uuid = types::uuid_v4();
  c.receipt_footer = "Thank you for your purchase!";
  c.receipt_template_58mm = print_templates::default_receipt_template_58mm();
  c.receipt_template_80mm = print_templates::default_receipt_template_80mm();
  c.label_template = print_templates::default_label_template();
  c.base_url = std::string(kDefaultBaseUrl);
  return c;
}

types::Result<DeviceConfigEntity> load_device_config(const database::DataStore& store) {
  auto lease = DORVANT_TRY(store.acquire());
  const Conn conn(lease.db());
  auto row = DORVANT_TRY(find_row(conn, kDeviceConfigKey));
  if (!row) {
    const auto now = types::format_row_time(types::SystemClock::instance().now_utc());
    DORVANT_TRY(insert_if_missing(conn, to_model(default_device_config(), now, now)));
    row = DORVANT_TRY(find_row(conn, kDeviceConfigKey));
    if (!row) return std::unexpected(AppError::Database("device configuration row not found after insert"));
  }
  return opened(store, std::move(*row));
}

records::DeviceConfigBrief device_config_brief(const DeviceConfigEntity& config) {
  return records::DeviceConfigBrief{config.device_uuid, config.device_id, config.income_price_edit_allowed,
                                    config.income_backdate_allowed, config.income_backdate_max_days};
}

types::Result<records::DeviceConfigBrief> load_device_config_brief(const database::DataStore& store) {
  // The columns as the row reader decodes them (entity/device_config.hpp): device_uuid text,
  // device_id text or NULL, the switches integers, the days an integer.
  static const std::string sql =
      "SELECT \"device_uuid\", \"device_id\", \"income_price_edit_allowed\", \"income_backdate_allowed\", "
      "\"income_backdate_max_days\" FROM \"device_config\" WHERE \"id\" = ?";
  {
    auto lease = DORVANT_TRY(store.acquire());
    const database::BuiltStatement statement{sql, {database::Value(kDeviceConfigKey)}};
    auto rows = DORVANT_TRY(from_db(database::run(Conn(lease.db()), statement)));
    if (DORVANT_TRY(from_db(rows.next()))) {
      records::DeviceConfigBrief brief;
      auto* stmt = rows.stmt();
      brief.device_uuid = DORVANT_TRY(from_db(database::FieldReader<std::string>::read(stmt, 0, "device_uuid")));
      brief.device_id =
          DORVANT_TRY(from_db(database::FieldReader<std::optional<std::string>>::read(stmt, 1, "device_id")));
      brief.income_price_edit_allowed =
          DORVANT_TRY(from_db(database::FieldReader<bool>::read(stmt, 2, "income_price_edit_allowed")));
      brief.income_backdate_allowed =
          DORVANT_TRY(from_db(database::FieldReader<bool>::read(stmt, 3, "income_backdate_allowed")));
      brief.income_backdate_max_days =
          DORVANT_TRY(from_db(database::FieldReader<std::int32_t>::read(stmt, 4, "income_backdate_max_days")));
      return brief;
    }
  }
  // No row yet: the whole load makes it from the defaults.
  return device_config_brief(DORVANT_TRY(load_device_config(store)));
}

types::Result<DeviceSourceNames> load_device_source_names(const database::DataStore& store) {
  // The columns as the row reader decodes them (entity/device_config.hpp): device_uuid and
  // device_name text, the others text or NULL.
  static const std::string sql =
      "SELECT \"device_uuid\", \"device_name\", \"device_id\", \"company_id\", \"company_name\", "
      "\"company_tax_code\", \"department_id\", \"department_name\" FROM \"device_config\" WHERE \"id\" = ?";
  using database::FieldReader;
  using Text = std::optional<std::string>;
  {
    auto lease = DORVANT_TRY(store.acquire());
    const database::BuiltStatement statement{sql, {database::Value(kDeviceConfigKey)}};
    auto rows = DORVANT_TRY(from_db(database::run(Conn(lease.db()), statement)));
    if (DORVANT_TRY(from_db(rows.next()))) {
      DeviceSourceNames names;
      auto* stmt = rows.stmt();
      names.device_uuid = DORVANT_TRY(from_db(FieldReader<std::string>::read(stmt, 0, "device_uuid")));
      names.device_name = DORVANT_TRY(from_db(FieldReader<std::string>::read(stmt, 1, "device_name")));
      names.device_id = DORVANT_TRY(from_db(FieldReader<Text>::read(stmt, 2, "device_id")));
      names.company_id = DORVANT_TRY(from_db(FieldReader<Text>::read(stmt, 3, "company_id")));
      names.company_name = DORVANT_TRY(from_db(FieldReader<Text>::read(stmt, 4, "company_name")));
      names.company_tax_code = DORVANT_TRY(from_db(FieldReader<Text>::read(stmt, 5, "company_tax_code")));
      names.department_id = DORVANT_TRY(from_db(FieldReader<Text>::read(stmt, 6, "department_id")));
      names.department_name = DORVANT_TRY(from_db(FieldReader<Text>::read(stmt, 7, "department_name")));
      return names;
    }
  }
  // No row yet: the whole load makes it from the defaults.
  auto config = DORVANT_TRY(load_device_config(store));
  return DeviceSourceNames{std::move(config.device_uuid),   std::move(config.device_name),
                           std::move(config.device_id),     std::move(config.company_id),
                           std::move(config.company_name),  std::move(config.company_tax_code),
                           std::move(config.department_id), std::move(config.department_name)};
}

types::Result<DeviceConfigEntity> save_device_config(const database::DataStore& store,
                                                     const DeviceConfigEntity& config) {
  auto lease = DORVANT_TRY(store.acquire());
  const Conn conn(lease.db());
  auto existing = DORVANT_TRY(find_row(conn, kDeviceConfigKey));
  const auto now = types::format_row_time(types::SystemClock::instance().now_utc());
  auto row = to_model(config, existing ? existing->created_at : now, now);
  row.device_token = DORVANT_TRY(sealed(store, config.device_token));
  row.csms_api_key = DORVANT_TRY(sealed(store, config.csms_api_key));
  row.server_url_credentials = DORVANT_TRY(seal_url_credentials(store, row.server_url));
  row.base_url_credentials = DORVANT_TRY(seal_url_credentials(store, row.base_url));
  row.csms_url_credentials = DORVANT_TRY(seal_url_credentials(store, row.csms_url));
  auto stored = DORVANT_TRY(write_row(conn, existing, std::move(row)));
  g_generation.fetch_add(1, std::memory_order_acq_rel);
  return opened(store, std::move(stored));
}

}  // namespace dorvant::repositories

#include "repositories/contracts/contract_car_repository.hpp"

#include <SQLiteCpp/Database.h>

#include "entity/crud.hpp"
#include "repositories/db_result.hpp"
#include "repositories/orders/order_sql.hpp"
#include "shared/types/ids.hpp"
#include "sync/change_record.hpp"

namespace dorvant::repositories {

namespace cars = entity::contract_cars;
using database::Value;
template <class T>
using Result = types::Result<T>;

namespace {

database::Select live_cars() {
  database::Select select(cars::table);
  select.where(database::is_null(cars::ref(cars::Column::deleted_at)));
  return select;
}

}  // namespace

records::ContractCarEntity contract_car_from_model(const ContractCarRow& row) {
  records::ContractCarEntity car;
  car.id = row.id;
  car.contract_id = row.contract_id;
  car.name = row.name;
  car.comment = row.comment;
  car.device_id = row.device_id;
  car.created_at = row.created_at;
  car.updated_at = row.updated_at;
  car.deleted_at = row.deleted_at;
  car.version = row.version;
  return car;
}

Result<std::vector<records::ContractCarEntity>> find_live_cars(const database::Conn& conn) {
  const auto rows = DORVANT_TRY(from_db(entity::fetch_all<cars::Entity>(conn, live_cars())));
  std::vector<records::ContractCarEntity> out;
  out.reserve(rows.size());
  for (const auto& row : rows) out.push_back(contract_car_from_model(row));
  return out;
}

Result<std::map<std::string, std::vector<records::ContractCarEntity>, std::less<>>> find_cars_of_contracts(
    const database::Conn& conn, const std::vector<std::string>& contract_ids) {
  std::map<std::string, std::vector<records::ContractCarEntity>, std::less<>> out;
  if (contract_ids.empty()) return out;
  auto select = live_cars();
  select.where(database::is_in(cars::ref(cars::Column::contract_id), order_sql::text_values(contract_ids)));
  const auto rows = DORVANT_TRY(from_db(entity::fetch_all<cars::Entity>(conn, select)));
  for (const auto& row : rows) out[row.contract_id].push_back(contract_car_from_model(row));
  return out;
}

Result<ContractCarRow> save_contract_car(SQLite::Database& tx, const records::ContractCarDTO& dto,
                                         std::string_view now) {
  const bool is_new = !dto.id.has_value();
  const std::string id = is_new ? types::uuid_v4() : *dto.id;
  if (!is_new && !DORVANT_TRY(from_db(entity::find_by_key<cars::Entity>(database::Conn(tx), {Value(id)}))))
    return std::unexpected(types::AppError::Database("None of the records are updated"));
  using C = cars::Column;
  cars::ActiveModel form;
  form.put<C::id>(id);
  form.put<C::contract_id>(dto.contract_id);
  form.put<C::name>(dto.name);
  form.put<C::comment>(dto.comment);
  form.put<C::deleted_at>(dto.deleted_at);
  return sync::save_and_queue_change(tx, "contract_cars", std::move(form),
                                     sync::ChangeStamp{dto.device_id, std::string(now)}, sync::kSave);
}

Result<std::uint64_t> soft_delete_contract_car(SQLite::Database& tx, std::string_view id, std::string_view now) {
  auto select = live_cars();
  select.where(database::eq(cars::ref(cars::Column::id), Value(id)));
  const auto stored = DORVANT_TRY(from_db(entity::fetch_one<cars::Entity>(database::Conn(tx), std::move(select))));
  if (!stored) return 0;
  cars::ActiveModel form;
  form.put<cars::Column::id>(stored->id);
  form.put<cars::Column::deleted_at>(std::string(now));
  DORVANT_TRY(sync::save_and_queue_change(tx, "contract_cars", std::move(form),
                                          sync::ChangeStamp{stored->device_id, std::string(now)}, sync::kSave));
  return 1;
}

}  // namespace dorvant::repositories

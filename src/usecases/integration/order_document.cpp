#include "usecases/integration/order_document.hpp"

#include "repositories/integration/document_source_repository.hpp"
#include "repositories/orders/order_errors.hpp"
#include "repositories/settings/device_config_repository.hpp"
#include "shared/types/decimal_convert.hpp"
#include "shared/types/time_local.hpp"
#include "shared/types/time_parse.hpp"
#include "shared/types/utf8.hpp"
#include "usecases/integration/document_checksum.hpp"
#include "usecases/integration/integration_vocabulary.hpp"

namespace dorvant::usecases {

namespace {

namespace repo = repositories;

// The first eight characters of the id, upper-cased (ASCII letters: ids are UUID texts).
std::string document_number(std::string_view id) {
  std::size_t end = 0;
  for (int taken = 0; taken < 8 && end < id.size(); ++taken) {
    const auto ch = types::decode_utf8_at(id, end);
    end += ch ? ch->length : 1;
  }
  std::string out(id.substr(0, end));
  for (auto& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::optional<records::Counterparty> counterparty_from_client(std::optional<entity::clients::Model> client) {
  if (!client) return std::nullopt;
  records::Counterparty out;
  out.id = std::move(client->id);
  out.name = std::move(client->name);
  if (client->tax_code && !client->tax_code->empty()) out.tax_id = std::move(*client->tax_code);
  out.type = map_client_type(client->client_type);
  return out;
}

std::optional<records::ContractRef> contract_ref_from_contract(std::optional<entity::contracts::Model> contract) {
  if (!contract) return std::nullopt;
  records::ContractRef out;
  out.id = std::move(contract->id);
  out.name = types::trim_white_space(contract->contract_name).empty() ? contract->name : contract->contract_name;
  out.number = std::move(contract->name);
  return out;
}

std::optional<records::Vehicle> vehicle_from_contract_car(std::optional<entity::contract_cars::Model> car) {
  if (!car) return std::nullopt;
  return records::Vehicle{std::move(car->id), std::move(car->name)};
}

template <class E>
types::Result<std::optional<typename E::Model>> row_of(const database::Conn& conn,
                                                       const std::optional<std::string>& id) {
  if (!id) return std::optional<typename E::Model>();
  return repo::find_integration_row<E>(conn, *id);
}

struct BuiltLines {
  std::vector<records::DocItem> items;
  types::Decimal discount_sum;
};

types::Result<records::DocFueling> build_fueling(const database::Conn& conn, entity::fueling_order::Model pour,
                                                 std::optional<records::Ref>& tank) {
  records::DocFueling out;
  out.nozzle.id = pour.nozzle_id;
  if (auto nozzle = DORVANT_TRY(repo::find_integration_row<entity::nozzles::Entity>(conn, pour.nozzle_id))) {
    out.nozzle.number = nozzle->nozzle_no ? *nozzle->nozzle_no : nozzle->address;
    if (auto dispenser =
            DORVANT_TRY(repo::find_integration_row<entity::dispensers::Entity>(conn, nozzle->dispenser_id)))
      out.dispenser = records::Ref{std::move(dispenser->id), std::move(dispenser->name)};
    if (auto found = DORVANT_TRY(row_of<entity::tanks::Entity>(conn, nozzle->tank_id)))
      tank = records::Ref{std::move(found->id), std::move(found->name)};
  }
  out.id = std::move(pour.id);
  out.type = map_fueling_type(pour.fueling_type);
  out.preset_type = to_snake_case(pour.preset_type);
  out.preset_volume = types::quantity_to_f64(pour.preset_volume);
  out.preset_amount = types::money_to_f64(pour.preset_amount);
  out.volume = types::quantity_to_f64(pour.volume);
  out.amount = types::money_to_f64(pour.amount);
  out.started_at = types::local_rfc3339(pour.d_created);
  if (pour.d_move) out.finished_at = types::local_rfc3339(*pour.d_move);
  return out;
}

types::Result<BuiltLines> build_document_lines(const database::Conn& conn, const entity::orders::Model& order) {
  BuiltLines out;
  auto items = DORVANT_TRY(repo::document_item_rows(conn, order.id, order.deleted_at.has_value()));
  for (auto& item : items) {
    auto sum = out.discount_sum.checked_add(item.discount);
    if (!sum) return std::unexpected(types::AppError::Validation(error_codes::kDecimalOverflow));
    out.discount_sum = *sum;
    records::DocItem line;
    if (auto product = DORVANT_TRY(repo::find_integration_row<entity::products::Entity>(conn, item.product_id))) {
      records::DocProduct p;
      if (auto unit = DORVANT_TRY(repo::find_integration_row<entity::units::Entity>(conn, product->unit_id)))
        p.unit = records::DocUnit{std::move(unit->id), std::move(unit->name), std::move(unit->short_name)};
      p.id = std::move(product->id);
      p.name = std::move(product->name);
      p.short_name = std::move(product->short_name);
      p.type = map_product_type(product->product_type);
      p.barcode = std::move(product->bar_code);
      p.article = std::move(product->article);
      line.product = std::move(p);
    }
    if (auto pour = DORVANT_TRY(repo::item_fueling_row(conn, item.id)))
      line.fueling = DORVANT_TRY(build_fueling(conn, std::move(*pour), line.tank));
    if (auto tax = DORVANT_TRY(repo::item_first_tax_row(conn, item.id)); tax && tax->rate)
      line.tax_rate = tax->rate->to_f64();
    line.id = std::move(item.id);
    line.line = static_cast<std::uint32_t>(out.items.size() + 1);
    line.quantity = types::quantity_to_f64(item.count);
    line.price = types::money_to_f64(item.price);
    if (item.base_price) line.base_price = types::money_text_to_f64(*item.base_price);
    line.discount = types::money_to_f64(item.discount);
    line.amount = types::money_to_f64(item.cost);
    line.tax = types::money_to_f64(item.tax);
    out.items.push_back(std::move(line));
  }
  return out;
}

types::Result<std::vector<records::DocPayment>> build_document_payments(const database::Conn& conn,
                                                                        const entity::orders::Model& order,
                                                                        types::UtcTime posting_moment) {
  std::vector<records::DocPayment> out;
  if (!document_kind(order.order_type).reads_payments) return out;
  auto rows = DORVANT_TRY(repo::document_payment_rows(conn, order.id, order.deleted_at.has_value()));
  for (auto& row : rows) {
    auto kind = payment_kind(row.payment_type);
    records::DocPayment pay;
    pay.type = std::move(kind.type);
    pay.type_name = std::move(kind.type_name);
    pay.provider = std::move(kind.provider);
    const auto paid = types::parse_rfc3339(row.created_at);
    pay.paid_at = types::local_rfc3339(paid ? *paid : posting_moment);
    if (auto card = DORVANT_TRY(row_of<entity::cards::Entity>(conn, row.card_id)))
      pay.card = records::Ref{std::move(card->id), std::move(card->name)};
    pay.amount = types::money_to_f64(row.summ);
    pay.id = std::move(row.id);
    pay.transaction_id = std::move(row.transaction);
    pay.voucher_number = std::move(row.ticket);
    out.push_back(std::move(pay));
  }
  return out;
}

}  // namespace

types::Result<std::optional<records::Ref>> load_user_ref(const database::Conn& conn,
                                                         const std::optional<std::string>& user_id) {
  if (!user_id) return std::optional<records::Ref>();
  auto user = DORVANT_TRY(repo::find_integration_row<entity::users::Entity>(conn, *user_id));
  return std::optional(records::Ref{*user_id, user ? std::move(user->full_name) : std::string()});
}

types::Result<std::optional<records::ShiftRef>> find_order_shift(const database::Conn& conn, std::string_view device_id,
                                                                 types::UtcTime moment) {
  auto shift = DORVANT_TRY(repo::find_covering_shift(conn, device_id, moment));
  if (!shift) return std::optional<records::ShiftRef>();
  const auto number = DORVANT_TRY(repo::count_shift_number(conn, device_id, shift->d_open));
  return std::optional(
      records::ShiftRef{std::move(shift->id), static_cast<std::int64_t>(number), types::local_rfc3339(shift->d_open)});
}

types::Result<records::Document> build_order_document(const database::DataStore& store, std::string_view order_id) {
  auto lease = DORVANT_TRY(store.acquire());
  const database::Conn conn(lease.db());
  auto found = DORVANT_TRY(repo::find_integration_row<entity::orders::Entity>(conn, order_id));
  if (!found) return std::unexpected(types::AppError::Dispenser(error_codes::kOrderNotFound));
  auto& order = *found;

  records::Document d;
  d.created_by = DORVANT_TRY(load_user_ref(conn, order.created_by_user_id));
  d.posted_by = DORVANT_TRY(load_user_ref(conn, order.moved_by_user_id));
  d.counterparty = counterparty_from_client(DORVANT_TRY(row_of<entity::clients::Entity>(conn, order.client_id)));
  d.contract = contract_ref_from_contract(DORVANT_TRY(row_of<entity::contracts::Entity>(conn, order.contract_id)));
  d.vehicle =
      vehicle_from_contract_car(DORVANT_TRY(row_of<entity::contract_cars::Entity>(conn, order.contract_car_id)));
  const types::UtcTime posting_moment = order.d_move ? *order.d_move : order.d_created;
  d.shift = DORVANT_TRY(find_order_shift(conn, order.device_id, posting_moment));
  auto lines = DORVANT_TRY(build_document_lines(conn, order));
  d.payments = DORVANT_TRY(build_document_payments(conn, order, posting_moment));

  auto kind = document_kind(order.order_type);
  d.type = std::move(kind.type);
  d.direction = kind.direction;
  d.number = document_number(order.id);
  d.id = order.id;
  d.currency = "UZS";
  d.created_at = types::local_rfc3339(order.d_created);
  d.posted_at = types::local_rfc3339(posting_moment);
  if (order.d_received) d.received_at = types::local_rfc3339(*order.d_received);
  d.comment = order.comment.value_or(std::string());
  d.amount = types::money_to_f64(order.summ);
  d.discount = types::money_to_f64(lines.discount_sum);
  d.tax = types::money_to_f64(order.tax);
  d.items = std::move(lines.items);
  d.checksum = document_checksum(d);
  return d;
}

types::Result<records::EventSource> build_event_source(const database::DataStore& store) {
  auto config = DORVANT_TRY(repo::load_device_source_names(store));
  records::EventSource out;
  if (config.company_id && !config.company_id->empty()) {
    records::SourceCompany company{*config.company_id, config.company_name.value_or(std::string()), std::nullopt};
    if (config.company_tax_code && !config.company_tax_code->empty()) company.tax_id = *config.company_tax_code;
    out.company = std::move(company);
  }
  if (config.department_id && !config.department_id->empty())
    out.department = records::Ref{*config.department_id, config.department_name.value_or(std::string())};
  out.device.id = config.device_uuid;
  out.device.name = config.device_name;
  if (config.device_id && !config.device_id->empty()) out.device.cloud_id = *config.device_id;
  out.app_version = std::string(records::kIntegrationAppVersion);
  return out;
}

}  // namespace dorvant::usecases

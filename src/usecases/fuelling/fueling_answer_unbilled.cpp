// The answer path and a finished pour nobody billed: on a nozzle without an order, the pump's
// figures of its last pour and its totaliser against the billed reading decide whether the pour
// is adopted as an order.
#include "usecases/fuelling/fueling_answer_run.hpp"

#include <algorithm>

#include <SQLiteCpp/Database.h>

#include "usecases/fuelling/fueling_response_support.hpp"
#include "usecases/orders/active_order_list.hpp"
#include "usecases/orders/order_creation.hpp"
#include "usecases/usecases_log.hpp"
#include "repositories/fuelling/fueling_arming_repository.hpp"
#include "repositories/orders/order_errors.hpp"
#include "station/liveness.hpp"

namespace dorvant::usecases {

template <class T>
using Result = types::Result<T>;

namespace {

namespace hub = records::hub;
using records::OrderEntity;

}  // namespace

UnbilledNext unbilled_next(const UnbilledPour& pour) {
  if (!pour.total) return UnbilledNext::AskTotal;
  if (!pour.volume) return UnbilledNext::AskFigures;
  if (*pour.volume != 0 && *pour.total - pour.billed == *pour.volume) return UnbilledNext::Adopt;
  return pour.figures_after_total ? UnbilledNext::Mismatch : UnbilledNext::AskFigures;
}

// The answering nozzle, when it has no order (a copy).
std::optional<records::NozzleEntity> FuelingAnswerRun::unlinked_answering_nozzle() {
  if (!nozzle_ || !entry_) return std::nullopt;
  const auto n = std::ranges::find_if(d().nozzles, [&](const auto& z) { return z.id == nozzle_; });
  if (n == d().nozzles.end() || !n->id || n->fueling_order_id) return std::nullopt;
  return *n;
}

// The answering nozzle's totaliser moved past the billed reading and its last pour's figures
// were asked for.
bool FuelingAnswerRun::unbilled_total_pending() {
  if (!nozzle_) return false;
  return fueling_nozzles(ctx_.app().state).with([&](const auto& nozzles) {
    const auto it = nozzles.find(*nozzle_);
    return it != nozzles.end() && it->second.unbilled && it->second.unbilled->total;
  });
}

// The pump's figures of its last pour (a record, or the display), on a nozzle without an order.
// Until a totaliser read since tells, the reading kept for arming is not current.
void FuelingAnswerRun::on_unbilled_figures(std::uint32_t volume, std::uint32_t amount,
                                           std::optional<std::uint8_t> record) {
  const auto nozzle = unlinked_answering_nozzle();
  if (!nozzle) return;
  UnbilledPour pour;
  auto next = UnbilledNext::Nothing;
  fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
    auto& state = nozzles[*nozzle->id];
    if (!state.unbilled) state.unbilled = UnbilledPour{};
    auto& unbilled = *state.unbilled;
    unbilled.volume = volume;
    unbilled.amount = amount;
    unbilled.record_number = record;
    unbilled.figures_after_total = unbilled.total.has_value();
    next = unbilled_next(unbilled);
    if (next == UnbilledNext::AskTotal) {
      state.total_current = false;
      state.statuses_since_total_asked = 0;
    }
    pour = unbilled;
  });
  settle_unbilled(*nozzle, pour, next);
}

// A totaliser read while the nozzle has no order and the pump is idle. A reading already found
// all billed ends here; another one is compared with the billed reading of the stored orders.
void FuelingAnswerRun::on_unbilled_total(std::uint64_t total) {
  const auto nozzle = unlinked_answering_nozzle();
  if (!nozzle) return;
  const std::string nozzle_id = *nozzle->id;
  const bool known = fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
    auto& state = nozzles[nozzle_id];
    if (state.billed_total != total) return false;
    state.unbilled.reset();
    return true;
  });
  if (known) return;
  release();
  const auto billed = [&]() -> Result<std::optional<std::uint64_t>> {
    auto lease = DORVANT_TRY(ctx_.store().acquire());
    return repositories::find_nozzle_billed_total(database::Conn(lease.db()), nozzle_id);
  }();
  if (!billed) {
    usecases_logger()->warn("billed totaliser of nozzle {} not read (addr={}): {}", nozzle_id, addr_,
                            types::fmt_app_error(billed.error()));
    return;
  }
  UnbilledPour pour;
  auto next = UnbilledNext::Nothing;
  bool unproven = false;
  fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
    auto& state = nozzles[nozzle_id];
    if (!*billed || total <= **billed) {
      unproven = !*billed && state.unbilled && state.unbilled->volume;
      state.billed_total = total;
      state.unbilled.reset();
      return;
    }
    if (!state.unbilled) state.unbilled = UnbilledPour{};
    state.unbilled->total = total;
    state.unbilled->billed = **billed;
    next = unbilled_next(*state.unbilled);
    pour = *state.unbilled;
  });
  if (unproven) {
    usecases_logger()->warn(
        "finished pour at the pump without an order not billed (addr={}, nozzle={}): no stored order shows where "
        "the billed pours end on its totaliser",
        addr_, nozzle_id);
  }
  settle_unbilled(*nozzle, pour, next);
}

void FuelingAnswerRun::settle_unbilled(const records::NozzleEntity& nozzle, const UnbilledPour& pour,
                                       UnbilledNext next) {
  const std::string nozzle_id = *nozzle.id;
  switch (next) {
    case UnbilledNext::Nothing:
      return;
    case UnbilledNext::AskTotal:
      return send_to(nozzle_id, {K::ReadTotal});
    case UnbilledNext::AskFigures:
      // Should the till attach an order before they come, they are a pour's that ended before it.
      previous_pours(ctx_.app().state).with([&](auto& pours) { pours[nozzle_id].next_pour_shown = false; });
      fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
        if (auto& unbilled = nozzles[nozzle_id].unbilled) unbilled->volume.reset();
      });
      return send_to(nozzle_id, {default_pump_ ? K::ReadFueling : K::ReadTransaction});
    case UnbilledNext::Mismatch:
      usecases_logger()->warn(
          "finished pour at the pump without an order not billed (addr={}, nozzle={}): its totaliser stands {} past "
          "the billed pours, its last pour shows vol={}",
          addr_, nozzle_id, *pour.total - pour.billed, pour.volume.value_or(0));
      fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
        auto& state = nozzles[nozzle_id];
        state.billed_total = pour.total;
        state.unbilled.reset();
      });
      return;
    case UnbilledNext::Adopt:
      return adopt_finished_pour(nozzle, pour);
  }
}

// A finished pour the pump proved nobody billed: an order made as for a pour adopted while it
// runs, armed at the billed reading (the totaliser before this pour), completed at once from
// the pump's figures; the till takes it as an open order to be paid. The nozzle stays free.
void FuelingAnswerRun::adopt_finished_pour(const records::NozzleEntity& nozzle, const UnbilledPour& pour) {
  const std::string nozzle_id = *nozzle.id;
  const std::uint32_t volume = *pour.volume;
  if (!entry_) entry_ = ctx_.dispensers().write(side_);
  if (!entry_) return;
  auto request = adoption_request(nozzle);
  release();
  const auto dropped = [&](const types::AppError& why) {
    usecases_logger()->warn(
        "finished pour at the pump without an order not adopted (addr={}, nozzle={}, vol={}, amount={}): {}", addr_,
        nozzle_id, volume, pour.amount, types::fmt_app_error(why));
  };
  const auto device_id = station::current_device_id(ctx_);
  if (!device_id) return dropped(device_id.error());
  request.device_id = *device_id;
  // The order and its arming at the billed reading commit together: a core stopped right after
  // finds the pour proven by the totaliser and reads its figures again, never an unarmed order.
  auto order = ctx_.store().in_transaction([&](SQLite::Database& tx) -> Result<OrderEntity> {
    auto made = DORVANT_TRY(insert_dispenser_order(tx, request, catalogue_line_pricing(), now()));
    const auto* line = fueling_line_of(made);
    if (!made.id || !line || !line->fueling_order || !line->fueling_order->id)
      return std::unexpected(types::AppError::Dispenser(error_codes::kOrderNotFound));
    DORVANT_TRY(repositories::insert_fueling_arming(database::Conn(tx), *line->fueling_order->id, nozzle_id,
                                                    pour.billed, now()));
    return made;
  });
  if (!order) return dropped(order.error());
  const std::string order_id = *order->id;
  usecases_logger()->warn(
      "finished pour found at the pump without an order (addr={}, nozzle={}, vol={}, amount={}): the pump's "
      "totaliser proves it unbilled, adopted as order {}",
      addr_, nozzle_id, volume, pour.amount, order_id);
  fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
    auto& state = nozzles[nozzle_id];
    state.billed_total = pour.total;
    state.unbilled.reset();
  });
  std::optional<PumpRecordFigures> record;
  if (pour.record_number) record = PumpRecordFigures{*pour.record_number, volume, pour.amount};
  previous_pours(ctx_.app().state).with([&](auto& pours) { pours[nozzle_id] = PreviousPour{order_id, record, false}; });

  ctx_.active_orders().with([&](auto& orders) { orders.push_back(*order); });
  emit_fueling_event(ctx_, hub::ActiveOrder{*order});
  const auto applied = apply_fueling_reading(ctx_.active_orders(), addr_, order_id, volume, pour.amount, "adopted pour",
                                             ClosedPour::Keep);
  if (!applied) return;
  if (auto done = complete_and_publish(ctx_, applied->order)) {
    replace_active_order(ctx_.active_orders(), *done);
    emit_fueling_event(ctx_, hub::ActiveOrder{std::move(*done)});
  }
}

}  // namespace dorvant::usecases

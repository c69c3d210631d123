#pragma once
// The dispenser answer path: every decoded pump answer, one at a time and in arrival order,
// becomes station state.
//
//   start_serial_receiver(answers, [ctx](const DispenserResponse& r) { handle_dispenser_response(*ctx, r); });
//
// For each answer the dispenser's activity is stamped; an "Sh" answer does nothing else. A "BS"
// answer updates the dispenser's run-time record in the dispenser map (selected nozzle, fuelling
// state, settle window, error code, nozzle-to-order links), asks the pump for follow-up reads,
// drives the pour (the start on a lifted nozzle or after the preset acknowledgement, the
// readings into the open order and its `fueling_order` row, the settle window, the completion),
// adopts a pour that has no order, handles refused presets and card reads, and tells the front
// end through "HubEvent" (DispenserSerial, Dispenser, DispenserSettling, ActiveOrder,
// FuelingStartRefused, CardRead, CardReadError, PourRecovered, NozzleStillAuthorized).
//
// Locks: the dispenser's map entry is taken first and the active-order list inside it, each only
// for in-memory steps; neither is held across a database call, an emitted Dispenser event or a
// wait. The start that follows a preset acknowledgement (100 ms later) is scheduled, never waited
// for on this path.
//
// A completion that fails is not dropped: the order is kept as pending, a warning is logged, and
// every later answer retries it (at most once a second) until it succeeds or the order has left
// the till's list. A reading that reaches a fuelling line already completed never changes it,
// save the pump's own transaction record on an order that has no payment yet.
//
// A pump with its own transaction (Sanki, Azt) repeats its record of a finished pour until the
// CloseTransaction its port sends after the record is accepted, and a reading asked for at the
// end of a pour may arrive late; the till may meanwhile have attached the next order to the
// nozzle. So the handler remembers, per nozzle and in memory, the last pour that ended there and
// the pump's record of it. Until the pump shows a pour for another order (a delivering or paused
// status), a reading that reaches that order is dropped with a warning, and so is a record that
// equals the remembered one (or comes while the ended pour still waits for its record): both are
// the previous pour's, and the order waits for its own. A Sanki record numbers the transaction,
// an Azt one does not (always 0), so the rule never rests on the number alone.
//
// Money rules beyond the answer kinds (fueling_nozzle_state.hpp keeps their memory):
// - a nozzle whose order has left the till's list (paid, removed) is a nozzle without an order;
//   one removed with its preset sent and its pour never shown has its pump disarmed;
// - a default-protocol pump is started only on a preset it acknowledged. A preset not
//   acknowledged within ten statuses of its nozzle goes once more to a default-protocol pump (an
//   acknowledgement that came late was dropped by the line); one left as long unacknowledged
//   again, or once on any other pump (Shelf and Genuine run a preset on the lift, Sanki and Azt
//   start on every acknowledgement), or answered by a refusal (an Azt CAN, a Shelf idle status:
//   maybe another request's answer come late), is an unknown outcome, never a refusal: the pump
//   is read until it shows what it did, the order owning whatever it pours for the preset, and
//   the order goes (its holds with it, the page told) only once a totaliser read since shows no
//   pour (see FuelingAnswerRun::begin_preset_inquiry);
// - a pour the pump has shown and stopped is read on every status until its figures come;
// - a Shelf pour is closed by the pump's transaction record, which carries the sale's own amount
//   (its readings only the volume at the price);
// - the totaliser of an idle nozzle is read once it is no longer current, for the next order
//   armed there; a preset held back for it goes out once the reading is stored with its order;
// - a pour that began and ended unheard (no pouring status came) shows on a nozzle without an
//   order as a record that is not the last pour's, or as a totaliser past the billed reading
//   (the highest arming reading plus its order's pour; on a nozzle never armed, the first reading
//   the till kept of it; a nozzle without an order has it read every kNozzleAnswerStatuses
//   statuses). When the totaliser stands past the billed reading by exactly the volume of the
//   pump's last pour (its record; the display on BlueSky and Korvane), that pour is adopted and
//   completed from those figures; by anything else (pours in a row while the core was down, or
//   figures that never come), the difference becomes one order at the nozzle's price, completed
//   in the transaction that makes it. Either is armed at the billed reading, noted
//   kRecoveredPourNote, announced (PourRecovered) and left open to be paid; the nozzle stays free.
//   A record of such a pour makes the reading kept for arming stale until the totaliser is read
//   again;
// - an order released unpoured disarms its pump (a stop on Shelf, a zero preset on the others:
//   disarm_command) before it leaves the till's list, so a sale started there next sends its
//   preset after it. A pump that refuses the zero preset (or never answers it, sent kDisarmSends
//   times) keeps the order's preset and pours it on the next lift or start: a warning,
//   NozzleStillAuthorized, and the nozzle's statuses shown authorised until the pump pours or
//   takes a new preset. A core that comes up takes off the preset a gone sale may have left
//   (note_presets_left).

#include <chrono>
#include <functional>
#include <string_view>

#include "records/dispenser_response.hpp"
#include "repositories/orders/settlement_journal_repository.hpp"
#include "station/command_context.hpp"

namespace dorvant::usecases {

// The note of an order the answer path made for a pour it never heard, found by the nozzle's
// totaliser (the orders list and the shift show it).
inline constexpr std::string_view kRecoveredPourNote = "Налив восстановлен по счётчику колонки";

struct FuelingResponseServices {
  // Runs the task once the delay has passed, off the answer path. Empty: a timer of the
  // application's executor, or a short-lived thread without one.
  std::function<void(std::chrono::milliseconds, std::function<void()>)> run_later;
  // Where a refused preset's order gives its holds back; null: the tables.
  const repositories::HoldTargets* targets = nullptr;
};

void handle_dispenser_response(const station::CommandContext& ctx, const records::DispenserResponse& response,
                               const FuelingResponseServices& services = {});

// Start-up: the orders whose pour was still open when the station stopped, with the totaliser
// each was armed at. When the pump of such an order first reports a nozzle that is not
// delivering, the pour is read back, but its figures are taken only when they are proven the
// order's: the line already held figures before the stop, or the pump's totaliser has moved past
// the reading stored at arming (read first). A pour the pump never began (the totaliser stood
// still, or no reading was stored because the preset never left the station) is released:
// removed, its holds given back, its pump disarmed (a Shelf or Genuine pump, which runs a preset
// on the lift, only once it is read again after that decision and still shows no pour: the
// status it was decided on may be older than a pour). A pump with its own transaction holding the
// order's accepted preset (its totaliser unmoved) gets the start the stopped station never sent.
// A pump that delivers carries its pour on.
void note_pours_to_recover(host::AppHandle& app, const std::vector<records::OrderEntity>& orders);

// Start-up, once the nozzles' links are restored: each nozzle with no open pour whose last sale is
// gone (closed or removed) without a litre poured has that sale's preset taken off its pump on its
// first status (a stop on Shelf, a zero preset on the others), unless a pour runs there or a new
// sale's preset takes its place first. A core stopped between a release's disarm and the line
// leaves no preset on the pump for the next customer.
void note_presets_left(host::AppHandle& app);

// Orders still waiting for that check (ids); for tests and diagnostics.
std::vector<std::string> pours_to_recover(const station::CommandContext& ctx);

// Completions that failed and wait for their retry (order ids); for tests and diagnostics.
std::vector<std::string> pending_fueling_completions(const station::CommandContext& ctx);

}  // namespace dorvant::usecases

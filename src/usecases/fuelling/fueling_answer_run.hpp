#pragma once
// The pieces of the dispenser answer path (fueling_response.hpp) that its steps share: the
// memory the path keeps between answers beside the nozzles' own (fueling_nozzle_state.hpp), and
// `FuelingAnswerRun`, one answer on its way through the handler. Only the answer path's own files
// include it. Each step lives in a file of its own:
//
//   fueling_response.cpp           the entry, the answer kinds, completion and its retry
//   fueling_answer_status.cpp      a status: links, deliveries, the start, the armed order
//   fueling_answer_totals.cpp      the totaliser: when to read it, what a reading proves
//   fueling_answer_presets.cpp     preset acknowledgements and refusals, releases, disarms
//   fueling_answer_restored.cpp    the pours open across a restart
//   fueling_answer_ticks.cpp       readings into the open order, settling, adopting a pour
//   fueling_answer_unbilled.cpp    a finished pour nobody billed
//   fueling_answer_records.cpp     the pump's records and the previous pour's

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "database/statement_exec.hpp"
#include "records/dispenser_response.hpp"
#include "records/hub_event.hpp"
#include "repositories/fuelling/fueling_arming_repository.hpp"
#include "usecases/fuelling/fueling_nozzle_state.hpp"
#include "usecases/fuelling/fueling_response.hpp"
#include "usecases/orders/order_store_creation.hpp"
#include "usecases/usecases_log.hpp"
#include "station/command_context.hpp"
#include "station/dispenser_routing.hpp"
#include "station/shared_state.hpp"

namespace dorvant::usecases {

// Orders whose completion failed, with the monotonic time of the last attempt.
struct PendingCompletions : station::Guarded<std::map<std::string, types::MonotonicTime>> {};

PendingCompletions& pending_completions(const station::CommandContext& ctx);

// Orders whose pour was open when the station last stopped, until their pump has been asked.
// A pump that answers this many statuses after it was asked without giving the pour's figures
// (or its totaliser) has none to give.
inline constexpr int kRecoveryReadStatuses = 10;
// A totaliser read-back is asked again every this many statuses while none came.
inline constexpr int kRecoveryTotalSpacing = 3;
// The release of a preset whose answer never came, on a pump that runs it on the lift, sends its
// disarm and a totaliser read on a drained line again (see PourRecovery::disarm_sent) every this
// many statuses while the pump's own answers have not shown the disarm taken and no pour since.
inline constexpr int kReleaseAskSpacing = 6;
// A preset held back for its order's totaliser waits this many statuses of the nozzle for it
// (asking again every kRecoveryTotalSpacing), then its sale is refused unpoured.
inline constexpr int kHeldPresetStatuses = 2 * kNozzleAnswerStatuses;
// A pour whose end was closed from a reading waits this many readings for the pump's own
// record (the sale's amount) before the reading's figures close it.
inline constexpr int kRecordAsks = 3;
// A Sanki pump numbers its records in two digits: the number after 99 is 0.
inline constexpr unsigned kSankiRecordNumbers = 100;

// What the read-back of a restored pour knows. The pump's figures are the order's only when
// proven: its line already held figures before the stop (the pump was seen pouring for it), the
// pump's totaliser has moved past the reading stored when the order was armed, or the pump's
// figures of its last pour are no pour billed on the nozzle (see restored_pour_shown). Otherwise
// the figures are an older sale's and the order is released as unpoured.
struct PourRecovery {
  int statuses = 0;                          // statuses counted since the restart (see asked_at)
  int reads = 0;                             // figures asked for
  std::optional<std::uint64_t> armed_total;  // the totaliser when the order was armed
  std::optional<std::uint64_t> total_now;    // the totaliser read since the restart
  bool proven = false;
  // On a pump that runs a preset on the lift (Shelf, Genuine), the release waits for a status read
  // after it was decided: the statuses seen since it was, once a totaliser asked for then came.
  std::optional<int> release_statuses;
  bool release_total = false;
  // A preset whose answer never came on such a pump is released only on the pump's own answers
  // (DispenserResponse::own) to its disarm and to a totaliser read sent after it, both on a
  // drained line: the own read proves the pump had taken every request sent before it, the preset
  // and the disarm too, and its totaliser stands not past the arming (release_total). Taking a
  // request is not obeying it: a Genuine pump refuses a zero preset while it pours or keeps its
  // preset, so the zero preset goes drained too and counts only once the pump's own answer to it
  // accepts it (disarm_accepted), before that read. A Shelf stop takes the preset back, never
  // refused (a pour it ends shows on the totaliser), so the read alone proves it. An own refusal
  // leaves the nozzle still authorised (NozzleState::still_armed_order), and the order kept; an
  // answer that may be to an older request (any other, however it reads) decides nothing, nor
  // does a disarm left unanswered: while they do not come, the order is kept and the disarm and
  // the read go again.
  bool disarm_sent = false;
  bool disarm_accepted = false;
  // A Shelf stop ends a pour running as well as the preset held: it goes only once the pump's own
  // status, asked on a drained line (`idle_check_sent`), shows none. Statuses that may answer older
  // requests show the nozzle as it was before the pump took the preset (a line answering late keeps
  // a queue of them), and a stop sent on them once ended the sale's pour a few decilitres in. The
  // check goes again every kReleaseAskSpacing statuses until its own answer comes
  // (`idle_check_waits`); the order is kept meanwhile, and a pour shown carries it on.
  bool idle_check_sent = false;
  int idle_check_waits = 0;
  // A pump that answers no zero preset (neither accepts nor refuses one) would keep the order, and
  // its holds (the card's lock, the quota's reserve, the settlement entry), for ever. The one rule
  // for it: the order is closed at 0 and its holds given back once the pump's own answers show the
  // nozzle idle and not past its arming over a settled span after the disarm went: at least
  // kTotaliserConfirmReadings own totaliser reads (each on a drained line, so the pump had taken
  // every request before it, the preset and its disarm too) not past the arming, the first of them
  // kTotaliserConfirmTime before the status that decides, and every status since the first showing
  // the nozzle hung up and not delivering (a lift resets the span: a pump that kept the preset
  // pours it on the lift). A pump that kept the preset may still pour it on a later lift: the
  // nozzle is then taken as still authorised (NozzleState::still_armed_order) and that pour is
  // billed as one nobody sold, never to the order. A pour shown before the release carries the
  // order on; a refusal of a zero preset (the pump keeps the preset for sure) stops the rule, and
  // the order is kept as before. The own reads so far, when the first came (on answer_clock_now(),
  // by the pump's time of the answer), and whether a zero preset was refused.
  int idle_readings = 0;
  types::MonotonicTime idle_since{};
  bool disarm_refused = false;
  // When the last request the read-back waits on (a totaliser, the figures) went out: a status
  // the pump gave before it says nothing of its answer and is not counted. Answers that waited
  // while the answer path started late are all older than the first request. On answer_clock_now().
  types::MonotonicTime asked_at{};
  // Not a pour open across a restart: the order's preset went to the pump and its answer never
  // came, or came as a refusal (see begin_preset_inquiry). The pump is asked until it shows what
  // it did: the readings alone decide, so the pump's silence never releases the order.
  bool preset_unconfirmed = false;
  // Open across a restart with no start gone out for it (repositories::fueling_start_sent): a pump
  // that pours only on the till's start cannot have poured for it before the restart.
  bool start_unsent = false;
  // Open across a restart with no arming kept (its preset held for the count as the core
  // stopped): a preset goes only once its arming is kept, so none of it went to the pump, and no
  // pump (one that pours a preset on the lift as well) can have poured for it, nor can while it
  // holds none.
  bool unarmed = false;
  // The pump answered the totaliser read-back with a reading its record cannot believe (see
  // fueling_answer_belief.cpp): no interval can be held against the arming until one is. A pour
  // the line's figures already prove takes the pump's figures as read; one nothing proves keeps
  // asking, never released on the statuses that came meanwhile.
  bool total_doubted = false;
  // Before a pour nothing proves is released, the pump's figures of its last pour are asked for
  // (see restored_pour_shown): the asks so far, and whether they came showing no pour since the
  // arming (or never came, kRecoveryReadStatuses statuses after the first ask). An inquiry into a
  // preset asks for them once its disarm's own answers would release it: a totaliser lagging
  // behind the pour it made reads as one the preset never reached.
  int figure_asks = 0;
  bool figures_checked = false;
  // The totaliser answered the read-back since the restart (a reading, believed or not). Figures
  // never given, where it never answered either, release nothing: the pump's silence on both (its
  // answers late past their window, or dropped while its type is still unread) is an unknown, and
  // the read-back begins again, the order kept, as for a proven pour.
  bool total_answered = false;
  // Figures that show a pour while the totaliser read since the restart stands at the arming: one
  // of them lies (a stale totaliser answer, or figures of a pour billed before with others, as
  // pours nobody sold, so that they are not the last pour billed). The totaliser is read again
  // until it moves past the arming (the pour is proven) or stands there on
  // kTotaliserConfirmReadings readings over kTotaliserConfirmTime since the figures came (they
  // are another pour's: the release goes on). Readings so far, and statuses with none. Figures
  // that came before any reading (the totaliser not read back yet) are doubted the same way: a
  // pump that gives no reading in kRecoveryReadStatuses statuses leaves them standing, one whose
  // reading denied them (`doubt_denied`) keeps being asked until a reading decides.
  bool figures_doubted = false;
  bool doubt_denied = false;
  types::MonotonicTime doubt_since{};
  int doubt_readings = 0;
  int doubt_waits = 0;
  // On a side that serves one sale at a time (a Sanki side), whose status names the nozzle in
  // hand: a pour proven on the sale's nozzle while another nozzle of the side is in hand. The one
  // rule: such a pour is billed from what the pump counted on its own nozzle, never from the
  // side's figures (the display, the numbered record), which are then the nozzle in hand's; so it
  // is closed, without waiting for a status of its own nozzle, at its own totaliser's move past
  // the arming (at most its preset) once that totaliser stood on two readings in a row taken on
  // such statuses, and not short of the figures its line holds. A totaliser that stands short of
  // those figures keeps the sale asked until its own nozzle answers: one of the two lies (a stale
  // totaliser, or figures not the pour's end), and nothing the side tells while another nozzle is
  // in hand says which, so a close at either would bill short of the pour or past it. The last of
  // those readings, and the statuses since a reading was asked.
  std::optional<std::uint64_t> side_total;
  int side_waits = 0;
};
struct RestoredPours : station::Guarded<std::map<std::string, PourRecovery>> {};

RestoredPours& restored_pours(host::ManagedState& state);

// The volume a pour open across a restart bills when its pump poured more than once since the
// order's arming (the totaliser stands further past the arming than the pump's last pour): the
// first pour, at most the order's preset. Kept by order id for every reading of that pour.
struct SplitPours : station::Guarded<std::map<std::string, std::uint32_t>> {};

SplitPours& split_pours(host::ManagedState& state);

// A pour whose end the station may not have heard, by order id: the line fell silent while it
// ran (kUnheardGap between two answers), or only the totaliser showed it, further past the order's
// arming than its preset lets the pump pour (poured_unheard; read then, with the pump stopped). Its figures wait for a
// totaliser read with the pump stopped; held against the order's arming, they are split as those of a pour open across
// a restart (restored_figures), so a pour keyed at the pump meanwhile is never the sale's.
struct UnheardEnd {
  std::uint64_t armed_total = 0;
  std::optional<std::uint64_t> total_now;  // read with the pump stopped, since the silence
  int asks = 0;                            // readings of the figures that waited for it
};
struct UnheardEnds : station::Guarded<std::map<std::string, UnheardEnd>> {};

UnheardEnds& unheard_ends(host::ManagedState& state);

// The most a preset lets the pump pour, in hundredths of a litre: a volume preset itself, an
// amount preset at the line's price (rounded up); none for a pour without a preset.
std::optional<std::uint64_t> preset_bound(const records::FuelingOrderEntity& f);

// Whether the pump's figures of a pour are past what the order's preset lets the pump pour: more
// litres than a volume preset, a larger amount than an amount preset.
bool past_preset(const records::FuelingOrderEntity& f, std::uint64_t volume, std::uint64_t amount);

// A record the pump gave for the order armed on its nozzle before it showed that order's pour,
// by order id, until a totaliser read after it tells whose it is: past the order's arming, the
// order's own pour (begun and ended between two polls); at it, an earlier pour's.
struct HeldRecords : station::Guarded<std::map<std::string, records::bs::ReadTransaction>> {};

HeldRecords& held_records(host::ManagedState& state);

// The start of the order (by order id) goes out to the pump now: kept on its fuelling order's
// record before it is sent (see repositories::note_fueling_start_sent), so a core started again
// knows the pump may have poured for it. A failure is logged; the start goes all the same. `at`
// is when it goes (none: now, on the context's clock); a start scheduled for later gives the time
// it was due, read when it was scheduled, since the clock it was read on need not outlive it.
void keep_start_sent(const station::CommandContext& ctx, const std::string& order_id,
                     std::optional<types::UtcTime> at = std::nullopt);

// The pump's record of a finished pour, as it reports it. A Sanki pump numbers its transactions
// (8 bits: the number comes round again); an Azt pump always reports 0.
struct PumpRecordFigures {
  std::uint8_t snr = 0;
  std::uint32_t volume = 0;
  std::uint32_t amount = 0;
  friend bool operator==(const PumpRecordFigures&, const PumpRecordFigures&) = default;
};

// The last pour that ended on a nozzle. A pump with its own transaction keeps reporting its
// record of a pour until the CloseTransaction that follows the record is accepted, and a reading
// asked for as the pour ended may come late; by then the till may have closed that order and
// attached the next one to the nozzle. Until the pump shows a pour for that next order, its
// readings and a record that equals the previous pour's (or comes while that pour is still
// waiting for its record) are the previous pour's, never the next order's.
struct PreviousPour {
  std::optional<std::string> order_id;      // the order the pour closed; none when it reached no order
  std::optional<PumpRecordFigures> record;  // the pump's record of it, once one came
  bool next_pour_shown = false;             // the pump delivered since, for another order or for none
  // The volume the pump's running figures of this pour showed as they closed it (a tick, a settle
  // window), none where it closed from anything else. The pump's record of the same pour shows no
  // less (record_short_of_shown_close).
  std::optional<std::uint32_t> closed_at_volume{};
};
struct PreviousPours : station::Guarded<std::map<std::string, PreviousPour>> {};  // by nozzle id

// The pump's record of the newest pour billed on each nozzle as last kept on its record
// (repositories::save_nozzle_billed_pour_record) by this run of the core: a record is written once
// whenever the one remembered (PreviousPours) changes, never on every answer.
struct KeptPourRecords : station::Guarded<std::map<std::string, repositories::BilledPourRecord>> {};  // by nozzle id

// Whose a record is that reaches a nozzle whose order's pour is closed (the sale waits for its
// payment there): that order's (its pour closed from a reading, its record correcting it), the
// last pour's the station already knows of, or a pour's nobody billed yet.
enum class ClosedLinkRecord : std::uint8_t { Own, Known, Unknown };

PreviousPours& previous_pours(host::ManagedState& state);
KeptPourRecords& kept_pour_records(host::ManagedState& state);

// "Some(\"<id>\")" or "None", as the log lines write an optional order id.
std::string optional_order_text(const std::optional<std::string>& v);

void emit_fueling_event(const station::CommandContext& ctx, records::HubEvent event);

// Completes the pour of the order copy and puts the completed order in the till's list, both
// under the order's lock (lock_order_writes), so a close or a payment sent as the pour ends sees
// either the pour open in both or closed in both, never closed in the books and open in the list;
// a failure is kept for a retry. The caller publishes the order it returns. The dispenser's entry
// must not be held (a close holds the order's lock and then reads the dispenser).
std::optional<records::OrderEntity> complete_and_publish(const station::CommandContext& ctx,
                                                         const records::OrderEntity& order);

// What a finished pour found on a nozzle where no order's pour runs (no order on it, or its
// order's pour closed) needs next. The pump proves it unbilled
// when its totaliser stands past the billed reading: by exactly the volume of its last pour, that
// pour is adopted from the pump's figures; by anything else, the difference is recovered at the
// nozzle's price. Figures read before that totaliser are read once more before they are taken as
// not matching, and figures that never come (kRecordAsks asks) leave the totaliser alone to tell.
enum class UnbilledNext : std::uint8_t { Nothing, AskTotal, AskFigures, Adopt, Recover };

UnbilledNext unbilled_next(const UnbilledPour& pour);

// The command to the answering nozzle, else to its side.
station::RoutedCommand answering_side(const std::optional<std::string>& nozzle, const std::string& side,
                                      station::DispenserCommandKind kind);

// One answer on its way through the handler.
// The sale price in effect, by `prices`, when the till took the nozzle's reading at or below
// `volume_total` (a count it read; with `first_at_its_count`, when it first read that count:
// find_nozzle_reading_taken_at); none without such a reading or prices.
types::Result<std::optional<types::Decimal>> price_when_read(const database::Conn& conn, const std::string& nozzle_id,
                                                             std::span<const records::PriceEntity> prices,
                                                             std::uint64_t volume_total,
                                                             bool first_at_its_count = false);

class FuelingAnswerRun {
 public:
  FuelingAnswerRun(const station::CommandContext& ctx, const records::DispenserResponse& response,
                   const FuelingResponseServices& services)
      : ctx_(ctx),
        response_(response),
        services_(services),
        addr_(response.address.address),
        nozzle_(response.address.nozzle),
        side_(*response.address.side) {}

  void run(const records::BsAnswer& answer);

 private:
  using K = station::DispenserCommandKind;

  records::DispenserEntity& d() { return **entry_; }
  void release() { entry_.reset(); }
  types::UtcTime now() const { return ctx_.clock().now_utc(); }
  // `read` on a pooled connection; a failure is one warning, "<what> of nozzle <id> not read
  // (addr=N): <error>", and none.
  template <class Read>
  auto read_or_warn(std::string_view what, const std::string& nozzle_id, Read&& read)
      -> std::optional<typename std::invoke_result_t<Read&, const database::Conn&>::value_type> {
    auto got = [&]() -> std::invoke_result_t<Read&, const database::Conn&> {
      auto lease = DORVANT_TRY(ctx_.store().acquire());
      return read(database::Conn(lease.db()));
    }();
    if (got) return std::move(*got);
    usecases_logger()->warn("{} of nozzle {} not read (addr={}): {}", what, nozzle_id, addr_,
                            types::fmt_app_error(got.error()));
    return std::nullopt;
  }
  // When the pump gave this answer: the answer path may take it late (it stood queued while the
  // path was busy or starved of the processor), and the timing rules go by the pump's time.
  types::UtcTime answered_at() const { return now() - response_.waited; }
  // The same on answer_clock_now(), the clock its wait was timed on: only for holding against a
  // request's instant read there.
  types::MonotonicTime answered_monotonic() const { return answer_clock_now() - response_.waited; }
  // When the port began the exchange this answer came in, on the same clock: a command handed to
  // the port after then went out after it, and the pump gave this answer before it had that one.
  types::MonotonicTime asked_monotonic() const { return answered_monotonic() - response_.asked; }
  // Whether the start of `armed` may have reached the pump by this answer: it went to the line,
  // and the line has carried a start since (DispenserResponse::no_start_for). A start handed
  // before the line's queue emptied goes out behind the commands ahead of it, so exchanges begun
  // after it was handed may still come before it. One sent before this run of the core has.
  bool start_may_have_reached(const ArmedOrder& armed) const {
    if (!armed.start_sent) return false;
    if (armed.start_handed_at == types::MonotonicTime{}) return true;
    return answered_monotonic() - response_.no_start_for >= armed.start_handed_at;
  }
  // The answer as the station shows it (a status of a nozzle still authorised says so).
  void serial() { emit_fueling_event(ctx_, records::hub::DispenserSerial{shown_ ? *shown_ : response_}); }
  // To the answering nozzle, else to the side.
  // An undeliverable command is logged by the routing layer; the pump's next answer tells.
  void send(K kind) const { (void)station::route_dispenser_command(ctx_, answering_side(nozzle_, side_, kind)); }
  void emit_dispenser_copy() {
    auto copy = d();
    release();
    emit_fueling_event(ctx_, records::hub::Dispenser{std::move(copy)});
  }

  // To a nozzle named by id; an undeliverable command is logged by the routing layer.
  void send_to(const std::string& nozzle_id, station::DispenserCommand command) const {
    (void)station::route_dispenser_command(ctx_, station::NozzleTarget{nozzle_id, command});
  }

  void forget_inactive_links();
  void forget_closed_link();
  // The order's fuelling line is closed (its pour billed, the sale waiting for its payment).
  bool pour_closed(const std::string& order_id);
  // How a status a nozzle of a Shelf or Azt dispenser gave on its own address is taken: as the
  // dispenser's; as the dispenser's with the selected nozzle kept (an idle nozzle beside an idle
  // selected one); or for the nozzle's own totaliser alone (idle beside a nozzle in use).
  enum class NozzleStatusTake : std::uint8_t { Dispenser, KeepSelection, OwnTotaliser };
  NozzleStatusTake take_nozzle_status(const records::DispenserFuelingState& s);
  void on_status(const records::DispenserFuelingState& s);
  void note_delivery();
  // The pump pours, or has poured, for the order on the answering nozzle (shown delivering, or
  // proven by its start or its totaliser): the pour and its readings are that order's.
  void note_pour_running() {
    note_pour_shown();
    note_delivery();
  }
  void on_start_accepted(bool accepted);
  void watch_armed_order(const records::DispenserFuelingState& s);
  bool preset_acknowledged(const std::optional<std::string>& order_id);
  void note_start_sent(const std::string& order_id);
  bool pour_may_run(const std::string& nozzle_id, const std::string& order_id);
  std::optional<std::string> unread_pour_order();
  bool read_unread_pour();
  bool ask_record_of_unread_pour();
  void ask_totals_when_due();
  void on_total(std::uint64_t volume);
  // The reading as the record takes it, when it can be true or is confirmed; none otherwise.
  std::optional<std::uint64_t> believed_total(std::uint64_t raw);
  void forget_doubt(const std::string& nozzle_id);
  void rebase_armed_order(std::uint64_t first);
  bool bill_move_before_the_start(const std::string& nozzle_id, const std::string& order_id, std::uint64_t volume,
                                  std::optional<std::uint64_t> inquired = std::nullopt);
  std::optional<bool> bill_move_as_pour_before(const std::string& nozzle_id, const std::string& order_id,
                                               std::uint64_t volume);
  void poured_unheard(const std::string& order_id, std::uint64_t volume);
  bool preset_unsent(const std::string& order_id);
  bool pour_before_the_start(const std::string& nozzle_id, const std::string& order_id);
  bool restored_start_unsent(const std::string& order_id);
  bool tick_before_the_start(const std::string& order_id, std::uint32_t volume, std::uint32_t amount);
  bool after_met_pour(const std::string& nozzle_id, const std::string& order_id);
  bool started_pour_past_the_preset(const std::string& order_id, std::uint32_t volume, std::uint32_t amount,
                                    const records::bs::ReadTransaction* record);
  bool litres_tell_amount_preset(const std::string& nozzle_id, const records::FuelingOrderEntity& pour);
  bool bill_held_move_begun_below(const records::NozzleEntity& nozzle, const std::string& fueling_order_id,
                                  std::uint64_t total, const std::optional<ArmedOrder::HeldMoveRecord>& record);
  bool recover_before_arming(const records::NozzleEntity& nozzle, const std::string& fueling_order_id,
                             std::uint64_t total);
  bool held_move_needs_figures(std::uint64_t volume);
  bool held_move_needs_record(std::uint64_t volume);
  bool held_move_record_awaited();
  void take_held_move_record(const PumpRecordFigures& figures, bool own);
  bool figures_of_newest_billed_pour(const std::string& nozzle_id, const PumpRecordFigures& figures);
  std::optional<bool> held_move_without_a_pour(const std::string& nozzle_id, const std::string& fueling_order_id,
                                               std::uint64_t total, std::optional<std::uint32_t> figures);
  std::optional<bool> recover_past_billed(const records::NozzleEntity& nozzle, const std::string& fueling_order_id,
                                          std::uint64_t total,
                                          const std::optional<records::bs::ReadTransaction>& figures,
                                          const std::function<types::Result<void>(const database::Conn&)>& with = {});
  bool refused_preset_on_status(const records::DispenserFuelingState& s);
  void begin_preset_inquiry(const std::string& order_id, std::optional<std::uint64_t> armed_total);
  bool recover_restored_pour(const records::DispenserFuelingState& s);
  void note_restored_total_doubted();
  bool release_unpoured_restored(const std::string& order_id, std::uint32_t volume, std::uint32_t amount);
  std::optional<bool> restored_pour_shown(const std::string& order_id, std::uint32_t volume, std::uint32_t amount);
  // True when the line went unheard before this answer (see its definition).
  bool note_answer_gap();
  void note_status_after_gap(const records::DispenserFuelingState& s);
  bool idle_status_due();
  void note_unheard_end_total(const std::string& order_id, std::uint64_t total);
  bool unheard_end_figures(const std::string& order_id, std::optional<std::uint64_t>& interval,
                           std::optional<std::uint64_t>& total_now);
  bool remove_unstarted_order(const std::string& order_id);
  void disarm(const std::string& nozzle_id, const std::string& order_id, records::DispenserProtocolType protocol,
              bool drained = false);
  void clear_left_preset(const records::DispenserFuelingState& s);
  std::optional<std::string> take_refused_disarm(std::uint8_t code);
  // The order whose preset a zero preset took off the pump, when the answer was that zero preset's.
  std::optional<std::string> note_disarm_answered();
  // The pump's answer to the zero preset sent to disarm it for `order_id`: an own acceptance counts
  // for the release of a preset whose answer never came (PourRecovery::disarm_accepted); a refusal
  // withdraws one.
  void note_inquiry_disarm_answered(const std::string& order_id, bool accepted);
  std::optional<records::DispenserFuelingState> still_armed_state(const records::DispenserFuelingState& s);
  bool await_record(const std::string& order_id);
  std::uint32_t amount_at_line_price(const std::string& order_id, std::uint32_t volume);
  void on_preset_ack();
  void on_preset_refused();
  void on_tick(std::uint32_t volume, std::uint32_t amount);
  void tick_with_order(const std::string& order_id, std::uint32_t volume, std::uint32_t amount);
  DispenserOrderRequest adoption_request(const records::NozzleEntity& nozzle,
                                         std::optional<std::uint64_t> poured_past = std::nullopt,
                                         std::optional<std::uint64_t> seen_past = std::nullopt);
  void take_poured_tank(DispenserOrderRequest& request, std::uint64_t poured_past);
  void price_as_when_read(DispenserOrderRequest& request, std::uint64_t poured_past);
  void adopt(const records::NozzleEntity& nozzle, std::uint32_t volume, std::uint32_t amount);
  std::optional<records::NozzleEntity> unbilled_answering_nozzle();
  bool unbilled_total_pending();
  void on_unbilled_figures(std::uint32_t volume, std::uint32_t amount, std::optional<std::uint8_t> record);
  void on_unbilled_total(std::uint64_t total);
  bool stale_after_unsold_pour(const std::string& nozzle_id, std::uint64_t total, bool may_stand = false);
  bool figures_of_a_known_pour(const std::string& nozzle_id, std::uint32_t volume);
  // The pump gives the figures of its last pour on an idle nozzle (Genuine, Shelf, Azt): they are read after
  // a silence before a reading there is current (NozzleState::seen_pour).
  bool last_pour_figures_idle();
  void hold_moves_after_gap();
  void ask_last_pour_figures(const std::string& nozzle_id, bool may_ask);
  bool closed_sale_record_taken(const std::string& nozzle_id, const std::string& order_id);
  bool closed_sale_record_untaken(const std::string& nozzle_id, const std::string& order_id);
  bool closed_sale_record_asked_in_vain(const std::string& nozzle_id, const std::string& order_id);
  bool pour_unrecorded(const std::string& nozzle_id, const std::string& order_id);
  bool closed_sale_billed_at(const std::string& order_id, const PumpRecordFigures& figures);
  bool figures_asked_for_held_write(const std::string& nozzle_id, const std::string& order_id);
  std::optional<std::uint64_t> check_last_pour_figures(std::uint32_t volume);
  void hold_checked_total(std::optional<std::uint64_t> volume);
  void forget_checked_totals();
  void arm_held_preset(const std::string& order_id, std::uint64_t volume);
  void hold_vouched_preset(const std::string& order_id, std::uint64_t volume);
  bool take_vouched_presets(bool unheard, bool delivering);
  void keep_last_pour_figures(const std::string& nozzle_id, const repositories::LastPourFigures& figures);
  void take_up_last_pour_figures();
  void settle_new_series(const records::NozzleEntity& nozzle, std::uint64_t total);
  void settle_unbilled(const records::NozzleEntity& nozzle, const UnbilledPour& pour, UnbilledNext next);
  void adopt_finished_pour(const records::NozzleEntity& nozzle, const UnbilledPour& pour);
  // True once the recovered order is made; `with` (when given) writes in the same transaction.
  bool recover_from_totaliser(const records::NozzleEntity& nozzle, const UnbilledPour& pour,
                              const std::function<types::Result<void>(const database::Conn&)>& with = {});
  bool moved_without_a_pour(const std::string& nozzle_id, const UnbilledPour& pour);
  void note_side_record_elsewhere();
  std::optional<UnbilledPour> side_record_stands_for(const std::string& nozzle_id, const UnbilledPour& pour);
  bool figures_billed_already(const std::string& nozzle_id, const UnbilledPour& pour);
  void keep_billed_pour_records(const std::vector<std::string>& nozzle_ids);
  std::optional<std::uint64_t> pour_begun_below_billed(const std::string& nozzle_id, const UnbilledPour& pour);
  bool may_lag_behind_adopted_pour(const std::string& nozzle_id, const UnbilledPour& pour);
  bool wrap_move_stands_short(const std::string& nozzle_id, const UnbilledPour& pour);
  bool wrap_move_unstood(const std::string& nozzle_id, std::uint64_t total, std::uint64_t billed,
                         std::optional<std::uint32_t> shown);
  bool hold_preset_again(const std::string& nozzle_id, const std::string& order_id,
                         const std::pair<station::DispenserCommand, types::MonotonicTime>& held);
  bool wrap_move_holds_preset(const std::string& nozzle_id, const std::string& order_id,
                              const std::string& fueling_order_id, std::uint64_t volume,
                              std::optional<std::uint32_t> shown,
                              const std::pair<station::DispenserCommand, types::MonotonicTime>& held);
  std::optional<std::uint64_t> pour_alone_past_closed_pour(const std::string& nozzle_id, const UnbilledPour& pour);
  void bill_pour_begun_at(const records::NozzleEntity& nozzle, const UnbilledPour& pour, std::uint64_t begun,
                          bool below = true);
  std::optional<std::uint64_t> drop_begun_pours(const std::string& nozzle_id, const UnbilledPour& pour,
                                                std::uint64_t begun);
  void on_billed_record_again(const PumpRecordFigures& figures);
  bool empty_figures_await_idle(const std::string& nozzle_id, const UnbilledPour& pour);
  bool begun_below_awaits_idle(const std::string& nozzle_id, const UnbilledPour& pour);
  void on_idle_after_unbilled_figures(bool hung_up);
  void begin_series_at(const std::string& nozzle_id, std::uint64_t total);
  void note_last_pour_billed(const std::string& nozzle_id, const std::string& order_id, const UnbilledPour& pour);
  bool keep_first_reading(const std::string& nozzle_id, std::uint64_t total);
  void on_transaction(const records::bs::ReadTransaction& tx);
  std::optional<std::string> nozzle_linked_to(const std::string& order_id);
  void note_pour_shown();
  void note_pour_closed(const std::optional<std::string>& nozzle_id, const std::string& order_id,
                        std::optional<PumpRecordFigures> shown = std::nullopt);
  bool note_unclaimed_record(const PumpRecordFigures& figures);
  bool record_short_of_shown_close(const std::string& nozzle_id, const std::string& order_id,
                                   const PumpRecordFigures& figures);
  bool record_numbered_past_closed_pour(const std::string& nozzle_id, const PumpRecordFigures& figures);
  std::optional<unsigned> records_since_pour_before_newest(const std::string& nozzle_id,
                                                           const PumpRecordFigures& figures);
  ClosedLinkRecord note_closed_link_record(const std::string& nozzle_id, const std::string& order_id,
                                           const PumpRecordFigures& figures);
  bool previous_pour_reading(const std::string& order_id);
  bool record_before_pour_proven(const std::string& nozzle_id, const std::string& order_id);
  bool settle_held_record(const std::string& order_id, std::uint64_t total, bool shown_before);
  enum class RestoredFigures : std::uint8_t { AsRead, Split, AwaitTotal, NotTheOrders };
  RestoredFigures restored_figures(const std::string& order_id, std::uint32_t& volume, std::uint32_t& amount);
  RestoredFigures figures_past_the_preset(const std::string& order_id, std::uint64_t interval, std::uint64_t total_now,
                                          std::uint32_t volume);
  bool previous_pour_record(const std::string& nozzle_id, const std::string& order_id,
                            const PumpRecordFigures& figures);
  void close_pour(const std::string& order_id, std::uint32_t volume, std::uint32_t amount, std::string_view label);
  void on_card(std::uint32_t card_number);
  void on_error_code(std::uint8_t code);
  void on_price_written(bool accepted);
  void on_price_read(std::uint32_t price);
  // `settled_write`: the price of the write out the answer told of, taken off the station's file
  // in the transaction that keeps the price. `unless_set`: kept only where the file holds no
  // price set there and no write out (a price a pour's figures told: keep_price_told_by_pour).
  void keep_set_price(std::uint32_t price, bool written, bool count_known_when_sent = false,
                      std::optional<std::uint32_t> settled_write = std::nullopt, bool unless_set = false);
  // The price the pump's record of the sale `order`'s pour (`volume`, `amount`) tells, where the
  // till has set none on a pump that cannot say its price (see price_told_by_pour): the sale is
  // billed at it (price_sale_as_told) and it is kept for the nozzle (keep_price_told_by_pour).
  std::optional<std::uint32_t> price_told_by_pour(const records::OrderEntity& order, std::uint32_t volume,
                                                  std::uint32_t amount);
  // An amount sale stopped at its preset there tells no one price: the one sale price of the
  // catalogue's history that stops the pour at its volume, where the line's does not.
  std::optional<std::uint32_t> price_stopped_at_preset(const records::OrderEntity& order, std::uint32_t volume,
                                                       std::uint32_t amount);
  bool price_unknown_here(const std::string& nozzle_id);  // no price set there, none read, no write out
  // The price the figures of a pour nobody sold tell, billed at `billed` (see adopt_finished_pour).
  std::optional<std::uint32_t> price_told_by_unsold_pour(const std::string& nozzle_id, std::uint32_t volume,
                                                         std::uint32_t amount, const types::Decimal& billed);
  void price_sale_as_told(records::OrderEntity& order, std::uint32_t told);
  void keep_price_told_by_pour(std::uint32_t price, std::uint32_t volume, std::uint32_t amount);
  void clear_price_write_out(std::uint32_t price);
  void take_up_price_writes(const std::vector<std::string>& nozzle_ids);
  // The pour of `what` found on `nozzle_id` waits for the answer to the price write out there
  // (see PriceWrite): true while one is out, the log naming the wait once a write.
  bool pour_waits_for_price(const std::string& nozzle_id, std::string_view what);
  // The price write out on the answering nozzle settled by `pour`'s figures where they tell the
  // price the pump poured it at (see pour_records_tell_price); else noted as told nothing.
  void settle_price_write_by_pour(const records::NozzleEntity& nozzle, const UnbilledPour& pour);
  void price_write_untold_by_pours(const std::string& nozzle_id);
  void on_held_move_price_record(const records::NozzleEntity& nozzle, const records::bs::ReadTransaction& tx);
  bool price_holds_preset(const std::string& order_id, std::uint64_t volume);
  void settle_set_price();
  // The price writes of the dispenser's nozzles (`nozzle_ids`): a held one goes once the nozzle's
  // count is current, one whose outcome this status does not tell is asked after (see PriceWrite).
  void follow_price_writes(const std::vector<std::string>& nozzle_ids, bool status);
  // The dispenser's nozzles whose price the till has set none of read from the pump (PriceRead).
  void read_unset_prices(const std::vector<std::string>& nozzle_ids, bool status);
  // The price write out on the answering nozzle (of `price`, when given), taken off it as this
  // answer settles it.
  std::optional<PriceWrite> take_price_write(std::optional<std::uint32_t> price);
  // The question that asks the pump what became of the price write on `nozzle_id` (see
  // PriceWrite), to send once the nozzles' state is let go; `write` notes it asked.
  station::DispenserCommand price_write_question(const std::string& nozzle_id, PriceWrite& write);
  types::Result<bool> count_billed_at(const database::Conn& conn, std::optional<std::uint64_t> total);

  const station::CommandContext& ctx_;
  const records::DispenserResponse& response_;
  const FuelingResponseServices& services_;
  std::uint8_t addr_;
  std::optional<std::string> nozzle_;
  // This answer's reading confirmed a counter reset or a new pump: the first of the readings that
  // agreed, where the new series begins (see on_unbilled_total).
  std::optional<std::uint64_t> series_first_;
  std::string side_;
  std::optional<station::DispenserMap::WriteHandle> entry_;
  std::optional<records::DispenserResponse> shown_;  // the answer with the state the station shows
  bool default_pump_ = false;                        // BlueSky or Korvane: the last pour's figures are the display's
  std::optional<records::DispenserProtocolType> protocol_;
  // The figures this answer gave were the check a sale's start began (check_last_pour_figures):
  // the reading they vouch for was current at the start, so the preset goes at it even where the
  // nozzle has been lifted since (the pump calling for the sale).
  bool figures_check_for_sale_ = false;
};

}  // namespace dorvant::usecases

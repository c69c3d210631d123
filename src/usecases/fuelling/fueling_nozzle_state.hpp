#pragma once
// What the fuelling answer path keeps in memory of each nozzle between two answers, shared with
// the start of a pour (by nozzle id, lost with the process; after a restart the pumps are read
// again, and a doubted reading is taken up from the nozzle's record):
//
// - the pump's volume totaliser as last read, and whether it is still current (read while no
//   pour could run there: the pump not delivering and no preset of an open pour on it; no
//   delivery shown on the dispenser and no preset sent since). An order armed while it is
//   current stores it with itself; otherwise the start holds the preset back, asks for the
//   totaliser, and the answer path stores the reading and sends the preset. So a preset never
//   reaches a pump before its order knows the totaliser it was armed at, and a reading taken
//   before or during a pour the station did not see (begun and ended between two polls) never
//   arms the next order.
// - the order armed on the nozzle by the start: its preset, whether its pump acknowledged it (a
//   default-protocol pump is started only then), how many statuses of the nozzle came while it
//   waited for the totaliser or the acknowledgement (only statuses the pump gave after that
//   request went out count: a busy answer path may still hold older ones, answered before the
//   pump could have acknowledged anything), whether the preset went once more for an
//   acknowledgement that did not come, whether its refusal was raised, and the totaliser its
//   order stored at arming: a reading past it proves the pump poured for the order even when
//   the station heard nothing of that pour (the line silent while it ran).
// - the order whose pour the pump has shown (delivering or paused) and, on pumps whose readings
//   carry no amount of their own (Shelf, Azt), the order whose transaction record was asked for
//   at the end of its pour.
// - on a nozzle without an order, or whose order's pour is closed (the sale waits there for its
//   payment), the totaliser reading last found all billed, and a finished pour found at the pump
//   that nobody billed, until the totaliser proves it (see UnbilledPour).
// - a zero preset sent to disarm the pump for an order the till let go of (Genuine has no stop),
//   until the pump answers it, and, when the pump refused it, that the nozzle is still authorised
//   with that order's preset (see NozzleState).
//
//   if (auto total = current_volume_total(ctx, nozzle_id)) ... store it with the order
//   note_order_armed(ctx, nozzle_id, order_id, preset, total);

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "records/equipment_records.hpp"
#include "station/command_context.hpp"
#include "station/port_manager.hpp"
#include "station/shared_state.hpp"
#include "shared/types/clock.hpp"

namespace dorvant::usecases {

// Statuses of a nozzle after which an awaited answer (totaliser, preset acknowledgement,
// transaction record) counts as not coming.
inline constexpr int kNozzleAnswerStatuses = 10;
// Zero presets sent to disarm a pump before its silence counts as a refusal.
inline constexpr int kDisarmSends = 3;

// The clock the answer channel times each answer's stay in its queue on (the machine's steady
// clock, whatever clock the station runs on): whether the pump gave an answer before or after a
// request went out is told on it alone, the request's instant read here against the answer's
// (FuelingAnswerRun::answered_monotonic). The station's clock may run apart from it (a test's
// moves in steps): a status that stood queued 0.2 s while it moved on 2 s would be dated 1.8 s
// after the pump gave it.
// A unit test of the answer path gives it a clock of its own (set_answer_clock; none: the steady
// clock again), moved only by the answers it gives: the gaps the path judges are then the ones
// the test makes, never a thread held up by a busy machine.
using AnswerClock = types::MonotonicTime (*)();
void set_answer_clock(AnswerClock clock);
types::MonotonicTime answer_clock_now();

// The pump's time between two answers of a dispenser past which the line counts as having been
// silent: a pour shown running before it may have ended unheard, and the pump poured again; a
// nozzle idle before it may have poured unheard (see current_volume_total).
inline constexpr std::chrono::seconds kUnheardGap{1};
// A shorter silence is no proof that an idle nozzle did not pour: a pour keyed at the pump may
// begin and end in a few unanswered requests, or between two polls of a core starved that long.
// A request the pump leaves unanswered holds the line for the link's wait for an answer (100 ms)
// in the place of an exchange, so the dispenser's next answer comes later than its regular cycle
// by about that: later by kAnswerLostLag or more, the nozzle may have poured unheard since the
// answer before, however short the silence (see unheard_between).
inline constexpr std::chrono::milliseconds kAnswerLostLag{50};

// When a dispenser last answered, on answer_clock_now() as the pump gave it, and the regular time
// between its answers (a running mean, held to twice itself at each step: a silence moves it
// little, a line that answers slower from now on moves it there in a few answers).
struct AnswerTimes {
  types::MonotonicTime at{};
  std::chrono::nanoseconds cycle{0};  // none yet: only a gap of kUnheardGap counts
  // The port's count of answers left unread on the line as of that answer
  // (DispenserResponse::unread): a later answer that counts more follows answers nobody read, a
  // silence to the nozzles however regular the line's pace (the pump may have poured unheard, and
  // told so in them), while that is rare on the line (unread_silence).
  std::uint64_t unread = 0;
  // Of the dispenser's last 8 answers, those after which the count had moved (a bit each, the
  // latest lowest).
  std::uint8_t unread_moves = 0;
};

// A line that leaves bytes unread behind most answers (a transceiver that glitches a byte as it
// turns around, a pump that pads its answers) tells nothing by it: an answer after bytes left
// unread is a silence only while at most kUnreadSilenceMoves of the dispenser's last 8 answers,
// itself among them, came after some. A burst of late answers cleared unread moves the count on
// one answer or two, and is still a silence; on a line that moves it on most answers, only a gap
// past the regular cycle is (unheard_between), and answers the line gave unread there go unheard.
inline constexpr int kUnreadSilenceMoves = 3;

// Whether the answer whose count of bytes left unread is `unread` follows answers nobody read
// (see kUnreadSilenceMoves), with `times` moved on to it.
bool unread_silence(AnswerTimes& times, std::uint64_t unread);

// Whether an idle nozzle of the dispenser may have poured unheard between its answer `last` and
// `at` (an answer, or now): a gap of kUnheardGap, or one past the dispenser's regular cycle by
// kAnswerLostLag.
bool unheard_between(const AnswerTimes& last, types::MonotonicTime at);

// By side id.
struct LastAnswers : station::Guarded<std::map<std::string, AnswerTimes>> {};

LastAnswers& last_answers(host::ManagedState& state);

struct ArmedOrder {
  std::string order_id;
  std::optional<station::DispenserCommand> held_preset;  // sent once the totaliser is stored
  std::optional<station::DispenserCommand> preset;       // the order's preset, as sent
  bool preset_acknowledged = false;
  // A start has gone out for it (a pump that pours a sale only on the station's start: all but
  // Shelf and Genuine): before that, the pump cannot have poured for it.
  bool start_sent = false;
  // When this run of the core last handed the start to the line, on answer_clock_now() (none:
  // not yet, or a start gone out before a restart). It waits in the port's queue behind what was
  // handed before it, so until the line has carried a start since (DispenserResponse::no_start_for)
  // the pump has not had it (FuelingAnswerRun::start_may_have_reached).
  types::MonotonicTime start_handed_at{};
  // The start handed to the line now (`at`, on answer_clock_now()): both of the above.
  void note_start_handed(types::MonotonicTime at) {
    start_sent = true;
    start_handed_at = at;
  }
  // When its preset was first handed to the line, on answer_clock_now() (none: not yet, or a
  // pour taken up after a restart): an answer the pump gave before then was given before the pump
  // could have had the preset, so it shows no pour of the order's, on any pump.
  types::MonotonicTime preset_sent_at{};
  bool preset_resent = false;
  // A pour the pump showed running once the preset had gone and before the order's start went out,
  // on a pump that pours a sale only on the station's start (BlueSky, Korvane, Sanki, Azt): keyed
  // at the pump as the preset reached it, none of the order's (FuelingAnswerRun::pour_before_the_start);
  // and once it has ended (its figures read on the idle nozzle; on Sanki and Azt a status shows it
  // ended, its record held), the totaliser is read to bill it. An answer to the preset meanwhile
  // says nothing of whether the pump holds it.
  bool met_pour = false;
  bool met_pour_ended = false;
  bool refusal_raised = false;
  int statuses = 0;
  // When the request it waits on (totaliser, preset) went out, on answer_clock_now().
  types::MonotonicTime waiting_since{};
  std::optional<std::uint64_t> armed_total;  // the totaliser its order stored, once stored
  int unheard_checks = 0;                    // idle statuses since its totaliser was last read against it
  // The last reading the pump gave while the preset was held and the pump's figures of its last
  // pour were still to be checked after a silence: held back for them. Figures the same as before
  // the silence vouch for it, and the preset goes at it (FuelingAnswerRun::check_last_pour_figures);
  // any other answer to the check, a reading not believed or short of an unsold pour, or a
  // delivery shown since, drops it.
  std::optional<std::uint64_t> checked_total;
  // That reading once the figures vouched for it: the preset goes at it with the dispenser's next
  // answer, when the line gave nothing unread between (the figures may have been the first of a
  // burst of late answers, the pump's later ones, given after a pour, left on the line behind
  // them); after answers left unread it is held back for the figures read again, and a delivery
  // shown drops it (FuelingAnswerRun::take_vouched_presets).
  std::optional<std::uint64_t> vouched_total;
  // The reading the readings alone do not vouch for as a pour (NozzleState::move_held_to_figures)
  // that the pump's figures of its last pour were asked for after, while the preset waited: the
  // figures then read decide whether the move is billed before the sale is armed at it (see
  // FuelingAnswerRun::arm_held_preset).
  std::optional<std::uint64_t> held_move_checked;
  // On a pump whose figures of its last pour are not read on an idle nozzle (Sanki's numbered
  // record, the BlueSky and Korvane display), they are asked for that reading alone, for the sale
  // (FuelingAnswerRun::held_move_needs_record): how many times (kRecordAsks at most; a pump that
  // gives none leaves the move to the totaliser), whether they answered, and, when they did, the
  // volume of them that may hold the move (those of the newest billed pour, or empty; none: a pour
  // the billed ones do not show, billed).
  int held_move_asks = 0;
  bool held_move_answered = false;
  std::optional<std::uint32_t> held_move_figures;
  // The figures so read when they are neither (a pour the billed ones do not show), or, where the
  // figures are read idle, those the check begun for the sale read (held_move_needs_figures): its
  // volume, amount and, on Sanki, number. More than the move, that pour began below the billed reading and
  // is billed whole from there before the sale is armed (FuelingAnswerRun::arm_held_preset).
  struct HeldMoveRecord {
    std::uint8_t snr = 0;
    std::uint32_t volume = 0;
    std::uint32_t amount = 0;
  };
  std::optional<HeldMoveRecord> held_move_record;
  // On Sanki, a numbered record the pump gave while the preset waited, before such a reading, that
  // is not the newest billed pour's nor empty: the pump's last pour, made before the sale. The pump
  // closes a record once it is read, so an empty record asked for after it says nothing of that
  // pour: where the answer to the ask is empty (or none came), it stands for the held move's record.
  std::optional<HeldMoveRecord> record_before_held_move;
};

// A price written to a nozzle's pump (write_nozzle_price). It goes out only while the till holds
// a current reading of the nozzle with every pour up to it billed (`sent`: until then it is held
// back), so every pour found past a reading later came after it. Once out, its outcome is the
// pump's own answer to it: an acceptance keeps the price, a refusal keeps the one before. An
// answer that may be another request's (a late one landing in its window, on a pump whose answers
// do not name the request) or none at all is an unknown outcome, never a refusal nor an
// acceptance: the pump is asked (its price read, or on a pump that cannot say its price the
// write sent again on a drained line, whose own answer tells: there only while the till knows the
// count, a pour found since telling it first by its figures, see pour_records_tell_price), and
// the pours found on the nozzle meanwhile wait to be billed until it has answered: those found
// past a reading, those the pump shows pouring (adopted only once it has answered; until then the
// pour is read back from the totaliser once it ends) and the move a sale waiting for the
// totaliser would bill before its arming (the sale's preset waits too). A write out is kept in the station's file
// before its bytes go (write_nozzle_price, follow_price_writes) and taken off with what the
// pump's own answer told, so a core stopped after the write went and before its answer came
// finds it at its start (FuelingAnswerRun::take_up_price_writes): an unknown outcome, asked
// after as one left unanswered. A core stopped before the bytes went leaves it so all the same,
// "maybe out", never "not out" while it went.
struct PriceWrite {
  station::DispenserCommand command;
  bool sent = false;
  // When it (or the question after it) last went out, on answer_clock_now(), and the statuses
  // the pump answered to requests sent since.
  types::MonotonicTime asked_at{};
  int statuses = 0;
  int asks = 0;
  bool pours_told = false;  // the log has named the pours waiting for its answer
  // On a pump whose record of a pour tells the price it poured at (pour_records_tell_price): the
  // pours found since told nothing of it (figures of neither price, none read, a sale waiting on
  // the move), so the write is sent again to ask, the count known or not; and the log has named
  // the write held for the count.
  bool pours_told_nothing = false;
  bool held_for_count = false;
  // The pump's record of its last pour asked for a sale whose preset waits on a move past the
  // billed reading (FuelingAnswerRun::price_holds_preset): how often, and the reading and the
  // billed one it was asked at.
  int record_asks = 0;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> record_asked_at{};
};

// The price a nozzle's pump holds where the till has set none there (none accepted nor read:
// find_nozzle_set_price), on a pump that can say its price (reads_unset_price). A pump keeps its
// price until a write of another is taken, whatever the catalogue says meanwhile, so the till
// reads it from the pump as it first meets the nozzle (FuelingAnswerRun::read_unset_prices) and
// keeps the answer as a price the pump gave (keep_set_price): the sales there are priced at it
// from then on (pump_held_price). No write goes to the nozzle while the read is out, so its answer
// is the pump's price before any write, never taken for a write's outcome. Asked again after
// kPriceWriteStatuses statuses the pump answered to requests sent after it; a pump that answers
// it with no price, or not at all to kPriceReadAsks asks, leaves the nozzle as before (`untold`),
// its writes free to go.
struct PriceRead {
  bool file_read = false;  // the station's file read for a price set there
  bool known = false;      // a price set there is kept (the file's, or one kept since)
  bool out = false;        // asked, the pump's answer not had
  bool untold = false;     // the pump gave none (answered with none, or left it unanswered)
  types::MonotonicTime asked_at{};
  int statuses = 0;
  int asks = 0;
};

// A finished pour the pump reports on a nozzle where no order's pour runs (a record, or a
// totaliser that moved with no pour shown): the pump poured while the station did not hear it. The totaliser
// proves it: it stands past the billed reading. When it stands past by exactly the volume of the
// pump's last pour, the pour is billed from the pump's figures; otherwise (more than one pour, or
// figures that never come) the difference is billed at the nozzle's price.
struct UnbilledPour {
  std::optional<std::uint32_t> volume;  // the pump's figures of its last pour, once read
  std::uint32_t amount = 0;
  std::optional<std::uint8_t> record_number;  // a Sanki record's transaction number
  bool figures_after_total = false;           // the figures were read after that totaliser
  std::optional<std::uint64_t> total;         // the totaliser read while no order's pour ran there
  std::uint64_t billed = 0;                   // the reading up to which every pour is billed (with total)
  int figure_asks = 0;                        // the figures asked for since the totaliser showed it
  // When they were last asked for, on answer_clock_now(): an answer the pump gave before that says
  // nothing of theirs (an answer path running late takes several such readings in a row).
  types::MonotonicTime figures_asked_at{};
  // The totaliser went below what its series reached and began a new one (a pump replaced or its
  // counter reset): only a pour whose figures are that whole reading (a counter that began at 0)
  // is billed; the rest of the reading is counted before this till's record.
  bool new_series = false;
  // A status given after the figures showed the nozzle idle. Empty figures are a Genuine pump's
  // word that it never poured only then: asked as a pour begins, it gives that pour's figures (0
  // so far), so a move they would hold as no pour waits for such a status (`set_awaits_idle`), and
  // a delivery shown first is that pour (see FuelingAnswerRun::empty_figures_await_idle).
  bool idle_after_figures = false;
  bool set_awaits_idle = false;
  // A status given after the figures showed nothing running there, the nozzle hung up or not.
  // Figures that show a pour begun below the billed reading are believed only once such a status
  // came (`begun_below_awaits` until then) and a totaliser read after it stood at the reading they
  // were held against (`begun_below_at`, asked for: `begun_below_total_asked`; stood:
  // `begun_below_stood`): read as a pour keyed at the pump has just begun, they are its running
  // figures, and the totaliser moves on (see FuelingAnswerRun::begun_below_awaits_idle).
  bool quiet_after_figures = false;
  bool begun_below_awaits = false;
  std::optional<std::uint64_t> begun_below_at;
  bool begun_below_total_asked = false;
  types::MonotonicTime begun_below_asked_at{};  // on answer_clock_now(): a reading given before says nothing
  bool begun_below_stood = false;
  // A Sanki side's record names the nozzle in hand, else the side's first: asked for this nozzle's
  // figures, the side answered with another nozzle's record while none was in hand (when, on
  // answer_clock_now()). The pump keeps a finished pour's transaction open, its status telling so,
  // until that transaction is read and closed, and one of this nozzle's would be read as its own:
  // no pour of it was open then (see FuelingAnswerRun::side_record_stands_for).
  std::optional<types::MonotonicTime> side_record_elsewhere_at;
};

// A fresh pour record that keeps only the pump's figures of its last pour already read (a numbered
// record is not given twice), for a new series whose first pour may be that one.
inline UnbilledPour unbilled_keeping_figures(const std::optional<UnbilledPour>& from) {
  UnbilledPour kept;
  if (from) {
    kept.volume = from->volume;
    kept.amount = from->amount;
    kept.record_number = from->record_number;
  }
  return kept;
}

// A totaliser reading not believed (see fueling_answer_belief.cpp), and the readings since that
// agree with it: it counts once kTotaliserConfirmReadings of them came over kTotaliserConfirmTime.
// Kept on the nozzle's record as well (the times on the station's clock), so a core started again
// takes it up from there.
struct DoubtedTotal {
  std::uint64_t first_volume = 0;  // the first of them
  std::uint64_t volume = 0;        // the newest agreeing reading (past the protocol's width when it wrapped)
  types::MonotonicTime first_seen{};
  types::MonotonicTime last_seen{};
  int readings = 0;
  types::UtcTime first_at{};  // first_seen and last_seen on the station's clock
  types::UtcTime last_at{};
  // Doubted by this process, its dispenser heard since with no gap of kUnheardGap: a pour made
  // since would have shown on its statuses or in the pump's figures of its last pour.
  bool heard = true;
  // Readings in a row since its newest agreeing one that the record's reach believes: two refute
  // a count doubted past the reach (a false answer may be the count the record reached). Where the
  // pump went unheard since the count was doubted (`heard` false, or `taken_up`), readings at the
  // very count the record reached refute it only once they have stood kTotaliserConfirmTime since
  // the first of them (`refuting_since`): false answers repeat that count, and a pour keyed while
  // the core was away is on the doubted count.
  int refuting = 0;
  std::optional<types::MonotonicTime> refuting_since{};
  // Taken up from the nozzle's record by a core started after the one that doubted it.
  bool taken_up = false;
  // When the first of the readings in a row since its newest agreeing one that lag behind that
  // one, at or past its first, came (none: no such reading since).
  std::optional<types::MonotonicTime> lagging_since{};
  // Its newer agreeing readings given up for readings that went on from its first one instead (see
  // FuelingAnswerRun::believed_total): the move past that first reading is held to the pump's
  // figures of its last pour once it is confirmed, as one past a doubt heard through.
  bool stepped_back = false;
  // The pump's figures of its last pour asked for to decide that (a pump that gives them on an
  // idle nozzle, none read since the start): how many times, kRecordAsks at most.
  int figures_asks = 0;
  // The pump's figures of its last pour read after each silence since it was doubted where they
  // were other than those before it (a pour nobody's sale poured, ended in the silence), in the
  // order read; held by this process alone (a doubt taken up after a restart has none). Where a
  // doubted drop is refuted and a pour is then found begun below the billed reading, they tell
  // whether the pours before that one began at the drop's count (see
  // FuelingAnswerRun::drop_begun_pours).
  std::vector<std::uint32_t> silence_pours{};
};

// Hundredths of a litre a second a nozzle pours at most unless a bound of its own is set (the
// default, 300 l/min), the whole litres a minute a bound of its own may be, and the seconds added
// to the time since the nozzle was last read before a reading is held to it.
inline constexpr std::uint64_t kNozzleFlowBound = 500;
inline constexpr std::uint32_t kNozzleFlowLitresAMinute = 300;
inline constexpr std::uint32_t kNozzleFlowMinLitresAMinute = 1;
inline constexpr std::uint32_t kNozzleFlowMaxLitresAMinute = 1000;
inline constexpr std::int64_t kNozzleFlowSlackSeconds = 10;
// Readings that agree with a doubted one, and the time they span, before it counts.
inline constexpr int kTotaliserConfirmReadings = 3;
inline constexpr std::chrono::seconds kTotaliserConfirmTime{5};

// How far a nozzle bound to `litres_a_minute` could pour in `elapsed` (hundredths, rounded up),
// the slack included.
std::uint64_t totaliser_flow_bound(std::chrono::nanoseconds elapsed,
                                   std::uint32_t litres_a_minute = kNozzleFlowLitresAMinute);

// A reading held against the record: believed, and the count it stands for (read past the
// protocol's width when it wrapped).
struct TotaliserBelief {
  bool believed = false;
  std::uint64_t volume = 0;
};
// `raw` as the pump sent it against the record's `reach` (none: nothing to hold it to), with the
// `bound` it may stand past it, the protocol's totaliser `width` (none: not known).
TotaliserBelief believe_reading(std::uint64_t raw, std::optional<std::uint64_t> reach, std::uint64_t bound,
                                std::optional<std::uint64_t> width);

// One count the nozzle's idle totaliser answered, the answers in a row that gave it and when the
// first of them came, on answer_clock_now().
struct StandingTotal {
  std::uint64_t volume = 0;
  int answers = 0;
  types::MonotonicTime since{};
};

// A reading held until it stands: answered again in a row since this process first had it (when,
// on answer_clock_now(), and how many times). It stands once answered kTotaliserConfirmReadings
// times over kTotaliserConfirmTime, as a doubted reading must be to be confirmed.
struct StandingReading {
  std::optional<std::uint64_t> total;
  types::MonotonicTime since{};
  int readings = 0;
  // One more answer of `total` (a new tally where it is another): true once it stands, the tally
  // then cleared. `began` is set when the tally began at this answer.
  bool stands(std::uint64_t answered, bool* began = nullptr);
  void reset() { total.reset(); }
};

struct NozzleState {
  std::optional<std::uint64_t> volume_total;
  std::optional<DoubtedTotal> doubted_total;
  // The doubt a doubted answer that did not agree with it took the place of (kept behind it on the record, so a
  // restart takes it up, and while readings agree with the newer one): a reading that goes on from it takes it
  // up again when it stood past the record's reach, so false answers after a counter set do not hide the set.
  std::optional<DoubtedTotal> superseded_doubt;
  std::optional<types::UtcTime> believed_at;  // when a reading was last believed
  bool total_current = false;
  // Since the line last came back (the core's start, a silence) no count has stood yet, and the
  // count the idle totaliser has answered in a row since then, how many times, and when the first
  // of those answers came: a price goes to the pump only once its count stands so (see
  // note_standing_answer).
  bool count_to_stand = true;
  std::optional<StandingTotal> standing_total;
  // The line was silent a while, and no status the pump gave since shows the nozzle idle: the
  // status the answer path holds is from before the silence, and a pour keyed at the pump in it
  // may run still (its totaliser answering the count before it until it ends). No reading is
  // current, nor arms a held preset, until such a status (FuelingAnswerRun::note_status_after_gap);
  // `idle_status_since` is when the first answer after the silence came, on answer_clock_now().
  bool idle_status_due = false;
  types::MonotonicTime idle_status_since{};
  int statuses_since_total_asked = kNozzleAnswerStatuses;  // the first idle status asks
  // The nozzle's own last status showed it out of its holder, armed, delivering or in error (a
  // Shelf or Azt dispenser answers on each nozzle's address; see take_nozzle_status), and, of
  // those, delivering (started or paused); `status_at` is when it was given, on
  // answer_clock_now().
  bool status_busy = false;
  bool status_delivering = false;
  types::MonotonicTime status_at{};
  std::optional<ArmedOrder> armed;
  std::optional<std::string> shown_order;
  // A pour found here without an order is being adopted into one (FuelingAnswerRun::adopt): a
  // sale is not started on the nozzle until its order is linked.
  bool adopting = false;
  // The price the till last set on the nozzle's pump is pending (set before the till knew the
  // count; see save_nozzle_set_price): settled at the next current reading. None: not read from
  // the station's file yet.
  std::optional<bool> set_price_pending;
  // The price the till last wrote to the nozzle's pump, until the pump's own answer tells what
  // became of it (see write_nozzle_price).
  std::optional<PriceWrite> price_write;
  bool price_write_read = false;  // the station's file read for a write left out (take_up_price_writes)
  // The price the pump holds, read from it where the till has set none there (see PriceRead).
  PriceRead price_read;
  // A write asked for while `price_write` was out, its outcome unknown, and the count not known:
  // held behind it, until its answer came (then held for the count as any).
  std::optional<station::DispenserCommand> price_write_next;
  // The order whose pour's record is asked for (FuelingAnswerRun::await_record), and how many
  // times: past kRecordAsks its reading closed the pour, the record asked for in vain.
  std::optional<std::string> record_order;
  int record_asks = 0;
  // Beside that order so closed, the pump's figures of its last pour were asked for a price write
  // held for the count (FuelingAnswerRun::figures_asked_for_held_write): a record given from then
  // on is the sale's only when it carries the figures it was billed at.
  bool record_order_closed_for_good = false;
  std::optional<std::uint64_t> billed_total;  // a reading found all billed (no order's pour running)
  // The pump showed a pour on the nozzle while no order's pour ran there (a delivery, then its
  // figures; none on the nozzle, or its sale's preset held back for the totaliser, which the pump
  // has not had), since a reading was last found all billed: the largest figures it gave of it. The
  // totaliser stands past the billed reading by at least as much once that pour has ended, so a
  // reading short of it is stale (a lagging or false answer): never found all billed, current, or
  // an arming, until the pump reads past it (see reading_short_of_unsold_pour).
  bool unsold_delivery_shown = false;
  std::uint32_t unsold_poured = 0;
  // A reading past the billed one yet short of that pour, answered again in a row since this
  // process first had it (when, on answer_clock_now(), and how many times): a stale answer does
  // not stand; one that stands as a doubted reading must to be confirmed is the count, the counter
  // set back before that pour (see stale_after_unsold_pour).
  StandingReading short_total;
  // A reading past the end of a pour adopted as it ran whose end no reading shows, the pump's
  // figures of its last pour that pour's own: it may be the count before that pour, an answer
  // lagging behind it. Answered again in a row since this process first had it (when, on
  // answer_clock_now(), and how many times): billed once it stands as a doubted reading must to be
  // confirmed (see FuelingAnswerRun::may_lag_behind_adopted_pour).
  StandingReading lag_total;
  // The pump's figures of its last pour (their volume), on a pump that gives them on an idle
  // nozzle (Genuine), as read where no order's pour ran, and a count its totaliser stood at by
  // then (a reading found all billed, the figures read before it and the pump given no preset and
  // shown pouring nowhere between: `seen_pour_fresh`). Figures that differ later are a pour that
  // ended since: the totaliser stands past that count by their volume at least. After a
  // silence the pump may have poured unheard, and its totaliser's answer is no proof that it did
  // not (a stale one is a count the record reached): no reading is current there until the
  // figures have been read again and held against these (FuelingAnswerRun::check_last_pour_figures).
  //
  // So each pour is billed once, to the order that made it: a sale is never armed at a count that
  // a pour the pump reports since that count could have moved past, and the pour no sale explains
  // is one recovered order (the reading past it bills it before the sale is armed there).
  std::optional<std::uint32_t> seen_pour;
  std::uint64_t seen_pour_at = 0;
  bool seen_pour_fresh = false;
  // `seen_pour_at` is a count of the record's current series. Once a new series begins (the
  // counter set or reset), the pour the figures show, and any pour since they were read, may have
  // run across the counter's new start: no count of the new series bounds it, and other figures
  // read later are no proof of a pour past any reading of it (forget_seen_pour_count). The same
  // figures still show that no pour ended since; figures read again bound the count once more.
  bool seen_pour_bound = false;
  std::optional<std::uint64_t> seen_pour_asked_at;  // the billed reading they were last asked at
  bool pour_check_due = false;
  int pour_check_asks = 0;
  // The check under way was begun by a sale's start, the line heard all the while (see
  // volume_total_to_arm_at): it says nothing of a silence, so a doubt's hearing and gap_vouched
  // stay as they are, whatever it finds.
  bool pour_check_for_sale = false;
  // The pump gave no figures of its last pour when a sale's start last asked for them (kRecordAsks
  // times): the starts after it arm at the reading they hold, as before any figures were read,
  // until the pump gives figures again.
  bool figures_unanswered = false;
  // The figures read after the line's last silence, or this process's start, are those read before
  // it: no pour ended unheard there but one of the very same figures, so a doubt kept from before
  // it counts as heard through (DoubtedTotal::heard), as one this process heard would.
  bool gap_vouched = false;
  // An idle reading is held against the nozzle's record before a sale may be armed at it: it
  // becomes current only once found all billed (what it stands past the billed pours billed).
  bool billed_check_due = false;
  std::optional<UnbilledPour> unbilled;
  // A reading believed past the record's reach that the readings alone do not vouch for as a pour:
  // - believed while a count doubted past it, the line heard through, stood (see
  //   DoubtedTotal::heard): the pump claimed another count just before, so the move may be its
  //   counter set twice rather than a pour;
  // - believed only across the protocol's wrap (the pump sent a count below the reach): a zero or
  //   stale answer after the counter was set just below its wrap lands there too;
  // - believed while the pump's figures of its last pour, to be read again after a silence or the
  //   core's start (pour_check_due), had not answered yet: the counter may have been set in the
  //   silence or while the core was away, as a pour may have been keyed then (`move_held_for_check`).
  //   Figures other than those read before show a pour that ended there, and let the move go
  //   (FuelingAnswerRun::check_last_pour_figures); the same ones hold it as one past a doubt heard
  //   through.
  // Until a reading is found all billed, the move is billed only where the pump's figures of its
  // last pour show a pour the billed ones do not (see FuelingAnswerRun::moved_without_a_pour).
  std::optional<std::uint64_t> move_held_to_figures;
  bool move_held_for_check = false;
  // The held reading was believed across the wrap (the pump sent a count below the reach): a zero
  // or stale answer after the counter was set just below its wrap reads so. The one rule: such a
  // reading becomes the base the pump is measured from only once the pump's figures of its last
  // pour have decided it, and only while no reading after it shows it false:
  // - it is kept on the nozzle's record only once they have (a pour they make whole, billed from
  //   the record's billed reading, its arming and volume reaching it; a move they show was none,
  //   a series begun there as one begun across the wrap), never before
  //   (FuelingAnswerRun::on_unbilled_total);
  // - a move they do not make whole (a pour nothing billed explains, short of the move, or no
  //   figures) is billed from the totaliser only once the reading stands
  //   (FuelingAnswerRun::wrap_move_stands_short): a false answer past a pour keyed on the set
  //   count does not, and that pour is billed from its figures by the reading after it;
  // - a reading short of a series begun across the wrap, on from the count the series before
  //   reached, takes that count up again (FuelingAnswerRun::believed_total);
  // - a sale waiting for its count is armed at a move they show was none only once the reading
  //   stands (FuelingAnswerRun::held_move_without_a_pour): its pour would take the series past
  //   the pump's count, and no reading after it could then show the zero false;
  // - the confirming reading of a doubted count, on from it across the wrap, is held so too.
  // So a core started after a stop measures the pump from the last reading vouched for: the true
  // reading then, short of the zero's place, is a move from the set count, a pour keyed while the
  // core was down billed once, whole, as any such pour; past that place, it goes on from it.
  bool move_held_across_wrap = false;
  // Such a reading billed from the totaliser only once it stands (see
  // FuelingAnswerRun::wrap_move_stands_short): answered again in a row since this process first
  // had it (when, on answer_clock_now(), and how many times).
  StandingReading wrap_total;
  // On a pump whose figures of its last pour are not read on an idle nozzle (Sanki, BlueSky,
  // Korvane), the line went unheard (a silence of kUnheardGap, or this process's start) since a
  // reading was last found all billed: a move past the reach believed now may be the counter set meanwhile as well
  // as a pour keyed then, and is held to the figures the check of a move past the billed pours reads
  // (on Sanki its numbered record), as a move past a doubt heard through is.
  bool move_held_after_gap = false;
  // A doubted drop (its first reading) refuted by readings past the reach (`reach`, the count the
  // record reached then), nothing billed since: a counter reset while its drop was doubted reads
  // so once the pours keyed on the reset count while the core was away take it past the reach.
  // Where a pour is then found begun below the billed reading and the pump's numbered record shows
  // pours before it since the newest billed one (see FuelingAnswerRun::drop_begun_pours), those
  // pours began at the drop's count.
  struct RefutedDrop {
    std::uint64_t drop = 0;
    std::uint64_t reach = 0;
    std::vector<std::uint32_t> silence_pours{};  // the doubt's DoubtedTotal::silence_pours
  };
  std::optional<RefutedDrop> refuted_drop;
  // The display's figures of the last pour (BlueSky, Korvane: given on the fuelling read only),
  // asked for an idle nozzle whose readings stand behind a doubt that went across the wrap (see
  // FuelingAnswerRun::believed_total), and their volume once they answered. Forgotten once a reading
  // is found all billed, or a delivery is shown.
  bool doubt_figures_asked = false;
  std::optional<std::uint32_t> doubt_figures;
  // The pump's figures of its last pour asked for when a doubted drop took the place of an earlier
  // one (the earlier kept behind it: see FuelingAnswerRun::believed_total), on the fuelling read
  // (BlueSky, Korvane) or as the record where they are read idle, and their volume once they
  // answered: read after the newer doubt's first reading. Forgotten as doubt_figures are, and once
  // a reading is believed or a count confirmed.
  bool drop_figures_asked = false;
  std::optional<std::uint32_t> drop_figures;
  // The order a zero preset went out to disarm the pump for, while its answer is awaited (sent
  // again after kNozzleAnswerStatuses statuses of the nozzle without one, kDisarmSends times in
  // all), and the order whose zero preset the pump refused (or never answered): the pump still
  // holds that order's preset and runs it on the next lift, until it pours or takes a preset
  // again. A sale armed on the nozzle ends both: its preset takes the place of that one.
  std::optional<std::string> disarm_order;
  int disarm_statuses = 0;
  int disarm_sends = 0;
  int disarm_answers_before = 0;  // answers still due to the order's own preset, which went before
  std::optional<std::string> still_armed_order;
  // The sale last armed on the nozzle before the start-up, gone without a litre poured: its pump
  // may still hold its preset (the core stopped before the disarm reached the line). Taken off on
  // the nozzle's first status, unless a pour runs there or a new sale's preset takes its place.
  std::optional<std::string> left_preset_order;
  // When the nozzle was moved to another tank (save_nozzle, on answer_clock_now()), while no
  // totaliser reading the pump gave since has been kept on its record: the next idle reading given
  // after it is kept even when it is the one found all billed, as the reading the new tank's pours
  // begin at (see repositories::keep_nozzle_tank_move); one given before it is read again.
  std::optional<types::MonotonicTime> tank_moved_at;
};

// The reading stands short of a pour the pump showed on the nozzle, nobody's sale on it, since its
// reading was last found all billed (NozzleState::unsold_poured).
inline bool reading_short_of_unsold_pour(const NozzleState& nozzle, std::uint64_t total) {
  return nozzle.unsold_poured > 0 && nozzle.billed_total && total < *nozzle.billed_total + nozzle.unsold_poured;
}

struct FuelingNozzles : station::Guarded<std::map<std::string, NozzleState>> {};

FuelingNozzles& fueling_nozzles(host::ManagedState& state);

// The totaliser an order armed on the nozzle now stores with itself: the last reading while it
// is current, none otherwise. A sale is armed only at a reading taken since the line last
// answered again: never at one kept from before a silence (the pump may have poured unheard in
// it) nor from before a restart (the memory is new). So while the nozzle's dispenser (`side`)
// has not answered for kUnheardGap, no reading is current; its first answer after such a gap
// ends the currency of every reading of its nozzles (FuelingAnswerRun::note_answer_gap), and a
// reading taken since becomes current only once a status given since shows the nozzle idle and
// the reading is held against the nozzle's record.
std::optional<std::uint64_t> current_volume_total(const station::CommandContext& ctx, const std::string& nozzle_id,
                                                  const std::optional<std::string>& side = std::nullopt);

// The totaliser a sale started on the nozzle now is armed at (`armed`): the current reading,
// unless the pump gives the figures of its last pour on an idle nozzle (read by this process).
// Then the current reading is `to_check`: the start asks for those figures, and the preset goes at
// it once they are the ones read before (a pour shown by no status, keyed between two answers,
// would show there); other figures have the totaliser read again.
struct ArmingTotal {
  std::optional<std::uint64_t> armed;
  std::optional<std::uint64_t> to_check;
};
ArmingTotal volume_total_to_arm_at(const station::CommandContext& ctx, const std::string& nozzle_id,
                                   const std::optional<std::string>& side);

// A reading of the nozzle's totaliser; current when the pump was not delivering.
void note_volume_total(const station::CommandContext& ctx, const std::string& nozzle_id, std::uint64_t total,
                       bool current);

// The start armed an order on the nozzle with its preset and the totaliser it stored; without
// one the preset waits for the totaliser. A preset that goes at once ends the reading's
// currency (see note_preset_sent).
void note_order_armed(const station::CommandContext& ctx, const std::string& nozzle_id, const std::string& order_id,
                      const station::DispenserCommand& preset, std::optional<std::uint64_t> armed_total,
                      std::optional<std::uint64_t> to_check = std::nullopt);

// A zero preset goes to the nozzle's pump to take the order's preset off it (Genuine); its
// answer tells whether the pump is still authorised. Called before the order's armed state on the
// nozzle is dropped: an answer its own preset still owes comes first on the line.
// `preset_answered`: the order's own preset owes no answer any more (it had one, or it was given up
// on), so the next answer to a preset is the zero preset's.
void note_disarm_sent(const station::CommandContext& ctx, const std::string& nozzle_id, const std::string& order_id,
                      bool preset_answered = false);

// The command that takes a preset the pump still holds off it, for a sale that is gone: a stop on
// Shelf (its pump takes the preset back), a zero preset on the others (Genuine has no stop; the
// other pumps keep a preset across a stop, which only ends a pour). A zero preset is sent after
// note_disarm_sent, so that its answer is awaited.
station::DispenserCommand disarm_command(records::DispenserProtocolType protocol);

// A preset goes to the nozzle's pump: it may pour from now on, even between two polls, so the
// reading kept stops being current (its order stored it) and is read again once the nozzle is
// idle with no open pour. Called with the nozzle's state held.
void note_preset_sent(NozzleState& nozzle);

// The till knows the nozzle's count: it holds a current reading of it (the line answering on side
// `side`) that stands (count_stands: not one stale answer after the line came back), and the
// nozzle's record bills every pour up to that reading. Not known when the store cannot tell.
bool nozzle_count_known(const station::CommandContext& ctx, const std::string& nozzle_id,
                        const std::optional<std::string>& side);

// The till writes `command` (a price) to the nozzle's pump. The invariant: a price goes to a pump
// only while the till knows the nozzle's count (nozzle_count_known), so every interval of the
// nozzle's record between two readings is poured at one price, the one the pump held at its
// start or the one written since (a pump takes a price only idle, and every pour up to the
// reading is billed). A write asked for before that (after a start or a silence, the count not
// read yet) is held back, the pump keeping the price it has, and goes once a current reading is
// billed (FuelingAnswerRun::follow_price_writes); a core stopped meanwhile never sends it. Its
// outcome is the pump's own answer to it (see PriceWrite): on a pump whose answers name no request
// (Shelf, Genuine, Azt) it goes on a drained line, so that an answer in its window is its own.
// The second invariant: a write that goes is kept as out in the station's file before its bytes
// are handed to the line (keep_price_write_out), and taken off only with what the pump's own
// answer told, so no core, stopped at any point, takes a write that may have gone for one that
// did not.
types::Result<void> write_nozzle_price(const station::CommandContext& ctx, const std::string& nozzle_id,
                                       records::DispenserProtocolType protocol, station::DispenserCommand command);

// Held over the keeping of a write as out, its taking into the nozzle's memory and its hand-over
// to the line, by whoever puts a write on the line (the staff's command, a held write let go): so
// the write the file keeps out is always the one the memory follows and the line got last, and a
// core started again never asks the pump about (on Azt, sends again) a write another superseded.
std::mutex& price_write_order();

// The write of `price` to the nozzle's pump kept in the station's file as out (see PriceWrite),
// before its bytes are handed to the line; an error (logged) when it could not be: the write
// then does not go.
types::Result<void> keep_price_write_out(const station::CommandContext& ctx, const std::string& nozzle_id,
                                         std::uint32_t price);

// A price write is out on the nozzle, the pump's answer to it not had: what the pump poured at
// there since it went is not known (see PriceWrite). Called with the nozzle's state held.
inline bool price_write_out(const NozzleState& nozzle) { return nozzle.price_write && nozzle.price_write->sent; }

// A price write is held back on the nozzle (write_nozzle_price): its bytes have not gone, so the
// pump still pours at the price it held before it. Called with the nozzle's state held.
inline bool price_write_held(const NozzleState& nozzle) { return nozzle.price_write && !nozzle.price_write->sent; }

// Pumps that cannot say their price but give the amount of a pour with its volume in their record
// of it (Azt). A price write out there whose outcome is unknown is told by the pump's own figures
// of a pour since it went, where a pour was found (FuelingAnswerRun::settle_price_write_by_pour):
// the write is sent again to ask only as it went first, while the till knows the nozzle's count.
inline bool pour_records_tell_price(std::optional<records::DispenserProtocolType> protocol) {
  if (!protocol) return false;
  const auto capabilities = records::protocol_capabilities(*protocol);
  return !capabilities.read_price && capabilities.transaction_data;
}

// Pumps whose price the till reads where it has set none (see PriceRead): those that can say
// it, but Shelf, whose presets carry the sale's price (it pours a sale at that one).
inline bool reads_unset_price(std::optional<records::DispenserProtocolType> protocol) {
  return protocol && *protocol != records::DispenserProtocolType::Shelf &&
         records::protocol_capabilities(*protocol).read_price;
}

// Pumps whose acknowledgement names no request (Shelf, Genuine, Azt): a late answer of another
// request in a write's window reads as that write's acceptance, so only an answer on a drained
// line (DispenserResponse::own) tells a write's outcome.
bool answers_name_no_request(std::optional<records::DispenserProtocolType> protocol);

// The nozzle was moved to another tank: its totaliser is read at the next idle status, and that
// reading is kept on its record (NozzleState::tank_moved).
void note_tank_moved(const station::CommandContext& ctx, const std::string& nozzle_id);

// No reading of the nozzle is current while one is held undecided (a doubt, a reading that may be
// stale or lag behind a pour): the totaliser is asked again within three statuses. Called with the
// nozzle's state held.
void hold_reading_undecided(NozzleState& nozzle);

// The reading is found all billed on the nozzle (its record shows no pour past it unbilled, or
// what there was is billed now): a reading held back for that check becomes current. Called with
// the nozzle's state held.
void note_reading_billed(NozzleState& nozzle, std::uint64_t total);

// The display's figures asked for behind a doubt (NozzleState::doubt_figures, drop_figures) are
// forgotten, asked or answered: a reading found all billed or a delivery shown tells more than
// they can. Called with the nozzle's state held.
void forget_doubt_figures(NozzleState& nozzle);

// An answer of the nozzle's totaliser: `volume` when believed and current (the nozzle idle, no
// pour that may run, a status since the line's last silence showing it so), else none. The first
// answers after the line comes back (the core's start, a silence) may be stale, the count from
// before a pour keyed meanwhile, one or two of them, so one count stands only once the totaliser
// has answered it kTotaliserConfirmReadings times in a row over kTotaliserConfirmTime since then
// (count_stands); a silence starts the tally again (FuelingAnswerRun::note_answer_gap). Once one
// count has stood, the line heard since, every current answer is the count, as a pour shows
// itself on a line heard through. Called with the nozzle's state held.
void note_standing_answer(NozzleState& nozzle, std::optional<std::uint64_t> volume);
bool count_stands(const NozzleState& nozzle, std::uint64_t volume);

// A new series of readings begins on the nozzle: the count its last pour's figures were held to
// is of the old series and bounds nothing in the new one (NozzleState::seen_pour_bound). Called
// with the nozzle's state held.
void forget_seen_pour_count(NozzleState& nozzle);

// The reading `volume` a sale's held preset would be armed at is one the pump's figures of its last
// pour, read after it, must be asked about first: a move the readings alone do not vouch for
// (NozzleState::move_held_to_figures), or one past the reach of a drop it refutes
// (NozzleState::refuted_drop). The second is a counter reset while its drop was doubted and a pour
// keyed on the reset count as the sale was asked for: to the readings a smaller pour from the
// billed reading, to the figures the whole pour, begun below it. Called with the nozzle's state held.
bool move_checked_at_arming(const NozzleState& nozzle, std::uint64_t volume);

}  // namespace dorvant::usecases

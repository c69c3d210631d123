#pragma once
// Pump simulators on pseudo-terminal lines. A simulator owns a PtyPair, reads the requests the
// program writes on it, and answers as the protocol's pumps do, paced like a real line when told
// to. The protocol classes are written from the wire descriptions on their own, without the
// program's codecs, so a fault in a codec is not mirrored here.
//
//   DefaultPumpSimulator pumps({{1, 12500}, {2, 13900}});   // two nozzle addresses with prices
//   open the program's port on pumps.port_path() ...
//   pumps.lift(1);                                           // the customer takes nozzle 1
//   pumps.set_faults({.garbage_before = true});              // line noise before each answer
//
// A pour starts when a preset has been written and StartFueling comes while the nozzle is out;
// it advances with wall time at `rate_per_second` hundredths of a litre and stops at the preset.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "fakes/pty_pair.hpp"

namespace dorvant::fakes {

using Bytes = std::vector<std::uint8_t>;

struct SimFaults {
  bool silent = false;                        // answer nothing
  bool garbage_before = false;                // a few noise bytes ahead of each answer
  bool garbage_only = false;                  // noise in place of each answer
  bool bad_checksum = false;                  // the answer's check spoiled
  bool split = false;                         // the answer in two writes, 3 ms apart
  std::chrono::microseconds byte_time{0};     // wire time of one byte (1040 us at 9600 baud 8E1)
  std::chrono::milliseconds answer_delay{0};  // each answer written this much later (late answers)
  bool deaf_while_pouring = false;            // no answer while a pour runs, the one that began it included
  // Every `late_every`-th answer written `late_by` later, the others on time: a pump (or a core)
  // starved of the processor now and then. Every request is answered, in order.
  std::size_t late_every = 0;
  std::chrono::milliseconds late_by{0};
  // Each read of the line taken in this much later, and every request in it answered then, at
  // once: a pump whose controller looks at its line every so often, so its answers come some tens
  // of milliseconds after the request (as a real pump's do), those to requests read together in
  // one go.
  std::chrono::milliseconds read_pause{0};
};

// One nozzle of a simulated pump (one bus address on non-Sanki lines).
struct SimNozzle {
  std::uint8_t address = 0;
  std::uint32_t price = 0;  // in the protocol's price unit
  bool lifted = false;
  std::uint32_t preset_volume = 0;  // hundredths of a litre; 0: none
  std::uint32_t preset_amount = 0;
  bool fueling = false;
  bool paused = false;
  std::chrono::steady_clock::time_point started;
  std::uint32_t pour_rate = 0;    // hundredths a second of the pour running; 0: the simulator's
  std::uint32_t done_volume = 0;  // volume of the pour, frozen once it ends
  std::uint64_t total_volume = 0;
  std::uint64_t total_amount = 0;
  std::uint32_t transaction = 0;      // number of the last finished pour
  std::uint32_t record_volume = 0;    // its volume, as its transaction record reports it
  std::uint32_t record_amount = 0;    // its amount: the preset amount when it stopped at one
  bool finished = false;              // a pour ended and is not closed yet
  std::optional<std::uint32_t> card;  // a card held to the reader, until it is read
  // The flow of a pour stops at this volume while set: the pump delivers on without pouring more
  // (the customer easing off the trigger), until it is released.
  std::optional<std::uint32_t> held_at;
};

// Hundredths of a litre a second of a keypad pour no program watches (the station down, or its
// line silent): only its end is seen, so it need not take a customer's time.
inline constexpr std::uint32_t kUnwatchedPourRate = 20000;

class PumpSimulator {
 public:
  // Nozzles as (bus address, unit price) pairs.
  using NozzleList = std::vector<std::pair<std::uint8_t, std::uint32_t>>;
  explicit PumpSimulator(const NozzleList& nozzles, std::uint32_t rate_per_second = 500);
  virtual ~PumpSimulator();
  PumpSimulator(const PumpSimulator&) = delete;
  PumpSimulator& operator=(const PumpSimulator&) = delete;

  const std::string& port_path() const { return line_.port_path(); }
  void set_faults(const SimFaults& faults);
  // The pump's own pace from now on: each burst of request bytes is read `pause` after it came,
  // whatever faults are set (a pump whose controller is slow at every request). 0: at once.
  void set_pace(std::chrono::milliseconds pause);
  void lift(std::uint8_t address);
  void hang_up(std::uint8_t address);
  SimNozzle nozzle(std::uint8_t address) const;
  // The nozzle with its pour brought up to now (one that reached its preset has ended), as when
  // the pump is asked; for a test whose program is not asking.
  SimNozzle nozzle_now(std::uint8_t address);
  // A pour the customer starts with the pump's own keypad: `volume` hundredths on a lifted
  // nozzle, with no preset from the program, at `rate` hundredths a second (the simulator's own
  // when 0; a pour no program watches may go faster, only its end is seen).
  void pour_at_pump(std::uint8_t address, std::uint32_t volume, std::uint32_t rate = 0);
  // A keypad pour of `volume` hundredths begun and ended between two requests (a program polling
  // slower than the pour ran): the nozzle lifted, poured and hung up again with no answer between,
  // then the totaliser's next answers `stale_totals` in turn (see lie_totals).
  void pour_between_requests(std::uint8_t address, std::uint32_t volume, std::vector<std::uint64_t> stale_totals = {});
  // Each answer held back until `requests` more requests have come, then written (a line that
  // answers that far behind: each answer comes in a later request's window, the line's pace
  // regular); 0 answers at once again, the held ones first.
  void answer_behind(std::size_t requests);
  // Once the pump has given the figures of its last pour on `address`, a keypad pour of `volume`
  // hundredths begins and ends there before the next request (the nozzle left lifted or hung up
  // as it is; none while it holds a preset), and the pump's figures given again after it go right
  // behind the first ones, in the same write; the totaliser's next answers are `stale_totals` in
  // turn (see lie_totals). Answering behind (answer_behind), the first figures are held back as any
  // answer, and the next request has every held answer written at once ahead of its own, in one
  // write, the line answering at once from then on. A reader that takes one answer a request takes
  // the first figures and leaves what the pump said after the pour on the line.
  void pour_after_next_figures(std::uint8_t address, std::uint32_t volume,
                               std::vector<std::uint64_t> stale_totals = {});
  // Whether that pour is still to come.
  bool pour_after_figures_due() const;
  // One stray byte (`byte`) right behind each answer frame, in the same write: a line whose
  // transceiver glitches as it turns around, or a pump that pads its answers. Off again with false.
  void stray_byte_after_answers(bool on, std::uint8_t byte = 0xFF);
  // The pour running on the nozzle (its flow held, say) ends at `volume` hundredths and the nozzle
  // is hung up between two requests, then the totaliser's next answers `stale_totals` in turn.
  void end_pour_between_requests(std::uint8_t address, std::uint32_t volume,
                                 std::vector<std::uint64_t> stale_totals = {});
  // The nozzle's pours stop flowing at `volume` hundredths and go on delivering there; none: the
  // flow goes on from where it stood, at the pour's rate.
  void hold_pour_at(std::uint8_t address, std::optional<std::uint32_t> volume);
  // The last pour's transaction open again, as when the pump did not take its close: a Sanki
  // pump reports it finished ('7') and an Azt one ('4') until it is closed once more.
  void reopen_last_transaction(std::uint8_t address);
  // The pump's totalisers set to these counts, as when the pump is replaced or its counters are
  // reset; its last pour's figures stay as they were.
  void set_totals(std::uint8_t address, std::uint64_t volume, std::uint64_t amount);
  // The next totaliser answers of the nozzle report these volumes in turn (a stale, a zero or an
  // absurd figure, cut to the protocol's width as any), its true count after them.
  // kNoTotalAnswer among them: no totaliser answer at all from there on, until told anew.
  void lie_totals(std::uint8_t address, std::vector<std::uint64_t> volumes);
  static constexpr std::uint64_t kNoTotalAnswer = UINT64_MAX;
  // Lies still to tell on the nozzle.
  std::size_t lies_left(std::uint8_t address) const;
  // What the pump does with the next `n` price writes: `AnswerLost` takes each, its answer never
  // comes (a time-out); `Ignored` takes none and answers none (lost on the line); `AnswerLate`
  // takes each and answers it `late` later, past the window of the request, in order.
  enum class PriceWriteFault { AnswerLost, Ignored, AnswerLate };
  void fault_price_writes(std::size_t n, PriceWriteFault fault, std::chrono::milliseconds late = {});
  // Price writes received so far, taken or not.
  std::size_t price_writes_seen() const;
  // Price reads not answered while set (the pumps that can say their price): the station asking
  // what became of a write hears nothing.
  void withhold_price_reads(bool withhold);
  // A card held to the pump's reader (pumps with one: BlueSky, Korvane).
  void present_card(std::uint8_t address, std::uint32_t number);
  // Presets not taken while set, answered as the protocol refuses: Shelf the idle status, Azt CAN,
  // the others no answer at all.
  void refuse_presets(bool refuse);
  // The next `n` starts are lost on the line (Sanki, Azt): neither taken nor answered.
  void lose_starts(std::size_t n);
  // The next `n` requests for the last pour's record go unanswered (Shelf, Azt, Sanki).
  void lose_records(std::size_t n);
  std::size_t starts_to_lose() const;
  // A start that finds no preset pours anyway, without a limit, until the nozzle is hung up
  // (the default protocol's pumps in their free mode).
  void start_without_preset(bool pour);
  // A zero preset (the station's disarm of a Genuine pump) refused while set, as a preset written
  // while the nozzle pours always is: function 0x90 with code 0x0B; the pump keeps its preset.
  void refuse_zero_presets(bool refuse);
  // Presets taken but never answered while set (Genuine), as on a line that loses every answer to
  // them; a zero preset then takes the preset off the pump unanswered, unless zero presets are
  // ignored as well.
  void leave_presets_unanswered(bool unanswered);
  // A zero preset neither taken nor answered while set (Genuine): the pump keeps its preset and
  // pours it on the next lift, and the station hears nothing of its disarm.
  void ignore_zero_presets(bool ignore);
  // The figures of a pour (running or finished: the fuelling data, the transaction record) not
  // answered while set (BlueSky, Sanki, Genuine, Azt), as a pump that has not told its type yet.
  void withhold_figures(bool withhold);
  // The next status answered shows a pour running where none runs (Azt, BlueSky, Korvane), as an
  // answer of the pump's from before, or spoiled on the line, would: nothing is poured, no figure
  // changes.
  void show_a_delivery_once();
  // Whether such a status is still to be answered.
  bool delivery_to_show() const;
  // The next preset the station writes to `address` finds a pour of `volume` hundredths already
  // running there, keyed at the pump just before it came (the nozzle lifted, no preset from the
  // station), on its own limit: as any preset written while the nozzle pours, it is answered and
  // not taken on BlueSky and Korvane, and refused on Azt; Sanki answers it and does not take it.
  // `shown_after_start` (Sanki): the pump's statuses show the nozzle idle until the station's next
  // start comes, the pour running all the same (as statuses handled late by a core starved of the
  // processor: the first one it takes in that shows the pour comes after the start went out).
  void key_before_next_preset(std::uint8_t address, std::uint32_t volume, bool shown_after_start = false);
  // The first ask for the figures of the last pour on `address` (Genuine) after its totaliser has
  // answered finds a pour of `volume` hundredths keyed at the pump just begun there (the nozzle
  // lifted, no preset from the station), on its own limit: the pump answers that pour's figures,
  // 0 so far, as it does while it pours; or `shown` hundredths of it, its flow that far along
  // already as the figures are given (a pour begun just after the idle status before the ask).
  void key_as_figures_are_asked(std::uint8_t address, std::uint32_t volume, std::uint32_t shown = 0);
  // The line falls silent (as set_faults({.silent = true})) once it has answered the figures of a
  // running pour once more: the station hears that one reading of the pour and nothing after it,
  // as when the line is cut or the station starved of the processor right after it, until
  // set_faults says otherwise.
  void fall_silent_after_figures();
  // The same once it has answered a status showing a pour running (BlueSky, Genuine): the station
  // sees the pour begin, and hears nothing more until set_faults says otherwise.
  void fall_silent_after_delivery();
  // Frames received so far (whole requests as the simulator cut them).
  std::vector<Bytes> requests() const;
  std::size_t request_count() const;
  void clear_requests();
  // When each answer's last byte went out (taken just before its write), in order (latency
  // measurements).
  std::vector<std::chrono::steady_clock::time_point> answer_times() const;

 protected:
  // Starts the reader; the derived constructor calls it last.
  void start();
  // Stops and joins the reader; the derived destructor calls it first, so the reader never
  // calls `answer` on a simulator that is being taken apart.
  void stop();
  // Length of the first whole request at the start of `buffer`, 0 when more bytes are needed;
  // `skip` is set to the bytes to drop in front of it (noise).
  virtual std::size_t cut_request(std::span<const std::uint8_t> buffer, std::size_t& skip) const = 0;
  // The answer to a request, none for silence. Called with the state locked.
  virtual std::optional<Bytes> answer(std::span<const std::uint8_t> request) = 0;
  // Spoils the answer's check (for bad_checksum).
  virtual void spoil_check(Bytes& answer) const { answer.back() ^= 0x5A; }

  // Pour bookkeeping for the protocols; state locked.
  SimNozzle* find(std::uint8_t address);
  std::uint32_t poured_volume(SimNozzle& n);  // advances the pour, ends it at the preset
  std::uint32_t amount_of(const SimNozzle& n, std::uint32_t volume) const;
  // The volume a totaliser answer reports: the next lie told for the nozzle, else its count.
  std::uint64_t reported_total_volume(const SimNozzle& n);
  // The amount the pump shows for a volume of the pour on the display: the running amount while
  // it pours, the finished pour's own amount after.
  std::uint32_t display_amount(const SimNozzle& n, std::uint32_t volume) const;
  void start_pour(SimNozzle& n);
  void end_pour(SimNozzle& n);
  // A keypad pour of `volume` begun and ended at once, the nozzle left as it was.
  void pour_in_one_go(SimNozzle& n, std::uint32_t volume);
  // The answer being made gives the figures of the nozzle's last pour (the protocols set it).
  std::optional<std::uint8_t> figures_answered_;
  // A pour keyed at the pump just before a preset came (key_pour_before_preset): begun on its own
  // limit as the preset arrives; true when there was one.
  bool start_keyed_pour(SimNozzle& n);

  mutable std::mutex mutex_;
  std::map<std::uint8_t, SimNozzle> nozzles_;
  std::uint32_t rate_;
  bool refuse_presets_ = false;
  bool start_without_preset_ = false;
  bool refuse_zero_presets_ = false;
  bool leave_presets_unanswered_ = false;
  bool ignore_zero_presets_ = false;
  bool withhold_figures_ = false;
  bool show_a_delivery_ = false;
  std::map<std::uint8_t, std::uint32_t> keyed_before_preset_;  // by address
  struct KeyedAsFigures {
    std::uint32_t volume = 0;
    bool total_answered = false;
    std::uint32_t shown = 0;
  };
  std::map<std::uint8_t, KeyedAsFigures> keyed_as_figures_;  // by address
  std::map<std::uint8_t, bool> keyed_shown_after_start_;     // by address, for the pour to key
  std::map<std::uint8_t, bool> keyed_unshown_;               // keyed, shown idle until a start
  std::size_t starts_to_lose_ = 0;
  // A start arrived: true (and one fewer to lose) when it is one of those lost. State locked.
  bool start_lost() {
    if (starts_to_lose_ == 0) return false;
    --starts_to_lose_;
    return true;
  }
  std::size_t records_to_lose_ = 0;
  // A record was asked for: true (and one fewer to lose) when its answer is one of those lost.
  bool record_lost() {
    if (records_to_lose_ == 0) return false;
    --records_to_lose_;
    return true;
  }
  // What is being answered for a nozzle: its running pour's figures, or a status showing the pour
  // running (fall_silent_after_figures, fall_silent_after_delivery). State locked.
  enum class SilentAfter : std::uint8_t { Nothing, Figures, Delivery };
  void falls_silent_on(SilentAfter what, const SimNozzle& n);
  std::map<std::uint8_t, std::vector<std::uint64_t>> lies_;
  bool drop_answer_ = false;  // the answer being made is a totaliser's that does not come
  // A price write arrived (state locked): false when the pump does not take it
  // (fault_price_writes), whose answer, when it takes it, may be lost or late.
  bool take_price_write();
  std::size_t price_writes_seen_ = 0;
  bool withhold_price_reads_ = false;
  std::size_t price_faults_left_ = 0;
  PriceWriteFault price_fault_ = PriceWriteFault::AnswerLost;
  std::chrono::milliseconds price_late_by_{0};
  std::chrono::milliseconds late_answer_once_{0};  // the answer being made goes this much later
  std::size_t answers_behind_ = 0;                 // answer_behind
  std::optional<std::uint8_t> stray_byte_;         // stray_byte_after_answers
  std::deque<Bytes> held_answers_;
  bool burst_next_ = false;  // the next request writes every held answer
  struct PourAfterFigures {
    std::uint8_t address = 0;
    std::uint32_t volume = 0;
    std::vector<std::uint64_t> stale_totals;
  };
  std::optional<PourAfterFigures> pour_after_figures_;

 private:
  void run();
  // Writes an answer; when its last byte went out.
  std::chrono::steady_clock::time_point send(Bytes bytes, const SimFaults& faults);
  PtyPair line_;
  SimFaults faults_;
  std::chrono::milliseconds pace_{0};
  std::size_t answers_since_late_ = 0;  // answers written since the last late one (late_every)
  void fall_silent_after(SilentAfter what);
  SilentAfter silent_after_ = SilentAfter::Nothing;
  std::vector<Bytes> requests_;
  std::vector<std::chrono::steady_clock::time_point> answer_times_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The 0xF5 protocol of the BlueSky and Korvane pumps: F5 addr A0+n data... cmd chk, packed BCD,
// chk = XOR of the preceding bytes & 0x7F. Prices in whole currency units, volumes in
// hundredths of a litre.
class DefaultPumpSimulator final : public PumpSimulator {
 public:
  explicit DefaultPumpSimulator(const NozzleList& nozzles, std::uint32_t rate_per_second = 500);
  ~DefaultPumpSimulator() override;
  static Bytes frame(std::uint8_t address, std::uint8_t command, const Bytes& data);

 protected:
  std::size_t cut_request(std::span<const std::uint8_t> buffer, std::size_t& skip) const override;
  std::optional<Bytes> answer(std::span<const std::uint8_t> request) override;
};

}  // namespace dorvant::fakes

namespace dorvant::fakes {

// The Sanki protocol of one side: 10 02 'd' 'd' payload crcLo crcHi 10 03, CRC-16/ARC over the
// address digits and payload, numbers as ASCII digits at the side's decimals. Nozzles are 1..9
// on the side; prices in whole units, volumes kept in hundredths of a litre and sent at
// `volume_dec` decimals. A finished pour reports status '7' until it is closed with 'G'. The
// software version it reports is "V2.07".
class SankiPumpSimulator final : public PumpSimulator {
 public:
  struct Config {
    std::uint8_t side = 1;
    std::uint8_t money_dec = 0;
    std::uint8_t volume_dec = 2;
    std::uint8_t ppu_dec = 0;
  };
  SankiPumpSimulator(const NozzleList& nozzles, Config config, std::uint32_t rate_per_second = 500);
  ~SankiPumpSimulator() override;
  static Bytes frame(std::uint8_t side, const Bytes& payload);
  static std::uint16_t crc16_arc(std::span<const std::uint8_t> bytes);

 protected:
  std::size_t cut_request(std::span<const std::uint8_t> buffer, std::size_t& skip) const override;
  std::optional<Bytes> answer(std::span<const std::uint8_t> request) override;
  void spoil_check(Bytes& answer) const override { answer[answer.size() - 4] ^= 0x5A; }

 private:
  Config config_;
};

}  // namespace dorvant::fakes

namespace dorvant::fakes {

// The Genuine protocol: reads A5 addr 03 code count crc, writes A5 addr 10 code n payload crc,
// data answers A5 addr 03 N data crc, write answers A5 addr 10 code 00 crc; CRC-8/MAXIM over the
// bytes after A5; packed BCD. Volumes at 2 decimals, money and prices at 0. The pump has no start
// request: a pour starts when a nozzle with a preset is lifted. A preset written while the nozzle
// pours is refused (A5 addr 90 01 0B crc) and changes nothing.
class GenuinePumpSimulator final : public PumpSimulator {
 public:
  explicit GenuinePumpSimulator(const NozzleList& nozzles, std::uint32_t rate_per_second = 500);
  ~GenuinePumpSimulator() override;
  static std::uint8_t crc8_maxim(std::span<const std::uint8_t> bytes);
  static Bytes data_frame(std::uint8_t address, const Bytes& data);

 protected:
  std::size_t cut_request(std::span<const std::uint8_t> buffer, std::size_t& skip) const override;
  std::optional<Bytes> answer(std::span<const std::uint8_t> request) override;
};

}  // namespace dorvant::fakes

namespace dorvant::fakes {

// The Shelf protocol: 2D addr index LEN code payload crcLo crcHi both ways, LEN = payload + 7,
// CRC-16/XMODEM over the bytes before the check, numbers little-endian. Every answer carries the
// index of the request it answers. A nozzle's position in its dispenser is (address % 10) % 5;
// its bit in the status byte is 1 << (position + 1). Presets carry the whole-unit price, which
// becomes the nozzle's price; a lifted nozzle with an accepted preset pours by itself. Status
// codes: 0x81 idle, 0x84 preset accepted (F 0x80), 0x92 pouring, 0x85 pour ended, nozzle out; the
// last three carry the address and the volume. A methane dispenser answers the pressure request
// with 0xA3, a liquid one with an acknowledgement.
class ShelfPumpSimulator final : public PumpSimulator {
 public:
  explicit ShelfPumpSimulator(const NozzleList& nozzles, std::uint32_t rate_per_second = 500, bool methane = false);
  ~ShelfPumpSimulator() override;
  static Bytes frame(std::uint8_t address, std::uint8_t index, std::uint8_t code, const Bytes& payload);
  static std::uint16_t crc16_xmodem(std::span<const std::uint8_t> bytes);

 protected:
  std::size_t cut_request(std::span<const std::uint8_t> buffer, std::size_t& skip) const override;
  std::optional<Bytes> answer(std::span<const std::uint8_t> request) override;

 private:
  bool methane_;
};

// The Azt protocol: requests 7F G A A^7F cmd cmd^7F (D D^7F)... 03 03 K with the address a as
// group G (0x02, then 0x07.. per (a - 1) / 15) and A = (a - 1) % 15 + 0x21, K = (A ^ cmd ^ D... ^ 03)
// | 0x40; answers a single ACK 06, NAK 15 or CAN 18, or 7F 02 (b b^7F)... 03 03 K over the data.
// Number fields are ASCII digits: the dispenser type is ';' (volume 6, price 6, money 8 digits),
// volumes in hundredths, money and prices whole; the protocol version is 2. Status characters:
// '0' nozzle in, '1' out, '2' preset accepted, '3' pouring, '4' pour ended until it is closed.
class AztPumpSimulator final : public PumpSimulator {
 public:
  explicit AztPumpSimulator(const NozzleList& nozzles, std::uint32_t rate_per_second = 500);
  ~AztPumpSimulator() override;
  static Bytes request(std::uint8_t address, std::uint8_t command, const Bytes& data);
  static Bytes data_frame(const Bytes& data);

 protected:
  std::size_t cut_request(std::span<const std::uint8_t> buffer, std::size_t& skip) const override;
  std::optional<Bytes> answer(std::span<const std::uint8_t> request) override;
};

}  // namespace dorvant::fakes

namespace dorvant::fakes {

// A simulator for the protocol of that name ("BlueSky", "Korvane", "Sanki", "Shelf", "Azt",
// "Genuine"; a Sanki pump is side 1 at its default decimals); none for another name.
std::unique_ptr<PumpSimulator> make_pump_simulator(std::string_view protocol, const PumpSimulator::NozzleList& nozzles,
                                                   std::uint32_t rate_per_second = 500);

}  // namespace dorvant::fakes

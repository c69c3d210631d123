/*
 * Plays a fuel pump at the far end of a serial line: a thread reads the pseudo-terminal's master
 * side, has the protocol class cut requests out of the bytes and answer them, and writes the
 * replies back with the faults that were asked for. The base class keeps the nozzles, the pours
 * and the faults. No timer moves a pour: poured_volume() works the volume out from the elapsed
 * time when somebody asks, and ends the pour at its preset. Test calls and the thread share this
 * state under mutex_; answer() and the helpers it uses run with the mutex held and must not lock
 * it again.
 */
#include "fakes/pump_simulator.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>

namespace dorvant::fakes {

// Does not start the thread, which calls virtual methods the derived class has yet to set up. An
// address given twice keeps the last price.
PumpSimulator::PumpSimulator(const NozzleList& nozzles, std::uint32_t rate_per_second) : rate_(rate_per_second) {
  for (const auto& [address, price] : nozzles) {
    SimNozzle n;
    n.address = address;
    n.price = price;
    nozzles_[address] = n;
  }
}

PumpSimulator::~PumpSimulator() { stop(); }

// Can be called again once the thread is joined, as happens when a derived destructor and then
// this base's both call it. The thread looks at stop_ between polls of at most 20 ms, but first
// finishes the requests it has buffered, with their sleeps, so the join can take that long.
void PumpSimulator::stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void PumpSimulator::start() {
  thread_ = std::thread([this] { run(); });
}

void PumpSimulator::set_faults(const SimFaults& faults) {
  std::lock_guard lock(mutex_);
  faults_ = faults;
}

void PumpSimulator::set_pace(std::chrono::milliseconds pause) {
  std::lock_guard lock(mutex_);
  pace_ = pause;
}

void PumpSimulator::lift(std::uint8_t address) {
  std::lock_guard lock(mutex_);
  if (auto* n = find(address)) n->lifted = true;
}

void PumpSimulator::hang_up(std::uint8_t address) {
  std::lock_guard lock(mutex_);
  if (auto* n = find(address)) {
    // The volume must be brought up to now before the pour is booked. If that already reached the
    // preset, poured_volume() has ended the pour and end_pour() does nothing more.
    if (n->fueling) {
      poured_volume(*n);
      end_pour(*n);
    }
    n->lifted = false;
  }
}

// A copy as of the last time the volume was worked out: done_volume of a running pour may lag
// behind the clock. An unknown address gives a default SimNozzle. nozzle_now() is the one that
// brings the figures up to date.
SimNozzle PumpSimulator::nozzle(std::uint8_t address) const {
  std::lock_guard lock(mutex_);
  const auto it = nozzles_.find(address);
  return it == nozzles_.end() ? SimNozzle{} : it->second;
}

// Works out the volume first, which may end a pour that has reached its preset in the meantime, so
// this call can change the totals and the transaction number.
SimNozzle PumpSimulator::nozzle_now(std::uint8_t address) {
  std::lock_guard lock(mutex_);
  auto* n = find(address);
  if (!n) return SimNozzle{};
  poured_volume(*n);
  return *n;
}

// A pour nobody started over the line. It needs a lifted nozzle with no pour running, else nothing
// happens; a volume of 0 sets no limit, so the pour runs until it is stopped or hung up.
void PumpSimulator::pour_at_pump(std::uint8_t address, std::uint32_t volume, std::uint32_t rate) {
  std::lock_guard lock(mutex_);
  auto* n = find(address);
  if (!n || !n->lifted || n->fueling) return;
  n->preset_volume = volume;
  n->preset_amount = 0;
  start_pour(*n);
  // Set after start_pour(), which puts pour_rate back to 0; 0 stands for the simulator's own rate.
  n->pour_rate = rate;
}

// Books a whole delivery under one lock, so no request can see it running: the station finds only
// a new transaction and new totals. The nozzle must be hung up and idle. The stale totals are then
// reported one by one before the true total shows.
void PumpSimulator::pour_between_requests(std::uint8_t address, std::uint32_t volume,
                                          std::vector<std::uint64_t> stale_totals) {
  std::lock_guard lock(mutex_);
  auto* n = find(address);
  if (!n || n->lifted || n->fueling) return;
  pour_in_one_go(*n, volume);
  lies_[address] = std::move(stale_totals);
}

void PumpSimulator::pour_in_one_go(SimNozzle& n, std::uint32_t volume) {
  n.preset_volume = volume;
  n.preset_amount = 0;
  start_pour(n);
  // Goes between the two calls: start_pour() clears done_volume and end_pour() books whatever
  // stands in it.
  n.done_volume = volume;
  end_pour(n);
}

void PumpSimulator::answer_behind(std::size_t requests) {
  std::lock_guard lock(mutex_);
  answers_behind_ = requests;
}

// Only one such pour can wait; a second call replaces it. run() carries it out when answer() has
// just given this nozzle's figures, and uses it up even if the nozzle was busy or had a preset and
// nothing was poured. pour_after_figures_due() turns false in both cases.
void PumpSimulator::pour_after_next_figures(std::uint8_t address, std::uint32_t volume,
                                            std::vector<std::uint64_t> stale_totals) {
  std::lock_guard lock(mutex_);
  pour_after_figures_ = PourAfterFigures{address, volume, std::move(stale_totals)};
}

bool PumpSimulator::pour_after_figures_due() const {
  std::lock_guard lock(mutex_);
  return pour_after_figures_.has_value();
}

void PumpSimulator::stray_byte_after_answers(bool on, std::uint8_t byte) {
  std::lock_guard lock(mutex_);
  stray_byte_ = on ? std::optional<std::uint8_t>{byte} : std::nullopt;
}

// Ends a running pour at exactly this volume, whatever the clock says, and hangs the nozzle up in
// the same lock, so no request falls between the two. The hold is removed because it would
// otherwise stay on the nozzle and catch its next pour.
void PumpSimulator::end_pour_between_requests(std::uint8_t address, std::uint32_t volume,
                                              std::vector<std::uint64_t> stale_totals) {
  std::lock_guard lock(mutex_);
  auto* n = find(address);
  if (!n || !n->fueling) return;
  n->held_at.reset();
  n->done_volume = volume;
  end_pour(*n);
  n->lifted = false;
  lies_[address] = std::move(stale_totals);
}

void PumpSimulator::hold_pour_at(std::uint8_t address, std::optional<std::uint32_t> volume) {
  std::lock_guard lock(mutex_);
  auto* n = find(address);
  if (!n) return;
  if (!volume && n->fueling) {
    // The flow goes on from the volume it stood at, as if it had poured that at its rate.
    const auto at = poured_volume(*n);
    const auto rate = n->pour_rate ? n->pour_rate : rate_;
    // Held at 500 with a rate of 100, the start moves to 5000 ms ago, so the next reading is 500
    // again and grows from there. With the old start the volume would jump by all the time spent
    // on hold.
    n->started = std::chrono::steady_clock::now() - std::chrono::milliseconds(std::uint64_t{at} * 1000 / rate);
  }
  // May be set before a pour: start_pour() leaves it alone, so the next pour stops growing there
  // while still counting as running.
  n->held_at = volume;
}

void PumpSimulator::reopen_last_transaction(std::uint8_t address) {
  std::lock_guard lock(mutex_);
  // Only the finished flag comes back; record, totals and transaction number stay as they were.
  // Transaction 0 means the nozzle has not poured yet, so there is nothing to reopen.
  if (auto* n = find(address); n && !n->fueling && n->transaction != 0) n->finished = true;
}

void PumpSimulator::set_totals(std::uint8_t address, std::uint64_t volume, std::uint64_t amount) {
  std::lock_guard lock(mutex_);
  if (auto* n = find(address)) {
    n->total_volume = volume;
    n->total_amount = amount;
  }
}

void PumpSimulator::lie_totals(std::uint8_t address, std::vector<std::uint64_t> volumes) {
  std::lock_guard lock(mutex_);
  lies_[address] = std::move(volumes);
}

// Gives the next stale total if one is queued, else the true one. Given {500, 500} and a true
// total of 900, three questions get 500, 500 and 900. Only the volume is affected; callers report
// the true amount beside it.
std::uint64_t PumpSimulator::reported_total_volume(const SimNozzle& n) {
  auto it = lies_.find(n.address);
  if (it == lies_.end() || it->second.empty()) return n.total_volume;
  const auto lie = it->second.front();
  // This entry is not taken off the list, so totals questions go unanswered until the list is
  // replaced. The value returned here only fills a reply that run() throws away.
  if (lie == kNoTotalAnswer) {
    drop_answer_ = true;
    return n.total_volume;
  }
  it->second.erase(it->second.begin());
  return lie;
}

// Counts a kNoTotalAnswer entry too, so it does not reach 0 while one stands in the list.
std::size_t PumpSimulator::lies_left(std::uint8_t address) const {
  std::lock_guard lock(mutex_);
  const auto it = lies_.find(address);
  return it == lies_.end() ? 0 : it->second.size();
}

void PumpSimulator::present_card(std::uint8_t address, std::uint32_t number) {
  std::lock_guard lock(mutex_);
  if (auto* n = find(address)) n->card = number;
}

void PumpSimulator::lose_records(std::size_t n) {
  const std::lock_guard lock(mutex_);
  records_to_lose_ = n;
}

void PumpSimulator::lose_starts(std::size_t n) {
  std::lock_guard lock(mutex_);
  starts_to_lose_ = n;
}

std::size_t PumpSimulator::starts_to_lose() const {
  std::lock_guard lock(mutex_);
  return starts_to_lose_;
}

// Replaces what was left of an earlier call: the next `n` price writes meet this fault, and `late`
// matters only for AnswerLate.
void PumpSimulator::fault_price_writes(std::size_t n, PriceWriteFault fault, std::chrono::milliseconds late) {
  std::lock_guard lock(mutex_);
  price_faults_left_ = n;
  price_fault_ = fault;
  price_late_by_ = late;
}

void PumpSimulator::withhold_price_reads(bool withhold) {
  std::lock_guard lock(mutex_);
  withhold_price_reads_ = withhold;
}

std::size_t PumpSimulator::price_writes_seen() const {
  std::lock_guard lock(mutex_);
  return price_writes_seen_;
}

// Called by answer() for each well-formed price write; true means the caller stores the price and
// answers. Ignored writes are counted in price_writes_seen_ as well.
bool PumpSimulator::take_price_write() {
  ++price_writes_seen_;
  if (price_faults_left_ == 0) return true;
  --price_faults_left_;
  switch (price_fault_) {
    case PriceWriteFault::AnswerLost:
      // The price is still taken: run() drops only the answer, so the station cannot tell this
      // from a write that never arrived until it reads the price back.
      drop_answer_ = true;
      return true;
    case PriceWriteFault::Ignored:
      return false;
    case PriceWriteFault::AnswerLate:
      // The new price holds at once; only its answer waits, as run() sleeps this long before
      // sending it.
      late_answer_once_ = price_late_by_;
      return true;
  }
  return true;
}

void PumpSimulator::refuse_presets(bool refuse) {
  std::lock_guard lock(mutex_);
  refuse_presets_ = refuse;
}

void PumpSimulator::start_without_preset(bool pour) {
  std::lock_guard lock(mutex_);
  start_without_preset_ = pour;
}

void PumpSimulator::refuse_zero_presets(bool refuse) {
  std::lock_guard lock(mutex_);
  refuse_zero_presets_ = refuse;
}

void PumpSimulator::leave_presets_unanswered(bool unanswered) {
  std::lock_guard lock(mutex_);
  leave_presets_unanswered_ = unanswered;
}

void PumpSimulator::ignore_zero_presets(bool ignore) {
  std::lock_guard lock(mutex_);
  ignore_zero_presets_ = ignore;
}

void PumpSimulator::fall_silent_after_figures() { fall_silent_after(SilentAfter::Figures); }
void PumpSimulator::fall_silent_after_delivery() { fall_silent_after(SilentAfter::Delivery); }

void PumpSimulator::fall_silent_after(SilentAfter what) {
  std::lock_guard lock(mutex_);
  silent_after_ = what;
}

// Acts once, and only for a nozzle that is pouring; otherwise the request stays set for a later
// answer. Callers work out the volume first, so a pour that has just reached its preset no longer
// counts. The silence then lasts until set_faults() replaces the faults.
void PumpSimulator::falls_silent_on(SilentAfter what, const SimNozzle& n) {
  if (silent_after_ != what || !n.fueling) return;
  silent_after_ = SilentAfter::Nothing;
  faults_.silent = true;  // this answer still goes out: run() took its faults before asking for it
}

void PumpSimulator::show_a_delivery_once() {
  std::lock_guard lock(mutex_);
  show_a_delivery_ = true;
}

bool PumpSimulator::delivery_to_show() const {
  std::lock_guard lock(mutex_);
  return show_a_delivery_;
}

// Waits until a preset for this nozzle arrives, when start_keyed_pour() begins the keyed pour in
// its place. A second call for the same address replaces the first.
void PumpSimulator::key_before_next_preset(std::uint8_t address, std::uint32_t volume, bool shown_after_start) {
  std::lock_guard lock(mutex_);
  keyed_before_preset_[address] = volume;
  keyed_shown_after_start_[address] = shown_after_start;
}

// The flag starts false and turns true when the nozzle's totals are answered. Only then may the
// next figures question begin the pour, which places it between the two answers.
void PumpSimulator::key_as_figures_are_asked(std::uint8_t address, std::uint32_t volume, std::uint32_t shown) {
  std::lock_guard lock(mutex_);
  keyed_as_figures_[address] = KeyedAsFigures{volume, false, shown};
}

void PumpSimulator::withhold_figures(bool withhold) {
  std::lock_guard lock(mutex_);
  withhold_figures_ = withhold;
}

// A copy, in order of arrival. Requests that got no answer are in it too, since run() records each
// one before it looks at the faults.
std::vector<Bytes> PumpSimulator::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::size_t PumpSimulator::request_count() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

void PumpSimulator::clear_requests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

// The caller holds the mutex and keeps it while it uses the pointer. Null means the pump has no
// such nozzle.
SimNozzle* PumpSimulator::find(std::uint8_t address) {
  const auto it = nozzles_.find(address);
  return it == nozzles_.end() ? nullptr : &it->second;
}

std::uint32_t PumpSimulator::amount_of(const SimNozzle& n, std::uint32_t volume) const {
  // The volume is in hundredths of a litre: 1000 at a price of 12500 gives 125000. The product is
  // made in 64 bits because it can outgrow 32 before the division.
  const auto amount = static_cast<std::uint32_t>(static_cast<std::uint64_t>(volume) * n.price / 100);
  return n.preset_amount ? std::min(amount, n.preset_amount) : amount;
}

// A finished pour shows the booked amount instead of working it out again: end_pour() has cleared
// the preset that may have set the amount, and the price may have been rewritten since.
std::uint32_t PumpSimulator::display_amount(const SimNozzle& n, std::uint32_t volume) const {
  return n.fueling ? amount_of(n, volume) : n.record_amount;
}

// Leaves the presets alone, as they are the limit poured_volume() checks against. The transaction
// number and the totals change only in end_pour().
void PumpSimulator::start_pour(SimNozzle& n) {
  n.fueling = true;
  n.paused = false;
  n.finished = false;
  n.done_volume = 0;
  n.pour_rate = 0;
  n.started = std::chrono::steady_clock::now();
}

// Brings done_volume up to now and returns it; with no pour running it is the last pour's volume.
// Answers must call it before they look at `fueling`, because it is what ends a pour at its limit.
std::uint32_t PumpSimulator::poured_volume(SimNozzle& n) {
  if (!n.fueling) return n.done_volume;
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - n.started).count();
  // 2500 ms at a rate of 100 give 250, that is 2.50 litres.
  std::uint64_t v = static_cast<std::uint64_t>(ms) * (n.pour_rate ? n.pour_rate : rate_) / 1000;
  if (n.held_at) v = std::min<std::uint64_t>(v, *n.held_at);
  std::uint64_t limit = n.preset_volume;
  // An amount of 10000 at a price of 12500 buys 80 hundredths. Division rounds down, and a limit
  // of 0 means no limit.
  if (n.preset_amount && n.price) limit = static_cast<std::uint64_t>(n.preset_amount) * 100 / n.price;
  if (limit && v >= limit) {
    // The volume is set to the limit, not to what the clock gives, so a pour asked about long
    // after it was full still ends at exactly its preset.
    n.done_volume = static_cast<std::uint32_t>(limit);
    end_pour(n);
    return n.done_volume;
  }
  n.done_volume = static_cast<std::uint32_t>(v);
  return n.done_volume;
}

// Begins the pour key_before_next_preset() left for this nozzle, if there is one, and uses it up.
// True tells the caller that the customer's own volume is now the limit and the preset that has
// just come must not overwrite it.
bool PumpSimulator::start_keyed_pour(SimNozzle& n) {
  const auto keyed = keyed_before_preset_.find(n.address);
  if (keyed == keyed_before_preset_.end()) return false;
  n.lifted = true;
  n.preset_volume = keyed->second;
  n.preset_amount = 0;
  start_pour(n);
  keyed_before_preset_.erase(keyed);
  // Keeps the pour out of the Sanki status answer until a start request gets through, though it is
  // already running and counting.
  if (keyed_shown_after_start_[n.address]) keyed_unshown_[n.address] = true;
  keyed_shown_after_start_.erase(n.address);
  return true;
}

// Books the volume standing in done_volume, so that must be settled first. A second call finds no
// pour and changes nothing, which keeps the totals from being counted twice.
void PumpSimulator::end_pour(SimNozzle& n) {
  if (!n.fueling) return;
  n.fueling = false;
  n.finished = true;
  // A pour stopped by its amount preset is sold at that amount (the volume is rounded down).
  const bool at_amount =
      n.preset_amount && n.price && n.done_volume >= static_cast<std::uint64_t>(n.preset_amount) * 100 / n.price;
  // With an amount preset of 10001 at a price of 12500 the limit rounds down to 80 hundredths,
  // worth 10000 by the price; the sale is booked at 10001. This has to come before the presets are
  // cleared below.
  n.record_amount = at_amount ? n.preset_amount : amount_of(n, n.done_volume);
  n.total_volume += n.done_volume;
  n.total_amount += n.record_amount;
  ++n.transaction;
  n.record_volume = n.done_volume;
  n.preset_volume = 0;
  n.preset_amount = 0;
}

std::vector<std::chrono::steady_clock::time_point> PumpSimulator::answer_times() const {
  std::lock_guard lock(mutex_);
  return answer_times_;
}

// Writes one reply and returns when its last byte, or last part, went out. Runs without the mutex,
// on a copy of the faults, because it may sleep. garbage_only replaces the reply, garbage_before
// puts noise in front of it, and a byte time takes precedence over a split.
std::chrono::steady_clock::time_point PumpSimulator::send(Bytes bytes, const SimFaults& f) {
  if (f.garbage_only) bytes = {0x00, 0x13, 0x37, 0xFF, 0x42, 0x99};
  if (f.garbage_before) {
    Bytes noisy = {0x00, 0x37, 0xFF};
    for (auto b : bytes) noisy.push_back(b);
    bytes = std::move(noisy);
  }
  // The time is taken as the last byte goes out, before its write: the station may read and
  // handle that byte before this thread runs again.
  std::chrono::steady_clock::time_point last{};
  if (f.byte_time.count() > 0) {
    // Each byte at its own place on the wire: a late wake-up does not push the later ones back.
    auto due = std::chrono::steady_clock::now();
    for (auto b : bytes) {
      due += f.byte_time;
      std::this_thread::sleep_until(due);
      last = std::chrono::steady_clock::now();
      line_.write({b});
    }
    return last;
  }
  if (f.split && bytes.size() > 1) {
    // Nine bytes go out as four and then five, 3 ms apart, so the reader has to join a frame that
    // arrives in parts.
    const auto half = bytes.size() / 2;
    line_.write(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(half)));
    std::this_thread::sleep_for(std::chrono::milliseconds{3});
    last = std::chrono::steady_clock::now();
    line_.write(Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(half), bytes.end()));
    return last;
  }
  last = std::chrono::steady_clock::now();
  line_.write(bytes);
  return last;
}

// The thread's loop: wait for bytes, cut off whole requests, answer each under the mutex, then
// sleep and write without it, so tests can go on calling the simulator while an answer is under
// way.
void PumpSimulator::run() {
  Bytes buffer;
  while (!stop_) {
    pollfd p{line_.master_fd(), POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    std::uint8_t chunk[256];
    const ssize_t n = ::read(line_.master_fd(), chunk, sizeof chunk);
    if (n <= 0) {
      // poll() can report the line ready with nothing to read; the pause keeps the loop from
      // spinning then.
      std::this_thread::sleep_for(std::chrono::milliseconds{5});
      continue;
    }
    buffer.insert(buffer.end(), chunk, chunk + n);
    std::chrono::milliseconds read_pause{0};
    {
      std::lock_guard lock(mutex_);
      // The longer of the two counts, not their sum: 10 ms and 30 ms give 30. Requests arriving
      // meanwhile pile up and are taken by a later read.
      read_pause = std::max(faults_.read_pause, pace_);
    }
    if (read_pause.count() > 0) std::this_thread::sleep_for(read_pause);
    // One read may bring several requests, answered here in order. An unfinished one stays in the
    // buffer until a later read completes it.
    for (;;) {
      std::size_t skip = 0;
      // `skip` is the count of leading bytes to throw away, and it applies even when the length is
      // 0, which means no whole request is there yet. The length is counted from after the skipped
      // bytes.
      const std::size_t len = cut_request(buffer, skip);
      buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(std::min(skip, buffer.size())));
      if (len == 0 || len > buffer.size()) break;
      const Bytes request(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(len));
      buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(len));
      std::optional<Bytes> reply;
      SimFaults faults;
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        faults = faults_;
        // A silent pump does not carry the request out either: with answer() not called, a preset,
        // start or price write changes nothing.
        if (!faults.silent) reply = answer(request);
        if (std::exchange(drop_answer_, false)) reply.reset();
        // Looked at after answer(), so the request has been carried out and only its reply is
        // lost. The start that begins a pour already goes unanswered, while a stop that ends the
        // last one is answered.
        if (faults.deaf_while_pouring && std::ranges::any_of(nozzles_, [](const auto& n) { return n.second.fueling; }))
          reply.reset();
        if (reply && faults.bad_checksum) spoil_check(*reply);
        // With late_every 3, the third, sixth and ninth replies are late and the others have their
        // delay cleared. Requests that get no reply are not counted.
        if (reply && faults.late_every > 0 && ++answers_since_late_ >= faults.late_every) {
          answers_since_late_ = 0;
        } else {
          faults.late_by = {};
        }
        if (const auto late = std::exchange(late_answer_once_, std::chrono::milliseconds{0}); late.count() > 0)
          faults.late_by = late;
        // Answers held back behind later requests (answer_behind): each written once as many more
        // requests came, or all at once, in one write, after a pour keyed past the figures.
        if (answers_behind_ > 0 || !held_answers_.empty() || burst_next_) {
          if (reply) held_answers_.push_back(std::move(*reply));
          reply.reset();
          // With answers_behind_ at 2, the first two replies are kept and the third request gets
          // the first one's reply. Once it is back at 0, the next request brings out all that is
          // held, in one write.
          const std::size_t keep = std::exchange(burst_next_, false) ? 0 : answers_behind_;
          Bytes out;
          while (held_answers_.size() > keep) {
            out.insert(out.end(), held_answers_.front().begin(), held_answers_.front().end());
            held_answers_.pop_front();
          }
          if (!out.empty()) reply = std::move(out);
        }
        // Taken and cleared for each request, so the pour below can follow only the figures given
        // in answer to this one.
        const auto figures = std::exchange(figures_answered_, std::nullopt);
        if (figures && pour_after_figures_ && pour_after_figures_->address == *figures) {
          // A nozzle that is pouring or has a preset is left alone, as a pour booked now would
          // wipe out the station's own.
          if (auto* n = find(*figures); n && !n->fueling && !n->preset_volume && !n->preset_amount) {
            pour_in_one_go(*n, pour_after_figures_->volume);
            lies_[*figures] = std::move(pour_after_figures_->stale_totals);
            // The pump's word after the pour (its figures given again) right behind the figures.
            if (auto again = answer(request)) {
              // Answering again has set this a second time; left standing, it would make the next
              // request look as if it had asked for the figures.
              figures_answered_.reset();
              if (answers_behind_ > 0 || !held_answers_.empty()) {
                held_answers_.push_back(std::move(*again));
              } else if (reply) {
                // Both frames leave in one write: the figures from before the pour and, right
                // behind them, those from after it.
                reply->insert(reply->end(), again->begin(), again->end());
              }
            }
          }
          pour_after_figures_.reset();
          // Must be decided before answers_behind_ is cleared on the next line. The held answers
          // then go out together at the next request.
          if (answers_behind_ > 0 || !held_answers_.empty()) burst_next_ = true;
          answers_behind_ = 0;
        }
        // Added last, behind the check bytes, so the frame itself stays whole and the stray byte
        // is what follows it on the line.
        if (reply && stray_byte_) reply->push_back(*stray_byte_);
      }
      // The request took its wire time to arrive before the pump answers.
      if (faults.byte_time.count() > 0) std::this_thread::sleep_for(faults.byte_time * request.size());
      if (faults.answer_delay.count() > 0) std::this_thread::sleep_for(faults.answer_delay);
      if (faults.late_by.count() > 0) std::this_thread::sleep_for(faults.late_by);
      if (reply) {
        const auto written = send(std::move(*reply), faults);
        // Locked only after the write, so a station may already hold an answer whose time is not
        // yet in the list. There is one entry for each write, which may carry several answers or
        // stand for an earlier request.
        std::lock_guard lock(mutex_);
        answer_times_.push_back(written);
      }
    }
  }
}

// ---- The 0xF5 protocol ----

namespace {

// XOR of the bytes with the top bit cleared, so the check can never look like the start byte 0xF5.
// For F5 01 A2 D5 the XOR is 83, and the check byte is 03.
std::uint8_t check_byte(const Bytes& b) {
  std::uint8_t x = 0;
  for (auto v : b) x ^= v;
  return x & 0x7F;
}

// Packed BCD of `digits` digits (even), most significant pair first.
void put_bcd(Bytes& out, std::uint64_t value, int digits) {
  std::uint64_t mod = 1;
  for (int i = 0; i < digits; ++i) mod *= 10;
  // Digits too high for the field are cut off: 1234567 in six digits goes out as 234567.
  value %= mod;
  Bytes pairs;
  for (int i = 0; i < digits / 2; ++i) {
    const auto p = static_cast<std::uint8_t>(value % 100);
    // The lowest pair is worked out first, so each goes in at the front: 12500 in six digits
    // becomes 01 25 00.
    pairs.insert(pairs.begin(), static_cast<std::uint8_t>((p / 10) << 4 | (p % 10)));
    value /= 100;
  }
  for (auto b : pairs) out.push_back(b);
}

// The reverse of put_bcd(): 01 25 00 gives 12500.
std::uint64_t get_bcd(std::span<const std::uint8_t> bytes) {
  std::uint64_t v = 0;
  for (auto b : bytes) v = v * 100 + (b >> 4) * 10 + (b & 0x0F);
  return v;
}

}  // namespace

DefaultPumpSimulator::DefaultPumpSimulator(const NozzleList& nozzles, std::uint32_t rate_per_second)
    : PumpSimulator(nozzles, rate_per_second) {
  // Started here and not in the base constructor, because the thread calls this class's
  // cut_request() and answer(). For the same reason the destructor stops it before this class's
  // part is gone.
  start();
}

DefaultPumpSimulator::~DefaultPumpSimulator() { stop(); }

Bytes DefaultPumpSimulator::frame(std::uint8_t address, std::uint8_t command, const Bytes& data) {
  Bytes f;
  f.reserve(data.size() + 5);
  f.push_back(0xF5);
  f.push_back(address);
  // The low half counts the bytes that follow: data, command and check. Three bytes of data give
  // 0xA5. The data may be at most 13 bytes, the most that keeps this within the 0xAF cut_request()
  // accepts.
  f.push_back(static_cast<std::uint8_t>(0xA0 + data.size() + 2));
  for (auto b : data) f.push_back(b);
  f.push_back(command);
  f.push_back(check_byte(f));
  return f;
}

std::size_t DefaultPumpSimulator::cut_request(std::span<const std::uint8_t> buffer, std::size_t& skip) const {
  const auto start = std::find(buffer.begin(), buffer.end(), 0xF5);
  // With no start byte in the buffer this is its whole length, so the noise is thrown away at
  // once.
  skip = static_cast<std::size_t>(start - buffer.begin());
  const auto rest = buffer.subspan(skip);
  if (rest.size() < 3) return 0;
  if (rest[2] < 0xA2 || rest[2] > 0xAF) {
    skip += 1;  // not a length byte: drop the start byte and look again
    return 0;
  }
  // Start, address and length byte, then what the length counts: 0xA5 makes a request of 8 bytes.
  const std::size_t len = 3 + (rest[2] - 0xA0);
  return rest.size() >= len ? len : 0;
}

// Relies on cut_request() for a request of at least five bytes. No value means silence, as for a
// bad check byte, an address the pump lacks or an unknown command.
std::optional<Bytes> DefaultPumpSimulator::answer(std::span<const std::uint8_t> r) {
  const Bytes req(r.begin(), r.end());
  const Bytes body(req.begin(), req.end() - 1);
  if (check_byte(body) != req.back()) return std::nullopt;  // a corrupted request gets no answer
  const std::uint8_t address = req[1];
  const std::uint8_t command = req[req.size() - 2];
  // Five bytes are not data: start, address and length in front, command and check behind.
  const std::span<const std::uint8_t> data(req.data() + 3, req.size() - 5);
  SimNozzle* n = find(address);
  if (!n) return std::nullopt;
  constexpr std::uint8_t kYes = 0x59;
  switch (command) {
    case 0xD5: {  // status
      poured_volume(*n);
      std::uint8_t status = 0;
      if (!n->lifted) status |= 0x80;
      if (n->paused) status |= 0x40;
      if (n->fueling) status |= 0x20;
      if (n->card) status |= 0x10;
      // Shows a pour once though none may be running. The nozzle's own `fueling` is untouched, so
      // the silence asked for after a delivery is not set off by it.
      if (std::exchange(show_a_delivery_, false)) status |= 0x20;
      falls_silent_on(SilentAfter::Delivery, *n);
      return frame(address, command, {status});
    }
    case 0xA8: {  // card number
      Bytes d;
      put_bcd(d, n->card.value_or(0), 10);
      // A card is told once: the next question gets zeros until another is presented.
      n->card.reset();
      return frame(address, command, d);
    }
    case 0xB2:  // write price
      // The size is checked first, so a write of the wrong length neither counts as seen nor uses
      // up a price fault.
      if (data.size() != 3 || !take_price_write()) return std::nullopt;
      n->price = static_cast<std::uint32_t>(get_bcd(data));
      return frame(address, command, {kYes});
    case 0xB6: {
      if (withhold_price_reads_) return std::nullopt;
      Bytes d;
      put_bcd(d, n->price, 6);
      return frame(address, command, d);
    }
    case 0xB5:  // preset amount
    case 0xB9:  // preset volume
      if (refuse_presets_) return std::nullopt;
      (void)start_keyed_pour(*n);
      // A preset that meets a running pour, a keyed one just begun included, gets the same empty
      // answer as one that was taken. Only the status or the figures tell the station the
      // difference.
      if (data.size() != 4 || n->fueling) return frame(address, command, {});
      // One preset replaces the other: the kind not sent is set to 0, so an old volume cannot
      // limit a pour set by amount.
      n->preset_amount = command == 0xB5 ? static_cast<std::uint32_t>(get_bcd(data)) : 0;
      n->preset_volume = command == 0xB9 ? static_cast<std::uint32_t>(get_bcd(data)) : 0;
      return frame(address, command, {});
    case 0xC3: {  // start
      // A start is refused for a nozzle in its holder, one already pouring, or one with no preset
      // unless start_without_preset_ is on. The refusal is an answer too, with 0x4E in place of
      // kYes.
      const bool ok = n->lifted && !n->fueling && (n->preset_volume || n->preset_amount || start_without_preset_);
      if (ok) start_pour(*n);
      return frame(address, command, {ok ? kYes : std::uint8_t{0x4E}});
    }
    case 0xD9: {  // fuelling data: volume, amount
      if (withhold_figures_) return std::nullopt;
      // Comes before display_amount(): if the pour has just reached its preset, the amount shown
      // is then the booked one.
      const auto v = poured_volume(*n);
      falls_silent_on(SilentAfter::Figures, *n);
      Bytes d;
      put_bcd(d, v, 8);
      put_bcd(d, display_amount(*n, v), 8);
      return frame(address, command, d);
    }
    case 0xC5:    // totals: volume, amount
    case 0xC7: {  // shift totals
      poured_volume(*n);
      Bytes d;
      put_bcd(d, reported_total_volume(*n), 12);
      put_bcd(d, n->total_amount, 12);
      return frame(address, command, d);
    }
    case 0xCA:  // stop
      poured_volume(*n);
      // Ends the pour at the volume just worked out but leaves the nozzle lifted, unlike
      // hang_up(). With no pour running only the answer is sent.
      end_pour(*n);
      return frame(address, command, {});
    case 0xBA:
      n->paused = true;
      return frame(address, command, {});
    case 0xB3:
      n->paused = false;
      return frame(address, command, {});
    case 0xA1:  // select nozzle
      return frame(address, command, {kYes});
    default:
      return std::nullopt;
  }
}

}  // namespace dorvant::fakes

namespace dorvant::fakes {

namespace {

void put_digits(Bytes& out, std::uint64_t value, int digits) {
  std::string text(static_cast<std::size_t>(digits), '0');
  // Filled from the right over a row of zeros: 42 in six digits is "000042". A value too long for
  // the field loses its highest digits.
  for (int i = digits - 1; i >= 0 && value > 0; --i) {
    text[static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  for (char c : text) out.push_back(static_cast<std::uint8_t>(c));
}

// Expects the characters '0' to '9' only; it does not check them.
std::uint64_t read_digits(std::span<const std::uint8_t> bytes) {
  std::uint64_t v = 0;
  for (auto b : bytes) v = v * 10 + static_cast<std::uint64_t>(b - '0');
  return v;
}

std::uint64_t pow10(int n) {
  std::uint64_t p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// Hundredths of a litre at the side's volume decimals.
std::uint64_t volume_at(std::uint64_t hundredths, std::uint8_t dec) {
  // 1234 hundredths become 12340 at three decimals, stay 1234 at two, and become 123 at one, where
  // the last digit is dropped.
  return dec >= 2 ? hundredths * pow10(dec - 2) : hundredths / pow10(2 - dec);
}

}  // namespace

SankiPumpSimulator::SankiPumpSimulator(const NozzleList& nozzles, Config config, std::uint32_t rate_per_second)
    : PumpSimulator(nozzles, rate_per_second), config_(config) {
  // Comes after config_ is set, as the thread reads it from the first request on.
  start();
}

SankiPumpSimulator::~SankiPumpSimulator() { stop(); }

std::uint16_t SankiPumpSimulator::crc16_arc(std::span<const std::uint8_t> bytes) {
  std::uint16_t crc = 0;
  for (auto b : bytes) {
    crc ^= b;
    for (int i = 0; i < 8; ++i) crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

Bytes SankiPumpSimulator::frame(std::uint8_t side, const Bytes& payload) {
  Bytes check;
  check.push_back(static_cast<std::uint8_t>('0' + side / 10));
  check.push_back(static_cast<std::uint8_t>('0' + side % 10));
  for (auto b : payload) check.push_back(b);
  // Covers the two digits of the side and the payload, not the marks around them.
  std::uint16_t crc = crc16_arc(check);
  // The low byte goes out first, so 0x0210 would appear as 10 02, the start mark, and 0x0310 as 10
  // 03, the end mark. Each is replaced by its complement, and answer() makes the same swap before
  // it compares.
  if (crc == 0x0210) crc = 0xFDEF;
  if (crc == 0x0310) crc = 0xFCEF;
  Bytes f;
  f.push_back(0x10);
  f.push_back(0x02);
  for (auto b : check) f.push_back(b);
  f.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  f.push_back(static_cast<std::uint8_t>(crc >> 8));
  f.push_back(0x10);
  f.push_back(0x03);
  return f;
}

std::size_t SankiPumpSimulator::cut_request(std::span<const std::uint8_t> buffer, std::size_t& skip) const {
  skip = 0;
  while (skip + 1 < buffer.size() && !(buffer[skip] == 0x10 && buffer[skip + 1] == 0x02)) ++skip;
  if (skip + 1 >= buffer.size()) {
    // The last byte may be the first half of a start mark whose second half is still on its way.
    // Any other last byte is thrown away with the rest.
    skip = buffer.empty() ? 0 : buffer.size() - 1;  // keep a trailing 0x10
    if (!buffer.empty() && buffer.back() != 0x10) skip = buffer.size();
    return 0;
  }
  const auto rest = buffer.subspan(skip);
  // The end mark cannot come earlier: two bytes of start mark, two of side, at least one of
  // payload and two of CRC lie before it.
  for (std::size_t i = 7; i + 1 < rest.size(); ++i) {
    if (rest[i] == 0x10 && rest[i + 1] == 0x03) return i + 2;
  }
  return 0;
}

std::optional<Bytes> SankiPumpSimulator::answer(std::span<const std::uint8_t> r) {
  if (r.size() < 9) return std::nullopt;
  const Bytes check(r.begin() + 2, r.end() - 4);
  std::uint16_t crc = crc16_arc(check);
  if (crc == 0x0210) crc = 0xFDEF;
  if (crc == 0x0310) crc = 0xFCEF;
  if (r[r.size() - 4] != (crc & 0xFF) || r[r.size() - 3] != (crc >> 8)) return std::nullopt;
  const std::uint8_t side = static_cast<std::uint8_t>((r[2] - '0') * 10 + (r[3] - '0'));
  // Silence, not a refusal: a request for another side is not this pump's to answer.
  if (side != config_.side) return std::nullopt;
  const std::span<const std::uint8_t> payload(r.data() + 4, r.size() - 8);
  const std::uint8_t letter = payload[0];
  auto nozzle_at = [&](std::size_t i) -> SimNozzle* {
    return payload.size() > i ? find(static_cast<std::uint8_t>(payload[i] - '0')) : nullptr;
  };
  // The nozzle a side-wide question is about: the lifted one, else the first.
  auto active = [&]() -> SimNozzle& {
    for (auto& [a, n] : nozzles_) {
      // A nozzle hung up after its pour still counts until 'G' clears `finished`, so the station
      // can go on to read its record. If several qualify, the first in the map is taken.
      if (n.lifted || n.fueling || n.finished) return n;
    }
    // Needs a pump with at least one nozzle.
    return nozzles_.begin()->second;
  };
  const auto digit = [](std::uint8_t v) { return static_cast<std::uint8_t>('0' + v); };
  switch (letter) {
    case 'P':
      return frame(side, {'P', digit(static_cast<std::uint8_t>(nozzles_.size())), digit(config_.money_dec),
                          digit(config_.volume_dec), digit(config_.ppu_dec)});
    case '@': {
      auto& n = active();
      poured_volume(n);
      // A keyed pour shown only once a start has come: the nozzle idle until then.
      if (keyed_unshown_[n.address] && n.fueling) return frame(side, {'@', '0', '1'});
      std::uint8_t status = '1';
      // The order matters: a pour comes before a finished sale, and that before a waiting preset.
      // A lifted nozzle with no preset gives '1' with its own number, a hung-up idle one '1' with
      // nozzle 0.
      if (n.fueling) {
        status = '5';
      } else if (n.finished) {
        status = '7';
      } else if (n.lifted && (n.preset_volume || n.preset_amount)) {
        status = '4';
      }
      return frame(side, {'@', n.lifted || n.fueling || n.finished ? digit(n.address) : std::uint8_t{'0'}, status});
    }
    case 'A':
    case 'B': {
      SimNozzle* n = nozzle_at(1);
      if (!n || payload.size() < 3 || refuse_presets_) return std::nullopt;
      // A pour keyed at the pump just before the preset came runs on its own limit: the preset
      // that meets it is answered and not taken. So does any pour running as a preset comes (a
      // zero preset taken there once left a keyed pour with no limit, running on for ever).
      if (start_keyed_pour(*n) || n->fueling) return frame(side, {letter, digit(n->address), '0'});
      const auto value = read_digits(payload.subspan(2));
      if (letter == 'A') {
        const std::uint8_t dec = config_.volume_dec;
        // Back to hundredths of a litre: ten litres come as 10000 at three decimals or 100 at one,
        // and both give 1000.
        n->preset_volume = static_cast<std::uint32_t>(dec >= 2 ? value / pow10(dec - 2) : value * pow10(2 - dec));
        n->preset_amount = 0;
      } else {
        // Amounts are kept in whole units, so 1250000 with two decimals becomes 12500.
        n->preset_amount = static_cast<std::uint32_t>(value / pow10(config_.money_dec));
        n->preset_volume = 0;
      }
      return frame(side, {letter, digit(n->address), '0'});
    }
    case 'C': {
      // Returns before anything changes: nothing starts, and a keyed pour stays hidden until a
      // start gets through.
      if (start_lost()) return std::nullopt;
      keyed_unshown_.clear();
      for (auto& [a, n] : nozzles_) {
        // Starts every lifted nozzle that has a preset. The answer is the same when there was none
        // to start, so the station has to ask for the status.
        if (n.lifted && !n.fueling && (n.preset_volume || n.preset_amount)) start_pour(n);
      }
      return frame(side, {'C'});
    }
    case 'Q': {
      if (withhold_figures_) return std::nullopt;
      auto& n = active();
      const auto v = poured_volume(n);
      falls_silent_on(SilentAfter::Figures, n);
      Bytes p = {'Q', '0', '0', digit(n.address)};
      put_digits(p, volume_at(v, config_.volume_dec), 6);
      put_digits(p, static_cast<std::uint64_t>(display_amount(n, v)) * pow10(config_.money_dec), 7);
      return frame(side, p);
    }
    case 'R': {
      if (withhold_figures_ || record_lost()) return std::nullopt;
      auto& n = active();
      // The record is the last pour that ended; while a new one runs, this still gives the one
      // before. The price in it is the present price, not one kept from the pour.
      Bytes p = {'R', '1'};
      put_digits(p, n.transaction % 100, 2);
      p.push_back(digit(n.address));
      put_digits(p, volume_at(n.record_volume, config_.volume_dec), 6);
      put_digits(p, static_cast<std::uint64_t>(n.record_amount) * pow10(config_.money_dec), 7);
      put_digits(p, static_cast<std::uint64_t>(n.price) * pow10(config_.ppu_dec), 5);
      return frame(side, p);
    }
    case 'G': {
      for (auto& [a, n] : nozzles_) {
        // Closes a sale only when the number matches the two digits 'R' gave: transaction 107 is
        // told and confirmed as 07. A wrong number gets the same answer, but the sale stays open.
        if (n.finished && payload.size() >= 3 && read_digits(payload.subspan(1, 2)) == n.transaction % 100) {
          n.finished = false;
        }
      }
      return frame(side, {'G'});
    }
    case 'F': {
      // The stop is for the whole side: every running pour is settled and booked.
      for (auto& [a, n] : nozzles_) {
        poured_volume(n);
        end_pour(n);
      }
      return frame(side, {'F'});
    }
    case 'T': {
      Bytes p = {'T', '0', '0'};
      for (auto& [a, n] : nozzles_) {
        poured_volume(n);
        p.push_back(digit(n.address));
        put_digits(p, n.total_amount * pow10(config_.money_dec), 10);
        // Each nozzle uses up its own stale totals. One nozzle set to kNoTotalAnswer is enough to
        // lose the answer for them all.
        put_digits(p, volume_at(reported_total_volume(n), config_.volume_dec), 10);
        put_digits(p, static_cast<std::uint64_t>(n.price) * pow10(config_.ppu_dec), 5);
      }
      return frame(side, p);
    }
    case 'S':  // software version: five characters
      return frame(side, {'S', 'V', '2', '.', '0', '7'});
    case 'D': {
      SimNozzle* n = nozzle_at(1);
      if (!n || withhold_price_reads_) return std::nullopt;
      Bytes p = {'D', digit(n->address)};
      put_digits(p, static_cast<std::uint64_t>(n->price) * pow10(config_.ppu_dec), 5);
      return frame(side, p);
    }
    case 'E': {
      SimNozzle* n = nozzle_at(1);
      // A request too short or for an unknown nozzle is turned away first and does not count as a
      // price write.
      if (!n || payload.size() < 7 || !take_price_write()) return std::nullopt;
      n->price = static_cast<std::uint32_t>(read_digits(payload.subspan(2, 5)) / pow10(config_.ppu_dec));
      return frame(side, {'E', digit(n->address)});
    }
    default:
      return std::nullopt;
  }
}

}  // namespace dorvant::fakes

namespace dorvant::fakes {

GenuinePumpSimulator::GenuinePumpSimulator(const NozzleList& nozzles, std::uint32_t rate_per_second)
    : PumpSimulator(nozzles, rate_per_second) {
  start();
}

GenuinePumpSimulator::~GenuinePumpSimulator() { stop(); }

std::uint8_t GenuinePumpSimulator::crc8_maxim(std::span<const std::uint8_t> bytes) {
  std::uint8_t crc = 0;
  for (auto b : bytes) {
    crc ^= b;
    for (int i = 0; i < 8; ++i) crc = (crc & 1) ? static_cast<std::uint8_t>((crc >> 1) ^ 0x8C) : crc >> 1;
  }
  return crc;
}

Bytes GenuinePumpSimulator::data_frame(std::uint8_t address, const Bytes& data) {
  Bytes f;
  f.push_back(0xA5);
  f.push_back(address);
  f.push_back(0x03);
  f.push_back(static_cast<std::uint8_t>(data.size()));
  for (auto b : data) f.push_back(b);
  // The checksum leaves out the start byte, here and in answer().
  f.push_back(crc8_maxim(std::span<const std::uint8_t>(f).subspan(1)));
  return f;
}

std::size_t GenuinePumpSimulator::cut_request(std::span<const std::uint8_t> buffer, std::size_t& skip) const {
  const auto start = std::find(buffer.begin(), buffer.end(), 0xA5);
  skip = static_cast<std::size_t>(start - buffer.begin());
  const auto rest = buffer.subspan(skip);
  if (rest.size() < 5) return 0;
  // Only a write (0x10 in the third byte) carries a payload, with its length in the fifth byte:
  // four bytes of payload make a request of 10. The others are 6 bytes long.
  const std::size_t len = rest[2] == 0x10 ? 6 + rest[4] : 6;
  return rest.size() >= len ? len : 0;
}

std::optional<Bytes> GenuinePumpSimulator::answer(std::span<const std::uint8_t> r) {
  if (crc8_maxim(r.subspan(1, r.size() - 2)) != r.back()) return std::nullopt;
  const std::uint8_t address = r[1];
  const std::uint8_t code = r[3];
  SimNozzle* n = find(address);
  if (!n) return std::nullopt;
  // A lifted nozzle with a preset starts pouring by itself.
  if (n->lifted && !n->fueling && !n->finished && (n->preset_volume || n->preset_amount)) start_pour(*n);
  if (r[2] == 0x10) {
    const auto payload = r.subspan(5, r[4]);
    if (refuse_presets_ && (code == 0x10 || code == 0x14)) return std::nullopt;
    if (code == 0x55 && !take_price_write()) return std::nullopt;
    const bool preset = code == 0x10 || code == 0x14;
    const bool zero = preset && std::ranges::all_of(payload, [](std::uint8_t b) { return b == 0; });
    if (zero && ignore_zero_presets_) return std::nullopt;
    // Refused with a frame of its own (0x90) and not by silence. A running pour keeps the limit it
    // started with.
    if (preset && (n->fueling || (zero && refuse_zero_presets_))) {
      Bytes f = {0xA5, address, 0x90, 0x01, 0x0B};
      f.push_back(crc8_maxim(std::span<const std::uint8_t>(f).subspan(1)));
      return f;
    }
    switch (code) {
      case 0x55:
        n->price = static_cast<std::uint32_t>(get_bcd(payload));
        break;
      case 0x10:
        // The volume is in the first three bytes; the fourth is not looked at. 00 10 00 gives
        // 1000, ten litres.
        if (payload.size() == 4) n->preset_volume = static_cast<std::uint32_t>(get_bcd(payload.subspan(0, 3)));
        n->preset_amount = 0;
        n->finished = false;
        break;
      case 0x14:
        n->preset_amount = static_cast<std::uint32_t>(get_bcd(payload));
        n->preset_volume = 0;
        n->finished = false;
        break;
      case 0x5A:
        break;
      default:
        return std::nullopt;
    }
    // Comes after the switch on purpose: the preset has been taken and will pour, though the
    // station hears nothing.
    if (preset && leave_presets_unanswered_) return std::nullopt;
    Bytes f = {0xA5, address, 0x10, code, 0x00};
    f.push_back(crc8_maxim(std::span<const std::uint8_t>(f).subspan(1)));
    return f;
  }
  const auto pour_pair = [&](std::uint32_t volume) {
    Bytes d;
    put_bcd(d, volume, 6);
    put_bcd(d, display_amount(*n, volume), 10);
    return d;
  };
  switch (code) {
    case 0x00: {
      // Settles the volume first, so a pour that has reached its preset is no longer reported as
      // running.
      poured_volume(*n);
      const std::uint8_t status = n->fueling ? 4 : (n->lifted ? 1 : 0);
      falls_silent_on(SilentAfter::Delivery, *n);
      return data_frame(address, {status});
    }
    case 0x55: {
      if (withhold_price_reads_) return std::nullopt;
      Bytes d;
      put_bcd(d, n->price, 6);
      return data_frame(address, d);
    }
    case 0x20: {
      if (withhold_figures_) return std::nullopt;
      const auto v = poured_volume(*n);
      falls_silent_on(SilentAfter::Figures, *n);
      return data_frame(address, pour_pair(v));
    }
    case 0x30:
      if (withhold_figures_) return std::nullopt;
      // The pour begins only if the totals were answered since it was keyed and none is running.
      // The station then holds a total from before the pour and figures from after its start.
      if (const auto keyed = keyed_as_figures_.find(address);
          keyed != keyed_as_figures_.end() && keyed->second.total_answered && !n->fueling) {
        n->lifted = true;
        n->preset_volume = keyed->second.volume;
        n->preset_amount = 0;
        start_pour(*n);
        // Copied out because the entry is erased on the next line. With 0 the code goes on below
        // and answers for a pour that has only just begun.
        const auto shown = keyed->second.shown;
        keyed_as_figures_.erase(keyed);
        if (shown > 0) {
          // The flow that far along already: the pour goes on from there at its rate.
          n->started -= std::chrono::milliseconds(std::uint64_t{shown} * 1000 / rate_);
          // Matches the start moved back above: 300 at a rate of 100 puts it 3000 ms earlier, so
          // later readings go on from 300.
          n->done_volume = shown;
          figures_answered_ = address;
          return data_frame(address, pour_pair(shown));
        }
      }
      // Tells run() that this nozzle's figures are on their way, which is what
      // pour_after_next_figures() waits for.
      figures_answered_ = address;
      poured_volume(*n);
      return data_frame(address, pour_pair(n->done_volume));
    case 0x60: {
      poured_volume(*n);
      if (const auto keyed = keyed_as_figures_.find(address); keyed != keyed_as_figures_.end())
        keyed->second.total_answered = true;
      Bytes d;
      // May be a stale total, or one whose answer run() then drops; the amount after it is the
      // true one.
      put_bcd(d, reported_total_volume(*n), 10);
      put_bcd(d, n->total_amount, 14);
      return data_frame(address, d);
    }
    default:
      return std::nullopt;
  }
}

}  // namespace dorvant::fakes

namespace dorvant::fakes {

// Names must match exactly, capitals included; an unknown one gives null, which the caller has to
// check. Two names share the 0xF5 protocol, and a Sanki pump gets the default side and decimals.
std::unique_ptr<PumpSimulator> make_pump_simulator(std::string_view protocol, const PumpSimulator::NozzleList& nozzles,
                                                   std::uint32_t rate_per_second) {
  if (protocol == "BlueSky" || protocol == "Korvane") {
    return std::make_unique<DefaultPumpSimulator>(nozzles, rate_per_second);
  }
  if (protocol == "Sanki")
    return std::make_unique<SankiPumpSimulator>(nozzles, SankiPumpSimulator::Config{}, rate_per_second);
  if (protocol == "Shelf") return std::make_unique<ShelfPumpSimulator>(nozzles, rate_per_second);
  if (protocol == "Azt") return std::make_unique<AztPumpSimulator>(nozzles, rate_per_second);
  if (protocol == "Genuine") return std::make_unique<GenuinePumpSimulator>(nozzles, rate_per_second);
  return nullptr;
}

}  // namespace dorvant::fakes

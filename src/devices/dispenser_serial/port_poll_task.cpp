#include "devices/dispenser_serial/port_poll_task.hpp"
#include "shared/logging/console.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>

#include <fmt/format.h>

#include "devices/dispenser_serial/poll_schedulers.hpp"
#include "shared/logging/logging.hpp"

namespace dorvant::dispenser_serial {

namespace {

using records::DispenserProtocolType;

auto task_log() { return logging::logger(kPortManagerTarget); }

// Which port names have a live task, so a new task on a line waits for the old one.
struct TaskRegistry {
  std::mutex mutex;
  std::condition_variable cv;
  std::map<std::string, std::size_t> live;
  std::size_t total = 0;
};

TaskRegistry& registry() {
  static TaskRegistry r;
  return r;
}

class TaskRegistration {
 public:
  explicit TaskRegistration(std::string name) : name_(std::move(name)) {
    auto& r = registry();
    std::unique_lock lock(r.mutex);
    r.cv.wait_for(lock, kPortHandoverWait, [&] { return r.live[name_] == 0; });
    ++r.live[name_];
    ++r.total;
  }
  ~TaskRegistration() {
    auto& r = registry();
    {
      std::lock_guard lock(r.mutex);
      if (--r.live[name_] == 0) r.live.erase(name_);
      --r.total;
    }
    r.cv.notify_all();
  }
  TaskRegistration(const TaskRegistration&) = delete;
  TaskRegistration& operator=(const TaskRegistration&) = delete;

 private:
  std::string name_;
};

bool is_kind(const PortCommand& c, DispenserCommandKind k) { return c.command.kind == k; }

std::string hex_address(std::uint8_t a) { return fmt::format("0x{:02x}", a); }

// How many times in a row a command is put aside for the pump's configuration read.
constexpr int kWidthsWaits = 3;

// A drained command waits for the line to be quiet this long (well past any pace a pump answering
// late in order keeps), for as long as kDrainLimit at most; a line still giving bytes then has the
// command go out all the same, its answer not taken as its own.
//
// The drain holds the whole line, its other pumps unpolled, but it never holds a command: a command
// for another pump that is queued meanwhile ends the drain at once and goes out, and the drained
// command waits behind the queue's commands for other pumps (its own pump's stay behind it, in the
// order they were sent), then drains afresh. A stop or a preset for another pump on the line so
// waits one exchange, not the drain.
constexpr std::chrono::milliseconds kDrainQuiet{1000};
constexpr std::chrono::milliseconds kDrainLimit{10000};

// A line out of step (see PortTask::out_of_step) is drained until it has been quiet for as long as
// the link waits for an answer's first byte, for this long at most.
constexpr std::chrono::milliseconds kStepDrainLimit{1000};

std::optional<std::uint8_t> address_of(const PortQueueItem& item) {
  if (const auto* c = std::get_if<PortCommand>(&item)) return c->address;
  return std::nullopt;
}

class PortTask {
 public:
  explicit PortTask(PortTaskInputs&& in)
      : in_(std::move(in)),
        clock_(*in_.clock),
        supervisor_(in_.port.port_name, in_.port.port_speed, in_.port.protocol, clock_, in_.opener),
        min_answer_(in_.port.protocol == DispenserProtocolType::Azt ? 1 : 4),
        pair_(create_protocol_codec(in_.port.protocol, in_.sanki_slots, in_.config_cache, in_.genuine_scales,
                                    in_.azt_state, clock_)),
        sanki_config_(in_.sanki_slots, in_.config_cache),
        config_reads_(in_.azt_addresses, in_.azt_state),
        groups_(restrict_groups_to_sanki_slots(in_.port.protocol, std::move(in_.groups), in_.sanki_slots)) {
    std::vector<std::size_t> sizes;
    for (const auto& g : groups_) {
      sizes.push_back(g.addresses.size());
      selection_addresses_.insert(selection_addresses_.end(), g.addresses.begin(), g.addresses.end());
    }
    scheduler_ = new_group_scheduler(sizes);
  }

  void run() {
    if (groups_.empty()) {
      logging::print_line(logging::Console::Err, "No addresses configured for port: " + std::string(name()));
      return;
    }
    TaskRegistration registration(name());
    starts_quiet_since_ = std::chrono::steady_clock::now();
    while (cycle()) {
    }
    supervisor_.drop_link();
  }

 private:
  const std::string& name() const { return in_.port.port_name; }
  bool shelf() const { return in_.port.protocol == DispenserProtocolType::Shelf; }
  bool azt() const { return in_.port.protocol == DispenserProtocolType::Azt; }

  // A whole answer frame the parser cannot read as the answer to the request sent is another
  // request's answer, come late: the line is out of step. A pump that answers in order, some tens
  // of milliseconds after each request, keeps it so for good once one answer came past its window
  // (or the requests sent meanwhile queued up at it): each answer then lands in the window of the
  // request sent after it, as that one goes out before the pump has answered its own (the next
  // request follows an answer within the cycle's pause), and the line never reads right again.
  // So the line is drained until quiet, the answers still owed cleared and counted as unread
  // (DispenserResponse::unread: the next answer is taken as one after a silence), before any
  // request, a follow-up included. The invariant: after an answer found out of step, no request
  // goes on the line until it has been quiet for the link's wait for an answer (kLinkTimeout), or
  // a queued command waits, or kStepDrainLimit has passed; a pump answering within that wait is
  // then read in step again. Noise, a spoiled check or a cut frame is no whole frame and waits for
  // nothing.
  void out_of_step(FrameTransport& link, const Answer& answer) {
    if (!answer_frame_complete(in_.port.protocol, answer)) return;
    const auto any = [](const PortQueueItem&) { return true; };
    (void)link.drain_input(kLinkTimeout, kStepDrainLimit, [&] { return in_.commands.any_queued(any); });
  }

  // An Azt price or preset is written in the pump's own field widths, known only once the pump
  // has answered its configuration read. After a start with the line silent, the pump's first
  // answers (its status, its totaliser) may come before that read is answered again; such a
  // command is put aside and the read asked at once, so the command goes out right after it
  // instead of being dropped (a dropped preset leaves the sale waiting for an acknowledgement
  // that never comes). It is put aside a bounded number of times; a pump that never gives its
  // configuration has the command refused by the codec, as before.
  bool waits_for_widths(const PortCommand& c) {
    using K = DispenserCommandKind;
    const auto k = c.command.kind;
    const bool widths_needed = k == K::PresetVolume || k == K::PresetAmount || k == K::WritePrice;
    if (!azt() || !widths_needed || !in_.azt_state) return false;
    const auto entry = in_.azt_state->find(c.address);
    if (!entry || entry->widths) {
      widths_waits_ = 0;
      return false;
    }
    if (widths_waits_ >= kWidthsWaits) {
      widths_waits_ = 0;
      return false;
    }
    ++widths_waits_;
    return true;
  }

  void link_error(const LinkError& e) {
    task_log()->debug("Serial communication error on {}: {}", name(), e.message);
    supervisor_.drop_link();
  }

  // One pass of the cycle; false when the task ends.
  bool cycle() {
    // 1. The link. A wait ends early only when the channel closes: what is still queued then
    //    cannot reach a line that does not open, so the task ends.
    while (auto wait = supervisor_.ensure_link()) {
      if (in_.commands.wait_closed_for(*wait)) return false;
    }
    FrameTransport& link = *supervisor_.link();
    // 2. Sanki side configuration.
    if (auto address = sanki_config_.next_sanki_config_read(clock_.now_monotonic())) {
      auto r = exchange_command(link, *pair_.codec, *pair_.parser, buffer_, *address,
                                {DispenserCommandKind::ReadConfig}, min_answer_, in_.answers);
      if (!r) {
        link_error(r.error());
        return true;
      }
    }
    // 3. Configuration and version reads.
    if (auto read = config_reads_.next_config_read(clock_.now_monotonic())) {
      auto r = exchange_command(link, *pair_.codec, *pair_.parser, buffer_, read->first, {read->second}, min_answer_,
                                in_.answers);
      if (!r) {
        link_error(r.error());
        return true;
      }
      if (!*r) config_reads_.mark_config_read_unsupported(read->first, read->second);
    }
    // 4. A command put aside for the pump's configuration, a queued command, or a status poll.
    std::optional<PortQueueItem> item;
    if (deferred_) {
      item = deferred_;
      deferred_.reset();
    } else if (drain_held_) {
      // A drained command that gave way: the queue's commands for other pumps first, then it.
      item = in_.commands.take_first_if([&](const PortQueueItem& i) { return gives_way_to(i); });
      if (!item) item = std::exchange(drain_held_, std::nullopt);
    } else {
      auto got = in_.commands.receive_for(kCommandWait);
      if (got.skipped > 0) {
        task_log()->warn("command queue of {} fell behind: {} commands skipped", name(), got.skipped);
      }
      if (got.closed) return false;
      item = got.item;
    }
    std::size_t request_len = 0;
    bool send = true;
    if (item) {
      if (const auto* cmd = std::get_if<PortCommand>(&*item)) {
        for (std::size_t i = 0; i < groups_.size(); ++i) {
          const auto& a = groups_[i].addresses;
          if (std::find(a.begin(), a.end(), cmd->address) != a.end()) {
            if (i < scheduler_.slots()) scheduler_.cursor = i;
            break;
          }
        }
        current_ = *cmd;
        if (waits_for_widths(*cmd)) {
          deferred_ = item;
          config_reads_.ask_config_now(current_.address);
          return true;
        }
        const auto n = encode_dispenser_command(*item, *pair_.codec, buffer_);
        if (!n || *n == 0) {
          send = false;
        } else {
          request_len = *n;
        }
      } else {
        send = false;  // Stop: nothing this cycle
      }
    } else {
      auto& group = groups_[scheduler_.cursor];
      current_ = PortCommand{group.current, {DispenserCommandKind::GetStatus}};
      request_len = pair_.codec->get_status(buffer_, group.current);
    }
    if (send) exchange_current(link, request_len);
    // 8. End checks, 9. next group.
    supervisor_.check_silence();
    next_group(scheduler_);
    // A closed channel skips the pause; the next receive takes what is left, then ends.
    in_.commands.wait_closed_for(kCyclePause);
    return true;
  }

  void exchange_current(FrameTransport& link, std::size_t request_len) {
    exchange_begun_ = std::chrono::steady_clock::now();
    own_ = false;
    const std::size_t gi = scheduler_.cursor;
    auto& group = groups_[gi];
    Answer answer;
    if (is_kind(current_, DispenserCommandKind::SelectNozzle)) {
      const std::uint8_t preferred = selected_ ? *selected_ : current_.address;
      const auto candidates = select_candidates(selection_addresses_, true, preferred);
      auto r = poll_address_list(link, buffer_, candidates, *pair_.codec, current_.address, min_answer_);
      if (!r) return link_error(r.error());
      if (r->has_value()) {
        selected_ = (*r)->first;
        answer = std::move((*r)->second);
      } else {
        selected_.reset();
      }
    } else {
      if (shelf() && (is_kind(current_, DispenserCommandKind::PresetAmount) ||
                      is_kind(current_, DispenserCommandKind::PresetVolume))) {
        link.clear_serial_input();
      }
      bool drained = false;
      if (current_.command.drained) {
        const auto outcome = link.drain_input(kDrainQuiet, kDrainLimit, [&] {
          return in_.commands.any_queued([&](const PortQueueItem& i) { return address_of(i) != current_.address; });
        });
        if (outcome == DrainOutcome::GaveWay) {
          drain_held_ = current_;
          return;
        }
        drained = outcome == DrainOutcome::Quiet;
      }
      if (is_kind(current_, DispenserCommandKind::StartFueling)) starts_quiet_since_ = std::chrono::steady_clock::now();
      auto r = link.transact_frame(std::span<const std::uint8_t>(buffer_.data(), request_len));
      if (!r) return link_error(r.error());
      answer = std::move(*r);
      own_ = drained && answer.size() >= min_answer_;
      if (answer.empty() && is_kind(current_, DispenserCommandKind::GetStatus) && !shelf() && !azt() &&
          scheduler_.silence[std::min(gi, scheduler_.slots() - 1)] == 0 && group.addresses.size() >= 2) {
        auto hunt = poll_next_address(link, *pair_.codec, buffer_, group, min_answer_);
        if (!hunt) return link_error(hunt.error());
        if (hunt->has_value()) {
          current_ = PortCommand{(*hunt)->first, {DispenserCommandKind::GetStatus}};
          answer = std::move((*hunt)->second);
        }
      }
    }
    bookkeeping(link, gi, std::move(answer));
  }

  void bookkeeping(FrameTransport& link, std::size_t gi, Answer answer) {
    const std::size_t n = answer.size();
    if (n < min_answer_ && !is_kind(current_, DispenserCommandKind::GetStatus) &&
        unanswered_.insert(current_.address).second) {
      task_log()->warn("command left unanswered: {} to address {} on {} ({} bytes back, logged once)",
                       to_string(current_.command), hex_address(current_.address), name(), n);
    }
    const std::size_t slot = std::min(gi, scheduler_.slots() - 1);
    if (n > 0) {
      scheduler_.silence[slot] = 0;
    } else if (scheduler_.silence[slot] != 0xFFFFFFFFu) {
      ++scheduler_.silence[slot];
    }
    auto& group = groups_[gi];
    if ((n == 0 || azt() || shelf()) && !group.addresses.empty()) {
      group.position = (group.position + 1) % group.addresses.size();
      group.current = group.addresses[group.position];
    }
    if (n < min_answer_) return;
    const PortQueueItem item = current_;
    auto decoded = pair_.parser->handle_frame(answer, item);
    if (!decoded) {
      if (parse_errors_.insert(current_.address).second) {
        task_log()->warn("Error parsing response from address {} on {} (logged once)", hex_address(current_.address),
                         name());
      }
      out_of_step(link, answer);
      // An answer the parser cannot read yet may ask for what it lacks (an Azt pump's type).
      follow_up(link);
      return;
    }
    supervisor_.note_answer(clock_.now_monotonic());
    parse_errors_.erase(current_.address);
    if (link.take_unread_bytes() > 0) ++unread_events_;
    decoded->unread = unread_events_;
    unanswered_.erase(current_.address);
    // One instant for both: a start stamped as its exchange began carried no more than the exchange.
    const auto stamped = std::chrono::steady_clock::now();
    decoded->asked = stamped - exchange_begun_;
    decoded->no_start_for = stamped - starts_quiet_since_;
    decoded->own = own_;
    const bool own_address = decoded->address.address == current_.address;
    if (own_address && is_kind(current_, DispenserCommandKind::WritePrice))
      decoded->written_price = current_.command.first;
    decoded->price_asked = own_address && is_kind(current_, DispenserCommandKind::ReadPrice);
    if (!in_.answers.send(resolve_answer_address(in_.plan, std::move(*decoded)))) {
      logging::print_line(logging::Console::Err, "Failed to send response: channel closed");
    }
    follow_up(link);
  }

  void follow_up(FrameTransport& link) {
    auto pending = pair_.parser->take_pending();
    if (!pending) return;
    const PortQueueItem item = *pending;
    const auto len = encode_dispenser_command(item, *pair_.codec, buffer_);
    if (!len || *len == 0) return;
    const auto begun = std::chrono::steady_clock::now();
    auto r = link.transact_frame(std::span<const std::uint8_t>(buffer_.data(), *len));
    if (!r || r->size() < min_answer_) return;
    if (auto decoded = pair_.parser->handle_frame(*r, item)) {
      // The follow-up's request cleared the line too: what it left unread counts as any answer's.
      if (link.take_unread_bytes() > 0) ++unread_events_;
      decoded->unread = unread_events_;
      const auto stamped = std::chrono::steady_clock::now();
      decoded->asked = stamped - begun;
      decoded->no_start_for = stamped - starts_quiet_since_;
      in_.answers.send(resolve_answer_address(in_.plan, std::move(*decoded)));
    }
  }

  PortTaskInputs in_;
  const types::Clock& clock_;
  LinkSupervisor supervisor_;
  std::size_t min_answer_;
  ProtocolPair pair_;
  SankiConfigScheduler sanki_config_;
  ConfigReadScheduler config_reads_;
  RequestBuffer buffer_{};
  // When the exchange in progress began (its command taken from the queue before then).
  std::chrono::steady_clock::time_point exchange_begun_{};
  // Since when the line has carried no start: the last exchange that carried one began then, or,
  // before any, the task took the line (DispenserResponse::no_start_for).
  std::chrono::steady_clock::time_point starts_quiet_since_{};
  // The answer of the exchange in progress is its request's own (DispenserResponse::own).
  bool own_ = false;
  std::vector<AddressGroup> groups_;
  GroupScheduler scheduler_;
  PortCommand current_{};
  std::set<std::uint8_t> parse_errors_;
  std::optional<std::uint8_t> selected_;
  std::vector<std::uint8_t> selection_addresses_;
  std::set<std::uint8_t> unanswered_;
  // A queued item goes before the drained command that gave way to it: one for another pump.
  bool gives_way_to(const PortQueueItem& item) const {
    const auto* held = drain_held_ ? std::get_if<PortCommand>(&*drain_held_) : nullptr;
    return !held || address_of(item) != held->address;
  }

  // The drained command that gave way to commands for other pumps (see kDrainQuiet).
  std::optional<PortQueueItem> drain_held_;
  // Times answer bytes were found left unread on the line (DispenserResponse::unread).
  std::uint64_t unread_events_ = 0;
  // The command put aside until the pump's field widths are known, and how often in a row.
  std::optional<PortQueueItem> deferred_;
  int widths_waits_ = 0;
};

}  // namespace

void run_port_poll_task(PortTaskInputs inputs) {
  PortTask task(std::move(inputs));
  task.run();
}

std::size_t live_port_tasks() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  return r.total;
}

std::size_t live_port_tasks(const std::string& port_name) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  const auto it = r.live.find(port_name);
  return it == r.live.end() ? 0 : it->second;
}

bool wait_port_tasks_stopped(std::chrono::nanoseconds timeout) {
  auto& r = registry();
  std::unique_lock lock(r.mutex);
  return r.cv.wait_for(lock, timeout, [&] { return r.total == 0; });
}

}  // namespace dorvant::dispenser_serial

// The whole serial link over pseudo-terminals with pump simulators: port tasks, the receiver,
// the port manager's runs and their hand-over.
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "fakes/pty_pair.hpp"
#include "fakes/pump_simulator.hpp"
#include "devices/dispenser_serial/dispenser_port_manager.hpp"
#include "wire_bytes.hpp"

namespace dorvant::dispenser_serial {
namespace {

using namespace std::chrono_literals;
using records::DispenserEntity;
using records::DispenserProtocolType;
namespace bs = records::bs;

// How long a wait for an answer may take before the test fails: generous, since a loaded
// machine is slow; a passing test never waits it out.
constexpr std::chrono::milliseconds kPortLinkWait{15000};

DispenserEntity dispenser(std::string id, const std::string& port, DispenserProtocolType protocol,
                          std::vector<std::uint8_t> addresses, std::uint8_t base = 1) {
  DispenserEntity d;
  d.id = id;
  d.name = "name-" + id;
  d.base_address = base;
  records::DispenserPortEntity p;
  p.id = "port-" + port;
  p.port_name = port;
  p.port_speed = 9600;
  p.protocol = protocol;
  d.port = p;
  d.port_id = p.id;
  int i = 0;
  for (auto a : addresses) {
    records::NozzleEntity n;
    n.id = id + "-n" + std::to_string(++i);
    n.address = a;
    n.dispenser_id = id;
    d.nozzles.push_back(n);
  }
  return d;
}

// What reached the handler, in order.
class Collected {
 public:
  DispenserResponseHandler handler() {
    return [this](const DispenserResponse& r) {
      {
        std::lock_guard lock(mutex_);
        answers_.push_back(r);
      }
      cv_.notify_all();
    };
  }
  std::vector<DispenserResponse> all() const {
    std::lock_guard lock(mutex_);
    return answers_;
  }
  // Waits for an answer of type A after index `from` that passes `pred`; its index or -1.
  template <class A, class P>
  int wait_for(P pred, std::chrono::milliseconds timeout = kPortLinkWait, std::size_t from = 0) {
    std::unique_lock lock(mutex_);
    int found = -1;
    cv_.wait_for(lock, timeout, [&] {
      for (std::size_t i = from; i < answers_.size(); ++i) {
        const auto* bsa = std::get_if<records::BsAnswer>(&answers_[i].answer);
        if (!bsa) continue;
        const auto* a = std::get_if<A>(bsa);
        if (a && pred(*a, answers_[i].address)) {
          found = static_cast<int>(i);
          return true;
        }
      }
      return false;
    });
    return found;
  }
  template <class A>
  int wait_for_any(std::chrono::milliseconds timeout = kPortLinkWait, std::size_t from = 0) {
    return wait_for<A>([](const A&, const NozzleAddress&) { return true; }, timeout, from);
  }
  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return answers_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<DispenserResponse> answers_;
};

// One run of the port manager with its receiver; releasing it stops the run and waits until
// its receiver has handed over the last answer.
struct PortRun {
  explicit PortRun(const std::vector<DispenserEntity>& dispensers, Collected& sink) {
    started = start_port_manager(dispensers);
    receiver =
        std::thread([answers = started.answers, handler = sink.handler()] { run_serial_receiver(*answers, handler); });
  }
  ~PortRun() {
    started.manager.reset();
    receiver.join();
  }
  PortRun(const PortRun&) = delete;
  PortRun& operator=(const PortRun&) = delete;
  bool send(const std::string& nozzle_id, DispenserCommand command) {
    const auto& route = started.manager->nozzle_routes.at(nozzle_id);
    return route.sender->send({route.address, command});
  }
  StartedPorts started;
  std::thread receiver;
};

TEST(PortLinkTest, WholePourReachesTheHandlerInOrder) {
  fakes::DefaultPumpSimulator pump({{1, 50}, {2, 60}}, 2000);
  Collected got;
  {
    PortRun run({dispenser("d1", pump.port_path(), DispenserProtocolType::BlueSky, {1, 2})}, got);
    using K = DispenserCommandKind;
    const int idle = got.wait_for<bs::DispenserState>(
        [](const bs::DispenserState& s, const NozzleAddress& a) { return a.address == 1 && s.state.nozzle_down; });
    ASSERT_GE(idle, 0);

    ASSERT_TRUE(run.send("d1-n1", {K::PresetVolume, 1000, 5000}));
    const int preset = got.wait_for_any<bs::WriteVolumePreset>();
    ASSERT_GE(preset, 0);
    pump.lift(1);
    const int lifted = got.wait_for<bs::DispenserState>(
        [](const bs::DispenserState& s, const NozzleAddress& a) { return a.address == 1 && !s.state.nozzle_down; });
    ASSERT_GT(lifted, preset);
    ASSERT_TRUE(run.send("d1-n1", {K::StartFueling}));
    const int started = got.wait_for<bs::StartFueling>([](const bs::StartFueling& s, auto&) { return s.ok; });
    ASSERT_GT(started, lifted);

    // Fuelling ticks until the preset is reached.
    int last_tick = started;
    std::uint32_t last_volume = 0;
    for (int i = 0; i < 60 && last_volume < 1000; ++i) {
      ASSERT_TRUE(run.send("d1-n1", {K::ReadFueling}));
      const int tick = got.wait_for_any<bs::ReadFuelingData>(kPortLinkWait, static_cast<std::size_t>(last_tick) + 1);
      ASSERT_GT(tick, last_tick);
      const auto all = got.all();
      const auto& data = std::get<bs::ReadFuelingData>(std::get<records::BsAnswer>(all[tick].answer));
      EXPECT_GE(data.volume, last_volume);  // never goes back
      EXPECT_EQ(data.amount, data.volume * 50 / 100);
      last_volume = data.volume;
      last_tick = tick;
      std::this_thread::sleep_for(40ms);
    }
    EXPECT_EQ(last_volume, 1000u);

    pump.hang_up(1);
    const int hung = got.wait_for<bs::DispenserState>(
        [](const bs::DispenserState& s, const NozzleAddress& a) {
          return a.address == 1 && s.state.nozzle_down && !s.state.start;
        },
        kPortLinkWait, static_cast<std::size_t>(last_tick));
    ASSERT_GT(hung, last_tick);
    ASSERT_TRUE(run.send("d1-n1", {K::ReadTotal}));
    const int totals =
        got.wait_for<bs::ReadTotal>([](const bs::ReadTotal& t, auto&) { return t.volume == 1000 && t.amount == 500; });
    ASSERT_GT(totals, hung);

    // A written price travels as the station gives it and reads back the same.
    ASSERT_TRUE(run.send("d1-n2", {K::WritePrice, 12500}));
    const int written = got.wait_for<bs::WriteUnitPrice>([](const bs::WriteUnitPrice& w, auto&) { return w.ok; });
    ASSERT_GT(written, totals);
    EXPECT_EQ(pump.nozzle(2).price, 12500u);
    ASSERT_TRUE(run.send("d1-n2", {K::ReadPrice}));
    EXPECT_GT(got.wait_for<bs::ReadUnitPrice>([](const bs::ReadUnitPrice& p, auto&) { return p.price == 12500; },
                                              kPortLinkWait, static_cast<std::size_t>(written)),
              written);

    // Every answer names its nozzle and side from the plan.
    for (const auto& a : got.all()) {
      EXPECT_EQ(a.address.side, std::optional<std::string>("d1"));
      EXPECT_EQ(a.address.nozzle, std::optional<std::string>(a.address.address == 1 ? "d1-n1" : "d1-n2"));
    }
  }
  EXPECT_TRUE(wait_port_tasks_stopped(2s));
}

// Each answer says how long before it came its exchange began: at least as long as the pump took
// to answer, so a command handed to the port after that instant went out after the request the
// answer is for (the answer path judges by it what the pump could have had when it answered).
TEST(PortLinkTest, AnAnswerCarriesWhenItsExchangeBegan) {
  fakes::DefaultPumpSimulator pump({{1, 50}});
  constexpr auto kLate = 40ms;  // inside the link's wait for an answer
  pump.set_faults({.answer_delay = kLate});
  Collected got;
  PortRun run({dispenser("d1", pump.port_path(), DispenserProtocolType::BlueSky, {1})}, got);
  ASSERT_TRUE(run.send("d1-n1", {DispenserCommandKind::ReadTotal}));
  ASSERT_GE(got.wait_for_any<bs::ReadTotal>(), 0);
  ASSERT_GE(got.wait_for_any<bs::DispenserState>(), 0);
  for (const auto& a : got.all()) EXPECT_GE(a.asked, kLate);
}

// Each answer says too how long the line had carried no start when it came: since the task took
// the line, until a start goes; from then on since that start's exchange began, which is after it
// was handed to the port (the answer path judges by it whether a start it handed can have reached
// the pump).
TEST(PortLinkTest, AnAnswerCarriesHowLongTheLineCarriedNoStart) {
  fakes::DefaultPumpSimulator pump({{1, 50}});
  Collected got;
  PortRun run({dispenser("d1", pump.port_path(), DispenserProtocolType::BlueSky, {1})}, got);
  const int idle = got.wait_for_any<bs::DispenserState>();
  ASSERT_GE(idle, 0);
  const auto handed = std::chrono::steady_clock::now();
  ASSERT_TRUE(run.send("d1-n1", {DispenserCommandKind::StartFueling}));
  const int started = got.wait_for_any<bs::StartFueling>();
  ASSERT_GT(started, idle);
  ASSERT_GT(got.wait_for_any<bs::DispenserState>(kPortLinkWait, static_cast<std::size_t>(started) + 1), started);
  const auto since_handed = std::chrono::steady_clock::now() - handed;
  const auto all = got.all();
  for (int i = 0; i < static_cast<int>(all.size()); ++i) {
    SCOPED_TRACE("answer " + std::to_string(i));
    if (i < started) {
      EXPECT_GE(all[i].no_start_for, all[i].asked) << "no start before the task took the line";
    } else {
      if (i == started) {
        EXPECT_LE(all[i].no_start_for, all[i].asked) << "the start's own exchange carried it";
      }
      EXPECT_LE(all[i].no_start_for, since_handed) << "the start went out after it was handed";
    }
  }
}

TEST(PortLinkTest, LineFaultsNeverStallPolling) {
  using P = DispenserProtocolType;
  struct Case {
    std::string name;
    P protocol;
    fakes::SimFaults faults;
    bool decoded;  // answers still decode under the fault
  };
  // Each protocol under each fault; `decoded` says whether its answers still read (a Sanki or
  // Shelf reader looks for its start bytes past noise, the others take whole frames only).
  std::vector<Case> cases;
  for (const auto& [protocol, skips_noise] :
       {std::pair{P::BlueSky, false}, std::pair{P::Sanki, true}, std::pair{P::Shelf, true}, std::pair{P::Azt, false},
        std::pair{P::Genuine, false}}) {
    cases.push_back({"split frames", protocol, {.split = true}, true});
    cases.push_back({"slow bytes at 9600 baud", protocol, {.byte_time = 1040us}, true});
    cases.push_back({"garbage before the answer", protocol, {.garbage_before = true}, skips_noise});
    cases.push_back({"garbage in place of the answer", protocol, {.garbage_only = true}, false});
    cases.push_back({"bad checksums", protocol, {.bad_checksum = true}, false});
    cases.push_back({"silence", protocol, {.silent = true}, false});
  }
  for (const auto& c : cases) {
    const std::string name = std::string(types::enum_name(c.protocol)) + ": " + c.name;
    const auto pump = fakes::make_pump_simulator(types::enum_name(c.protocol), {{1, 50}});
    ASSERT_TRUE(pump) << name;
    Collected got;
    PortRun run({dispenser("d1", pump->port_path(), c.protocol, {1})}, got);
    ASSERT_GE(got.wait_for_any<bs::DispenserState>(), 0) << name;
    // Counted in requests and answers, not in time: a loaded machine polls more slowly, but
    // never stalls and never decodes differently.
    const auto within = [](std::chrono::milliseconds limit, const auto& done) {
      const auto deadline = std::chrono::steady_clock::now() + limit;
      while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
      return done();
    };
    // The line asks one thing at a time: once two requests came after the fault was set, every
    // answer the pump gave before it has been handled.
    const auto requests_at_fault = pump->request_count();
    pump->set_faults(c.faults);
    EXPECT_TRUE(within(10s, [&] { return pump->request_count() >= requests_at_fault + 2; }))
        << name << ": polling stalled";
    const auto requests_before = pump->request_count();
    const auto answers_before = got.size();
    EXPECT_TRUE(within(10s, [&] { return pump->request_count() >= requests_before + 4; }))
        << name << ": polling stalled";
    if (c.decoded) {
      EXPECT_TRUE(within(10s, [&] { return got.size() > answers_before + 2; })) << name;
    } else {
      EXPECT_LE(got.size(), answers_before + 1) << name;
    }
    pump->set_faults({});
    EXPECT_GE(got.wait_for_any<bs::DispenserState>(10s, got.size()), 0) << name << ": no recovery";
  }
  EXPECT_TRUE(wait_port_tasks_stopped(2s));
}

TEST(PortLinkTest, ReloadHandsTheLineOverWithoutTwoTasks) {
  fakes::DefaultPumpSimulator pump({{1, 50}, {2, 50}});
  const auto port = pump.port_path();
  Collected first;
  auto run1 = std::make_unique<PortRun>(std::vector{dispenser("d1", port, DispenserProtocolType::BlueSky, {1})}, first);
  ASSERT_GE(first.wait_for_any<bs::DispenserState>(), 0);
  EXPECT_EQ(live_port_tasks(port), 1u);

  // The equipment changed: nozzle 2 added. The new run replaces the old one.
  std::atomic<bool> watching{true};
  std::atomic<std::size_t> most{0};
  std::thread watch([&] {
    while (watching) {
      most = std::max<std::size_t>(most, live_port_tasks(port));
      std::this_thread::sleep_for(1ms);
    }
  });
  Collected second;
  const auto t0 = std::chrono::steady_clock::now();
  auto run2 =
      std::make_unique<PortRun>(std::vector{dispenser("d1", port, DispenserProtocolType::BlueSky, {1, 2})}, second);
  run1.reset();
  const int answer = second.wait_for_any<bs::DispenserState>(kPortLinkWait);
  const auto took = std::chrono::steady_clock::now() - t0;
  ASSERT_GE(answer, 0);
  // Handed over as soon as the old task let go, not after the hand-over's time limit.
  EXPECT_LT(took, kPortHandoverWait);
  // The new plan is in force: the added nozzle is routed and answers under its own id.
  ASSERT_TRUE(run2->send("d1-n2", {DispenserCommandKind::ReadTotal}));
  EXPECT_GE(second.wait_for<bs::ReadTotal>([](const bs::ReadTotal&, const NozzleAddress& a) {
    return a.nozzle == std::optional<std::string>("d1-n2");
  }),
            0);
  watching = false;
  watch.join();
  EXPECT_EQ(most.load(), 1u);
  EXPECT_EQ(live_port_tasks(port), 1u);

  // Stopping releases the port.
  run2.reset();
  EXPECT_TRUE(wait_port_tasks_stopped(2s));
  EXPECT_TRUE(platform::SerialPort::open(port, {}).has_value());
}

TEST(PortLinkTest, CommandBacklogIsSkippedNotFatal) {
  fakes::DefaultPumpSimulator pump({{1, 50}});
  auto [cmd_tx, cmd_rx] = make_channel<PortQueueItem>(kPortCommandCapacity);
  auto [ans_tx, ans_rx] = make_channel<DispenserResponse>(0);
  const auto d = dispenser("d1", pump.port_path(), DispenserProtocolType::BlueSky, {1});
  std::atomic<int> opens{0};
  PortTaskInputs in;
  in.port = *d.port;
  in.groups = {make_address_group({1})};
  in.plan = plan_port_addresses({d});
  in.commands = std::move(cmd_rx);
  in.answers = ans_tx;
  // The first open fails: the task waits 1 s without reading its queue.
  in.opener = [&](const WordFormat& f) -> std::expected<std::unique_ptr<FrameTransport>, LinkError> {
    if (opens++ == 0) return std::unexpected(LinkError{platform::SerialErrorKind::Busy, 16, "busy"});
    auto link = open_serial_link(pump.port_path(), 9600, f, types::SystemClock::instance());
    if (!link) return std::unexpected(link.error());
    return std::unique_ptr<FrameTransport>(std::move(*link));
  };
  std::thread task([in = std::move(in)]() mutable { run_port_poll_task(std::move(in)); });
  std::this_thread::sleep_for(100ms);
  for (int i = 0; i < 60; ++i) cmd_tx.send(PortCommand{1, {DispenserCommandKind::ReadTotal}});
  ans_tx.reset();
  // All but the oldest ten reach the line, then polling goes on.
  auto read_totals_sent = [&] {
    int n = 0;
    for (const auto& r : pump.requests()) n += r.size() == 5 && r[3] == 0xC5;
    return n;
  };
  int totals = 0;
  int states = 0;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline && (read_totals_sent() < 50 || states < 3)) {
    auto r = ans_rx.receive_for(100ms);
    if (!r.item) continue;
    const auto& a = std::get<records::BsAnswer>(r.item->answer);
    totals += std::holds_alternative<bs::ReadTotal>(a);
    if (read_totals_sent() == 50) states += std::holds_alternative<bs::DispenserState>(a);
  }
  EXPECT_EQ(read_totals_sent(), 50);
  EXPECT_GE(totals, 40);  // a busy machine may leave a few unanswered within the wait
  EXPECT_GE(states, 3);
  cmd_tx.reset();
  task.join();  // ends once its channel closes
  EXPECT_TRUE(platform::SerialPort::open(pump.port_path(), {}).has_value());
}

// A drained command holds the line until it has been quiet, but never a command for another pump
// on it: one queued meanwhile goes out at once, the drained one after it once the line is quiet.
// A command for the drained command's own pump stays behind it, in the order sent. Before, a line
// that kept giving bytes held a stop for another pump for the drain's whole limit.
TEST(PortLinkTest, ADrainGivesWayToAnotherPumpsCommandOnly) {
  using K = DispenserCommandKind;
  struct Case {
    std::string name;
    std::uint8_t stop_address;
    bool stop_first;
  };
  const std::vector<Case> cases = {
      {"a stop for another pump goes before the drained read", 2, true},
      {"a stop for the drained read's own pump stays behind it", 1, false},
  };
  const auto codec = create_protocol_codec(DispenserProtocolType::BlueSky, {}, nullptr, {}, nullptr);
  for (const auto& c : cases) {
    fakes::PtyPair line;
    auto [cmd_tx, cmd_rx] = make_channel<PortQueueItem>(kPortCommandCapacity);
    auto [ans_tx, ans_rx] = make_channel<DispenserResponse>(0);
    const auto d = dispenser("d1", line.port_path(), DispenserProtocolType::BlueSky, {1, 2});
    PortTaskInputs in;
    in.port = *d.port;
    in.groups = {make_address_group({1, 2})};
    in.plan = plan_port_addresses({d});
    in.commands = std::move(cmd_rx);
    in.answers = ans_tx;
    std::thread task([in = std::move(in)]() mutable { run_port_poll_task(std::move(in)); });

    // The line: a byte every 20 ms while it chatters (the line is never quiet); what the task
    // writes is kept.
    std::mutex mutex;
    std::vector<std::uint8_t> written;
    std::atomic<bool> chatter{true};
    std::atomic<bool> done{false};
    std::thread device([&] {
      while (!done) {
        if (chatter) line.write({0x00});
        const auto got = line.drain();
        {
          std::lock_guard lock(mutex);
          written.insert(written.end(), got.begin(), got.end());
        }
        std::this_thread::sleep_for(20ms);
      }
    });
    // Where a request's frame first stands in what the task wrote (npos: not yet).
    const auto position = [&](const std::string& frame) {
      std::lock_guard lock(mutex);
      const auto text = testing::hex_text(written);
      for (auto at = text.find(frame); at != std::string::npos; at = text.find(frame, at + 1)) {
        if (at % 3 == 0) return at;  // on a byte's boundary
      }
      return std::string::npos;
    };
    const auto wait_until = [](const auto& done_when) {
      const auto deadline = std::chrono::steady_clock::now() + kPortLinkWait;
      while (!done_when() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
      return done_when();
    };
    const std::string read = testing::request(*codec.codec, 1, {K::ReadTotal});
    const std::string stop = testing::request(*codec.codec, c.stop_address, {K::StopFueling});
    ASSERT_FALSE(read.empty() || stop.empty()) << c.name;
    const auto status = testing::request(*codec.codec, 1, {K::GetStatus});
    ASSERT_TRUE(wait_until([&] { return position(status) != std::string::npos; })) << c.name << ": no poll";

    DispenserCommand drained{K::ReadTotal};
    drained.drained = true;
    ASSERT_TRUE(cmd_tx.send(PortCommand{1, drained}));
    ASSERT_TRUE(cmd_tx.send(PortCommand{c.stop_address, {K::StopFueling}}));
    if (c.stop_first) {
      EXPECT_TRUE(wait_until([&] { return position(stop) != std::string::npos; })) << c.name;
      EXPECT_EQ(position(read), std::string::npos) << c.name << ": the drained read went first";
    }
    chatter = false;
    EXPECT_TRUE(wait_until([&] { return position(read) != std::string::npos && position(stop) != std::string::npos; }))
        << c.name;
    EXPECT_EQ(position(stop) < position(read), c.stop_first) << c.name;

    done = true;
    device.join();
    cmd_tx.reset();
    ans_tx.reset();
    task.join();
  }
}

TEST(PortLinkTest, PortWithoutAddressesIsNeverOpened) {
  fakes::DefaultPumpSimulator pump({{1, 50}});
  auto d = dispenser("d1", pump.port_path(), DispenserProtocolType::Sanki, {1}, 0);  // side not addressable
  Collected got;
  {
    PortRun run({d}, got);
    EXPECT_EQ(run.started.tasks, 1u);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(pump.request_count(), 0u);
    EXPECT_EQ(live_port_tasks(pump.port_path()), 0u);
  }
}

}  // namespace
}  // namespace dorvant::dispenser_serial

namespace dorvant::dispenser_serial {
namespace {

// The simulators speak the wire forms quoted for the protocols, on their own.
TEST(PumpSimulatorTest, FramesMatchTheQuotedWireForms) {
  using fakes::Bytes;
  const std::pair<Bytes, Bytes> cases[] = {
      {fakes::DefaultPumpSimulator::frame(1, 0xD5, {}), {0xF5, 0x01, 0xA2, 0xD5, 0x03}},
      {fakes::DefaultPumpSimulator::frame(0x81, 0xD5, {}), {0xF5, 0x81, 0xA2, 0xD5, 0x03}},
      {fakes::DefaultPumpSimulator::frame(2, 0xB2, {0x01, 0x25, 0x00}),
       {0xF5, 0x02, 0xA5, 0x01, 0x25, 0x00, 0xB2, 0x44}},
      {fakes::SankiPumpSimulator::frame(1, {'@'}), {0x10, 0x02, 0x30, 0x31, 0x40, 0x14, 0x6F, 0x10, 0x03}},
      {fakes::SankiPumpSimulator::frame(3, {'G', '0', '7'}),
       {0x10, 0x02, 0x30, 0x33, 0x47, 0x30, 0x37, 0xAA, 0x83, 0x10, 0x03}},
      {fakes::SankiPumpSimulator::frame(12, {'D', '1'}), {0x10, 0x02, 0x31, 0x32, 0x44, 0x31, 0x5D, 0xE7, 0x10, 0x03}},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
  // Genuine requests end with CRC-8/MAXIM over the bytes after A5.
  const Bytes genuine[] = {{0xA5, 0x01, 0x03, 0x00, 0x01, 0x35},
                           {0xA5, 0x01, 0x03, 0x55, 0x03, 0x01},
                           {0xA5, 0x01, 0x10, 0x55, 0x03, 0x01, 0x25, 0x00, 0x3C},
                           {0xA5, 0x01, 0x10, 0x5A, 0x01, 0x00, 0x20}};
  for (const auto& f : genuine) {
    EXPECT_EQ(fakes::GenuinePumpSimulator::crc8_maxim(std::span<const std::uint8_t>(f).subspan(1, f.size() - 2)),
              f.back());
  }
  const std::string check = "123456789";
  EXPECT_EQ(fakes::GenuinePumpSimulator::crc8_maxim(
                std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(check.data()), check.size())),
            0xA1);
  EXPECT_EQ(fakes::SankiPumpSimulator::crc16_arc(
                std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(check.data()), check.size())),
            0xBB3D);
}

TEST(PortLinkTest, SankiPourIsReadAndClosedByItself) {
  // Volumes at 3 decimals and money at 2 on the wire: the link rescales both ways.
  fakes::SankiPumpSimulator pump({{1, 50}, {2, 60}}, {.side = 1, .money_dec = 2, .volume_dec = 3, .ppu_dec = 0}, 2000);
  Collected got;
  {
    PortRun run({dispenser("d1", pump.port_path(), DispenserProtocolType::Sanki, {1, 2}, 1)}, got);
    using K = DispenserCommandKind;
    ASSERT_GE(got.wait_for_any<bs::DispenserState>(), 0);  // only once the side's configuration is known

    ASSERT_TRUE(run.send("d1-n1", {K::PresetVolume, 1000, 5000}));
    const int preset = got.wait_for<bs::WriteVolumePreset>([](const bs::WriteVolumePreset&, const NozzleAddress& a) {
      return a.nozzle == std::optional<std::string>("d1-n1");
    });
    ASSERT_GE(preset, 0);
    pump.lift(1);
    const int authorized = got.wait_for<bs::DispenserState>(
        [](const bs::DispenserState& s, const NozzleAddress& a) {
          return s.state.authorized && a.nozzle == std::optional<std::string>("d1-n1");
        },
        kPortLinkWait, static_cast<std::size_t>(preset));
    ASSERT_GT(authorized, preset);
    ASSERT_TRUE(run.send("d1-n1", {K::StartFueling}));
    const int started = got.wait_for_any<bs::StartFueling>(kPortLinkWait, static_cast<std::size_t>(authorized));
    ASSERT_GT(started, authorized);
    ASSERT_TRUE(run.send("d1-n1", {K::ReadFueling}));
    const int tick = got.wait_for_any<bs::ReadFuelingData>(kPortLinkWait, static_cast<std::size_t>(started));
    ASSERT_GT(tick, started);

    // The pour ends at the preset; the link reads the transaction and closes it unasked.
    const int transaction =
        got.wait_for<bs::ReadTransaction>([](const bs::ReadTransaction& t, auto&) { return t.volume == 1000; }, 5000ms);
    ASSERT_GT(transaction, tick);
    const int closed = got.wait_for_any<bs::TransactionClosed>(kPortLinkWait, static_cast<std::size_t>(transaction));
    ASSERT_GT(closed, transaction);
    pump.hang_up(1);
    ASSERT_TRUE(run.send("d1-n1", {K::ReadTotal}));
    EXPECT_GE(got.wait_for_any<bs::ReadTotal>(kPortLinkWait, static_cast<std::size_t>(closed)), 0);
    EXPECT_FALSE(pump.nozzle(1).finished);
    EXPECT_EQ(pump.nozzle(1).total_volume, 1000u);
  }
  EXPECT_TRUE(wait_port_tasks_stopped(2s));
}

}  // namespace
}  // namespace dorvant::dispenser_serial

namespace dorvant::dispenser_serial {
namespace {

TEST(PortLinkTest, GenuinePourIsPolledToItsTotals) {
  fakes::GenuinePumpSimulator pump({{1, 50}, {2, 60}}, 2000);
  Collected got;
  {
    PortRun run({dispenser("d1", pump.port_path(), DispenserProtocolType::Genuine, {1, 2})}, got);
    using K = DispenserCommandKind;
    ASSERT_GE(got.wait_for<bs::DispenserState>([](const bs::DispenserState& s, auto&) { return s.state.nozzle_down; }),
              0);
    ASSERT_TRUE(run.send("d1-n1", {K::PresetVolume, 1000, 5000}));
    const int preset = got.wait_for_any<bs::WriteVolumePreset>();
    ASSERT_GE(preset, 0);
    pump.lift(1);  // the pump starts the pour itself
    const int pouring = got.wait_for<bs::DispenserState>(
        [](const bs::DispenserState& s, const NozzleAddress& a) {
          return s.state.start && a.nozzle == std::optional<std::string>("d1-n1");
        },
        kPortLinkWait, static_cast<std::size_t>(preset));
    ASSERT_GT(pouring, preset);
    ASSERT_TRUE(run.send("d1-n1", {K::ReadFueling}));
    const int tick = got.wait_for_any<bs::ReadFuelingData>(kPortLinkWait, static_cast<std::size_t>(pouring));
    ASSERT_GT(tick, pouring);
    std::this_thread::sleep_for(600ms);  // 1000 hundredths at 2000 a second
    pump.hang_up(1);
    const int hung = got.wait_for<bs::DispenserState>(
        [](const bs::DispenserState& s, auto&) { return s.state.nozzle_down && !s.state.start; }, kPortLinkWait,
        static_cast<std::size_t>(tick));
    ASSERT_GT(hung, tick);
    ASSERT_TRUE(run.send("d1-n1", {K::ReadTransaction}));
    const int transaction = got.wait_for<bs::ReadTransaction>(
        [](const bs::ReadTransaction& t, auto&) { return t.volume == 1000 && t.amount == 500; }, kPortLinkWait,
        static_cast<std::size_t>(hung));
    ASSERT_GT(transaction, hung);
    ASSERT_TRUE(run.send("d1-n1", {K::ReadTotal}));
    const int totals =
        got.wait_for<bs::ReadTotal>([](const bs::ReadTotal& t, auto&) { return t.volume == 1000 && t.amount == 500; },
                                    kPortLinkWait, static_cast<std::size_t>(transaction));
    EXPECT_GT(totals, transaction);
  }
  EXPECT_TRUE(wait_port_tasks_stopped(2s));
}

}  // namespace
}  // namespace dorvant::dispenser_serial

namespace dorvant::dispenser_serial {
namespace {

bool from_nozzle(const NozzleAddress& a, const char* id) { return a.nozzle == std::optional<std::string>(id); }

TEST(PortLinkTest, ShelfPourRunsFromItsPresetToTheTotals) {
  // Station prices in hundredths: the preset carries the whole-unit price 50.
  fakes::ShelfPumpSimulator pump({{1, 50}, {2, 60}}, 2000);
  Collected got;
  {
    PortRun run({dispenser("d1", pump.port_path(), DispenserProtocolType::Shelf, {1, 2})}, got);
    using K = DispenserCommandKind;
    ASSERT_GE(got.wait_for<bs::DispenserState>([](const bs::DispenserState& s, const NozzleAddress& a) {
      return s.state.nozzle_down && a.address == 1;
    }),
              0);
    // The status of a new address makes the link ask the pressure once: a liquid dispenser.
    const int kind = got.wait_for<bs::ReadSoftwareVersion>(
        [](const bs::ReadSoftwareVersion& v, auto&) { return v.version.find("SHELF") == 0; });
    ASSERT_GE(kind, 0);

    ASSERT_TRUE(run.send("d1-n1", {K::PresetVolume, 1000, 5000}));
    const int preset = got.wait_for<bs::WriteVolumePreset>(
        [](const bs::WriteVolumePreset&, const NozzleAddress& a) { return from_nozzle(a, "d1-n1"); });
    ASSERT_GE(preset, 0);
    EXPECT_EQ(pump.nozzle(1).price, 50u);
    EXPECT_EQ(pump.nozzle(1).preset_volume, 1000u);
    const int authorized = got.wait_for<bs::DispenserState>(
        [](const bs::DispenserState& s, const NozzleAddress& a) {
          return s.state.authorized && s.state.nozzle_down && from_nozzle(a, "d1-n1");
        },
        kPortLinkWait, static_cast<std::size_t>(preset));
    ASSERT_GT(authorized, preset);

    pump.lift(1);  // the dispenser runs the accepted preset by itself
    const int pouring = got.wait_for<bs::DispenserState>(
        [](const bs::DispenserState& s, const NozzleAddress& a) { return s.state.start && from_nozzle(a, "d1-n1"); },
        kPortLinkWait, static_cast<std::size_t>(authorized));
    ASSERT_GT(pouring, authorized);
    ASSERT_TRUE(run.send("d1-n1", {K::ReadFueling}));
    const int tick = got.wait_for_any<bs::ReadFuelingData>(kPortLinkWait, static_cast<std::size_t>(pouring));
    ASSERT_GT(tick, pouring);
    {
      const auto all = got.all();
      const auto& data = std::get<bs::ReadFuelingData>(std::get<records::BsAnswer>(all[tick].answer));
      EXPECT_LE(data.volume, 1000u);
      EXPECT_EQ(data.amount, (data.volume * 50 + 50) / 100);  // from the preset's price
    }

    std::this_thread::sleep_for(600ms);  // 1000 hundredths at 2000 a second
    pump.hang_up(1);
    const int hung = got.wait_for<bs::DispenserState>(
        [](const bs::DispenserState& s, const NozzleAddress& a) {
          return s.state.nozzle_down && !s.state.start && !s.state.authorized && from_nozzle(a, "d1-n1");
        },
        kPortLinkWait, static_cast<std::size_t>(tick));
    ASSERT_GT(hung, tick);
    ASSERT_TRUE(run.send("d1-n1", {K::ReadTransaction}));
    const int transaction = got.wait_for<bs::ReadTransaction>(
        [](const bs::ReadTransaction& t, auto&) {
          return t.volume == 1000 && t.amount == 500 && t.ppu == 50 && t.nozzle_no == 2;
        },
        kPortLinkWait, static_cast<std::size_t>(hung));
    ASSERT_GT(transaction, hung);
    ASSERT_TRUE(run.send("d1-n1", {K::ReadTotal}));
    const int totals = got.wait_for<bs::ReadTotal>([](const bs::ReadTotal& t, auto&) { return t.volume == 1000; },
                                                   kPortLinkWait, static_cast<std::size_t>(transaction));
    EXPECT_GT(totals, transaction);

    // The shift total comes in two halves that the link pairs itself.
    ASSERT_TRUE(run.send("d1-n1", {K::ReadShiftTotal}));
    EXPECT_GE(got.wait_for<bs::ReadShiftTotal>(
                  [](const bs::ReadShiftTotal& t, auto&) { return t.volume == 1000 && t.amount == 500; }, kPortLinkWait,
                  static_cast<std::size_t>(totals)),
              0);

    // A written price travels as the station gives it (the frame's own unit) and reads back the same.
    ASSERT_TRUE(run.send("d1-n2", {K::WritePrice, 6000}));
    const int written = got.wait_for<bs::WriteUnitPrice>([](const bs::WriteUnitPrice& w, auto&) { return w.ok; });
    ASSERT_GE(written, 0);
    EXPECT_EQ(pump.nozzle(2).price, 6000u);
    ASSERT_TRUE(run.send("d1-n2", {K::ReadPrice}));
    EXPECT_GE(got.wait_for<bs::ReadUnitPrice>([](const bs::ReadUnitPrice& p, auto&) { return p.price == 6000; },
                                              kPortLinkWait, static_cast<std::size_t>(written)),
              0);
  }
  // Every request went out with the index of the last answer from its address plus one.
  std::map<std::uint8_t, int> last;
  for (const auto& r : pump.requests()) {
    const auto it = last.find(r[1]);
    EXPECT_EQ(r[2], it == last.end() ? 0 : static_cast<std::uint8_t>(it->second + 1));
    last[r[1]] = r[2];
  }
  EXPECT_TRUE(wait_port_tasks_stopped(2s));
}

TEST(PortLinkTest, ShelfDispenserKindIsProbedOverTheLine) {
  struct Case {
    bool methane;
    std::string version;
  };
  for (const auto& c : {Case{false, "SHELF V2.2 · жидкое топливо"}, Case{true, "SHELF V2.2 · метан"}}) {
    fakes::ShelfPumpSimulator pump({{1, 50}}, 500, c.methane);
    Collected got;
    PortRun run({dispenser("d1", pump.port_path(), DispenserProtocolType::Shelf, {1})}, got);
    const int probed = got.wait_for<bs::ReadSoftwareVersion>(
        [](const bs::ReadSoftwareVersion&, const NozzleAddress& a) { return from_nozzle(a, "d1-n1"); });
    ASSERT_GE(probed, 0) << c.version;
    EXPECT_EQ(std::get<bs::ReadSoftwareVersion>(std::get<records::BsAnswer>(got.all()[probed].answer)).version,
              c.version);
    // One probe settles the kind: no further pressure requests while the status is polled.
    std::this_thread::sleep_for(200ms);
    int probes = 0;
    for (const auto& r : pump.requests()) probes += r[4] == 0x19;
    EXPECT_EQ(probes, 1) << c.version;
    if (c.methane) {
      ASSERT_TRUE(run.send("d1-n1", {DispenserCommandKind::ReadPressure}));
      EXPECT_GE(got.wait_for<bs::ReadPressure>([](const bs::ReadPressure& p, auto&) { return p.value == 200; }), 0);
    }
  }
  EXPECT_TRUE(wait_port_tasks_stopped(2s));
}

TEST(PortLinkTest, AztPourIsReadAndClosedByItself) {
  fakes::AztPumpSimulator pump({{1, 50}, {2, 60}}, 2000);
  Collected got;
  {
    PortRun run({dispenser("d1", pump.port_path(), DispenserProtocolType::Azt, {1, 2})}, got);
    using K = DispenserCommandKind;
    // The field widths are read first; presets wait for them.
    ASSERT_GE(got.wait_for<bs::ReadConfig>([](const bs::ReadConfig& c, const NozzleAddress& a) {
      return a.address == 1 && c.volume_dec == 6 && c.ppu_dec == 6 && c.money_dec == 8;
    }),
              0);
    ASSERT_GE(
        got.wait_for<bs::ReadSoftwareVersion>([](const bs::ReadSoftwareVersion& v, auto&) { return v.version == "2"; }),
        0);
    const int idle = got.wait_for<bs::DispenserState>(
        [](const bs::DispenserState& s, const NozzleAddress& a) { return s.state.nozzle_down && a.address == 1; });
    ASSERT_GE(idle, 0);

    ASSERT_TRUE(run.send("d1-n1", {K::WritePrice, 50}));
    const int priced = got.wait_for<bs::WriteUnitPrice>([](const bs::WriteUnitPrice& w, auto&) { return w.ok; });
    ASSERT_GE(priced, 0);
    ASSERT_TRUE(run.send("d1-n1", {K::PresetVolume, 1000, 50}));
    const int preset = got.wait_for<bs::WriteVolumePreset>(
        [](const bs::WriteVolumePreset&, const NozzleAddress& a) { return from_nozzle(a, "d1-n1"); }, kPortLinkWait,
        static_cast<std::size_t>(priced));
    ASSERT_GT(preset, priced);
    EXPECT_EQ(pump.nozzle(1).preset_volume, 1000u);
    pump.lift(1);
    const int authorized = got.wait_for<bs::DispenserState>(
        [](const bs::DispenserState& s, const NozzleAddress& a) {
          return s.state.authorized && from_nozzle(a, "d1-n1");
        },
        kPortLinkWait, static_cast<std::size_t>(preset));
    ASSERT_GT(authorized, preset);
    ASSERT_TRUE(run.send("d1-n1", {K::StartFueling}));
    const int started = got.wait_for<bs::StartFueling>([](const bs::StartFueling& s, auto&) { return s.ok; },
                                                       kPortLinkWait, static_cast<std::size_t>(authorized));
    ASSERT_GT(started, authorized);
    ASSERT_TRUE(run.send("d1-n1", {K::ReadFueling}));
    const int tick = got.wait_for_any<bs::ReadFuelingData>(kPortLinkWait, static_cast<std::size_t>(started));
    ASSERT_GT(tick, started);

    // The pour ends at the preset; the link reads the transaction and closes it unasked.
    const int transaction = got.wait_for<bs::ReadTransaction>(
        [](const bs::ReadTransaction& t, auto&) { return t.volume == 1000 && t.amount == 500; }, 5000ms);
    ASSERT_GT(transaction, tick);
    const int closed = got.wait_for_any<bs::TransactionClosed>(kPortLinkWait, static_cast<std::size_t>(transaction));
    ASSERT_GT(closed, transaction);
    EXPECT_FALSE(pump.nozzle(1).finished);
    pump.hang_up(1);
    ASSERT_TRUE(run.send("d1-n1", {K::ReadTotal}));
    EXPECT_GE(
        got.wait_for<bs::ReadTotal>([](const bs::ReadTotal& t, auto&) { return t.volume == 1000 && t.amount == 500; },
                                    kPortLinkWait, static_cast<std::size_t>(closed)),
        0);
  }
  EXPECT_TRUE(wait_port_tasks_stopped(2s));
}

// An Azt pump whose type went unread (the line silent when the link first asked for it) answers a
// request for the figures of its last pour before the type is known: the number cannot be read,
// and the type is asked for at once, before any other request, so the figures asked again are
// read. Before, the type waited for the poll's next read of it, seconds later, and each ask for
// the figures meanwhile went unread as if the pump gave none.
TEST(PortLinkTest, AnAztNumberAnsweredBeforeThePumpsTypeHasTheTypeReadAtOnce) {
  fakes::AztPumpSimulator pump({{1, 50}}, 2000);
  pump.set_faults({.silent = true});
  Collected got;
  {
    PortRun run({dispenser("d1", pump.port_path(), DispenserProtocolType::Azt, {1})}, got);
    using K = DispenserCommandKind;
    const auto deadline = std::chrono::steady_clock::now() + kPortLinkWait;
    while (pump.request_count() < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    ASSERT_GE(pump.request_count(), 2u) << "the link never asked";
    ASSERT_EQ(got.size(), 0u);
    pump.set_faults({});
    ASSERT_TRUE(run.send("d1-n1", {K::ReadTransaction}));
    ASSERT_TRUE(run.send("d1-n1", {K::ReadTotal}));
    const int total = got.wait_for_any<bs::ReadTotal>();
    ASSERT_GE(total, 0);
    const int type = got.wait_for_any<bs::ReadConfig>();
    ASSERT_GE(type, 0);
    EXPECT_LT(type, total) << "the type waited for its next scheduled read";
    ASSERT_TRUE(run.send("d1-n1", {K::ReadTransaction}));
    EXPECT_GT(got.wait_for_any<bs::ReadTransaction>(kPortLinkWait, static_cast<std::size_t>(total)), total);
  }
  EXPECT_TRUE(wait_port_tasks_stopped(2s));
}

}  // namespace
}  // namespace dorvant::dispenser_serial

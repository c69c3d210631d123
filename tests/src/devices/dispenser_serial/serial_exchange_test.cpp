#include "devices/dispenser_serial/serial_exchange.hpp"

#include <atomic>
#include <deque>
#include <thread>

#include <gtest/gtest.h>

#include "fakes/pty_pair.hpp"
#include "fakes/pump_simulator.hpp"
#include "devices/dispenser_serial/protocol/azt/azt_protocol.hpp"
#include "devices/dispenser_serial/protocol/azt/azt_state.hpp"
#include "devices/dispenser_serial/protocol/genuine/genuine_scale.hpp"
#include "devices/dispenser_serial/protocol/shelf/shelf_protocol.hpp"

namespace dorvant::dispenser_serial {
namespace {

using namespace std::chrono_literals;
using records::DispenserProtocolType;
using WireBytes = std::vector<std::uint8_t>;

const WordFormat kE81{Parity::Even, DataBits::Eight, StopBits::One};

TEST(SerialExchangeTest, AnswerEndsAtTheFirstSilenceOfOneGap) {
  fakes::PtyPair line;
  {
    auto fast = open_serial_link(line.port_path(), 9600, kE81, types::SystemClock::instance());
    ASSERT_TRUE(fast.has_value()) << fast.error().message;
    EXPECT_EQ((*fast)->frame_gap(), 15ms);
  }
  // The exchanges below run at 1200 baud, whose gap (96 ms) a loaded machine's scheduling
  // delays stay well inside; the device's pauses are set against it.
  auto link = open_serial_link(line.port_path(), 1200, kE81, types::SystemClock::instance());
  ASSERT_TRUE(link.has_value()) << link.error().message;
  EXPECT_EQ((*link)->frame_gap(), 96ms);

  // A silent device: empty answer after about 100 ms, no error.
  auto start = std::chrono::steady_clock::now();
  auto answer = (*link)->transact_frame(WireBytes{0xF5, 0x01, 0xA2, 0xD5, 0x03});
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(answer.has_value());
  EXPECT_TRUE(answer->empty());
  EXPECT_GE(took, 95ms);
  EXPECT_LT(took, 2s);
  EXPECT_EQ(line.read_for(20ms), (WireBytes{0xF5, 0x01, 0xA2, 0xD5, 0x03}));

  // Three chunks 5 ms apart are one answer; a fourth 500 ms later is not part of it.
  std::thread device([&] {
    line.read_for(5ms, 200ms);
    line.write({1, 2});
    std::this_thread::sleep_for(5ms);
    line.write({3});
    std::this_thread::sleep_for(5ms);
    line.write({4, 5});
    std::this_thread::sleep_for(500ms);
    line.write({6});
  });
  answer = (*link)->transact_frame(WireBytes{0x00});
  device.join();
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(*answer, (WireBytes{1, 2, 3, 4, 5}));
  EXPECT_EQ((*link)->port().timeout(), kLinkTimeout);  // restored after the answer

  // The late byte is what the next exchange sees first.
  answer = (*link)->transact_frame(WireBytes{0x00});
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(*answer, WireBytes{6});

  // A device that keeps talking: cut once more than 256 bytes are in.
  std::atomic<bool> stop{false};
  std::thread chatter([&] {
    while (!stop) {
      line.write(WireBytes(32, 0x55));
      std::this_thread::sleep_for(2ms);
    }
  });
  answer = (*link)->transact_frame(WireBytes{0x00});
  stop = true;
  chatter.join();
  ASSERT_TRUE(answer.has_value());
  EXPECT_GT(answer->size(), kAnswerLimit);
  EXPECT_LE(answer->size(), kAnswerLimit + kRequestBufferSize);
  EXPECT_EQ((*link)->port().timeout(), kLinkTimeout);
}

TEST(SerialExchangeTest, LastRequestMovesWithEachWrite) {
  fakes::PtyPair line;
  types::ManualClock clock;
  auto link = open_serial_link(line.port_path(), 4800, kE81, clock);
  ASSERT_TRUE(link.has_value());
  EXPECT_EQ((*link)->frame_gap(), 24ms);
  const auto opened = (*link)->last_request();
  clock.advance(31s);
  EXPECT_TRUE(link_idle_longer_than(**link, 30s, clock.now_monotonic()));
  ASSERT_TRUE((*link)->transact_frame(WireBytes{1}).has_value());
  EXPECT_EQ((*link)->last_request(), opened + 31s);
  EXPECT_FALSE(link_idle_longer_than(**link, 30s, clock.now_monotonic()));
}

// A line whose device answers by a script: address -> answer to GetStatus, recorded requests.
struct ScriptedLine final : FrameTransport {
  std::map<std::uint8_t, WireBytes> answers;  // by the address byte of the request
  std::vector<WireBytes> requests;
  std::optional<LinkError> fail_at_request;
  std::expected<Answer, LinkError> transact_frame(std::span<const std::uint8_t> request) override {
    requests.emplace_back(request.begin(), request.end());
    if (fail_at_request && requests.size() == 2) return std::unexpected(*fail_at_request);
    const auto it = answers.find(request.size() > 1 ? request[1] : 0);
    return it == answers.end() ? Answer{} : it->second;
  }
  void clear_serial_input() override {}
  types::MonotonicTime last_request() const override { return {}; }
  std::vector<std::uint8_t> addresses() const {
    std::vector<std::uint8_t> out;
    for (const auto& r : requests) out.push_back(r[1]);
    return out;
  }
};

TEST(SerialExchangeTest, HuntTriesEveryOtherAddressOnceInCyclicOrder) {
  auto pair = create_protocol_codec(DispenserProtocolType::BlueSky, {}, nullptr, {}, nullptr);
  RequestBuffer buf{};
  struct Case {
    std::string name;
    std::vector<std::uint8_t> group;
    std::size_t position;
    std::map<std::uint8_t, WireBytes> answers;
    std::vector<std::uint8_t> tried;
    std::optional<std::uint8_t> found;
    std::uint8_t current_after;
  };
  const std::vector<Case> cases = {
      {"single address: nothing sent", {4}, 0, {}, {}, std::nullopt, 4},
      {"nobody answers: current restored", {1, 2, 3}, 1, {}, {3, 1}, std::nullopt, 2},
      {"third answers and becomes current", {1, 2, 3}, 1, {{3, WireBytes{0xF5, 3, 0xA3, 0x80}}}, {3}, 3, 3},
      {"too short counts as silent", {1, 2, 3}, 0, {{2, WireBytes{1, 2, 3}}, {3, WireBytes{1, 2, 3, 4}}}, {2, 3}, 3, 3},
  };
  for (const auto& c : cases) {
    ScriptedLine line;
    line.answers = c.answers;
    auto group = make_address_group(c.group);
    group.position = c.position;
    group.current = group.addresses[c.position];
    auto got = poll_next_address(line, *pair.codec, buf, group, 4);
    ASSERT_TRUE(got.has_value()) << c.name;
    EXPECT_EQ(line.addresses(), c.tried) << c.name;
    EXPECT_EQ(got->has_value(), c.found.has_value()) << c.name;
    if (c.found && got->has_value()) {
      EXPECT_EQ((*got)->first, *c.found) << c.name;
    }
    EXPECT_EQ(group.current, c.current_after) << c.name;
  }
  // A line error ends the hunt and is the result; the address just tried stays current.
  ScriptedLine broken;
  broken.fail_at_request = LinkError{platform::SerialErrorKind::Io, 5, "gone"};
  auto group = make_address_group({1, 2, 3});
  auto got = poll_next_address(broken, *pair.codec, buf, group, 4);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(group.current, 3);
}

TEST(SerialExchangeTest, NozzleSelectionGoesToCandidatesInTurn) {
  auto pair = create_protocol_codec(DispenserProtocolType::BlueSky, {}, nullptr, {}, nullptr);
  RequestBuffer buf{};
  ScriptedLine line;
  auto none = poll_address_list(line, buf, {}, *pair.codec, 2, 4);
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());
  EXPECT_TRUE(line.requests.empty());
  line.answers[5] = WireBytes{0xF5, 5, 0xA3, 0x80, 0x00};
  auto got = poll_address_list(line, buf, {3, 5, 7}, *pair.codec, 2, 4);
  ASSERT_TRUE(got.has_value() && got->has_value());
  EXPECT_EQ((*got)->first, 5);
  EXPECT_EQ(line.addresses(), (std::vector<std::uint8_t>{3, 5}));
}

// An answer's framing (length, end marker, check) says when it is whole, per protocol; a frame
// cut short is not.
TEST(SerialExchangeTest, EachProtocolsFramingSaysWhenAnAnswerIsWhole) {
  struct FrameEndCase {
    DispenserProtocolType protocol;
    WireBytes frame;
  };
  const std::vector<FrameEndCase> cases{
      {DispenserProtocolType::BlueSky, fakes::DefaultPumpSimulator::frame(1, 0xD5, {0x80})},
      {DispenserProtocolType::Korvane, fakes::DefaultPumpSimulator::frame(3, 0xD9, {0, 0, 1, 0x50, 0, 0, 0x18, 0x75})},
      {DispenserProtocolType::Sanki, fakes::SankiPumpSimulator::frame(1, {'@', '1', '5'})},
      {DispenserProtocolType::Shelf, fakes::ShelfPumpSimulator::frame(1, 7, 0x81, {0x04, 0x00})},
      {DispenserProtocolType::Genuine, fakes::GenuinePumpSimulator::data_frame(1, {0x04})},
      {DispenserProtocolType::Azt, fakes::AztPumpSimulator::data_frame({'3'})},
      {DispenserProtocolType::Azt, WireBytes{0x06}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(types::enum_name(c.protocol)) + " " + bytes_list_text(c.frame));
    EXPECT_TRUE(answer_frame_complete(c.protocol, c.frame));
    if (c.frame.size() > 1) {
      EXPECT_FALSE(answer_frame_complete(c.protocol, std::span(c.frame).first(c.frame.size() - 1)));
    }
  }
}

// A whole frame ends the answer without waiting for the line to fall silent, and a byte that
// comes after it (a late answer) is dropped before the next request, never taken for its answer:
// the link counts it as left unread once the next request has cleared it. A byte the kernel has
// not yet handed on to the port when the request clears the line is dropped with the rest but
// cannot be counted (on a busy machine the pseudo-terminal hands bytes on late), so the exchange is
// played again until the late byte has reached the port in time: every round answers right, and
// the late byte is counted once it has.
TEST(SerialExchangeTest, AWholeFrameEndsTheAnswerAndALateByteAnswersNothing) {
  fakes::PtyPair line;
  // 1200 baud: a 96 ms gap, longer than the 50 ms after which the stray byte comes.
  auto link = open_serial_link(line.port_path(), 1200, kE81, types::SystemClock::instance(),
                               [](std::span<const std::uint8_t> answer) {
                                 return answer_frame_complete(DispenserProtocolType::BlueSky, answer);
                               });
  ASSERT_TRUE(link.has_value()) << link.error().message;
  const auto request = fakes::DefaultPumpSimulator::frame(1, 0xD5, {});
  const auto idle = fakes::DefaultPumpSimulator::frame(1, 0xD5, {0x80});
  const auto lifted = fakes::DefaultPumpSimulator::frame(1, 0xD5, {0x00});
  bool counted = false;
  for (int round = 0; round < 20 && !counted; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::thread device([&] {
      line.read_for(5ms, 2s);
      line.write(idle);
      std::this_thread::sleep_for(50ms);
      line.write({0x77});
    });
    auto answer = (*link)->transact_frame(request);
    device.join();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, idle);
    EXPECT_EQ((*link)->take_unread_bytes(), 0u) << "the late byte is not cleared yet";

    std::thread next([&] {
      EXPECT_EQ(line.read_for(5ms, 2s), request);
      line.write(lifted);
    });
    answer = (*link)->transact_frame(request);
    next.join();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, lifted);
    const auto unread = (*link)->take_unread_bytes();
    EXPECT_LE(unread, 1u);
    counted = unread == 1;
    EXPECT_EQ((*link)->take_unread_bytes(), 0u);
  }
  EXPECT_TRUE(counted) << "the late byte was never counted as left unread";
}

// An Azt answer names no pump: the link reads it as the answer to the request it sent last. A
// pump's answer that comes after its request was left unanswered, as the next request (to another
// pump) is about to go, is never read as that request's: the next request to another pump waits
// for the line to be quiet, the late answer counted as left unread, and that pump's own answer is
// read. (The
// link here waits for 900 ms of quiet, the port's Azt lines for kUnansweredQuiet, so that the late
// answer, written 20 ms after the link gave up on it, comes inside the wait on a busy machine too.)
TEST(SerialExchangeTest, ALateAnswerOnALineWhoseAnswersNameNoPumpIsNotTakenForTheNextRequests) {
  const auto totals_read = [](std::uint8_t address) {
    const auto bytes = azt_address_bytes(address);
    return encode_azt_frame(bytes->first, bytes->second, 'C', {});
  };
  const auto first = totals_read(1), second = totals_read(2);
  const auto pump1 = fakes::AztPumpSimulator::data_frame({'0', '0', '0', '2', '7', '6'});
  const auto pump2 = fakes::AztPumpSimulator::data_frame({'0', '0', '0', '0', '0', '0'});
  fakes::PtyPair line;
  auto link = open_serial_link(
      line.port_path(), 9600, kE81, types::SystemClock::instance(),
      [](std::span<const std::uint8_t> answer) { return answer_frame_complete(DispenserProtocolType::Azt, answer); },
      [](std::span<const std::uint8_t> request) { return request_pump(DispenserProtocolType::Azt, request); }, 900ms);
  ASSERT_TRUE(link.has_value()) << link.error().message;
  std::atomic<bool> gave_up{false};
  std::thread device([&] {
    EXPECT_EQ(line.read_for(5ms, 2s), first);
    while (!gave_up) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(20ms);
    line.write(pump1);
    EXPECT_EQ(line.read_for(5ms, 5s), second);
    line.write(pump2);
  });
  auto answer = (*link)->transact_frame(first);
  ASSERT_TRUE(answer.has_value());
  const bool unanswered = answer->empty();
  gave_up = true;
  answer = (*link)->transact_frame(second);
  device.join();
  ASSERT_TRUE(unanswered) << "the first request was answered within the wait";
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(*answer, pump2) << "the late answer of pump 1 was read as pump 2's";
  EXPECT_EQ((*link)->take_unread_bytes(), pump1.size());
}

// Answers that come in one go (a burst of late ones): the first whole frame is the answer, and
// what came behind it in the same read is counted as left unread when the next request clears the
// line (it holds answers the pump gave after that frame).
TEST(SerialExchangeTest, BytesReadBehindAWholeFrameAreCountedUnread) {
  fakes::PtyPair line;
  auto link = open_serial_link(
      line.port_path(), 9600, kE81, types::SystemClock::instance(),
      [](std::span<const std::uint8_t> answer) { return answer_frame_complete(DispenserProtocolType::Shelf, answer); });
  ASSERT_TRUE(link.has_value()) << link.error().message;
  const auto request = encode_shelf_frame(1, 0, 0x01, {});
  const auto first = fakes::ShelfPumpSimulator::frame(1, 0, 0x81, {0x00, 0x00});
  const auto later = fakes::ShelfPumpSimulator::frame(1, 0, 0xA0, {0x9C, 0x00, 0x00, 0x00});
  std::thread device([&] {
    line.read_for(5ms, 2s);
    auto burst = first;
    burst.insert(burst.end(), later.begin(), later.end());
    line.write(burst);
  });
  auto answer = (*link)->transact_frame(request);
  device.join();
  ASSERT_TRUE(answer.has_value());
  ASSERT_TRUE(decode_shelf_frame(*answer).has_value());
  EXPECT_EQ(decode_shelf_frame(*answer)->code, 0x81);
  EXPECT_EQ((*link)->take_unread_bytes(), 0u) << "counted before the next request";

  std::thread next([&] {
    EXPECT_EQ(line.read_for(5ms, 2s), request);
    line.write(first);
  });
  answer = (*link)->transact_frame(request);
  next.join();
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(*answer, first);
  // Read in the first answer's chunk, or still on the line at the clear: either way unread.
  EXPECT_EQ((*link)->take_unread_bytes(), later.size());
}

TEST(SerialExchangeTest, CandidateOrderAndSankiGroups) {
  struct Case {
    std::vector<std::uint8_t> list;
    bool prefer;
    std::uint8_t preferred;
    std::vector<std::uint8_t> want;
  };
  const Case cases[] = {
      {{7, 3, 7, 5}, true, 5, {5, 3, 7}},
      {{7, 3, 7, 5}, true, 9, {3, 5, 7}},
      {{7, 3, 7, 5}, false, 5, {3, 5, 7}},
      {{7, 3, 7, 5}, true, 7, {7, 3, 5}},
      {{}, true, 1, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(select_candidates(c.list, c.prefer, c.preferred), c.want);

  const std::vector<SankiNozzleSlot> slots = {{1, 10, 1}, {2, 10, 2}};
  const std::vector<AddressGroup> groups = {make_address_group({1, 2, 3}), make_address_group({4})};
  auto sanki = restrict_groups_to_sanki_slots(DispenserProtocolType::Sanki, groups, slots);
  ASSERT_EQ(sanki.size(), 1u);
  EXPECT_EQ(sanki[0].addresses, (std::vector<std::uint8_t>{1, 2}));
  EXPECT_EQ(sanki[0].current, 1);
  EXPECT_EQ(sanki[0].position, 0u);
  EXPECT_EQ(restrict_groups_to_sanki_slots(DispenserProtocolType::BlueSky, groups, slots), groups);
  EXPECT_TRUE(restrict_groups_to_sanki_slots(DispenserProtocolType::Sanki, groups, {}).empty());
}

TEST(SerialExchangeTest, CommandExchangeDecodesAndPublishes) {
  auto pair = create_protocol_codec(DispenserProtocolType::BlueSky, {}, nullptr, {}, nullptr);
  RequestBuffer buf{};
  auto [tx, rx] = make_channel<DispenserResponse>(0);

  // A command the protocol has no request for: nothing sent, false.
  std::optional<DispenserCommandKind> unsupported;
  for (int k = 0; k < kDispenserCommandCount && !unsupported; ++k) {
    const auto kind = static_cast<DispenserCommandKind>(k);
    if (!encode_dispenser_command(PortCommand{1, {kind}}, *pair.codec, buf).value_or(0)) unsupported = kind;
  }
  ScriptedLine line;
  if (unsupported) {
    auto r = exchange_command(line, *pair.codec, *pair.parser, buf, 1, {*unsupported}, 4, tx);
    ASSERT_TRUE(r.has_value());
    EXPECT_FALSE(*r);
    EXPECT_TRUE(line.requests.empty());
  }

  // Status answer F5 01 A3 80 D5 02: nozzle down; published without plan resolution.
  line.answers[1] = WireBytes{0xF5, 0x01, 0xA3, 0x80, 0xD5, 0x02};
  auto r = exchange_command(line, *pair.codec, *pair.parser, buf, 1, {DispenserCommandKind::GetStatus}, 4, tx);
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(*r);
  EXPECT_EQ(line.requests.back(), (WireBytes{0xF5, 0x01, 0xA2, 0xD5, 0x03}));
  auto got = rx.receive_for(0ms);
  ASSERT_TRUE(got.item.has_value());
  EXPECT_EQ(got.item->address.address, 1);
  EXPECT_FALSE(got.item->address.side.has_value());

  // Shorter than the minimum: dropped, still exchanged.
  line.answers[1] = WireBytes{0xF5, 0x01, 0xA3};
  r = exchange_command(line, *pair.codec, *pair.parser, buf, 1, {DispenserCommandKind::GetStatus}, 4, tx);
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(*r);
  EXPECT_FALSE(rx.receive_for(0ms).item.has_value());
}

TEST(PortChannelsTest, BoundedChannelDropsOldestAndSaysHowMany) {
  auto [tx, rx] = make_channel<int>(3);
  for (int i = 1; i <= 5; ++i) EXPECT_TRUE(tx.send(i));
  auto first = rx.receive_for(0ms);
  EXPECT_EQ(first.item, 3);
  EXPECT_EQ(first.skipped, 2u);
  EXPECT_EQ(rx.receive_for(0ms).skipped, 0u);
  auto copy = tx;
  tx.reset();
  EXPECT_EQ(rx.receive_for(0ms).item, 5);
  EXPECT_FALSE(rx.receive_for(0ms).closed);  // a copy still sends
  copy.reset();
  EXPECT_TRUE(rx.receive_for(1s).closed);
  EXPECT_TRUE(rx.wait_closed_for(1s));

  auto [tx2, rx2] = make_channel<int>(0);
  for (int i = 0; i < 1000; ++i) tx2.send(i);
  int n = 0;
  while (rx2.receive_for(0ms).item) ++n;
  EXPECT_EQ(n, 1000);  // unbounded: nothing lost
  { auto gone = std::move(rx2); }
  EXPECT_FALSE(tx2.send(1));
}

// A serving receiver that waits idle has an item served by the sending thread before the send
// returns, with no wait; the receiver's own thread serves what queued up, and ends once the
// channel closes.
TEST(PortChannelsTest, AnIdleServingReceiverHasTheItemServedOnTheSendersThread) {
  auto [tx, rx] = make_channel<int>(0);
  struct Served {
    int item;
    std::thread::id on;
    std::chrono::steady_clock::duration waited;
  };
  std::mutex mutex;
  std::vector<Served> served;
  const std::function<void(Received<int>&)> server = [&](Received<int>& r) {
    std::lock_guard lock(mutex);
    served.push_back({*r.item, std::this_thread::get_id(), r.waited});
  };
  std::thread receiver([&] { rx.serve(server, 0ms, 10); });
  const auto count = [&] {
    std::lock_guard lock(mutex);
    return served.size();
  };
  // Until the receiver serves (its thread may start late): each send is served by one side or
  // the other, and once the receiver waits, by the sender itself before the send returns. Each
  // send waits until everything sent before it is served, so the receiver has nothing queued.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  int sent = 0;
  std::optional<Served> mine;
  while (!mine && std::chrono::steady_clock::now() < deadline) {
    while (count() != static_cast<std::size_t>(sent) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    const auto before = count();
    EXPECT_TRUE(tx.send(++sent));
    std::lock_guard lock(mutex);
    if (served.size() == before + 1 && served.back().on == std::this_thread::get_id()) mine = served.back();
  }
  tx.reset();
  receiver.join();  // ends with the channel
  ASSERT_TRUE(mine.has_value());
  EXPECT_EQ(mine->item, sent);
  EXPECT_EQ(mine->waited, std::chrono::steady_clock::duration{});
  ASSERT_EQ(served.size(), static_cast<std::size_t>(sent));
  for (int i = 0; i < sent; ++i) EXPECT_EQ(served[static_cast<std::size_t>(i)].item, i + 1);  // in order
}

// Senders on several threads at once: one item served at a time, wherever it is served, each
// sender's items in the order it sent them, none lost.
TEST(PortChannelsTest, ServedItemsNeverOverlapAndKeepEachSendersOrder) {
  auto [tx, rx] = make_channel<int>(0);
  constexpr int kSenders = 4;
  constexpr int kEach = 400;
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  std::vector<int> last(kSenders, -1);
  std::vector<int> out_of_order(kSenders, 0);
  int total = 0;
  const std::function<void(Received<int>&)> server = [&](Received<int>& r) {
    if (inside.fetch_add(1) != 0) overlapped = true;
    const int sender = *r.item / kEach;
    const int n = *r.item % kEach;
    if (n <= last[static_cast<std::size_t>(sender)]) ++out_of_order[static_cast<std::size_t>(sender)];
    last[static_cast<std::size_t>(sender)] = n;
    ++total;
    inside.fetch_sub(1);
  };
  std::thread receiver([&] { rx.serve(server, 0ms, 10); });
  std::vector<std::thread> senders;
  for (int s = 0; s < kSenders; ++s) {
    senders.emplace_back([tx = tx, s] {
      for (int n = 0; n < kEach; ++n) tx.send(s * kEach + n);
    });
  }
  tx.reset();
  for (auto& t : senders) t.join();
  receiver.join();
  EXPECT_FALSE(overlapped.load());
  EXPECT_EQ(total, kSenders * kEach);
  for (int s = 0; s < kSenders; ++s) {
    EXPECT_EQ(out_of_order[static_cast<std::size_t>(s)], 0) << s;
    EXPECT_EQ(last[static_cast<std::size_t>(s)], kEach - 1) << s;
  }
}

}  // namespace
}  // namespace dorvant::dispenser_serial

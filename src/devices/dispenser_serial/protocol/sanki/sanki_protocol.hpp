#pragma once
// Sanki (8N1): 10 02, the side address as two ASCII digits, the payload (command letter first),
// CRC-16/ARC over digits and payload (low byte first), 10 03. Numbers are fixed-width ASCII
// digits in the side's own decimals, learnt from its configuration answer ('P', 0x50).
//
//   encode_sanki_frame(buf, 1, "@")        // 10 02 30 31 40 14 6F 10 03
//   decode_sanki_frame(bytes)              // {side 1, payload "@"} or nothing
//
// The parser withholds every answer of a side until its configuration is known, and by itself
// reads and closes a finished transaction while the side reports the end of a pour ('7', '8').

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "devices/dispenser_serial/protocol/sanki/sanki_config.hpp"
#include "devices/dispenser_serial/protocol_codec.hpp"

namespace dorvant::dispenser_serial {

struct SankiFrame {
  std::uint8_t side = 0;
  std::vector<std::uint8_t> payload;
};

// Writes one frame into `out` (which holds payload + 8 bytes) and returns its length.
std::size_t encode_sanki_frame(std::span<std::uint8_t> out, std::uint8_t side, std::span<const std::uint8_t> payload);
std::optional<SankiFrame> decode_sanki_frame(std::span<const std::uint8_t> bytes);

class SankiCodec final : public ProtocolCodec {
 public:
  SankiCodec(std::vector<SankiNozzleSlot> slots, std::shared_ptr<SankiConfigCache> config);

  std::size_t get_status(Out out, std::uint8_t address) const override;
  std::size_t start_fueling(Out out, std::uint8_t address) const override;
  std::size_t write_price(Out out, std::uint8_t address, std::uint32_t price) const override;
  std::size_t read_price(Out out, std::uint8_t address) const override;
  std::size_t preset_amount(Out out, std::uint8_t address, std::uint32_t amount, std::uint32_t price) const override;
  std::size_t preset_volume(Out out, std::uint8_t address, std::uint32_t volume, std::uint32_t price) const override;
  std::size_t read_fueling(Out out, std::uint8_t address) const override;
  std::size_t read_total(Out out, std::uint8_t address) const override;
  std::size_t stop_fueling(Out out, std::uint8_t address) const override;
  std::size_t close_transaction(Out out, std::uint8_t address, std::uint8_t number) const override;
  std::size_t read_money_totalizer(Out out, std::uint8_t address) const override;
  std::size_t read_volume_totalizer(Out out, std::uint8_t address) const override;
  std::size_t read_config(Out out, std::uint8_t address) const override;
  std::size_t read_transaction(Out out, std::uint8_t address) const override;
  std::size_t read_software_version(Out out, std::uint8_t address) const override;
  std::size_t read_volume_unit(Out out, std::uint8_t address) const override;
  std::size_t read_all_totals(Out out, std::uint8_t address) const override;
  std::optional<PresetLimits> preset_limits(std::uint8_t address) const override;

 private:
  struct Target {
    std::uint8_t side;
    std::uint8_t nozzle;
  };
  std::optional<Target> resolve(std::uint8_t address, std::uint8_t letter) const;
  std::size_t simple(Out out, std::uint8_t address, std::uint8_t letter) const;
  std::size_t with_nozzle(Out out, std::uint8_t address, std::uint8_t letter) const;
  enum class Value { Price, Amount, Volume };
  std::size_t value_request(Out out, std::uint8_t address, Value kind, std::uint32_t value) const;

  std::vector<SankiNozzleSlot> slots_;
  std::shared_ptr<SankiConfigCache> config_;
};

class SankiResponseParser final : public ResponseParser {
 public:
  SankiResponseParser(std::vector<SankiNozzleSlot> slots, std::shared_ptr<SankiConfigCache> config,
                      const types::Clock& clock = types::SystemClock::instance());

  bool is_complete_frame(std::span<const std::uint8_t> frame) override;
  std::optional<DispenserResponse> handle_frame(std::span<const std::uint8_t> frame,
                                                const std::optional<PortQueueItem>& sent) override;
  std::optional<PortCommand> take_pending() override;

  // Kinds of fault reported once per side and detail.
  enum class Fault : std::uint8_t {
    ConfigMissing,
    BodyShort,
    StatusByte,
    NozzleByte,
    NotDigits,
    PresetType,
    NozzleMissing,
    SideWithoutSlot,
    StuckTransaction,
    ConfigDigit,
  };
  using LogOnceKey = std::tuple<std::uint8_t, Fault, std::string>;

 private:
  struct Ctx;  // one answer being decoded
  struct CloseAttempt {
    std::uint8_t snr = 0;
    std::uint8_t attempts = 0;
    types::MonotonicTime last_attempt{};
  };
  enum class Mode { EveryTime, Once };

  bool log_once(const LogOnceKey& key);
  bool should_log(Mode mode, const LogOnceKey& key);
  static const char* suffix(Mode mode);
  std::optional<std::uint8_t> resolve_nozzle(std::uint8_t side, std::uint8_t nozzle, Mode mode);
  std::optional<std::uint8_t> resolve_side(std::uint8_t side, Mode mode);
  std::optional<DispenserResponse> config_answer(const Ctx& c);
  std::optional<DispenserResponse> decode(const Ctx& c, const SankiSideConfig& cfg,
                                          const std::optional<PortQueueItem>& sent);
  std::optional<DispenserResponse> status_answer(const Ctx& c);
  std::optional<DispenserResponse> transaction_answer(const Ctx& c, const SankiSideConfig& cfg);
  std::optional<DispenserResponse> totals_answer(const Ctx& c, const SankiSideConfig& cfg,
                                                 const std::optional<PortQueueItem>& sent);
  std::optional<std::uint8_t> nozzle_byte(const Ctx& c, std::uint8_t b, Mode mode);
  bool body_at_least(const Ctx& c, std::size_t shortest, bool once);
  std::optional<std::uint64_t> digits(const Ctx& c, std::size_t pos, std::size_t width, const char* field, bool once);

  bool close_retry_allowed(std::uint8_t side) const;
  bool close_attempts_exhausted(std::uint8_t side) const;
  void record_close_attempt(std::uint8_t side, std::uint8_t snr);
  void forget_close_attempts(std::uint8_t side);
  void queue(std::uint8_t address, DispenserCommand command);

  std::vector<SankiNozzleSlot> slots_;
  std::shared_ptr<SankiConfigCache> config_;
  const types::Clock& clock_;
  std::optional<PortCommand> pending_;
  std::map<std::uint8_t, CloseAttempt> close_attempts_;
  std::set<LogOnceKey> logged_once_;
};

}  // namespace dorvant::dispenser_serial

#pragma once
// Dispenser answers as the serial link decodes them, and their JSON form for the front end:
//
//   {"BS":[{"address":1,"side_wide":false,"nozzle":null,"side":null},{"ReadTotal":[1520,300000]}]}
//
// An answer is written by the shape of its payload: a bare name for a unit answer
// ("StopFueling"), {"CommandOk":[]} for the two empty-tuple answers, {"Name":value} for one
// value, {"Name":[v1,v2]} for several, {"Name":{...}} for named members. These records are only
// written.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "records/enums.hpp"
#include "shared/types/json_writer.hpp"
#include "shared/types/record.hpp"

namespace dorvant::records {

// The bus address behind an answer: `nozzle` is a nozzle id, `side` a dispenser id.
struct NozzleAddress {
  std::uint8_t address = 0;
  bool side_wide = false;
  std::optional<std::string> nozzle;
  std::optional<std::string> side;
  friend bool operator==(const NozzleAddress&, const NozzleAddress&) = default;
};
DORVANT_RECORD(NozzleAddress, address, side_wide, nozzle, side)

struct DispenserStopStatus {
  std::uint8_t pist = 0;
  bool is_start = false;
  bool hvalve = false;
  bool lvalve = false;
  bool is_motor = false;
  bool is_pause = false;
  bool is_keyboard = false;
  bool is_fueling = false;
  friend bool operator==(const DispenserStopStatus&, const DispenserStopStatus&) = default;
};
DORVANT_RECORD(DispenserStopStatus, pist, is_start, hvalve, lvalve, is_motor, is_pause, is_keyboard, is_fueling)

// The status flags a dispenser last reported; its diagnostic form is its text form.
struct DispenserFuelingState {
  bool nozzle_down = false;
  bool pause = false;
  bool start = false;
  bool card = false;
  bool kb_control = false;
  bool kb_preset = false;
  bool is_error = false;
  bool authorized = false;
  friend bool operator==(const DispenserFuelingState&, const DispenserFuelingState&) = default;
};
DORVANT_RECORD(DispenserFuelingState, nozzle_down, pause, start, card, kb_control, kb_preset, is_error, authorized)

struct NozzleTotals {
  std::uint8_t nozzle_no = 0;
  std::uint64_t total_volume = 0;
  std::uint64_t total_amount = 0;
  std::uint32_t ppu = 0;
  friend bool operator==(const NozzleTotals&, const NozzleTotals&) = default;
};
DORVANT_RECORD(NozzleTotals, nozzle_no, total_volume, total_amount, ppu)

enum class VolumeUnit { Litres, UsGallons, ImperialGallons };
DORVANT_ENUM(VolumeUnit, Litres, UsGallons, ImperialGallons)

enum class TransactionPresetKind { Volume, Amount, None };
DORVANT_ENUM(TransactionPresetKind, Volume, Amount, None)

// How an answer's payload is written.
enum class AnswerShape { Unit, EmptyTuple, Single, Tuple, Named };

}  // namespace dorvant::records

// An answer without payload, written as its bare name.
#define DORVANT_ANSWER_UNIT(Name)                                                                    \
  struct Name {                                                                                      \
    static constexpr std::string_view kName = #Name;                                                 \
    static constexpr ::dorvant::records::AnswerShape kShape = ::dorvant::records::AnswerShape::Unit; \
    auto values() const { return std::tuple<>(); }                                                   \
    friend bool operator==(const Name&, const Name&) = default;                                      \
  };
// An answer with an empty tuple, written {"Name":[]}.
#define DORVANT_ANSWER_EMPTY(Name)                                                                         \
  struct Name {                                                                                            \
    static constexpr std::string_view kName = #Name;                                                       \
    static constexpr ::dorvant::records::AnswerShape kShape = ::dorvant::records::AnswerShape::EmptyTuple; \
    auto values() const { return std::tuple<>(); }                                                         \
    friend bool operator==(const Name&, const Name&) = default;                                            \
  };
#define DORVANT_ANSWER_1(Name, T1, a)                                                                  \
  struct Name {                                                                                        \
    T1 a{};                                                                                            \
    static constexpr std::string_view kName = #Name;                                                   \
    static constexpr ::dorvant::records::AnswerShape kShape = ::dorvant::records::AnswerShape::Single; \
    auto values() const { return std::tie(a); }                                                        \
    friend bool operator==(const Name&, const Name&) = default;                                        \
  };
#define DORVANT_ANSWER_2(Name, T1, a, T2, b)                                                          \
  struct Name {                                                                                       \
    T1 a{};                                                                                           \
    T2 b{};                                                                                           \
    static constexpr std::string_view kName = #Name;                                                  \
    static constexpr ::dorvant::records::AnswerShape kShape = ::dorvant::records::AnswerShape::Tuple; \
    auto values() const { return std::tie(a, b); }                                                    \
    friend bool operator==(const Name&, const Name&) = default;                                       \
  };
#define DORVANT_ANSWER_3(Name, T1, a, T2, b, T3, c)                                                   \
  struct Name {                                                                                       \
    T1 a{};                                                                                           \
    T2 b{};                                                                                           \
    T3 c{};                                                                                           \
    static constexpr std::string_view kName = #Name;                                                  \
    static constexpr ::dorvant::records::AnswerShape kShape = ::dorvant::records::AnswerShape::Tuple; \
    auto values() const { return std::tie(a, b, c); }                                                 \
    friend bool operator==(const Name&, const Name&) = default;                                       \
  };
#define DORVANT_ANSWER_4(Name, T1, a, T2, b, T3, c, T4, d)                                            \
  struct Name {                                                                                       \
    T1 a{};                                                                                           \
    T2 b{};                                                                                           \
    T3 c{};                                                                                           \
    T4 d{};                                                                                           \
    static constexpr std::string_view kName = #Name;                                                  \
    static constexpr ::dorvant::records::AnswerShape kShape = ::dorvant::records::AnswerShape::Tuple; \
    auto values() const { return std::tie(a, b, c, d); }                                              \
    friend bool operator==(const Name&, const Name&) = default;                                       \
  };

namespace dorvant::records {

// The answers of the "Sh" form.
namespace sh {
using Status = DispenserStopStatus;
DORVANT_ANSWER_EMPTY(CommandOk)
DORVANT_ANSWER_EMPTY(CommandBad)
DORVANT_ANSWER_1(StopStatus, Status, status)
DORVANT_ANSWER_3(ActiveKeyboard, FuelingType, fueling_type, Status, status, std::uint32_t, value)
DORVANT_ANSWER_3(ActiveKeyboardRequest, FuelingType, fueling_type, Status, status, std::uint32_t, value)
DORVANT_ANSWER_4(ActiveModeActiveGun, Status, status, FuelingType, fueling_type, std::uint8_t, nozzle, std::uint32_t,
                 value)
DORVANT_ANSWER_4(ActiveModeNoActiveGun, Status, status, FuelingType, fueling_type, std::uint8_t, nozzle, std::uint32_t,
                 value)
DORVANT_ANSWER_1(ReadPrice, std::uint16_t, price)
DORVANT_ANSWER_4(CurrentAmount, Status, status, FuelingType, fueling_type, std::uint8_t, nozzle, std::uint32_t, amount)
DORVANT_ANSWER_4(MadeAmountResponse, Status, status, std::uint32_t, first, std::uint32_t, second, std::uint16_t, price)
DORVANT_ANSWER_1(ReadVolumeOfChange, std::uint32_t, value)
DORVANT_ANSWER_1(ReadVolumeOfNonCache, std::uint32_t, value)
DORVANT_ANSWER_1(CacheMoneyOfChange, std::uint32_t, value)
DORVANT_ANSWER_1(PassageVolumeOfChange, std::uint32_t, value)
DORVANT_ANSWER_1(TotalCounter, std::uint32_t, value)
DORVANT_ANSWER_1(Dencity, std::uint32_t, value)
DORVANT_ANSWER_1(Pressure, std::uint32_t, value)
}  // namespace sh

using ShAnswer =
    std::variant<sh::CommandOk, sh::CommandBad, sh::StopStatus, sh::ActiveKeyboard, sh::ActiveKeyboardRequest,
                 sh::ActiveModeActiveGun, sh::ActiveModeNoActiveGun, sh::ReadPrice, sh::CurrentAmount,
                 sh::MadeAmountResponse, sh::ReadVolumeOfChange, sh::ReadVolumeOfNonCache, sh::CacheMoneyOfChange,
                 sh::PassageVolumeOfChange, sh::TotalCounter, sh::Dencity, sh::Pressure>;

// The answers of the "BS" form.
namespace bs {
DORVANT_ANSWER_1(WriteUnitPrice, bool, ok)
DORVANT_ANSWER_1(ReadUnitPrice, std::uint32_t, price)
DORVANT_ANSWER_1(WriteSolenoid, bool, ok)
DORVANT_ANSWER_1(ReadSolenoid, std::uint16_t, value)
DORVANT_ANSWER_1(WriteDencity, bool, ok)
DORVANT_ANSWER_1(ReadDencity, std::uint16_t, value)
DORVANT_ANSWER_UNIT(WriteAmountPreset)
DORVANT_ANSWER_UNIT(WriteVolumePreset)
DORVANT_ANSWER_1(ReadPressure, std::uint16_t, value)
DORVANT_ANSWER_1(ReadFlow, std::uint16_t, value)
DORVANT_ANSWER_1(DispenserState, DispenserFuelingState, state)
DORVANT_ANSWER_UNIT(ClearShiftTotal)
DORVANT_ANSWER_2(ReadFuelingData, std::uint32_t, volume, std::uint32_t, amount)
DORVANT_ANSWER_2(ReadTotal, std::uint64_t, volume, std::uint64_t, amount)
DORVANT_ANSWER_2(ReadShiftTotal, std::uint64_t, volume, std::uint64_t, amount)
DORVANT_ANSWER_1(StartFueling, bool, ok)
DORVANT_ANSWER_UNIT(StopFueling)
DORVANT_ANSWER_UNIT(AskForControl)
DORVANT_ANSWER_UNIT(ReturnControl)
DORVANT_ANSWER_UNIT(PauseFueling)
DORVANT_ANSWER_UNIT(ResumeFueling)
DORVANT_ANSWER_1(NozzleSelected, bool, ok)
DORVANT_ANSWER_2(ReadKBPreset, PresetType, preset_type, std::uint32_t, value)
DORVANT_ANSWER_1(ReadCardId, std::uint32_t, card_id)
DORVANT_ANSWER_1(ReadErrorCode, std::uint8_t, code)
DORVANT_ANSWER_1(ReadId, std::uint32_t, id)
DORVANT_ANSWER_UNIT(ResetKbPresetFlag)
DORVANT_ANSWER_UNIT(ResetErrorFlag)
DORVANT_ANSWER_UNIT(TransactionClosed)
DORVANT_ANSWER_UNIT(PresetRefused)
DORVANT_ANSWER_1(ReadMoneyTotalizer, std::uint64_t, value)
DORVANT_ANSWER_1(ReadVolumeTotalizer, std::uint64_t, value)

struct ReadConfig {
  std::uint8_t nozzles = 0;
  std::uint8_t money_dec = 0;
  std::uint8_t volume_dec = 0;
  std::uint8_t ppu_dec = 0;
  static constexpr std::string_view kName = "ReadConfig";
  static constexpr AnswerShape kShape = AnswerShape::Named;
  friend bool operator==(const ReadConfig&, const ReadConfig&) = default;
};
DORVANT_RECORD(ReadConfig, nozzles, money_dec, volume_dec, ppu_dec)

struct ReadTransaction {
  TransactionPresetKind preset_kind = TransactionPresetKind::None;
  std::uint8_t snr = 0;
  std::uint8_t nozzle_no = 0;
  std::uint32_t volume = 0;
  std::uint32_t amount = 0;
  std::uint32_t ppu = 0;
  static constexpr std::string_view kName = "ReadTransaction";
  static constexpr AnswerShape kShape = AnswerShape::Named;
  friend bool operator==(const ReadTransaction&, const ReadTransaction&) = default;
};
DORVANT_RECORD(ReadTransaction, preset_kind, snr, nozzle_no, volume, amount, ppu)

DORVANT_ANSWER_1(ReadSoftwareVersion, std::string, version)
DORVANT_ANSWER_1(ReadVolumeUnit, VolumeUnit, unit)
DORVANT_ANSWER_1(ReadAllTotals, std::vector<NozzleTotals>, totals)
}  // namespace bs

using BsAnswer =
    std::variant<bs::WriteUnitPrice, bs::ReadUnitPrice, bs::WriteSolenoid, bs::ReadSolenoid, bs::WriteDencity,
                 bs::ReadDencity, bs::WriteAmountPreset, bs::WriteVolumePreset, bs::ReadPressure, bs::ReadFlow,
                 bs::DispenserState, bs::ClearShiftTotal, bs::ReadFuelingData, bs::ReadTotal, bs::ReadShiftTotal,
                 bs::StartFueling, bs::StopFueling, bs::AskForControl, bs::ReturnControl, bs::PauseFueling,
                 bs::ResumeFueling, bs::NozzleSelected, bs::ReadKBPreset, bs::ReadCardId, bs::ReadErrorCode, bs::ReadId,
                 bs::ResetKbPresetFlag, bs::ResetErrorFlag, bs::TransactionClosed, bs::PresetRefused,
                 bs::ReadMoneyTotalizer, bs::ReadVolumeTotalizer, bs::ReadConfig, bs::ReadTransaction,
                 bs::ReadSoftwareVersion, bs::ReadVolumeUnit, bs::ReadAllTotals>;

// One decoded answer with the address that gave it; the form is that of the answer. `waited` is
// how long the answer stood queued between its port task and the answer path (the serial
// receiver sets it; it is not written): a busy answer path takes answers late, and judges each by
// when the pump gave it, not by when it got round to it. `asked` is how long before the answer
// was queued its port task began the exchange it came in (the port task sets it; it is not
// written): the line answers in order, so an answer from an exchange begun before a command was
// handed to the port came before the pump had that command, whichever request it answers.
struct DispenserResponse {
  NozzleAddress address;
  std::variant<ShAnswer, BsAnswer> answer;
  std::chrono::nanoseconds waited{0};
  std::chrono::nanoseconds asked{0};
  // How long before the answer was queued its port task last began an exchange carrying a start
  // (to any pump on its line), or, where it has carried none, took the line (the port task sets it;
  // it is not written): the line carried no start in that time. Commands wait in the port's queue
  // behind those handed to it before, so a start handed to the port later than that had not reached
  // the pump when it gave this answer, whichever exchanges began after the start was handed. 0 (an
  // answer from anywhere else) leaves every start handed before it possibly taken.
  std::chrono::nanoseconds no_start_for{0};
  // The answer came in the window of a request sent on a drained line (DispenserCommand::drained,
  // set by the port task; not written): it answers that request, and the pump had taken every
  // request sent before it. Any other answer may be one to an earlier request come late.
  bool own = false;
  // The price of the price write whose window this answer came in (the port task sets it; not
  // written): an acceptance answered there is that price's. Any other answer carries none, so an
  // acceptance come late, in another request's window, is taken for no price.
  std::optional<std::uint32_t> written_price{};
  // The answer came in the window of a price read (the port task sets it; not written).
  bool price_asked = false;
  // How many times its port task had found answer bytes left unread on the line by the time it
  // passed this answer on (cleared before a request, or come behind an answer's frame; the port
  // task sets it; not written): a count that moved since a dispenser's last answer says the line
  // gave answers nobody read in between, whatever their pump said in them (unless the line leaves
  // bytes unread behind most answers, a glitch of its own: see kUnreadSilenceMoves).
  std::uint64_t unread = 0;
};

// The variant name of an answer ("ReadTotal", "CommandOk").
std::string_view answer_name(const ShAnswer& a);
std::string_view answer_name(const BsAnswer& a);

void write_answer(types::JsonWriter& w, const ShAnswer& a);
void write_answer(types::JsonWriter& w, const BsAnswer& a);
void write_dispenser_response(types::JsonWriter& w, const DispenserResponse& r);
std::string dispenser_response_json(const DispenserResponse& r);

}  // namespace dorvant::records

// The codecs of these records are compiled once, in dispenser_response.cpp.
DORVANT_RECORD_CODEC(dorvant::records::NozzleAddress);
DORVANT_RECORD_CODEC(dorvant::records::DispenserStopStatus);
DORVANT_RECORD_CODEC(dorvant::records::DispenserFuelingState);
DORVANT_RECORD_CODEC(dorvant::records::NozzleTotals);
DORVANT_RECORD_CODEC(dorvant::records::bs::ReadConfig);
DORVANT_RECORD_CODEC(dorvant::records::bs::ReadTransaction);

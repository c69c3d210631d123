#pragma once
// The shared enumerations of the records exchanged with the front end. Each is declared with
// its variants in declared order; the variant name is its JSON text, its diagnostic form and
// the text under which table columns hold it.
//
// Column text: types::parse_enum_text<E>(text) gives the variant named exactly, else the error
// "Invalid <Type>: <text>"; parse_dispenser_protocol_type never fails (unknown text: BlueSky).

#include <cstdint>
#include <optional>
#include <string_view>

#include "shared/types/record_enum.hpp"

namespace dorvant::records {

enum class OrderType { Income, Outcome, Sale, SaleDispenser, ContractSaleDispenser, Returns, WriteOff };
DORVANT_ENUM(OrderType, Income, Outcome, Sale, SaleDispenser, ContractSaleDispenser, Returns, WriteOff)

enum class PaymentType {
  Unknown,
  Cash,
  CashlessCard,
  CashlessContract,
  CashlessTicket,
  CashlessIdCard,
  CashlessBonus,
  CashlessFuel,
  CashlessYandex
};
DORVANT_ENUM(PaymentType, Unknown, Cash, CashlessCard, CashlessContract, CashlessTicket, CashlessIdCard, CashlessBonus,
             CashlessFuel, CashlessYandex)

enum class ClientType { Juridical, Physical, Postpayment, Prepayment, Seller };
DORVANT_ENUM(ClientType, Juridical, Physical, Postpayment, Prepayment, Seller)

enum class ProductType { FuelLiquid, FuelGaseous, Service, Product, Electricity };
DORVANT_ENUM(ProductType, FuelLiquid, FuelGaseous, Service, Product, Electricity)

enum class PriceType { Sale, Income, Outcome };
DORVANT_ENUM(PriceType, Sale, Income, Outcome)

enum class DiscountType { Price, Card };
DORVANT_ENUM(DiscountType, Price, Card)

enum class DiscountBoundType { Money, Volume };
DORVANT_ENUM(DiscountBoundType, Money, Volume)

enum class DiscountUnitType { Percent, MoneySum, MoneyPrice, Count };
DORVANT_ENUM(DiscountUnitType, Percent, MoneySum, MoneyPrice, Count)

enum class GroupType { No, Client, Product, Idcard };
DORVANT_ENUM(GroupType, No, Client, Product, Idcard)

enum class CardState { Ready, Pour, Blocked };
DORVANT_ENUM(CardState, Ready, Pour, Blocked)

enum class LimitType { Unlimited, LimitVolume, LimitSumm };
DORVANT_ENUM(LimitType, Unlimited, LimitVolume, LimitSumm)

enum class LimitPeriodType { Total, Day, Week, Month };
DORVANT_ENUM(LimitPeriodType, Total, Day, Week, Month)

enum class ContractStatus { Draft, Active };
DORVANT_ENUM(ContractStatus, Draft, Active)

// Unit of a contract product's quota; written only.
enum class ContractLimitType { Volume, Sum };
DORVANT_ENUM(ContractLimitType, Volume, Sum)

enum class DispenserType { FuelLiquid, FuelGaseous, Balloon, EvCharger };
DORVANT_ENUM(DispenserType, FuelLiquid, FuelGaseous, Balloon, EvCharger)

enum class DispenserState { Active, Blocked, Inactive };
DORVANT_ENUM(DispenserState, Active, Blocked, Inactive)

enum class DispenserProtocolType { BlueSky, Korvane, Shelf, Sanki, Genuine, Azt };
DORVANT_ENUM(DispenserProtocolType, BlueSky, Korvane, Shelf, Sanki, Genuine, Azt)

enum class TankProtocolType { Korvane, Arrow };
DORVANT_ENUM(TankProtocolType, Korvane, Arrow)

enum class PresetType { Volume, Amount, Energy, Soc };
DORVANT_ENUM(PresetType, Volume, Amount, Energy, Soc)

enum class FuelingType { Regular, NoCache, Kalibr, Progon };
DORVANT_ENUM(FuelingType, Regular, NoCache, Kalibr, Progon)

enum class CameraType { Blocked, Local, NetworkJpeg, NetworkMjpeg };
DORVANT_ENUM(CameraType, Blocked, Local, NetworkJpeg, NetworkMjpeg)

enum class RoleType { Administrator, Manager, Seller, Operator, Remote };
DORVANT_ENUM(RoleType, Administrator, Manager, Seller, Operator, Remote)

// The fault a dispenser reports, numbered as the dispenser numbers it (1..32); written only.
enum class DispenserErrorCode : std::uint8_t {
  E01Sensor = 1,
  E02NoOilFotAs,
  E03NoOilFotDf,
  E04SensorSpeedOverflow,
  E05TotVolOver,
  E06TotAmountOver,
  E07MechTotalizer,
  E08BatteryVoltage,
  E09InductiveSensorIsNotWorking,
  E10IdCardProblem,
  E11IllegalPreset,
  E12SingleRefuAmountToMax,
  E13SingleRefuVolToMax,
  E14AnotherGunIsRefueling,
  E15AnotherKbSetParams,
  E16NumbOfRefTimesOver,
  E17DispLocketInpPsw,
  E18PulserSettingsLocked,
  E19CashSystemIsLocked,
  E20FramError,
  E21FlashError,
  E22OverflowRate,
  E23OverFlow,
  E24OilCodeDoesNotMatch,
  E25IcCardAbnormality,
  E26CommunicationError,
  E27NowOffDuty,
  E28CommunicationUnderControlMode,
  E29DispLockDueTime,
  E30DispLockDueStageTime,
  E31DispLockDueVolumeOrAmount,
  E32GunUpEnterMenu
};
DORVANT_ENUM(DispenserErrorCode, E01Sensor, E02NoOilFotAs, E03NoOilFotDf, E04SensorSpeedOverflow, E05TotVolOver,
             E06TotAmountOver, E07MechTotalizer, E08BatteryVoltage, E09InductiveSensorIsNotWorking, E10IdCardProblem,
             E11IllegalPreset, E12SingleRefuAmountToMax, E13SingleRefuVolToMax, E14AnotherGunIsRefueling,
             E15AnotherKbSetParams, E16NumbOfRefTimesOver, E17DispLocketInpPsw, E18PulserSettingsLocked,
             E19CashSystemIsLocked, E20FramError, E21FlashError, E22OverflowRate, E23OverFlow, E24OilCodeDoesNotMatch,
             E25IcCardAbnormality, E26CommunicationError, E27NowOffDuty, E28CommunicationUnderControlMode,
             E29DispLockDueTime, E30DispLockDueStageTime, E31DispLockDueVolumeOrAmount, E32GunUpEnterMenu)

// The error of a reported code; none outside 1..32.
std::optional<DispenserErrorCode> dispenser_error_from_code(unsigned code);
constexpr unsigned dispenser_error_number(DispenserErrorCode e) { return static_cast<unsigned>(e); }

// Column text of a port's protocol: the six names exactly; any other text is BlueSky.
DispenserProtocolType parse_dispenser_protocol_type(std::string_view text);

}  // namespace dorvant::records

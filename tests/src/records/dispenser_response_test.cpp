#include "records/dispenser_response.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace dorvant::records {
namespace {

NozzleAddress address1() { return NozzleAddress{1, false, std::nullopt, std::nullopt}; }
constexpr const char* kAddress1 = R"({"address":1,"side_wide":false,"nozzle":null,"side":null})";

std::string bs(BsAnswer a) { return dispenser_response_json(DispenserResponse{address1(), std::move(a)}); }
std::string sh(ShAnswer a) { return dispenser_response_json(DispenserResponse{address1(), std::move(a)}); }
std::string wrap(const char* form, const std::string& answer) {
  return std::string("{\"") + form + "\":[" + kAddress1 + "," + answer + "]}";
}

TEST(DispenserResponseTest, IssueExamples) {
  EXPECT_EQ(bs(bs::ReadTotal{1520, 300000}),
            R"({"BS":[{"address":1,"side_wide":false,"nozzle":null,"side":null},{"ReadTotal":[1520,300000]}]})");
  EXPECT_EQ(sh(sh::CommandOk{}), wrap("Sh", R"({"CommandOk":[]})"));
  EXPECT_EQ(bs(bs::StopFueling{}), wrap("BS", R"("StopFueling")"));
  EXPECT_EQ(bs(bs::ReadConfig{2, 2, 2, 2}),
            wrap("BS", R"({"ReadConfig":{"nozzles":2,"money_dec":2,"volume_dec":2,"ppu_dec":2}})"));
  NozzleAddress named{7, true, std::string("n-1"), std::string("d-1")};
  EXPECT_EQ(dispenser_response_json(DispenserResponse{named, BsAnswer{bs::PresetRefused{}}}),
            R"({"BS":[{"address":7,"side_wide":true,"nozzle":"n-1","side":"d-1"},"PresetRefused"]})");
}

TEST(DispenserResponseTest, EveryShAnswer) {
  const DispenserStopStatus st{3, true, false, true, false, false, true, true};
  const std::string s = R"({"pist":3,"is_start":true,"hvalve":false,"lvalve":true,"is_motor":false,"is_pause":false,)"
                        R"("is_keyboard":true,"is_fueling":true})";
  struct Case {
    ShAnswer answer;
    std::string json;
  };
  const Case cases[] = {
      {sh::CommandOk{}, R"({"CommandOk":[]})"},
      {sh::CommandBad{}, R"({"CommandBad":[]})"},
      {sh::StopStatus{st}, R"({"StopStatus":)" + s + "}"},
      {sh::ActiveKeyboard{FuelingType::Regular, st, 12}, R"({"ActiveKeyboard":["Regular",)" + s + ",12]}"},
      {sh::ActiveKeyboardRequest{FuelingType::Kalibr, st, 0}, R"({"ActiveKeyboardRequest":["Kalibr",)" + s + ",0]}"},
      {sh::ActiveModeActiveGun{st, FuelingType::NoCache, 2, 500},
       R"({"ActiveModeActiveGun":[)" + s + R"(,"NoCache",2,500]})"},
      {sh::ActiveModeNoActiveGun{st, FuelingType::Progon, 1, 4},
       R"({"ActiveModeNoActiveGun":[)" + s + R"(,"Progon",1,4]})"},
      {sh::ReadPrice{1234}, R"({"ReadPrice":1234})"},
      {sh::CurrentAmount{st, FuelingType::Regular, 1, 99}, R"({"CurrentAmount":[)" + s + R"(,"Regular",1,99]})"},
      {sh::MadeAmountResponse{st, 10, 20, 30}, R"({"MadeAmountResponse":[)" + s + ",10,20,30]}"},
      {sh::ReadVolumeOfChange{1}, R"({"ReadVolumeOfChange":1})"},
      {sh::ReadVolumeOfNonCache{2}, R"({"ReadVolumeOfNonCache":2})"},
      {sh::CacheMoneyOfChange{3}, R"({"CacheMoneyOfChange":3})"},
      {sh::PassageVolumeOfChange{4}, R"({"PassageVolumeOfChange":4})"},
      {sh::TotalCounter{4294967295u}, R"({"TotalCounter":4294967295})"},
      {sh::Dencity{740}, R"({"Dencity":740})"},
      {sh::Pressure{6}, R"({"Pressure":6})"},
  };
  ASSERT_EQ(std::size(cases), std::variant_size_v<ShAnswer>);
  for (const Case& c : cases) EXPECT_EQ(sh(c.answer), wrap("Sh", c.json)) << answer_name(c.answer);
}

TEST(DispenserResponseTest, EveryBsAnswer) {
  const std::string state = R"({"nozzle_down":false,"pause":false,"start":true,"card":false,"kb_control":false,)"
                            R"("kb_preset":false,"is_error":false,"authorized":true})";
  DispenserFuelingState fs;
  fs.start = true;
  fs.authorized = true;
  struct Case {
    BsAnswer answer;
    std::string json;
  };
  const Case cases[] = {
      {bs::WriteUnitPrice{true}, R"({"WriteUnitPrice":true})"},
      {bs::ReadUnitPrice{1250}, R"({"ReadUnitPrice":1250})"},
      {bs::WriteSolenoid{false}, R"({"WriteSolenoid":false})"},
      {bs::ReadSolenoid{3}, R"({"ReadSolenoid":3})"},
      {bs::WriteDencity{true}, R"({"WriteDencity":true})"},
      {bs::ReadDencity{740}, R"({"ReadDencity":740})"},
      {bs::WriteAmountPreset{}, R"("WriteAmountPreset")"},
      {bs::WriteVolumePreset{}, R"("WriteVolumePreset")"},
      {bs::ReadPressure{2}, R"({"ReadPressure":2})"},
      {bs::ReadFlow{40}, R"({"ReadFlow":40})"},
      {bs::DispenserState{fs}, R"({"DispenserState":)" + state + "}"},
      {bs::ClearShiftTotal{}, R"("ClearShiftTotal")"},
      {bs::ReadFuelingData{1000, 12500}, R"({"ReadFuelingData":[1000,12500]})"},
      {bs::ReadTotal{std::numeric_limits<std::uint64_t>::max(), 0}, R"({"ReadTotal":[18446744073709551615,0]})"},
      {bs::ReadShiftTotal{5, 6}, R"({"ReadShiftTotal":[5,6]})"},
      {bs::StartFueling{true}, R"({"StartFueling":true})"},
      {bs::StopFueling{}, R"("StopFueling")"},
      {bs::AskForControl{}, R"("AskForControl")"},
      {bs::ReturnControl{}, R"("ReturnControl")"},
      {bs::PauseFueling{}, R"("PauseFueling")"},
      {bs::ResumeFueling{}, R"("ResumeFueling")"},
      {bs::NozzleSelected{true}, R"({"NozzleSelected":true})"},
      {bs::ReadKBPreset{PresetType::Volume, 500}, R"({"ReadKBPreset":["Volume",500]})"},
      {bs::ReadCardId{77}, R"({"ReadCardId":77})"},
      {bs::ReadErrorCode{20}, R"({"ReadErrorCode":20})"},
      {bs::ReadId{9}, R"({"ReadId":9})"},
      {bs::ResetKbPresetFlag{}, R"("ResetKbPresetFlag")"},
      {bs::ResetErrorFlag{}, R"("ResetErrorFlag")"},
      {bs::TransactionClosed{}, R"("TransactionClosed")"},
      {bs::PresetRefused{}, R"("PresetRefused")"},
      {bs::ReadMoneyTotalizer{123}, R"({"ReadMoneyTotalizer":123})"},
      {bs::ReadVolumeTotalizer{456}, R"({"ReadVolumeTotalizer":456})"},
      {bs::ReadConfig{2, 2, 3, 2}, R"({"ReadConfig":{"nozzles":2,"money_dec":2,"volume_dec":3,"ppu_dec":2}})"},
      {bs::ReadTransaction{TransactionPresetKind::None, 4, 1, 1000, 2000, 200},
       R"({"ReadTransaction":{"preset_kind":"None","snr":4,"nozzle_no":1,"volume":1000,"amount":2000,"ppu":200}})"},
      {bs::ReadSoftwareVersion{"v1.2 \"x\""}, R"({"ReadSoftwareVersion":"v1.2 \"x\""})"},
      {bs::ReadVolumeUnit{VolumeUnit::Litres}, R"({"ReadVolumeUnit":"Litres"})"},
      {bs::ReadAllTotals{{{1, 100, 200, 12}, {2, 0, 0, 0}}},
       R"({"ReadAllTotals":[{"nozzle_no":1,"total_volume":100,"total_amount":200,"ppu":12},)"
       R"({"nozzle_no":2,"total_volume":0,"total_amount":0,"ppu":0}]})"},
  };
  ASSERT_EQ(std::size(cases), std::variant_size_v<BsAnswer>);
  for (const Case& c : cases) EXPECT_EQ(bs(c.answer), wrap("BS", c.json)) << answer_name(c.answer);
  EXPECT_EQ(bs(bs::ReadAllTotals{}), wrap("BS", R"({"ReadAllTotals":[]})"));
  EXPECT_EQ(answer_name(BsAnswer{bs::ReadKBPreset{}}), "ReadKBPreset");
}

}  // namespace
}  // namespace dorvant::records

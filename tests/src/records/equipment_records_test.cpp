#include "records/equipment_records.hpp"

#include <gtest/gtest.h>

#include "record_cases.hpp"

namespace dorvant::records {
namespace {

using testing::ReadCase;

TEST(EquipmentRecordsTest, ConfigurationArguments) {
  static constexpr ReadCase kDispenser[] = {
      {R"([null,"D1",1,null,null,"Active","FuelLiquid",null])", "ok"},
      {R"([null,"D1",1,null,null,"Active","FuelLiquid",null,null])", "ok"},
      {R"([null,"D1",1,null,null,"Active","FuelLiquid"])",
       "invalid length 7, expected struct DispenserDTO with 9 elements"},
      {R"({"name":"D1","base_address":1,"state":"Active"})", "missing field `dispenser_type`"},
      {R"({"name":"D1","base_address":1,"state":"active","dispenser_type":"EvCharger"})",
       "unknown variant `active`, expected one of `Active`, `Blocked`, `Inactive`"},
  };
  testing::expect_outcomes<DispenserDTO>(kDispenser);
  EXPECT_EQ(
      testing::read_ok<DispenserDTO>(
          R"({"name":"D","base_address":1,"state":"Active","dispenser_type":"Balloon","max_single_volume":"50.00"})")
          .max_single_volume->to_string(),
      "50.00");

  static constexpr ReadCase kNozzle[] = {
      {R"({"address":255,"dispenser_id":"d"})", "ok"},
      {R"({"address":256,"dispenser_id":"d"})", "invalid value: integer `256`, expected u8"},
      {R"({"dispenser_id":"d"})", "missing field `address`"},
      {R"({"address":1,"dispenser_id":"d","csms_connector_id":4294967296})",
       "invalid value: integer `4294967296`, expected u32"},
  };
  testing::expect_outcomes<NozzleDTO>(kNozzle);
  EXPECT_EQ(testing::read_ok<NozzleDTO>(R"({"address":1,"dispenser_id":"d","max_power_kw":22})").max_power_kw, 22.0);

  static constexpr ReadCase kTank[] = {
      {R"({"name":"T","protocol":null,"product_id":"p","balance":1234.5,"volume_max":"1000"})", "ok"},
      {R"({"name":"T","server_port":65536,"product_id":"p","balance":1,"volume_max":1})",
       "invalid value: integer `65536`, expected u16"},
      {R"({"name":"T","port_speed":-1,"product_id":"p","balance":1,"volume_max":1})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"name":"T","product_id":"p","balance":1})", "missing field `volume_max`"},
  };
  testing::expect_outcomes<TankDTO>(kTank);
  EXPECT_EQ(testing::read_ok<TankDTO>(R"({"name":"T","product_id":"p","balance":1234.5,"volume_max":1})").balance,
            *Decimal::parse("1234.5"));

  EXPECT_EQ(testing::read_outcome<DispenserPortDTO>(R"({"protocol":"Sanki","port_name":"COM1","port_speed":-1})"),
            "ok");
  EXPECT_EQ(
      testing::read_outcome<DispenserPortDTO>(R"({"protocol":"Sanki","port_name":"COM1","port_speed":2147483648})"),
      "invalid value: integer `2147483648`, expected i32");
  EXPECT_EQ(testing::read_outcome<DispenserPortDTO>(R"({"protocol":"Arrow","port_name":"COM1","port_speed":1})"),
            "unknown variant `Arrow`, expected one of `BlueSky`, `Korvane`, `Shelf`, `Sanki`, `Genuine`, `Azt`");
  EXPECT_EQ(testing::read_outcome<CameraDTO>("{}"), "missing field `camera_type`");
  EXPECT_EQ(testing::read_outcome<CameraDTO>(R"({"camera_type":"Local"})"), "missing field `name`");
}

TEST(EquipmentRecordsTest, ControlArguments) {
  EXPECT_EQ(testing::read_outcome<SetDencityDTO>(R"({"nozzle_id":"n","dencity":70000})"),
            "invalid value: integer `70000`, expected u16");
  EXPECT_EQ(testing::read_outcome<SetDencityDTO>(R"({"nozzle_id":"n","density":700})"), "missing field `dencity`");
  EXPECT_EQ(types::debug_text(testing::read_ok<SetSolenoidDTO>(R"({"nozzle_id":"n-1","value":3})")),
            R"(SetSolenoidDTO { nozzle_id: "n-1", value: 3 })");
  EXPECT_EQ(testing::read_outcome<PresetDTO>(R"(["n",100])"),
            "invalid length 2, expected struct PresetDTO with 3 elements");
  EXPECT_EQ(testing::read_outcome<CloseTransactionDTO>(R"({"nozzle_id":"n","snr":256})"),
            "invalid value: integer `256`, expected u8");
  EXPECT_EQ(testing::read_outcome<AddressDTO>("[]"), "invalid length 0, expected struct AddressDTO with 1 element");
  EXPECT_EQ(testing::read_ok<ProtocolDTO>(R"({"protocol":{"Genuine":null}})").protocol, DispenserProtocolType::Genuine);
  EXPECT_EQ(testing::read_outcome<SetPriceDTO>(R"({"nozzle_id":"n","price":-1})"),
            "invalid value: integer `-1`, expected u32");

  static constexpr ReadCase kStart[] = {
      {R"({})", "missing field `nozzle_id`"},
      {R"({"nozzle_id":"n"})", "missing field `preset_type`"},
      {R"({"nozzle_id":"n","preset_type":"Volume"})", "missing field `preset`"},
      {R"({"nozzle_id":"n","preset_type":"Volume","preset":20})", "missing field `price`"},
      {R"(["n","Amount","20","1",null,null,null,null])", "ok"},
      {R"(["n","Amount","20","1",null,null,null])",
       "invalid length 7, expected struct DispenserStartDTO with 9 elements"},
  };
  testing::expect_outcomes<DispenserStartDTO>(kStart);
  auto start =
      testing::read_ok<DispenserStartDTO>(R"({"nozzle_id":"n","preset_type":"Volume","preset":"1.5e1","price":20.0})");
  EXPECT_FALSE(start.full_tank);
  EXPECT_FALSE(start.card_id);
  EXPECT_EQ(start.preset.to_string(), "15");
  EXPECT_EQ(start.price.to_string(), "20");

  EXPECT_EQ(testing::read_outcome<DispenserHistoryParams>(R"(["d"])"),
            "invalid length 1, expected struct DispenserHistoryParams with 2 elements");
  EXPECT_FALSE(testing::read_ok<DispenserHistoryParams>(R"(["d",null])").limit);
  EXPECT_EQ(testing::read_outcome<EvStartChargingDTO>(
                R"({"dispenser_id":"d","nozzle_id":"n","preset_type":"Soc","preset":5})"),
            "missing field `preset_value`");
  EXPECT_EQ(testing::read_outcome<EvStopChargingDTO>("{}"), "missing field `dispenser_id`");
}

TEST(EquipmentRecordsTest, ProtocolCapabilities) {
  const auto genuine = protocol_capabilities(DispenserProtocolType::Genuine);
  EXPECT_FALSE(genuine.stop_fueling);
  EXPECT_TRUE(genuine.control_handover);
  EXPECT_EQ(protocol_capabilities(DispenserProtocolType::Korvane),
            protocol_capabilities(DispenserProtocolType::BlueSky));
  for (auto p : {DispenserProtocolType::BlueSky, DispenserProtocolType::Shelf, DispenserProtocolType::Sanki,
                 DispenserProtocolType::Genuine, DispenserProtocolType::Azt}) {
    const auto c = protocol_capabilities(p);
    EXPECT_TRUE(c.status_poll);
    EXPECT_FALSE(c.read_density || c.pressure || c.flow || c.read_solenoid || c.read_dispenser_id);
  }
  EXPECT_EQ(
      types::write_json(protocol_capabilities(DispenserProtocolType::Azt)),
      R"({"status_poll":true,"preset_volume":true,"preset_amount":true,"start_fueling":true,"stop_fueling":true,)"
      R"("read_price":false,"write_price":true,"realtime_data":true,"total_counters":true,"separate_totalizers":true,)"
      R"("all_nozzle_totals":false,"shift_totals":false,"clear_shift_totals":false,"card_from_keypad":false,)"
      R"("error_codes":false,"reset_error_flag":false,"pause_resume":false,"read_density":false,"write_density":false,)"
      R"("pressure":false,"flow":false,"read_solenoid":false,"write_solenoid":false,"control_handover":false,)"
      R"("keyboard_preset":false,"select_nozzle":false,"read_dispenser_id":false,"software_version":true,)"
      R"("transaction_close":true,"config_query":true,"transaction_data":true,"volume_unit":false})");
  const auto sanki = protocol_capabilities(DispenserProtocolType::Sanki);
  EXPECT_TRUE(sanki.all_nozzle_totals && sanki.volume_unit && sanki.transaction_close);
  const auto shelf = protocol_capabilities(DispenserProtocolType::Shelf);
  EXPECT_TRUE(shelf.shift_totals && shelf.pause_resume && shelf.software_version);
  EXPECT_FALSE(shelf.separate_totalizers);
  const auto def = protocol_capabilities(DispenserProtocolType::BlueSky);
  EXPECT_TRUE(def.card_from_keypad && def.write_density && def.write_solenoid && def.keyboard_preset &&
              def.select_nozzle);
  EXPECT_FALSE(def.software_version || def.transaction_data);
}

TEST(EquipmentRecordsTest, PresetLimitsAndSettling) {
  EXPECT_EQ(types::write_json(make_preset_limits(std::nullopt, std::nullopt, *Decimal::parse("12.50"))),
            R"({"max_volume":null,"reason":null,"price":"12.50"})");
  EXPECT_EQ(types::write_json(make_preset_limits(*Decimal::parse("60.500"), PresetLimitReason::Setting, Decimal(0))),
            R"({"max_volume":"60.5","reason":"setting","price":"0"})");
  EXPECT_EQ(types::write_json(make_preset_limits(*Decimal::parse("999.00"), PresetLimitReason::Protocol, Decimal(1))),
            R"({"max_volume":"999","reason":"protocol","price":"1"})");

  SettlingState s{*UtcTime::from_unix(1714557600), *UtcTime::from_unix(1714557595, 250'000'000), 0, 4294967295u};
  EXPECT_EQ(
      types::write_json(s),
      R"({"quiet_until":"2024-05-01T10:00:00Z","last_seen":"2024-05-01T09:59:55.250Z","volume":0,"amount":4294967295})");
}

TEST(EquipmentRecordsTest, DispenserWrittenWithItsEquipment) {
  DispenserEntity d;
  d.id = "d-1";
  d.name = "ТРК 1";
  d.base_address = 1;
  d.max_single_volume = Decimal(60);
  d.error = DispenserErrorCode::E20FramError;
  NozzleEntity n;
  n.address = 2;
  n.dispenser_id = "d-1";
  n.max_power_kw = 0.0 / 0.0;
  TankEntity t;
  t.product_id = "p";
  t.balance = *Decimal::parse("1500.250");
  n.tank = t;
  d.nozzles.push_back(n);
  EXPECT_EQ(
      types::write_json(d),
      R"({"id":"d-1","name":"ТРК 1","base_address":1,"port_id":null,"port":null,"camera_id":null,"camera":null,)"
      R"("nozzles":[{"id":null,"address":2,"nozzle_no":null,"dispenser_id":"d-1","tank_id":null,"tank":{"id":null,)"
      R"("name":"","protocol":null,"address":null,"server_address":null,"server_port":null,"port_name":null,)"
      R"("port_speed":null,"product_id":"p","product":null,"balance":"1500.250","volume_max":"0","device_id":"",)"
      R"("created_at":"","updated_at":"","deleted_at":null,"version":1},"fueling_order_id":null,)"
      R"("csms_connector_id":null,"connector_type":null,"max_power_kw":null,"device_id":"","created_at":"",)"
      R"("updated_at":"","deleted_at":null,"version":1}],"selected_nozzle_id":null,"fueling_state":{)"
      R"("nozzle_down":true,"pause":false,"start":false,"card":false,"kb_control":false,"kb_preset":false,)"
      R"("is_error":false,"authorized":false},"state":"Active","dispenser_type":"FuelLiquid",)"
      R"("csms_charge_point_id":null,"max_single_volume":"60","error":"E20FramError","settling":null,)"
      R"("device_id":"","created_at":"","updated_at":"","deleted_at":null,"version":1})");
  EXPECT_EQ(types::debug_text(DispenserFuelingState{}),
            "DispenserFuelingState { nozzle_down: false, pause: false, start: false, card: false, kb_control: false, "
            "kb_preset: false, is_error: false, authorized: false }");
  EXPECT_EQ(
      types::write_json(CameraEntity{"c", CameraType::NetworkMjpeg, "cam", "rtsp://x", "d", "c", "u", "x", 2}),
      R"({"id":"c","camera_type":"NetworkMjpeg","name":"cam","address":"rtsp://x","device_id":"d","created_at":"c",)"
      R"("updated_at":"u","deleted_at":"x","version":2})");
  EXPECT_EQ(types::write_json(DispenserPortEntity{"p", DispenserProtocolType::Azt, "COM3", 9600, "d", "", "", {}, 1}),
            R"({"id":"p","protocol":"Azt","port_name":"COM3","port_speed":9600,"device_id":"d","created_at":"",)"
            R"("updated_at":"","deleted_at":null,"version":1})");
}

TEST(EquipmentRecordsTest, PhotosAndSmallReplies) {
  static constexpr ReadCase kPhoto[] = {
      {R"({"d_created":"2025-03-01T10:00:00+05:00","camera_id":"c","order_id":"o"})", "ok"},
      {R"({"camera_id":"c","order_id":"o"})", "missing field `d_created`"},
      {R"([null,"2025-03-01T10:00:00Z","c"])", "invalid length 3, expected struct PhotoEntity with 4 elements"},
  };
  testing::expect_outcomes<PhotoEntity>(kPhoto);
  auto photo =
      testing::read_ok<PhotoEntity>(R"({"d_created":"2025-03-01T10:00:00+05:00","camera_id":"c","order_id":"o"})");
  EXPECT_EQ(types::write_json(photo),
            R"({"id":null,"d_created":"2025-03-01T05:00:00Z","camera_id":"c","order_id":"o"})");
  EXPECT_EQ(types::debug_text(photo),
            R"(PhotoEntity { id: None, d_created: 2025-03-01T05:00:00Z, camera_id: "c", order_id: "o" })");
  EXPECT_EQ(types::write_json(ImagePaths{"product_images/a.png", "/data/product_images/a.png"}),
            R"({"relative_path":"product_images/a.png","absolute_path":"/data/product_images/a.png"})");
  EXPECT_EQ(types::write_json(std::vector<LinkedDispenser>{{"", "EV 1"}}), R"([{"id":"","name":"EV 1"}])");
}

}  // namespace
}  // namespace dorvant::records

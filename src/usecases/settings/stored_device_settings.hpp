#pragma once
// The device configuration row behind the peers' sync::DeviceSettings: the start-up and the
// commands hand it to the pairing routes, the auto-claim poller and the sync engine.
//
//   auto settings = std::make_shared<usecases::StoredDeviceSettings>(store);  // `store` outlives it

#include "database/data_store.hpp"
#include "sync/device_settings.hpp"

namespace dorvant::usecases {

class StoredDeviceSettings final : public sync::DeviceSettings {
 public:
  explicit StoredDeviceSettings(const database::DataStore& store) : store_(&store) {}

  [[nodiscard]] types::Result<records::DeviceConfigEntity> load() const override;
  [[nodiscard]] types::Result<records::DeviceConfigEntity> save(
      const records::DeviceConfigEntity& config) const override;
  void note_changed() const override;

 private:
  const database::DataStore* store_;
};

}  // namespace dorvant::usecases

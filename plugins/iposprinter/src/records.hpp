#pragma once
// The records that travel between the front end and the device plugin: requests read from
// the call's `payload`, replies written as its result. Member names are the wire names.

#include <cstdint>
#include <string>
#include <vector>

#include "shared/types/record.hpp"

namespace dorvant::iposprinter {

// ---- Requests ----

struct TextRequest {
  std::string text;
  std::string typeface = "ST";
  std::int32_t fontSize = 24;
  std::int32_t alignment = 0;
  std::int32_t feedLines = 3;
};
DORVANT_RECORD_FIELDS(TextRequest, DORVANT_FIELD(text), DORVANT_FIELD(typeface).with_default(),
                      DORVANT_FIELD(fontSize).with_default(), DORVANT_FIELD(alignment).with_default(),
                      DORVANT_FIELD(feedLines).with_default())

struct QrRequest {
  std::string data;
  std::int32_t moduleSize = 6;
  std::int32_t errorLevel = 3;
  std::int32_t feedLines = 3;
};
DORVANT_RECORD_FIELDS(QrRequest, DORVANT_FIELD(data), DORVANT_FIELD(moduleSize).with_default(),
                      DORVANT_FIELD(errorLevel).with_default(), DORVANT_FIELD(feedLines).with_default())

struct BarcodeRequest {
  std::string data;
  std::int32_t symbology = 8;
  std::int32_t height = 90;
  std::int32_t width = 2;
  std::int32_t textPosition = 2;
  std::int32_t feedLines = 3;
};
DORVANT_RECORD_FIELDS(BarcodeRequest, DORVANT_FIELD(data), DORVANT_FIELD(symbology).with_default(),
                      DORVANT_FIELD(height).with_default(), DORVANT_FIELD(width).with_default(),
                      DORVANT_FIELD(textPosition).with_default(), DORVANT_FIELD(feedLines).with_default())

struct BitmapRequest {
  std::string data;
  std::int32_t alignment = 1;
  std::int32_t bitmapSize = 0;
  std::int32_t feedLines = 3;
};
DORVANT_RECORD_FIELDS(BitmapRequest, DORVANT_FIELD(data), DORVANT_FIELD(alignment).with_default(),
                      DORVANT_FIELD(bitmapSize).with_default(), DORVANT_FIELD(feedLines).with_default())

struct RawRequest {
  std::string data;
  std::int32_t feedLines = 3;
};
DORVANT_RECORD_FIELDS(RawRequest, DORVANT_FIELD(data), DORVANT_FIELD(feedLines).with_default())

struct BtPrintRequest {
  std::string address;
  std::string data;
};
DORVANT_RECORD(BtPrintRequest, address, data)

struct NfcReadRequest {
  std::int32_t timeoutMs = 30000;
};
DORVANT_RECORD_FIELDS(NfcReadRequest, DORVANT_FIELD(timeoutMs).with_default())

struct ModeRequest {
  std::int32_t mode = 0;
};
DORVANT_RECORD(ModeRequest, mode)

struct NfcReaderRequest {
  bool enabled = false;
};
DORVANT_RECORD(NfcReaderRequest, enabled)

struct KeepScreenOnRequest {
  bool enabled = false;
};
DORVANT_RECORD(KeepScreenOnRequest, enabled)

struct BackInterceptRequest {
  bool enabled = false;
};
DORVANT_RECORD(BackInterceptRequest, enabled)

struct SystemBarsRequest {
  bool hidden = false;
};
DORVANT_RECORD(SystemBarsRequest, hidden)

struct InstallApkRequest {
  std::string path;
};
DORVANT_RECORD(InstallApkRequest, path)

// ---- Replies ----

struct AvailableResponse {
  bool available = false;
};
DORVANT_RECORD(AvailableResponse, available)

struct PrinterStatusResponse {
  std::int32_t status = 0;
};
DORVANT_RECORD(PrinterStatusResponse, status)

struct ModeResponse {
  std::int32_t mode = 0;
};
DORVANT_RECORD(ModeResponse, mode)

struct EnabledResponse {
  bool enabled = false;
};
DORVANT_RECORD(EnabledResponse, enabled)

struct NfcStatusResponse {
  bool available = false;
  bool enabled = false;
};
DORVANT_RECORD(NfcStatusResponse, available, enabled)

struct BtDevice {
  std::string name;
  std::string address;
};
DORVANT_RECORD(BtDevice, name, address)

struct BtDevicesResponse {
  bool enabled = false;
  std::vector<BtDevice> devices;
};
DORVANT_RECORD(BtDevicesResponse, enabled, devices)

struct InstallApkResponse {
  bool started = false;
};
DORVANT_RECORD(InstallApkResponse, started)

struct SystemBarsResponse {
  bool hidden = false;
};
DORVANT_RECORD(SystemBarsResponse, hidden)

}  // namespace dorvant::iposprinter

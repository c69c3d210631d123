#pragma once
// Helpers of the record tests: read a record from a JSON text the way a command reads its
// argument (parsed first, then read as a value), and compare outcomes in tables.

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>

#include "shared/types/json.hpp"
#include "shared/types/json_kinds.hpp"

namespace dorvant::records::testing {

// "ok", or the failure text.
template <class T>
std::string read_outcome(std::string_view json) {
  auto value = types::parse_json(json);
  if (!value) return "unparsable test input: " + value.error().message;
  auto record = types::read_json_value<T>(*value);
  return record ? std::string("ok") : record.error().message;
}

// The record read from `json`; a failure fails the test.
template <class T>
T read_ok(std::string_view json) {
  auto value = types::parse_json(json);
  EXPECT_TRUE(value) << json;
  if (!value) return T{};
  auto record = types::read_json_value<T>(*value);
  EXPECT_TRUE(record) << json << " -> " << record.error().message;
  return record ? std::move(*record) : T{};
}

struct ReadCase {
  const char* json;
  const char* outcome;  // "ok" or the exact failure text
};

template <class T>
void expect_outcomes(std::span<const ReadCase> cases) {
  for (const ReadCase& c : cases) EXPECT_EQ(read_outcome<T>(c.json), c.outcome) << c.json;
}

}  // namespace dorvant::records::testing

#include "records/reply_forms.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace dorvant::records {
namespace {

TEST(ReplyFormsTest, TablesAreSortedAndDisjoint) {
  EXPECT_TRUE(std::is_sorted(kEnvelopeCommands.begin(), kEnvelopeCommands.end()));
  EXPECT_TRUE(std::adjacent_find(kEnvelopeCommands.begin(), kEnvelopeCommands.end()) == kEnvelopeCommands.end());
  EXPECT_TRUE(std::is_sorted(kRawReplyCommands.begin(), kRawReplyCommands.end()));
  EXPECT_EQ(kEnvelopeCommands.size(), 241u);
  for (std::string_view name : kEnvelopeCommands) EXPECT_FALSE(answers_raw(name)) << name;
  for (std::string_view name : kRawReplyCommands) EXPECT_FALSE(answers_in_envelope(name)) << name;
}

TEST(ReplyFormsTest, Lookups) {
  for (const char* name : {"add_item_to_order", "get_shifts", "logout", "delete_unit", "get_current_shift",
                           "get_dispensers", "integration_reconcile", "write_dencity", "test_usb_image_print",
                           "get_summary_totals_by_nozzle", "sync_unpair_with_full_sync", "ipc_add_payment_to_order"}) {
    EXPECT_TRUE(answers_in_envelope(name)) << name;
  }
  for (const char* name : {"csms_get_linked_dispensers", "csms_anything", "ev_start_charging", "get_version",
                           "set_title", "sync_setup_login", "get_device_config", "android_update_download"}) {
    EXPECT_TRUE(answers_raw(name)) << name;
    EXPECT_FALSE(answers_in_envelope(name)) << name;
  }
  EXPECT_FALSE(answers_in_envelope("no_such_command"));
  EXPECT_FALSE(answers_raw("no_such_command"));
}

}  // namespace
}  // namespace dorvant::records

/*
 * Runs each table row through ApplySettingsReply and then ApplyUserRecord on fresh values, as the
 * second step fills in the defaults. Accepted rows compare both limits and both dates; refused
 * rows compare the limits with what the settings step left. A separate test covers which accounts
 * keep markers on the server.
 */
#include "ui/app/account_values.h"

#include <gtest/gtest.h>

namespace {

struct AccountCase {
  const char* name;
  const char16_t* settings;
  const char16_t* record;
  int userId;
  bool accepted;
  // When accepted is false, this field and those below are not read, so the zeros in such rows are
  // no expected results.
  int copyLimit;
  int copyTimeLimit;
  const char16_t* start;
  const char16_t* end;
};

// The ids 0xFFFFFF and 0x1000000 lie on either side of kFirstAddressAccountId, so shifting that
// boundary by one makes a row fail.
const AccountCase kAccountCases[] = {
    {"limits absent everywhere take the defaults", u"<setting/>", u"<r><user/></r>", 7, true, 50, 0x7FFFFFFF, u"", u""},
    {"a user's zero limit keeps the settings' limit", u"<setting copyLimit='80' copyTimeLimit='9'/>",
     u"<r><user copyLimit='0' copyTimeLimit='0'/></r>", 7, true, 80, 9, u"", u""},
    {"a user's own limits and dates win over the client's", u"<setting copyLimit='80'/>",
     u"<r><client startTime='c1' endTime='c2'/><user copyLimit='120' copyTimeLimit='3' startTime='u1'/></r>", 7, true,
     120, 3, u"u1", u"c2"},
    {"a settings reply that does not parse leaves the defaults", u"<setting copyLimit='80'", u"<r><user/></r>", 7, true,
     50, 0x7FFFFFFF, u"", u""},
    {"an address account takes dates from //client and needs no //user", u"<setting/>",
     u"<r><client startTime='s' endTime='e'/><user copyLimit='999' startTime='x'/></r>", 0x1000000, true, 50,
     0x7FFFFFFF, u"s", u"e"},
    {"an address account without a record keeps the defaults", u"<setting/>", u"", 0x1000001, true, 50, 0x7FFFFFFF, u"",
     u""},
    {"a user account's record without //user is refused", u"<setting copyLimit='80'/>",
     u"<r><client startTime='s'/></r>", 7, false, 0, 0, u"", u""},
    {"a user account's record that does not parse is refused", u"<setting/>", u"<r><user", 0xFFFFFF, false, 0, 0, u"",
     u""},
};

TEST(AccountValues, SettingsAndUserRecordGiveTheLimitsAndDates) {
  for (const AccountCase& c : kAccountCases) {
    SCOPED_TRACE(c.name);
    CAccountValues values;
    ApplySettingsReply(c.settings, &values);
    // For the refused row with copyLimit='80' this holds 80 and 0; a copyTimeLimit of 0x7FFFFFFF
    // afterwards would reveal that defaults were written despite the refusal.
    const CAccountValues afterSettings = values;
    EXPECT_EQ(ApplyUserRecord(c.record, c.userId, &values), c.accepted);
    if (!c.accepted) {
      // A refused record changes nothing.
      EXPECT_EQ(values.copyLimit, afterSettings.copyLimit);
      EXPECT_EQ(values.copyTimeLimit, afterSettings.copyTimeLimit);
      continue;
    }
    EXPECT_EQ(values.copyLimit, c.copyLimit);
    EXPECT_EQ(values.copyTimeLimit, c.copyTimeLimit);
    EXPECT_EQ(values.accountStart, c.start);
    EXPECT_EQ(values.accountEnd, c.end);
  }
}

TEST(AccountValues, AddressAndTestAccountsKeepNoServerMarkers) {
  EXPECT_TRUE(KeepsServerMarkers(0xFFFFFF, false));
  EXPECT_FALSE(KeepsServerMarkers(0x1000000, false));
  EXPECT_FALSE(KeepsServerMarkers(5, true));
}

}  // namespace

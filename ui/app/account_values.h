// The account values start-up takes from the server: the copy limits and the account's
// validity, from the settings reply (ZPM_SETTING.GET) and the user record (ZPM_USER.GET).
#pragma once

#include "platform/cstring.h"
#include "ui/platform/account_groups.h"

// User ids from this one on are address-based (client) accounts.
inline constexpr int kFirstAddressAccountId = 0x1000000;
// What the limits are when the records give none.
inline constexpr int kDefaultCopyLimit = 50;
inline constexpr int kDefaultCopyTimeLimit = 0x7FFFFFFF;

struct CAccountValues {
  int copyLimit = 0;      // most characters one copy takes
  int copyTimeLimit = 0;  // copies allowed within 24 hours
  CString accountStart;
  CString accountEnd;
};

// Address-based and test accounts keep no markers on the server.
bool KeepsServerMarkers(int userId, bool testAccount);

// Takes copyLimit and copyTimeLimit of the settings reply's document element. A reply that
// does not parse leaves the values as they are.
void ApplySettingsReply(const CString& reply, CAccountValues* values);

// Takes the validity of //client and, for a user account, the limits and validity of //user
// (limits only when above 0, dates only when not empty); then a limit still 0 gets its
// default. False, with the values as they were, when a user account's record has no //user.
bool ApplyUserRecord(const CString& reply, int userId, CAccountValues* values);

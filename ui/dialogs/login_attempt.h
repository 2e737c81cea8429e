// One press of the login dialog's OK: a connection of the chosen kind, made for this attempt
// alone, initialised and logged in with the user-group fallback. A failed attempt deletes its
// connection, so the next attempt may choose another kind. User-interface thread.
#pragma once

#include <memory>

#include "platform/cstring.h"
#include "service/client/data_source.h"
#include "service/client/product_identity.h"
#include "ui/dialogs/server_text.h"
#include "ui/platform/account_groups.h"

class CUiTexts;

// The account name of an empty user name.
inline constexpr char16_t kSharedAccountName[] = u"『共用帳號』";
// The user groups tried in order while the server answers that the account is outside them.
constexpr int kLoginGroups[] = {201, 204, 206};

struct CLoginRequest {
  CServerChoice server;
  CString typedServer;  // the server text as the user typed it
  CString userName;
  CString password;
  int sessionNumber = 0;
  CString programFolder;
};

struct CLoginOutcome {
  // The logged-in connection, the process's current one; null when it existed before the
  // attempt (its owner keeps it).
  std::unique_ptr<CDataSource> connection;
  int userId = -1;
  CString sessionToken;
  int userGroup = 0;
  bool testAccount = false;
};

// Connects and logs in. True with *outcome filled; false with *message the text to show (the
// connection's or the log-in's failure, in the language of texts) and no connection left behind. A connection that
// exists before the attempt is used as it is and never deleted here.
bool AttemptLogin(const CLoginRequest& request, const CUiTexts& texts, CLoginOutcome* outcome, CString* message);

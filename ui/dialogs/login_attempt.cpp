/*
 * Makes one log-in attempt. AttemptLogin takes the process's connection or creates one through
 * CAttemptConnection, initialises it and tries the groups of kLoginGroups until the answer is
 * something other than kNoRight. On an early return the holder's destructor deletes a connection
 * made here; success releases it into the outcome.
 */
#include "ui/dialogs/login_attempt.h"

#include "common/status_codes.h"
#include "ui/platform/shown_error_text.h"

namespace {

int ModeOfKind(ConnectionKind kind) { return kind == ConnectionKind::kCgi ? 2 : 1; }

// Owns the attempt's connection unless it was there before; releases it on success.
class CAttemptConnection {
 public:
  explicit CAttemptConnection(ConnectionKind kind) {
    CDataSource* existing = CDataSource::CurrentInstance();
    m_source = existing ? existing : CDataSource::GetInstance(ModeOfKind(kind));
    m_owned = existing == nullptr;
  }
  ~CAttemptConnection() {
    if (m_owned) delete m_source;
  }
  CAttemptConnection(const CAttemptConnection&) = delete;
  CAttemptConnection& operator=(const CAttemptConnection&) = delete;

  CDataSource* get() const { return m_source; }
  // Hands over a connection made here and gives up ownership, so the destructor leaves it alone;
  // null for one that existed before.
  std::unique_ptr<CDataSource> Release() {
    const bool owned = m_owned;
    m_owned = false;
    return std::unique_ptr<CDataSource>(owned ? m_source : nullptr);
  }

 private:
  CDataSource* m_source = nullptr;
  bool m_owned = false;
};

}  // namespace

bool AttemptLogin(const CLoginRequest& request, const CUiTexts& texts, CLoginOutcome* outcome, CString* message) {
  CAttemptConnection connection(request.server.kind);
  CDataSource* source = connection.get();
  const CString address = request.server.kind == ConnectionKind::kCgi ? CString() : request.server.address;
  if (!source || !source->Init(request.server.server, address, request.server.port, request.programFolder, CString())) {
    *message = GetShownErrorText(texts, status::kNoConnection);
    return false;
  }
  const CString account = request.userName.IsEmpty() ? CString(kSharedAccountName) : request.userName;
  int result = status::kNoRight;
  int group = 0;
  CString token;
  for (const int candidate : kLoginGroups) {
    int tokenLength = 0;
    group = candidate;
    result = source->Login(account, request.password, kProductId, request.sessionNumber, group, kClientVersion,
                           tokenLength, token, request.typedServer);
    // Answers of kNoRight, kNoRight and 17 end the loop at group 206 with user id 17; three times
    // kNoRight runs it out and fails below.
    if (result != status::kNoRight) break;
  }
  // Failures are negative, so zero counts as a user id.
  if (result < 0) {
    *message = GetShownErrorText(texts, result);
    return false;
  }
  outcome->userId = result;
  outcome->sessionToken = token;
  outcome->userGroup = group;
  outcome->testAccount = group == kTestAccountGroup;
  outcome->connection = connection.Release();
  return true;
}

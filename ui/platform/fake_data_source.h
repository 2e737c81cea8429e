// A connection for the user-interface tests. Its answers come from a script and it records
// every call with its arguments, and every request text exactly as it was sent, so tests can
// compare the "key~value@" texts in order. The script lives apart from the connection: a test
// writes it before the code under test makes its connection, and reads the record after that
// code has destroyed it. ScopedFakeConnection makes fakes the process's connections. Any
// thread may call them (the long jobs send from workers).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/mutex.h"
#include "service/client/stub_data_source.h"

// One scripted answer of SendRequest.
struct CFakeReply {
  int status = 0;
  CString contentType = u"text/xml";
  int kind = 0;
  bool hasBody = true;
  std::vector<BYTE> body;

  // A reply whose body is text as UTF-16LE (no byte-order mark, no terminator).
  static CFakeReply Text(std::u16string_view text, const CString& contentType = u"text/xml");
  static CFakeReply Bytes(std::vector<BYTE> body, const CString& contentType);
  // A failed request: the status and no body.
  static CFakeReply Failure(int status);
};

// The answers and the record that every fake of a test shares.
class CFakeDataSourceScript {
 public:
  // Scripts the replies to the requests whose text contains match (when several scripts
  // match, the longest match text wins). Each such request takes the next reply; the last one
  // answers every later request. A request no script matches fails with status::kNoConnection.
  void ScriptReply(const CString& match, CFakeReply reply);
  // Results of Init and Login, taken in order, the last repeating. Init answers true and Login
  // the user id 1 with the token "T" and session number 1 until scripted. A Login result of 0
  // or more gives the connection its user id, token and session number.
  void ScriptInit(bool result);
  void ScriptLogin(int result, const CString& token = u"T", int sessionNumber = 1);
  // The results of SaveUserInfo and Logout (0 until scripted).
  void ScriptSaveUserInfo(int result);
  void ScriptLogout(int result);
  // The store's redundancy that GetRedundancy gives (0 until scripted).
  void ScriptRedundancy(int redundancy);
  // The status GetLastFlushStatus gives after every FlushAll (0 until scripted).
  void ScriptFlushStatus(int status);
  // Runs hook with each request text before it is answered, on the requesting thread and
  // outside the script's lock; tests hold a worker at a chosen request with it.
  void SetRequestHook(std::function<void(const CString& request)> hook);

  // The request texts of SendRequest, in order.
  std::vector<CString> Requests() const;
  // Every operation in order, each as "Name(argument,argument,...)"; SendRequest shows its text.
  std::vector<CString> Calls() const;

 private:
  friend class CFakeDataSource;
  struct Replies {
    std::vector<CFakeReply> replies;
    size_t next = 0;
  };
  struct LoginResult {
    int result = 1;
    CString token = u"T";
    int sessionNumber = 1;
  };

  void Record(const CString& call);
  CFakeReply TakeReply(const CString& request);
  std::function<void(const CString& request)> RequestHook() const;
  bool TakeInit();
  LoginResult TakeLogin();
  int SaveUserInfoResult() const;
  int LogoutResult() const;
  int Redundancy() const;
  int FlushStatus() const;

  mutable CMutex m_mutex;
  std::map<CString, Replies> m_replies GUARDED_BY(m_mutex);
  std::vector<bool> m_initResults GUARDED_BY(m_mutex);
  size_t m_nextInit GUARDED_BY(m_mutex) = 0;
  std::vector<LoginResult> m_loginResults GUARDED_BY(m_mutex);
  size_t m_nextLogin GUARDED_BY(m_mutex) = 0;
  int m_saveUserInfoResult GUARDED_BY(m_mutex) = 0;
  int m_logoutResult GUARDED_BY(m_mutex) = 0;
  int m_redundancy GUARDED_BY(m_mutex) = 0;
  int m_flushStatus GUARDED_BY(m_mutex) = 0;
  std::function<void(const CString& request)> m_requestHook GUARDED_BY(m_mutex);
  std::vector<CString> m_requests GUARDED_BY(m_mutex);
  std::vector<CString> m_calls GUARDED_BY(m_mutex);
};

class CFakeDataSource : public CStubDataSource {
 public:
  explicit CFakeDataSource(std::shared_ptr<CFakeDataSourceScript> script) : m_script(std::move(script)) {}

  bool Init(const CString& server, const CString& address, int port, const CString& programFolder,
            const CString& dataFolder) override;
  int Login(const CString& user, const CString& password, const CString& productName, int sessionNumber, int group,
            int clientVersion, int& tokenLength, CString& tokenText, const CString& serverUrl) override;
  int Logout(int userId, int sessionNumber) override;
  int Ping(int userId, int sessionNumber) override;
  int SendRequest(const CString& request, int& kind, CString& contentType, int& length,
                  std::unique_ptr<BYTE[]>& buffer) override;
  int ClearCache(int& transferNumber) override;
  int NewCacheFile(int transferNumber, int fileKind, int& fileNumber) override;
  int WriteCacheFile(int transferNumber, int fileKind, int fileNumber, int piece, int length,
                     const BYTE* bytes) override;
  int CopyCacheFile(int transferNumber, int fileKind, int fileNumber, const CString& path) override;
  int ImportPackage(int transferNumber, int fileKind, int fileNumber, int targetNumber) override;
  int FlushAll(int databaseNumber) override;
  // A store without packages: BeginCompact records itself and gives 0.
  int BeginCompact() override;
  int GetRedundancy() override;
  int GetLastFlushStatus() const override { return m_script->FlushStatus(); }
  int ClearDatabase() override;
  int SaveUserInfo(const CString& data) override;

 private:
  std::shared_ptr<CFakeDataSourceScript> m_script;
};

// Registers factories of the three connection kinds that make fakes over one script, and at the
// end deletes the current connection when it is one of them and removes the factories.
class ScopedFakeConnection {
 public:
  ScopedFakeConnection();
  ~ScopedFakeConnection();
  ScopedFakeConnection(const ScopedFakeConnection&) = delete;
  ScopedFakeConnection& operator=(const ScopedFakeConnection&) = delete;

  CFakeDataSourceScript& Script() { return *m_script; }
  // The kinds of the fakes made so far, in order.
  std::vector<ConnectionKind> KindsMade() const;
  // Logs the current connection in as the reader of group 201; true when it took the log-in.
  static bool LogInAsReader();

 private:
  std::shared_ptr<CFakeDataSourceScript> m_script = std::make_shared<CFakeDataSourceScript>();
  mutable CMutex m_mutex;
  std::vector<ConnectionKind> m_kinds GUARDED_BY(m_mutex);
  std::vector<CDataSource*> m_made GUARDED_BY(m_mutex);
};

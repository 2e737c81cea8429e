// CConnectionHost: a CServerHost over a connection object that has the members of the same
// names (a CDataSource), so that the server needs no header of the client: the local
// connection and the server's test fixtures instantiate it with their own connection type.
#pragma once

#include "common/error_log.h"
#include "service/server/server_host.h"

template <class Connection>
class CConnectionHost final : public CServerHost {
 public:
  // connection must outlive the host.
  explicit CConnectionHost(Connection& connection) : m_connection(connection) {}

  CString GetProgramFolder() const override { return m_connection.GetProgramFolder(); }
  CString GetDataFolder() const override { return m_connection.GetDataFolder(); }
  int GetSessionLimit() const override { return m_connection.GetSessionLimit(); }
  int GetCopyLimitCeiling() const override { return m_connection.GetCopyLimitCeiling(); }

  void LogRequest(uint32_t address, int64_t time, const CString& user, const CString& verb,
                  const CString& parameters) override {
    m_connection.LogRequest(address, time, user, verb, parameters);
  }
  void LogAccess(const CString& user, uint32_t address, int64_t startTime, int64_t endTime) override {
    m_connection.LogAccess(user, address, startTime, endTime);
  }
  void LogAccessDenied(const CString& user, uint32_t address, int64_t time) override {
    m_connection.LogAccessDenied(user, address, time);
  }
  void LogSearch(const CString& user, uint32_t address, const CString& query) override {
    m_connection.LogSearch(user, address, query);
  }
  void LogBrowse(const CString& user, uint32_t address, const CString& first, const CString& second) override {
    m_connection.LogBrowse(user, address, first, second);
  }
  void LogAccount(const CString& user, uint32_t address, const CString& first, const CString& second) override {
    m_connection.LogAccount(user, address, first, second);
  }
  // The process's error log, the server context's Log(), found on each call since it may be
  // released and made again while the connection lives.
  void LogFatal(const CString& message) override { CErrorLog::GetInstance()->Fatal(u"%s", message); }

  CString GetAuthUser() override { return m_connection.GetAuthUser(); }
  bool ScanPackages(int databaseId) override { return m_connection.ScanPackages(databaseId); }
  std::vector<int> GetTotal(const CString& expression) override { return m_connection.GetTotal(expression); }
  int GetClassId(const CString& classType, const CString& doi) override {
    return m_connection.GetClassId(classType, doi);
  }

 private:
  Connection& m_connection;
};

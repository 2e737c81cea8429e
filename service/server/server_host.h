// CServerHost: what the in-process request server needs of the connection it answers for: its
// folders and limits, its monthly logs, and the few operations a request hands on to it.
// The server declares it and the connection implements it (CConnectionHost,
// connection_host.h), so the server imports nothing of the client.
//
// Threads: called by the thread serving a request, under the store lock.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/cstring.h"

class CServerHost {
 public:
  virtual ~CServerHost() = default;

  // The program folder (stylesheets, program files) and the data folder (store, logs, boards);
  // each ends with a separator or is empty.
  virtual CString GetProgramFolder() const = 0;
  virtual CString GetDataFolder() const = 0;
  // The ordinary sessions the server holds at once.
  virtual int GetSessionLimit() const = 0;
  // The highest copy limit an account may be given; 0 for none.
  virtual int GetCopyLimitCeiling() const = 0;

  // The monthly logs of the data folder; a line that cannot be written is lost.
  virtual void LogRequest(uint32_t address, int64_t time, const CString& user, const CString& verb,
                          const CString& parameters) = 0;
  virtual void LogAccess(const CString& user, uint32_t address, int64_t startTime, int64_t endTime) = 0;
  virtual void LogAccessDenied(const CString& user, uint32_t address, int64_t time) = 0;
  virtual void LogSearch(const CString& user, uint32_t address, const CString& query) = 0;
  virtual void LogBrowse(const CString& user, uint32_t address, const CString& first, const CString& second) = 0;
  virtual void LogAccount(const CString& user, uint32_t address, const CString& first, const CString& second) = 0;
  // One fatal entry of the error log: a damaged file the server read, or a save that failed.
  virtual void LogFatal(const CString& message) = 0;

  // The connection's authorised-user text.
  virtual CString GetAuthUser() = 0;
  // Rebuilds database databaseId from its packages; true on success.
  virtual bool ScanPackages(int databaseId) = 0;
  // The chapter ids whose index matches expression.
  virtual std::vector<int> GetTotal(const CString& expression) = 0;
  // The class of the book doi in the classification classType; 0 when it has none.
  virtual int GetClassId(const CString& classType, const CString& doi) = 0;
};

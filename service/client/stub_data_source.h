// A connection whose operations do nothing, for tests to derive their fakes from: every
// operation returns 0, SendRequest status::kNoConnection with no reply. Header only.
#pragma once

#include <memory>

#include "common/status_codes.h"
#include "service/client/data_source.h"

class CStubDataSource : public CDataSource {
 public:
  int Ping(int, int) override { return 0; }
  int Logout(int, int) override { return 0; }
  int Login(const CString&, const CString&, const CString&, int, int, int, int&, CString&, const CString&) override {
    return 0;
  }
  int SendRequest(const CString&, int&, CString&, int&, std::unique_ptr<BYTE[]>&) override {
    return status::kNoConnection;
  }
  int ClearCache(int&) override { return 0; }
  int NewCacheFile(int, int, int&) override { return 0; }
  int WriteCacheFile(int, int, int, int, int, const BYTE*) override { return 0; }
  int CopyCacheFile(int, int, int, const CString&) override { return 0; }
  int ImportPackage(int, int, int, int) override { return 0; }
  int FlushAll(int) override { return 0; }
  int BeginCompact() override { return 0; }
  int CompactStep() override { return 0; }
  int GetRedundancy() override { return 0; }
  int ClearDatabase() override { return 0; }
  int SaveUserInfo(const CString&) override { return 0; }
};

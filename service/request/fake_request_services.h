// A stand-in for the rights database and the book store in the tests of requests and of the server.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "common/status_codes.h"
#include "service/request/request_services.h"

namespace orvi::test {

// Knows the token "good" (account 5 "Li" of the client "Lib", session 12) and the token "gone" (an
// expired session, status::kSessionTimedOut); every other token gives status::kBadParameter.
// Records touches and log-outs.
class FakeRequestServices : public CRequestServices {
 public:
  int ValidateSession(const CString& token, uint32_t clientAddress, int* sessionNumber) override {
    lastAddress = clientAddress;
    if (token == u"good") {
      *sessionNumber = 12;
      return 5;
    }
    return token == u"gone" ? status::kSessionTimedOut : status::kBadParameter;
  }
  void TouchSession(int userId, int sessionNumber) override { touched.emplace_back(userId, sessionNumber); }
  CString FindUserName(int userId) override { return userId == 5 ? CString(u"Li") : CString(); }
  bool FindClientNameOfUser(int userId, CString* name) override {
    if (userId != 5) return false;
    *name = u"Lib";
    return true;
  }
  int Logout(int userId, int sessionNumber) override {
    loggedOut.emplace_back(userId, sessionNumber);
    return userId == 5 ? 1 : 0;
  }
  int GetTotalChapterCount() override { return chapterCount; }
  CString QueryToExprXml(const CString& query) override {
    auto it = queryXml.find(query);
    return it == queryXml.end() ? CString() : it->second;
  }
  std::vector<std::pair<CString, CString>> GetFieldCaptions() override { return captions; }

  uint32_t lastAddress = 0;
  std::vector<std::pair<int, int>> touched;
  std::vector<std::pair<int, int>> loggedOut;
  int chapterCount = 0;
  std::map<CString, CString> queryXml;
  std::vector<std::pair<CString, CString>> captions;
};

}  // namespace orvi::test

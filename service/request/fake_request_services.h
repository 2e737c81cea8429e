// A stand-in for the rights database and the book store in the tests of requests and of the server.
#pragma once

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "common/status_codes.h"
#include "service/request/request_services.h"

namespace orvi::test {

// Knows the token "good" (account 5 "Li" of the client "Lib", session 12) and the token "gone" (an
// expired session, status::kSessionTimedOut); every other token gives status::kBadParameter.
// Records touches and log-outs. Class restrictions are given per account; a narrowing keeps
// the ids that visible lists for its selection and fails for any other selection.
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
  bool FindUserClassRestriction(int userId, CUserClassRestriction* restriction) override {
    auto it = restrictions.find(userId);
    if (it == restrictions.end()) return false;
    *restriction = it->second;
    return true;
  }
  bool NarrowIdsToClasses(const CString& table, CIntArray& ids, const CString& selection) override {
    const std::set<int>* kept = Narrowing(table, selection);
    if (kept == nullptr) return false;
    CIntArray result;
    for (int id : ids) {
      if (kept->contains(id)) result.Add(id);
    }
    ids = std::move(result);
    return true;
  }
  bool NarrowHitsToClasses(const CString& table, CIdValueList& hits, const CString& selection) override {
    const std::set<int>* kept = Narrowing(table, selection);
    if (kept == nullptr) return false;
    std::erase_if(hits, [kept](const std::pair<int, int>& hit) { return !kept->contains(hit.first); });
    return true;
  }
  void RecordSessionResult(int userId, int sessionNumber, const CIntArray& ids) override {
    recorded.push_back({userId, sessionNumber, std::vector<int>(ids.begin(), ids.end())});
  }

  // One RecordSessionResult call.
  struct Recorded {
    int userId;
    int sessionNumber;
    std::vector<int> ids;
  };

  uint32_t lastAddress = 0;
  std::vector<std::pair<int, int>> touched;
  std::vector<std::pair<int, int>> loggedOut;
  int chapterCount = 0;
  std::map<CString, CString> queryXml;
  std::vector<std::pair<CString, CString>> captions;
  std::map<int, CUserClassRestriction> restrictions;
  std::map<CString, std::set<int>> visible;
  std::vector<std::pair<CString, CString>> narrowings;  // (table, selection) of each call
  std::vector<Recorded> recorded;

 private:
  const std::set<int>* Narrowing(const CString& table, const CString& selection) {
    narrowings.emplace_back(table, selection);
    auto it = visible.find(selection);
    return it == visible.end() ? nullptr : &it->second;
  }
};

}  // namespace orvi::test

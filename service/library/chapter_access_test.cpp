#include "service/library/chapter_access.h"

#include <gtest/gtest.h>

#include "service/request/fake_request_services.h"
#include "service/request/server_request.h"

namespace {

CServerRequest Request(const char16_t* verb, int userId, const char16_t* token) {
  CServerRequest request;
  request.SetParam(u"request", verb);
  if (token) request.SetParam(u"user", token);
  request.SetUser(userId, 1);
  return request;
}

TEST(ChapterAccess, TheAccountThenItsClientMustKeepTheChapter) {
  orvi::test::FakeRequestServices services;
  ScopedRequestServices scope(services);
  services.restrictions[1] = {true, u"", u""};
  services.restrictions[2] = {false, u"", u""};
  services.restrictions[3] = {false, u"A", u""};
  services.restrictions[4] = {false, u"A", u"B"};
  services.restrictions[5] = {false, u"A", u"missing"};
  services.visible[u"A"] = {7, 8};
  services.visible[u"B"] = {8};
  struct Case {
    const char16_t* verb;
    int userId;
    const char16_t* token;
    int chapterId;
    bool allowed;
  };
  const Case cases[] = {
      {u"ZPM_DOCUMENT", 1, u"t", 7, true},    // sees everything
      {u"ZPM_DOCUMENT", 1, u"t", -1, false},  // a failed lookup never reads
      {u"ZPM_DOCUMENT", 2, u"t", 9, true},    // no selection restricts nothing
      {u"ZPM_DOCUMENT", 3, u"t", 7, true},    {u"ZPM_DOCUMENT", 3, u"t", 9, false},
      {u"ZPM_DOCUMENT", 4, u"t", 7, false},  // the client's selection narrows further
      {u"ZPM_DOCUMENT", 4, u"t", 8, true},    {u"ZPM_DOCUMENT", 5, u"t", 7, false},  // a narrowing that fails denies
      {u"ZPM_DOCUMENT", 6, u"t", 7, false},                                          // no such account
      {u"ZPM_DOCUMENT", -10, u"t", 7, false},                                        // a failed session
      {u"ZPM_DATA", -1, nullptr, 7, true},  // page pictures are served without a session
      {u"ZPM_DATA", 6, u"t", 7, false},     // with a token they are not
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MayReadChapter(Request(c.verb, c.userId, c.token), c.chapterId), c.allowed)
        << CString(c.verb) << " user " << c.userId << " chapter " << c.chapterId;
  }
}

TEST(ChapterAccess, WithoutServicesNothingMayBeRead) {
  EXPECT_FALSE(MayReadChapter(Request(u"ZPM_DOCUMENT", 5, u"t"), 7));
}

}  // namespace

#include "ui/doc/document.h"

#include <gtest/gtest.h>

#include <map>

#include "common/error_text.h"
#include "common/letter_hex.h"
#include "common/status_codes.h"
#include "platform/gui/gui_application.h"
#include "ui/doc/test_page_table.h"
#include "ui/platform/command_ids.h"
#include "ui/platform/command_state.h"
#include "ui/platform/fake_data_source.h"
#include "ui/platform/message_sink.h"

namespace {

using Texts = std::vector<CString>;

struct PageLoad {
  CString xml;
  CHitList hits;
  int matchOperation = 0;
  CString title;
  CString location;
  int pageNumber = 0;
  int pageCount = 0;
};

// A page that records its load and builds a page unless told not to.
class RecordingPage : public CDocumentPage {
 public:
  RecordingPage(std::vector<PageLoad>* loads, bool builds) : m_loads(loads), m_builds(builds) {}
  bool LoadPage(const CString& xml, const CString&, const CHitList& hits, int matchOperation, const CString& title,
                const CString& location, CDataSource*, int pageNumber, int pageCount) override {
    m_loads->push_back({xml, hits, matchOperation, title, location, pageNumber, pageCount});
    m_hasPage = m_builds;
    return m_builds;
  }
  bool HasPage() const override { return m_hasPage; }
  void Clear() override { m_hasPage = false; }

 private:
  std::vector<PageLoad>* m_loads;
  bool m_builds;
  bool m_hasPage = false;
};

class RecordingHost : public CDocumentHost {
 public:
  CString expression;
  bool network = false;
  std::map<CString, CString> adjacentNext;
  std::map<CString, CString> adjacentPrev;
  Texts calls;

  bool IsNetworkMode() const override { return network; }
  CString FulltextExpression() const override { return expression; }
  CString DefaultVersion() const override { return u"V"; }
  void SetStatusPaneText(const CString& text) override { calls.push_back(u"Status(" + text + u")"); }
  CString TreeTitleOf(const CString& location) override { return u"tree " + location; }
  CString AdjacentMatchPage(const CString& matchKey, bool next) const override {
    const auto& table = next ? adjacentNext : adjacentPrev;
    const auto found = table.find(matchKey);
    return found == table.end() ? CString() : found->second;
  }
  void SelectOrOpenPage(const CString& location, int hitChoice) override {
    calls.push_back(FormatText(u"SelectOrOpenPage(%s,%d)", location, hitChoice));
  }
  void RecordReading(const CString& location, const CString& title) override {
    calls.push_back(u"RecordReading(" + location + u"," + title + u")");
  }
  void UpdateAllViews(int hint) override { calls.push_back(FormatText(u"UpdateAllViews(%d)", hint)); }
  void ActivateReadingTab() override { calls.push_back(u"ActivateReadingTab"); }
  void PostReapplyView() override { calls.push_back(u"PostReapplyView"); }
};

// Book D: chapter c1 with pages p1, p2, p3 at 0, 100, 200; chapter c2 with q1 at 0.
const std::vector<doc_test::PageRecord> kBookD = {
    {u"p1", u"c1", 0}, {u"p2", u"c1", 100}, {u"p3", u"c1", 200}, {u"q1", u"c2", 0}};

CFakeReply PageTableReply(const std::vector<doc_test::PageRecord>& records) {
  return CFakeReply::Bytes(doc_test::WritePageReply(records).bytes, u"application/octet-stream");
}

CFakeReply HitsReply(const CHitList& hits) {
  const std::vector<uint8_t> blob = HitListToBlob(hits);
  return CFakeReply::Bytes(std::vector<BYTE>(blob.begin(), blob.end()), u"application/octet-stream");
}

class DocumentTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureGuiApplication(); }

  void SetUp() override {
    CDataSource* connection = CDataSource::GetInstance(0);
    ASSERT_NE(connection, nullptr);
    int tokenLength = 0;
    CString token;
    ASSERT_EQ(connection->Login(u"reader", u"", u"", 1, 201, 0, tokenLength, token, u""), 1);
    Script().ScriptReply(u"doi~D/__PAGE_INFO@", PageTableReply(kBookD));
    Script().ScriptReply(u"request~ZPM_PAGE@", CFakeReply::Text(u"<page/>"));
  }

  CFakeDataSourceScript& Script() { return m_fake.Script(); }
  // The requests sent since the last call.
  Texts NewRequests() {
    const Texts all = Script().Requests();
    Texts fresh(all.begin() + static_cast<std::ptrdiff_t>(m_seen), all.end());
    m_seen = all.size();
    return fresh;
  }

  ScopedFakeConnection m_fake;
  size_t m_seen = 0;
  Texts m_messages;
  ScopedMessagePresenter m_presenter{[this](const CString& text, UINT) {
    m_messages.push_back(text);
    return IDOK;
  }};
  std::vector<PageLoad> m_loads;
  bool m_pagesBuild = true;
  RecordingHost m_host;
  COrviReaderDoc m_doc{&m_host, [this] { return std::make_unique<RecordingPage>(&m_loads, m_pagesBuild); }};
};

const CString kTableRequestD = u"user~T@request~ZPM_DATA@doi~D/__PAGE_INFO@";

CString PageRequest(const CString& doiAndPage, const CString& hexExpression = u"") {
  return FormatText(u"=user~T@request~ZPM_PAGE@template~XML@doi~%s@expr2~%s@version~V@encoding~utf16@", doiAndPage,
                    hexExpression);
}

TEST_F(DocumentTest, OpensAChapterAndRequestsTheTableOncePerBook) {
  EXPECT_EQ(m_doc.OpenLocation(u"论语", u"D/c1", 1, 2), 0);
  EXPECT_EQ(NewRequests(), (Texts{kTableRequestD, PageRequest(u"D/c1:p1")}));
  EXPECT_EQ(m_doc.GetStatusText(), u"论语 第1页");
  EXPECT_EQ(m_doc.GetCurrentDoi(), u"D");
  EXPECT_EQ(m_doc.GetCurrentPage(), u"p1");
  EXPECT_EQ(m_doc.GetDocKey(), u"D/c1");
  EXPECT_EQ(m_doc.GetScrollRequest(), 1);
  ASSERT_EQ(m_loads.size(), 1u);
  EXPECT_EQ(m_loads[0].xml, u"<page/>");
  EXPECT_EQ(m_loads[0].location, u"D/c1");
  EXPECT_EQ(m_loads[0].pageNumber, 1);
  EXPECT_EQ(m_loads[0].pageCount, 4);
  EXPECT_EQ(m_host.calls, (Texts{u"RecordReading(D/c1,论语)", u"UpdateAllViews(1054)", u"ActivateReadingTab",
                                 u"PostReapplyView"}));

  // The same book again, with a page and an anchor: the table is not asked for, the page part is
  // sent as it is and the anchor stays here.
  EXPECT_EQ(m_doc.OpenLocation(u"论语", u"D/c2:q1#row7", 0, 2), 0);
  EXPECT_EQ(NewRequests(), (Texts{PageRequest(u"D/c2:q1")}));
  EXPECT_EQ(m_doc.GetAnchor(), u"row7");
  EXPECT_EQ(m_doc.GetStatusText(), u"论语 第4页");
}

TEST_F(DocumentTest, NetworkModeShowsTheFetchAndItsEnd) {
  m_host.network = true;
  ASSERT_EQ(m_doc.OpenLocation(u"T", u"D/c1", 0, 2), 0);
  EXPECT_EQ(m_host.calls.front(), u"Status(正在從網絡獲取數據，請稍候...)");
  EXPECT_EQ(m_host.calls.back(), u"Status(完成)");
}

TEST_F(DocumentTest, ChoosesThePageOfTheFirstOrLastHit) {
  struct Case {
    const char* name;
    bool search;
    CHitList hits;
    int hitChoice;
    const char16_t* page;
  };
  const Case cases[] = {
      {"no search", false, {}, 2, u"p1"},
      {"a search without hits", true, {}, 2, u"p1"},
      {"first hit", true, {{1, 150, 4}, {2, 250, 4}}, 2, u"p2"},
      {"last hit", true, {{1, 150, 4}, {2, 250, 4}}, 3, u"p3"},
      {"first hit at a page start", true, {{1, 100, 4}, {2, 250, 4}}, 2, u"p2"},
      {"last hit at a page start", true, {{1, 50, 4}, {2, 200, 4}}, 3, u"p3"},
      {"a hit on the chapter's last page", true, {{1, 5000, 4}}, 2, u"p3"},
      {"hits on the first page only", true, {{1, 5, 4}, {2, 60, 4}}, 3, u"p1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.search) Script().ScriptReply(u"ZPM_DOCUMENT_MATCH@", HitsReply(c.hits));
    RecordingHost host;
    host.expression = c.search ? u"学而" : u"";
    COrviReaderDoc doc(&host, [this] { return std::make_unique<RecordingPage>(&m_loads, true); });

    ASSERT_EQ(doc.OpenLocation(u"T", u"D/c1", 0, c.hitChoice), 0);
    EXPECT_EQ(doc.GetCurrentPage(), c.page);
    EXPECT_EQ(doc.GetHits(), c.hits);
    EXPECT_EQ(m_loads.back().hits, c.hits);
    EXPECT_EQ(m_loads.back().matchOperation, c.hitChoice);
    const CString hex = EncodeLetterHex(host.expression);
    Texts expected = {kTableRequestD};
    if (c.search) {
      expected.push_back(u"user~T@request~ZPM_DOCUMENT_MATCH@doi~D/c1@expr2~" + hex + u"@");
      EXPECT_EQ(doc.GetMatchKey(), u"D/c1");
    }
    expected.push_back(PageRequest(u"D/c1:" + CString(c.page), hex));
    EXPECT_EQ(NewRequests(), expected);
  }
}

}  // namespace

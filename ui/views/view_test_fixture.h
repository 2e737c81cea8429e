// What the view tests share: a document over the fake connection whose pages are recording
// view pages, and a host that records the views' requests instead of showing dialogs.
#pragma once

#include <gtest/gtest.h>

#include <QMenu>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/cstring.h"
#include "platform/gui/gui_application.h"
#include "ui/doc/document.h"
#include "ui/doc/test_page_table.h"
#include "ui/platform/fake_data_source.h"
#include "ui/platform/message_sink.h"
#include "ui/views/page_view_host.h"
#include "ui/views/view_page.h"

namespace view_test {

// One vertical block of two rows in a page of 400 x 300 units.
inline constexpr char16_t kTwoRowPageXml[] =
    u"<page width='400' height='300' no='12'><block type='vtext' no='1' pos='200,20,380,280'>"
    u"<row no='1' pos='340,20,380,280'><segment type='B' pos='345,20,375,280'><orvi.pos n='100'/>"
    u"天地玄黃宇宙</segment></row>"
    u"<row no='2' pos='300,20,340,280'><segment type='B' pos='305,20,335,280'><orvi.pos n='110'/>洪荒日月盈昃"
    u"</segment></row></block></page>";

// How the recording pages answer.
struct PageScript {
  SIZE sizeA{600, 900};
  SIZE sizeB{1200, 800};
  bool hasMatches = false;
  bool hasPicture = false;
  bool showsEmendation = true;
  bool locates = true;
};

// A page that builds on every load and records every call a view makes, as "Name(args)".
class RecordingViewPage : public CDocumentPage, public CViewPage {
 public:
  RecordingViewPage(const PageScript* script, std::vector<CString>* calls) : m_script(script), m_calls(calls) {}

  bool LoadPage(const CString&, const CString&, const CHitList&, MatchOperation, const CString&, const CString&,
                CDataSource*, int, int) override {
    m_hasPage = true;
    return true;
  }
  bool HasPage() const override { return m_hasPage; }
  void Clear() override { m_hasPage = false; }

  // A cleared page has no extent, as the holder's has none.
  SIZE GetPageSize(bool useA) const override {
    if (!m_hasPage) return {};
    return useA ? m_script->sizeA : m_script->sizeB;
  }
  void SetZoom(double zoom) override { Record(FormatText(u"SetZoom(%s)", Number(zoom))); }
  void SetImageZoom(double zoom) override { Record(FormatText(u"SetImageZoom(%s)", Number(zoom))); }
  bool Draw(CDC*, int pass, int flags) override {
    Record(FormatText(u"Draw(%d,%x)", pass, flags));
    return true;
  }
  void SetTool(ToolMode mode, CPageView* view, bool useA) override {
    m_toolView = view;
    Record(FormatText(u"SetTool(%d,%d)", static_cast<int>(mode), useA ? 1 : 0));
  }
  bool ToolServes(const CPageView* view) const override { return view == m_toolView; }
  int RouteToolMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    Record(
        FormatText(u"Tool(%x,%x,%x)", static_cast<int>(message), static_cast<int>(wParam), static_cast<int>(lParam)));
    return 1;
  }
  void AttachView(CPageView*, bool useA) override { Record(FormatText(u"AttachView(%d)", useA ? 1 : 0)); }
  bool HasMatches() const override { return m_script->hasMatches; }
  bool HasPicture() const override { return m_script->hasPicture; }
  void ScrollToSelection(int mode, bool) override { Record(FormatText(u"ScrollToSelection(%d)", mode)); }
  bool ShowEmendation(int key, bool) override {
    Record(FormatText(u"ShowEmendation(%d)", key));
    return m_script->showsEmendation;
  }
  bool Locate(const CString& locator, bool) override {
    Record(u"Locate(" + locator + u")");
    return m_script->locates;
  }

 private:
  static CString Number(double value) { return CString::FromUtf8(std::to_string(value)); }
  void Record(const CString& call) const { m_calls->push_back(call); }

  const PageScript* m_script;
  std::vector<CString>* m_calls;
  bool m_hasPage = false;
  const CPageView* m_toolView = nullptr;
};

// Records what the views ask of the frame; the note dialog answers with m_noteAnswer.
class RecordingViewHost : public CPageViewHost {
 public:
  QMenu* MakeContextMenu(QWidget* parent) override { return m_menuFactory ? m_menuFactory(parent) : nullptr; }
  void RunContextMenu(QMenu* menu, const QPoint& screenPoint) override {
    // Shown and closed at once: the items are as the user would see them.
    menu->popup(screenPoint);
    m_menuPoints.push_back(screenPoint);
    m_menuItems.clear();
    for (QAction* action : menu->actions()) {
      if (!action->isSeparator() && action->menu() == nullptr)
        m_menuItems.push_back({action->text(), action->isEnabled()});
    }
    menu->close();
  }
  bool AskNote(QWidget*, CString* note) override {
    m_calls.push_back(u"AskNote(" + *note + u")");
    if (!m_noteAnswer) return false;
    *note = *m_noteAnswer;
    return true;
  }
  void AddBookmark(const CMarkerRequest& request, const CString& note, int64_t) override {
    m_calls.push_back(FormatText(u"AddBookmark(%s,%d,%d,%s)", request.page, request.x, request.y, note));
  }
  void SetBookmarkNote(const CMarkerRequest& request, const CString& note) override {
    m_calls.push_back(FormatText(u"SetBookmarkNote(%s,%d,%s)", request.page, request.number, note));
  }
  void RefreshMarkerNode() override { m_calls.push_back(u"RefreshMarkerNode"); }

  std::function<QMenu*(QWidget*)> m_menuFactory;
  std::optional<CString> m_noteAnswer;
  std::vector<CString> m_calls;
  std::vector<QPoint> m_menuPoints;
  std::vector<std::pair<QString, bool>> m_menuItems;
};

// The document's windows: its view updates go to the views the test made.
class ViewsDocumentHost : public CDocumentHost {
 public:
  void UpdateAllViews(UpdateHint hint) override {
    if (m_update) m_update(hint);
  }
  std::function<void(UpdateHint)> m_update;
};

// A document over the fake connection; OpenPage loads a recording page into it and updates the
// views that m_docHost reaches.
class ViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureGuiApplication(); }

  void SetUp() override {
    ASSERT_TRUE(ScopedFakeConnection::LogInAsReader());
    const std::vector<doc_test::PageRecord> book = {{u"p1", u"c1", 0}, {u"p2", u"c1", 100}};
    m_fake.Script().ScriptReply(u"doi~D/__PAGE_INFO@",
                                CFakeReply::Bytes(doc_test::WritePageReply(book).bytes, u"application/octet-stream"));
    m_fake.Script().ScriptReply(u"request~ZPM_PAGE@", CFakeReply::Text(m_pageXml, u"text/x-okb-document4"));
  }

  // Opens the location with the placement request; the document then holds a recording page.
  void OpenPage(const CString& location = u"D/c1", ScrollRequest scrollRequest = ScrollRequest::kRestore) {
    ASSERT_EQ(m_doc.OpenLocation(u"论语", location, scrollRequest, MatchOperation::kFirst), 0);
    m_pageCalls.clear();
  }

  // The page of every page reply; set before SetUp.
  std::u16string m_pageXml = u"<page/>";
  ScopedFakeConnection m_fake;
  std::vector<CString> m_messages;
  ScopedMessagePresenter m_presenter{[this](const CString& text, UINT) {
    m_messages.push_back(text);
    return IDOK;
  }};
  PageScript m_script;
  std::vector<CString> m_pageCalls;
  ViewsDocumentHost m_docHost;
  COrviReaderDoc m_doc{&m_docHost, [this] { return std::make_unique<RecordingViewPage>(&m_script, &m_pageCalls); }};
  RecordingViewHost m_host;
};

}  // namespace view_test

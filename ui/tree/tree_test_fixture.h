// The library tree's test fixture: a recording host, the fake connection with canned replies
// of a small library, and the messages shown.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "common/letter_hex.h"
#include "platform/gui/gui_application.h"
#include "service/client/data_source.h"
#include "tests/support/test_paths.h"
#include "ui/platform/fake_data_source.h"
#include "ui/platform/message_sink.h"
#include "ui/platform/ui_text.h"
#include "ui/search/search_condition.h"
#include "ui/tree/library_node_kinds.h"
#include "ui/tree/library_tree_host.h"
#include "ui/tree/library_tree_view.h"

namespace tree_test {

using Texts = std::vector<CString>;

// Covers the label cases: a count, an empty count on a subclass, and a name with brackets of its
// own.
inline constexpr char16_t kClassesXml[] =
    u"<r><data><item ID='1' name='经部' number='2'><item ID='11' name='论语类' number=''/></item>"
    u"<item ID='2' name='史部(正史)' number='5'/></data></r>";
// The second title is empty, to exercise the label of an untitled book.
inline constexpr char16_t kBooksXml[] =
    u"<books><book title='论语' doi='d.lunyu'/><book title='' doi='d.two'/></books>";
// The inner chapter shares c1 with its parent up to the #, and its title has vertical brackets.
inline constexpr char16_t kTocXml[] =
    u"<toc><chapter title='学而' id='c1'><chapter title='︻子曰︼' id='c1#p1'/></chapter>"
    u"<chapter title='卷一(上)' id='c2'/><chapter title='为政' id='C3'/></toc>";

// Writes the commands the view gives its host into one list, a line for each, so tests can compare
// both content and order. Enum arguments are written as their numbers. Tests change the answers to
// the view's questions through the condition and texts fields.
struct RecordingHost : CLibraryTreeHost {
  explicit RecordingHost(Texts* calls) : calls(calls) {}
  const CSearchCondition& GetSearchCondition() const override { return condition; }
  CString GetClassifyScheme() const override { return u"PMWT"; }
  const CUiTexts& GetUiTexts() const override { return texts; }
  int GetCodePage() const override { return 936; }
  void SetCurrentClassId(int classId) override { calls->push_back(FormatText(u"class %d", classId)); }
  void SetResultStart(int start) override { calls->push_back(FormatText(u"start %d", start)); }
  void ShowSearchResult(int classId, const CString& expr, const CString& expr2) override {
    calls->push_back(FormatText(u"results %d %s %s", classId, expr, expr2));
  }
  void ShowTocPage(const CString& doi) override { calls->push_back(u"toc " + doi); }
  void ActivateTab(TabChoice which) override { calls->push_back(FormatText(u"tab %d", static_cast<int>(which))); }
  void SetClassPath(const CString& path) override {
    // Kept as well as recorded, so that GetClassPath returns the last path set.
    classPath = path;
    calls->push_back(u"path " + path);
  }
  CString GetClassPath() const override { return classPath; }
  void OpenLocation(const CString& title, const CString& location, ScrollRequest scroll,
                    MatchOperation hitChoice) override {
    calls->push_back(
        FormatText(u"open %s|%s|%d|%d", title, location, static_cast<int>(scroll), static_cast<int>(hitChoice)));
  }
  void SetEmendationId(int id) override { calls->push_back(FormatText(u"emendation %d", id)); }
  CHistoryFrame* GetHistoryFrame() override { return nullptr; }
  void HideSplash() override { calls->push_back(u"hide splash"); }
  void ShowMessages() override { calls->push_back(u"messages"); }

  // Borrowed: the list has to outlive the host.
  Texts* calls;
  CSearchCondition condition;
  CUiTexts texts{CString::FromUtf8(orvi::test::SourceDir() + "/"), 936};
  CString classPath;
};

class TreeTest : public ::testing::Test {
 protected:
  // Qt needs its application object before any widget is made.
  static void SetUpTestSuite() { EnsureGuiApplication(); }

  // A failed assertion here keeps the test body from running.
  void SetUp() override { ASSERT_TRUE(ScopedFakeConnection::LogInAsReader()); }

  // Replies queue per match; a match first scripted here replaces the small library's reply.
  void Reply(const CString& match, CFakeReply reply) {
    // Remembered so that View() does not queue its own reply for the same match. The texts are
    // compared exactly, so use the spelling View() uses.
    m_scripted.push_back(match);
    Script().ScriptReply(match, std::move(reply));
  }

  CFakeDataSourceScript& Script() { return m_fake.Script(); }
  // The requests sent since the last call, without the connection's wrapping.
  Texts NewRequests() {
    const Texts all = Script().Requests();
    Texts fresh;
    for (size_t i = m_seen; i < all.size(); ++i) {
      CString text = all[i];
      // The prefix is 8 characters long and the suffix below 15; the @ that ends the last field
      // stays.
      if (text.StartsWith(u"=user~T@")) text = text.Mid(8);
      if (text.EndsWith(u"encoding~utf16@")) text = text.Left(text.GetLength() - 15);
      fresh.push_back(text);
    }
    // The next call starts after everything seen so far.
    m_seen = all.size();
    return fresh;
  }
  // Empties the list but leaves the object in place, so the host's pointer to it stays valid.
  Texts TakeCalls() { return std::exchange(m_calls, {}); }
  CLeftView2& View() {
    // The view is made on the first call, not in SetUp, so that a test can script replies and set
    // the condition beforehand. Later calls return the same view.
    if (!m_view) {
      for (const auto& [match, xml] : {std::pair{u"CLASSIFICATION@", kClassesXml}, std::pair{u"BOOK_LIST@", kBooksXml},
                                       std::pair{u"/__TOC@", kTocXml}})
        if (std::find(m_scripted.begin(), m_scripted.end(), CString(match)) == m_scripted.end())
          Script().ScriptReply(match, CFakeReply::Text(xml));
      m_view = std::make_unique<CLeftView2>(m_host, nullptr);
      m_view->InitialUpdate();
    }
    return *m_view;
  }
  CDataTreeCtrl& Tree() { return View().Tree(); }
  // Goes through View(), so it builds and fills the view if there is none yet.
  QTreeWidgetItem* Find(const CTreeItemKey& key) { return Tree().FindChildByKey(nullptr, key); }

  ScopedFakeConnection m_fake;
  size_t m_seen = 0;
  Texts m_scripted;
  Texts m_messages;
  // Records the text and answers IDOK at once, so no test waits for a user.
  ScopedMessagePresenter m_presenter{[this](const CString& text, UINT) {
    m_messages.push_back(text);
    return IDOK;
  }};
  Texts m_calls;
  RecordingHost m_host{&m_calls};
  // Declared last and so destroyed first, while the host, the presenter and the connection still
  // exist.
  std::unique_ptr<CLeftView2> m_view;
};

}  // namespace tree_test

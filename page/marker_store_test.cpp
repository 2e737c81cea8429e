#include "page/marker_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/date_time_text.h"
#include "common/number_text.h"
#include "common/status_codes.h"
#include "common/xml_access.h"
#include "page/page_geometry.h"
#include "page/page_observer.h"
#include "page/test_page_tree.h"
#include "platform/file_system.h"
#include "platform/utf.h"
#include "tests/support/fault_file_system_fixture.h"
#include "tests/support/kill_points.h"
#include "tests/support/test_files.h"
#include "tests/support/test_paths.h"

namespace {

using orvi::test::FsCall;

constexpr char16_t kPath[] = u"/user/reader_mark.xml";
const std::string kFsPath = "/user/reader_mark.xml";
constexpr char16_t kKey[] = u"B0001/2";

int64_t At(const char16_t* text) { return TextToDateTime(text); }

std::string Utf16LE(std::u16string_view text) {
  std::string bytes;
  for (const char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

std::string Golden() {
  return orvi::test::ReadAll(orvi::GetPosixFileSystem(), orvi::test::SourceDir() + "/page/testdata/reader_mark.xml");
}

struct ShownMarker {
  int32_t x;
  int32_t y;
  CString no;
  CString note;
  int64_t time;
  bool selected;
};

struct GlyphMarks {
  CString replacement;
  CString mark;
  friend bool operator==(const GlyphMarks&, const GlyphMarks&) = default;
};
void PrintTo(const GlyphMarks& g, std::ostream* os) {
  *os << "{" << g.replacement.ToUtf8() << ", " << g.mark.ToUtf8() << "}";
}

// A sheet with glyphs in rows 1 to 3 at positions 0 to 19; a glyph keeps a replacement and a
// reading mark as the real one does. Counts every call, to show when a page was not touched.
class FakeSheet : public CMarkerSheet {
 public:
  explicit FakeSheet(const RECT& r) : rect(r) {}

  void AddMarker(int32_t x, int32_t y, const CString& no, const CString& note, int64_t time, bool select) override {
    ++calls;
    markers.push_back({x, y, no, note, time, select});
  }
  void RemoveMarker(const CString& no) override {
    ++calls;
    std::erase_if(markers, [&](const ShownMarker& m) { return m.no == no; });
  }
  void SetMarkerContent(const CString& no, const CString& note) override {
    ++calls;
    for (ShownMarker& m : markers) {
      if (m.no == no) m.note = note;
    }
  }
  void SetEmendation(int32_t row, int32_t position, const CString&, const CString& target) override {
    ++calls;
    if (!HasGlyph(row, position)) return;
    GlyphMarks& glyph = glyphs[{row, position}];
    if (EmendationKindOf(target) == EmendationKind::kReplacement) {
      glyph.replacement = target;
    } else {
      glyph.mark = target == kReadingMarkComma ? u"，" : u"。";
    }
  }
  void ClearEmendation(int32_t row, int32_t position, EmendationKind kind) override {
    ++calls;
    if (!HasGlyph(row, position)) return;
    GlyphMarks& glyph = glyphs[{row, position}];
    (kind == EmendationKind::kReplacement ? glyph.replacement : glyph.mark).Empty();
  }
  bool SelectGlyph(int32_t row, int32_t position) override {
    ++calls;
    if (!HasGlyph(row, position)) return false;
    selectedGlyph = {row, position};
    return true;
  }

  GlyphMarks Glyph(int32_t row, int32_t position) const {
    const auto it = glyphs.find({row, position});
    return it == glyphs.end() ? GlyphMarks{} : it->second;
  }

  RECT rect;
  std::vector<ShownMarker> markers;
  std::map<std::pair<int32_t, int32_t>, GlyphMarks> glyphs;
  std::optional<std::pair<int32_t, int32_t>> selectedGlyph;
  int calls = 0;

 private:
  static bool HasGlyph(int32_t row, int32_t position) { return row >= 1 && row <= 3 && position >= 0 && position < 20; }
};

class FakePage : public CMarkerPage {
 public:
  FakeSheet* AddSheet(const CString& pageNo, const RECT& rect) {
    sheets.emplace_back(pageNo, std::make_unique<FakeSheet>(rect));
    return sheets.back().second.get();
  }

  CMarkerSheet* FindSheetByPageNo(const CString& pageNo) override {
    for (auto& [no, sheet] : sheets) {
      if (no == pageNo) return sheet.get();
    }
    return nullptr;
  }
  CString GetTitle() const override { return title; }
  std::vector<CMarkerSelectionItem> GetSelection() override { return selection; }
  std::vector<CString> GetSheetPageNosAt(int32_t x, int32_t y, bool) override {
    std::vector<CString> found;
    for (auto& [no, sheet] : sheets) {
      if (RectContainsPoint(sheet->rect, x, y)) found.push_back(no);
    }
    return found;
  }
  bool SelectMarkersAt(int32_t x, int32_t y, bool useA) override {
    lastUseA = useA;
    bool any = false;
    for (auto& [no, sheet] : sheets) {
      for (ShownMarker& m : sheet->markers) {
        m.selected = RectContainsPoint(RECT{m.x, m.y, m.x + 20, m.y + 20}, x, y);
        any = any || m.selected;
      }
    }
    return any;
  }
  POINT ViewToPage(int32_t x, int32_t y, const CPageView& view) const override {
    const POINT scroll = view.GetScrollPosition();
    return POINT{x + scroll.x, y + scroll.y};
  }
  void Notify(int32_t event) override { notified.push_back(event); }

  CString title = u"論語";
  std::vector<std::pair<CString, std::unique_ptr<FakeSheet>>> sheets;
  std::vector<CMarkerSelectionItem> selection;
  std::vector<int32_t> notified;
  std::optional<bool> lastUseA;
};

class MarkerStoreTest : public orvi::test::WithFaultFileSystem {
 protected:
  void SetUp() override { m_fs.PutFolder("/user"); }
  // Loads the file (missing unless bytes are given) and shows the page of kKey.
  int Open(const std::optional<std::string>& bytes = std::nullopt) {
    if (bytes) m_fs.PutFile(kFsPath, *bytes);
    const int loaded = m_store.Load(kPath);
    m_store.ApplyToPage(&m_page, kKey);
    return loaded;
  }
  std::string File() const { return m_fs.GetFile(kFsPath).value_or("(missing)"); }
  CXmlNode Entry(int32_t id) {
    return m_store.GetDocument()->SelectSingleNode(u"//*[@id = $id]", {{u"id", IntToText(id)}});
  }
  size_t EntryCount() { return m_store.GetDocument()->SelectNodes(u"//marker | //emendation").size(); }
  // The file's bytes as the store's save writes its document.
  std::string StoreBytes() const { return "\xFF\xFE" + Utf16LE(m_store.GetDocument()->GetXml().str()); }
  // One change of each kind to the golden file on kKey's page, each saved at once; each answers 1.
  std::vector<std::pair<const char*, std::function<int()>>> Changes() {
    return {
        {"a bookmark", [this] { return m_store.AddMarker(u"1", 5, 6, u"新", 0); }},
        {"a note", [this] { return m_store.SetMarkerNote(u"1", 1, u"改"); }},
        {"an emendation", [this] { return m_store.AddEmendation(u"1", 2, 3, u"甲", u"乙", 0); }},
        {"an emendation removed", [this] { return m_store.DeleteEmendation(u"2", 3, 12); }},
        {"an entry removed by id", [this] { return m_store.DeleteMarkerById(kKey, 1); }},
        {"the article removed",
         [this] {
           m_store.DeleteArticle(kKey);
           return 1;
         }},
    };
  }
  // What is wrong with what a new store loads from the file: "" when it loads cleanly and the
  // file is one of those bytes.
  std::string NextLoadProblem(const std::vector<std::string>& expected) const {
    CMarkerStore next;
    if (const int loaded = next.Load(kPath); loaded != 1) return "the load answers " + std::to_string(loaded);
    if (std::find(expected.begin(), expected.end(), File()) == expected.end()) return "the file holds neither";
    return "";
  }

  CMarkerStore m_store;
  FakePage m_page;
  FakeSheet* m_sheet1 = m_page.AddSheet(u"1", {400, 0, 800, 600});
  FakeSheet* m_sheet2 = m_page.AddSheet(u"2", {0, 0, 400, 600});
};

TEST_F(MarkerStoreTest, NewEntriesTakeIdsInTurnAndWriteTheGoldenFile) {
  ASSERT_EQ(Open(), 1);
  EXPECT_TRUE(m_store.FindArticle(kKey, false).IsNull());
  EXPECT_EQ(m_store.AddMarker(u"1", 100, 200, u"學而 & <時習>", At(u"2011-03-31 12:00:00")), 1);
  EXPECT_EQ(m_store.AddMarker(u"2", 30, 40, u"", At(u"2011-03-31 12:00:05")), 1);
  EXPECT_EQ(m_store.AddEmendation(u"2", 3, 12, u"説", u"悦", At(u"2011-03-31 12:01:00")), 1);
  EXPECT_EQ(m_store.AddEmendation(u"1", 1, 0, u"子", u"<。>", At(u"2011-03-31 12:02:00")), 1);

  // Shown at once: the new bookmark selected, the emendations on their glyphs.
  ASSERT_EQ(m_sheet1->markers.size(), 1u);
  EXPECT_EQ(m_sheet1->markers[0].no, u"1");
  EXPECT_TRUE(m_sheet1->markers[0].selected);
  EXPECT_EQ(m_sheet2->Glyph(3, 12), (GlyphMarks{u"悦", u""}));
  EXPECT_EQ(m_sheet1->Glyph(1, 0), (GlyphMarks{u"", u"。"}));
  EXPECT_EQ(m_page.notified, std::vector<int32_t>(4, kEventActionDone));

  EXPECT_TRUE(m_store.Save());
  EXPECT_EQ(File(), Golden());
}

TEST_F(MarkerStoreTest, GoldenFileAppliesToAPageAndWritesBackByteForByte) {
  ASSERT_EQ(Open(Golden()), 1);
  ASSERT_EQ(m_sheet1->markers.size(), 1u);
  const ShownMarker& first = m_sheet1->markers[0];
  EXPECT_EQ(first.x, 100);
  EXPECT_EQ(first.y, 200);
  EXPECT_EQ(first.no, u"1");
  EXPECT_EQ(first.note, u"學而 & <時習>");
  EXPECT_EQ(first.time, At(u"2011-03-31 12:00:00"));
  EXPECT_FALSE(first.selected);  // shown again on load, not placed by the reader
  ASSERT_EQ(m_sheet2->markers.size(), 1u);
  EXPECT_EQ(m_sheet2->markers[0].no, u"2");
  EXPECT_EQ(m_sheet1->Glyph(1, 0), (GlyphMarks{u"", u"。"}));
  EXPECT_EQ(m_sheet2->Glyph(3, 12), (GlyphMarks{u"悦", u""}));
  EXPECT_TRUE(m_page.notified.empty());

  // A page without sheet 2 gets what is on sheet 1 only; another location key gets nothing.
  FakePage onlyFirst;
  FakeSheet* sheet = onlyFirst.AddSheet(u"1", {0, 0, 400, 600});
  EXPECT_EQ(m_store.ApplyToPage(&onlyFirst, kKey), 1);
  EXPECT_EQ(sheet->markers.size(), 1u);
  FakePage other;
  FakeSheet* otherSheet = other.AddSheet(u"1", {0, 0, 400, 600});
  EXPECT_EQ(m_store.ApplyToPage(&other, u"B0001/2:p"), 0);
  EXPECT_EQ(otherSheet->calls, 0);

  m_store.ApplyToPage(&m_page, kKey);
  EXPECT_TRUE(m_store.Save());  // nothing changed: nothing written
  EXPECT_EQ(m_fs.CallCount(FsCall::kRename), 0);
  EXPECT_EQ(m_store.SetMarkerNote(u"1", 1, u"學而 & <時習>"), 1);
  EXPECT_TRUE(m_store.Save());
  EXPECT_EQ(File(), Golden());
}

TEST_F(MarkerStoreTest, FilesInEitherUnicodeFormLoad) {
  const std::u16string xml =
      u"<markers maxid=\"2\"><article id=\"B0001/2\" title=\"t\">"
      u"<marker pos=\"5,6\" page=\"1\" time=\"2011-03-31 12:00:00\" id=\"1\">甲</marker></article></markers>";
  const std::string utf8 = orvi::Utf16ToUtf8(xml);
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"UTF-16LE with BOM", "\xFF\xFE" + Utf16LE(xml)},
      {"UTF-16LE without BOM", Utf16LE(xml)},
      {"UTF-8", utf8},
      {"UTF-8 with BOM and declaration", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + utf8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_sheet1->markers.clear();
    ASSERT_EQ(Open(c.bytes), 1);
    ASSERT_EQ(m_sheet1->markers.size(), 1u);
    EXPECT_EQ(m_sheet1->markers[0].note, u"甲");
    EXPECT_EQ(m_store.AddMarker(u"1", 7, 8, u"乙", At(u"2011-04-01 08:00:00")), 1);
    EXPECT_EQ(m_sheet1->markers.back().no, u"2");
    ASSERT_TRUE(m_store.Save());
    EXPECT_EQ(File().substr(0, 2), "\xFF\xFE");
    CXmlDocumentPtr back = LoadXmlFile(kPath);
    ASSERT_TRUE(back);
    EXPECT_EQ(SelectNodeText(back->GetDocumentNode(), u"//marker[@id = '2']"), u"乙");
    EXPECT_EQ(back->GetDocumentElement().GetAttribute(u"maxid"), u"3");
  }
}

TEST_F(MarkerStoreTest, NextIdReadsAndRaisesMaxid) {
  EXPECT_EQ(m_store.NextId(), 0);  // no document
  const struct {
    const char16_t* file;
    int32_t id;
    const char16_t* maxidAfter;
  } cases[] = {
      {u"<markers maxid='4'/>", 4, u"5"},
      {u"<markers/>", 0, u"1"},
      {u"<markers maxid='2147483647'/>", -1, u"2147483647"},  // cannot grow
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(orvi::Utf16ToUtf8(c.file));
    Open("\xFF\xFE" + Utf16LE(c.file));
    EXPECT_EQ(m_store.NextId(), c.id);
    EXPECT_EQ(m_store.GetDocument()->GetDocumentElement().GetAttribute(u"maxid"), c.maxidAfter);
  }
  // With no id left an add is refused and nothing is stored or shown.
  EXPECT_EQ(m_store.AddMarker(u"1", 1, 1, u"", 0), 0);
  EXPECT_EQ(m_store.AddEmendation(u"1", 1, 1, u"a", u"b", 0), 0);
  EXPECT_EQ(EntryCount(), 0u);
  EXPECT_EQ(m_sheet1->calls, 0);
}

TEST_F(MarkerStoreTest, AnAddForAPageNumberNotShownOnlyMarksTheStoreChanged) {
  Open();
  EXPECT_EQ(m_store.AddMarker(u"7", 1, 2, u"n", 0), 1);
  EXPECT_EQ(m_store.AddEmendation(u"7", 1, 2, u"a", u"b", 0), 1);
  EXPECT_EQ(m_store.SetMarkerNote(u"7", 1, u"x"), 1);
  EXPECT_EQ(m_page.notified.size(), 3u);
  EXPECT_TRUE(m_store.FindArticle(kKey, false).IsNull());  // no empty article left behind
  EXPECT_EQ(m_store.GetDocument()->GetDocumentElement().GetAttribute(u"maxid"), u"1");
  EXPECT_TRUE(m_store.Save());
  EXPECT_EQ(File(), "\xFF\xFE" + Utf16LE(u"<markers maxid=\"1\"/>\r\n"));
}

TEST_F(MarkerStoreTest, EditsANoteStoredAndShown) {
  Open(Golden());
  EXPECT_EQ(m_store.SetMarkerNote(u"1", 1, u"新"), 1);
  EXPECT_EQ(m_sheet1->markers[0].note, u"新");
  EXPECT_EQ(m_store.FindMarker(u"1", 1).GetText(), u"新");
  EXPECT_TRUE(m_store.FindMarker(u"2", 1).IsNull());  // the id is on page 1 only
  EXPECT_EQ(m_store.SetMarkerNote(u"2", 1, u"其他"), 1);
  EXPECT_EQ(m_store.FindMarker(u"1", 1).GetText(), u"新");
}

TEST_F(MarkerStoreTest, EmendationsKeepOneEntryPerGlyphAndKind) {
  Open();
  m_store.AddEmendation(u"1", 3, 4, u"説", u"甲", 0);
  m_store.AddEmendation(u"1", 3, 4, u"説", u"乙", 0);    // replaces the replacement
  m_store.AddEmendation(u"1", 3, 4, u"説", u"<，>", 0);  // a mark beside it
  m_store.AddEmendation(u"1", 3, 4, u"説", u"<。>", 0);  // replaces the mark
  m_store.AddEmendation(u"1", 3, 5, u"悦", u"丙", 0);    // the next glyph is another key
  EXPECT_EQ(EntryCount(), 3u);
  EXPECT_EQ(m_sheet1->Glyph(3, 4), (GlyphMarks{u"乙", u"。"}));
  EXPECT_EQ(m_store.FindEmendation(u"1", 3, 4).GetAttribute(u"target"), u"乙");
  EXPECT_EQ(m_store.FindEmendation(u"1", 3, 4).GetAttribute(u"id"), u"2");
  EXPECT_TRUE(m_store.FindEmendation(u"2", 3, 4).IsNull());

  // Deleting takes the replacement first, on the page and in the file alike.
  EXPECT_EQ(m_store.DeleteEmendation(u"1", 3, 4), 1);
  EXPECT_EQ(m_sheet1->Glyph(3, 4), (GlyphMarks{u"", u"。"}));
  EXPECT_EQ(m_store.FindEmendation(u"1", 3, 4).GetAttribute(u"target"), u"<。>");
  EXPECT_EQ(m_store.DeleteEmendation(u"1", 3, 4), 1);
  EXPECT_EQ(m_sheet1->Glyph(3, 4), GlyphMarks{});
  EXPECT_TRUE(m_store.FindEmendation(u"1", 3, 4).IsNull());
  EXPECT_EQ(m_store.DeleteEmendation(u"1", 3, 4), 1);  // nothing left: nothing happens
  EXPECT_EQ(EntryCount(), 1u);

  // What was deleted stays deleted after a reload, also for a file that held duplicates.
  m_fs.PutFile(kFsPath, "\xFF\xFE" + Utf16LE(u"<markers maxid='9'><article id='B0001/2' title=''>"
                                             u"<emendation pos='4' page='1' row='3' target='甲' id='1'/>"
                                             u"<emendation pos='4' page='1' row='3' target='乙' id='2'/>"
                                             u"</article></markers>"));
  Open();
  EXPECT_EQ(m_store.DeleteEmendation(u"1", 3, 4), 1);
  ASSERT_TRUE(m_store.Save());
  m_sheet1->glyphs.clear();
  Open();
  EXPECT_EQ(m_sheet1->Glyph(3, 4), GlyphMarks{});
  EXPECT_EQ(EntryCount(), 0u);
}

TEST_F(MarkerStoreTest, DeletesByIdTouchThePageOnlyForTheBookOnScreen) {
  Open("\xFF\xFE" + Utf16LE(u"<markers maxid='7'>"
                            u"<article id='B0009/1' title='其他'><marker pos='1,1' page='1' id='5'/>"
                            u"<emendation pos='0' page='1' row='1' target='丁' id='6'/></article>"
                            u"<article id='B0001/2' title='論語'><marker pos='500,10' page='1' id='1'/>"
                            u"<emendation pos='2' page='1' row='1' target='甲' id='2'/>"
                            u"<emendation pos='2' page='1' row='1' target='&lt;，&gt;' id='3'/></article>"
                            u"</markers>"));
  const int callsAfterApply = m_sheet1->calls;
  EXPECT_EQ(m_store.DeleteMarkerById(u"B0009/1", 6), 1);
  EXPECT_EQ(m_store.DeleteMarkerById(u"B0009/1", 5), 1);
  EXPECT_EQ(m_store.DeleteMarkerById(u"B0009/1", 5), 0);
  EXPECT_EQ(m_store.DeleteMarkerById(u"B0009/1", 1), 0);  // id 1 is the other book's
  EXPECT_EQ(m_store.DeleteMarkerById(u"no such book", 1), 0);
  EXPECT_EQ(m_sheet1->calls, callsAfterApply);
  EXPECT_EQ(m_sheet1->markers.size(), 1u);
  EXPECT_TRUE(Entry(5).IsNull());
  EXPECT_TRUE(Entry(6).IsNull());

  // On screen: the marker leaves its sheet, and the mark (not the replacement) its glyph.
  EXPECT_EQ(m_sheet1->Glyph(1, 2), (GlyphMarks{u"甲", u"，"}));
  EXPECT_EQ(m_store.DeleteMarkerById(kKey, 3), 1);
  EXPECT_EQ(m_sheet1->Glyph(1, 2), (GlyphMarks{u"甲", u""}));
  EXPECT_EQ(m_store.DeleteMarkerById(kKey, 1), 1);
  EXPECT_TRUE(m_sheet1->markers.empty());

  // A whole article: on screen, everything it showed goes too.
  m_store.DeleteArticle(u"B0009/1");
  EXPECT_EQ(m_sheet1->Glyph(1, 2), (GlyphMarks{u"甲", u""}));
  m_store.DeleteArticle(kKey);
  EXPECT_EQ(m_sheet1->Glyph(1, 2), GlyphMarks{});
  EXPECT_TRUE(m_store.GetDocument()->SelectNodes(u"//article").empty());
  EXPECT_EQ(m_page.notified.size(), 6u);
}

// Location keys and page numbers come from outside (the service, page XML): they are compared
// as values, never formatted into a query, so no text can break a lookup or reach another entry.
TEST_F(MarkerStoreTest, HostileKeysAndPageNumbersFindOnlyTheirOwnEntries) {
  const char16_t* hostile[] = {u"'", u"\"", u"x' or '1'='1", u"1' or @page!='", u"a\"]|//*[\"", u"$key", u""};
  for (const char16_t* text : hostile) {
    SCOPED_TRACE(orvi::Utf16ToUtf8(text));
    FakePage page;
    FakeSheet* plain = page.AddSheet(u"1", {0, 0, 100, 100});
    FakeSheet* odd = page.AddSheet(text, {100, 0, 200, 100});
    m_store.Load(kPath);
    m_store.ApplyToPage(&page, u"victim");
    m_store.AddMarker(u"1", 1, 1, u"victim's", 0);  // id 1

    EXPECT_EQ(m_store.ApplyToPage(&page, text), 0);
    EXPECT_EQ(m_store.DeleteMarkerById(text, 1), 0);
    EXPECT_EQ(m_store.AddMarker(text, 2, 2, u"odd", 0), 1);          // id 2, in the article of text
    EXPECT_EQ(m_store.AddEmendation(text, 1, 1, u"a", u"b", 0), 1);  // id 3
    EXPECT_EQ(m_store.FindMarker(text, 2).GetText(), u"odd");
    EXPECT_TRUE(m_store.FindMarker(text, 1).IsNull());
    EXPECT_TRUE(m_store.FindMarker(u"1", 2).IsNull());
    EXPECT_EQ(m_store.FindEmendation(text, 1, 1).GetAttribute(u"id"), u"3");
    EXPECT_EQ(m_store.DeleteEmendation(u"1", 1, 1), 1);
    EXPECT_FALSE(Entry(3).IsNull());

    ASSERT_TRUE(m_store.Save());
    m_store.Load(kPath);
    plain->markers.clear();
    odd->markers.clear();
    EXPECT_EQ(m_store.ApplyToPage(&page, text), 1);
    EXPECT_TRUE(plain->markers.empty());
    ASSERT_EQ(odd->markers.size(), 1u);
    EXPECT_EQ(odd->markers[0].note, u"odd");
    EXPECT_EQ(m_store.GetDocument()->SelectNodes(u"//article").size(), 2u);
    EXPECT_EQ(m_store.DeleteMarkerById(u"victim", 1), 1);
    m_store.DetachPage(&page);
    ASSERT_TRUE(m_store.Save());
    m_fs.Delete(kFsPath);
  }
}

TEST_F(MarkerStoreTest, ADamagedFileIsSetAsideAndNeverWrittenOver) {
  const std::string cases[] = {"\xFF\xFE" + Utf16LE(u"<markers maxid='3'><article id='B"), "", "not xml"};
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const std::string& bytes = cases[i];
    const CString aside = i == 0 ? CString(u"/user/reader_mark.xml.damaged")
                                 : FormatText(u"/user/reader_mark.xml.damaged%d", static_cast<int>(i + 1));
    EXPECT_EQ(Open(bytes), status::kXmlDamaged);
    EXPECT_EQ(m_store.GetAsidePath(), aside);
    EXPECT_EQ(m_fs.GetFile(aside.ToUtf8()), bytes);  // earlier copies are kept as well
    EXPECT_EQ(File(), "(missing)");
    // The empty store takes the file's place at the next save, with nothing changed.
    ASSERT_TRUE(m_store.Save());
    EXPECT_TRUE(LoadXmlFile(kPath));
    // The store starts empty and works.
    EXPECT_EQ(m_store.AddMarker(u"1", 1, 2, u"n", 0), 1);
    EXPECT_EQ(m_sheet1->markers.back().no, u"1");
    ASSERT_TRUE(m_store.Save());
    EXPECT_TRUE(LoadXmlFile(kPath));
  }

  // When it cannot be moved, the store refuses to write over it.
  const std::string damaged = "<markers";
  m_fs.PutFile(kFsPath, damaged);
  m_fs.FailCall(FsCall::kRename, 1);
  EXPECT_EQ(Open(), status::kXmlDamaged);
  EXPECT_EQ(m_store.GetAsidePath(), u"");
  EXPECT_EQ(m_store.AddMarker(u"1", 1, 2, u"n", 0), 1);
  EXPECT_FALSE(m_store.Save());
  EXPECT_EQ(File(), damaged);
}

TEST_F(MarkerStoreTest, SaveReportsAFailedWriteAndKeepsTheOldFile) {
  Open(Golden());
  m_fs.FailCallsFrom(FsCall::kWrite, 1, ENOSPC);
  EXPECT_EQ(m_store.DeleteMarkerById(kKey, 2), 1);  // its own save fails
  EXPECT_EQ(File(), Golden());
  EXPECT_FALSE(m_store.Save());
  EXPECT_EQ(File(), Golden());
  m_fs.ClearFaults();
  ASSERT_TRUE(m_store.Save());
  EXPECT_TRUE(Entry(2).IsNull());
  const int64_t renames = m_fs.CallCount(FsCall::kRename);
  ASSERT_TRUE(m_store.Save());  // still changed since the load: written again
  EXPECT_EQ(m_fs.CallCount(FsCall::kRename), renames + 1);

  // The process-wide store saves on release what a failed save of a change left.
  m_fs.PutFile(kFsPath, Golden());
  CMarkerStore::GetInstance()->Load(kPath);
  m_fs.FailCallsFrom(FsCall::kWrite, 1, ENOSPC);
  EXPECT_EQ(CMarkerStore::GetInstance()->DeleteMarkerById(kKey, 1), 1);
  m_fs.ClearFaults();
  EXPECT_EQ(File(), Golden());
  CMarkerStore::ReleaseInstance();
  EXPECT_EQ(File().find(Utf16LE(u"id=\"1\"")), std::string::npos);
  EXPECT_NE(File().find(Utf16LE(u"id=\"2\"")), std::string::npos);
}

TEST_F(MarkerStoreTest, EveryChangeIsInTheFileAtOnce) {
  Open(Golden());
  for (const auto& [name, change] : Changes()) {
    SCOPED_TRACE(name);
    const std::string before = File();
    ASSERT_EQ(change(), 1);
    EXPECT_NE(File(), before);
    EXPECT_EQ(File(), StoreBytes());
  }
}

// Each change's save killed before each of its changes to the file layer (whole and torn), then
// also with the power cut: the next load has the markers before or after the change, whole; with
// the save done and the power cut, the markers after it.
TEST_F(MarkerStoreTest, AKillOrAPowerCutInASaveLeavesTheOldOrTheNewMarkersWhole) {
  Open(Golden());
  for (const auto& [name, change] : Changes()) {
    SCOPED_TRACE(name);
    const std::string before = File();
    m_fs.StartRecording();
    ASSERT_EQ(change(), 1);
    const std::string after = StoreBytes();
    const int64_t changes = m_fs.RecordedChanges();
    ASSERT_GT(changes, 0);
    const orvi::test::KillPointRun run = orvi::test::CheckEveryKillPoint(m_fs, [&](int64_t) {
      if (const std::string problem = NextLoadProblem({before, after}); !problem.empty()) return problem;
      m_fs.Crash();
      const std::string problem = NextLoadProblem({before, after});
      return problem.empty() ? problem : "power cut: " + problem;
    });
    EXPECT_EQ(run.problem, "");
    m_fs.KillAt(changes);
    m_fs.Crash();
    EXPECT_EQ(NextLoadProblem({after}), "");
  }
}

struct SaveFault {
  const char* name;
  FsCall call;
  bool fromThenOn;
};

// A bookmark whose save meets a failing write or sync, once or from then on; its save is tried once
// more (as the next change or the exit does). Whatever was reported, the next load, also after a
// power cut, has the old or the new markers whole; after a reported save and a power cut, the new.
TEST_F(MarkerStoreTest, AFailedWriteOrSyncLeavesTheOldOrTheNewMarkersWhole) {
  const SaveFault faults[] = {
      {"write once", FsCall::kWrite, false},
      {"write from then on", FsCall::kWrite, true},
      {"sync once", FsCall::kSync, false},
      {"sync from then on", FsCall::kSync, true},
      {"folder sync once", FsCall::kSyncFolder, false},
      {"folder sync from then on", FsCall::kSyncFolder, true},
  };
  for (const SaveFault& fault : faults) {
    SCOPED_TRACE(fault.name);
    Open(Golden());
    const std::string before = File();
    if (fault.fromThenOn) {
      m_fs.FailCallsFrom(fault.call, 1);
    } else {
      m_fs.FailCall(fault.call, 1);
    }
    ASSERT_EQ(m_store.AddMarker(u"1", 5, 6, u"新", 0), 1);
    const bool reported = m_store.Save();
    EXPECT_EQ(reported, !fault.fromThenOn);
    const std::string after = StoreBytes();
    EXPECT_EQ(NextLoadProblem({before, after}), "");
    m_fs.Crash();
    EXPECT_EQ(NextLoadProblem(reported ? std::vector<std::string>{after} : std::vector<std::string>{before, after}),
              "");
    m_fs.Heal();
    ASSERT_TRUE(m_store.Save());
    m_fs.Crash();
    EXPECT_EQ(NextLoadProblem({after}), "");
  }
}

TEST_F(MarkerStoreTest, ANullOrDetachedPageIsNoPage) {
  page_test::RecordingView view;
  view.scroll = {10, 20};
  m_fs.PutFile(kFsPath, Golden());
  m_store.Load(kPath);
  auto page = std::make_unique<FakePage>();
  page->selection = {{true, u"1", 1, 0, u"子"}};
  FakeSheet* sheet = page->AddSheet(u"1", {0, 0, 800, 600});

  const auto expectNoPage = [&] {
    EXPECT_EQ(m_store.AddMarker(u"1", 1, 1, u"", 0), 0);
    EXPECT_EQ(m_store.SetMarkerNote(u"1", 1, u""), 0);
    EXPECT_EQ(m_store.AddEmendation(u"1", 1, 1, u"a", u"b", 0), 0);
    EXPECT_EQ(m_store.DeleteEmendation(u"1", 1, 0), 0);
    EXPECT_EQ(m_store.ShowEmendation(1, true), 0);
    EXPECT_TRUE(m_store.FindEmendation(u"1", 1, 0).IsNull());
    EXPECT_EQ(m_store.GetSelectionInfo().text, u"");
    EXPECT_EQ(m_store.GetPageNoAt(10, 10, true), u"");
    EXPECT_EQ(m_store.ViewToPagePoint(1, 2, view), (POINT{1, 2}));
  };
  expectNoPage();  // no page applied yet
  EXPECT_EQ(m_store.ApplyToPage(nullptr, kKey), 0);
  expectNoPage();

  ASSERT_EQ(m_store.ApplyToPage(page.get(), kKey), 1);
  FakePage other;
  m_store.DetachPage(&other);  // not the page on screen: kept
  m_store.DetachPage(nullptr);
  EXPECT_EQ(m_store.GetSelectionInfo().text, u"子");
  m_store.DetachPage(page.get());
  page.reset();  // a use of the old page now would be a use after free
  (void)sheet;
  expectNoPage();
  // Entries of the file can still go.
  EXPECT_EQ(m_store.DeleteMarkerById(kKey, 1), 1);
  m_store.DeleteArticle(kKey);
  ASSERT_TRUE(m_store.Save());
  EXPECT_TRUE(LoadXmlFile(kPath)->SelectNodes(u"//article").empty());
}

TEST_F(MarkerStoreTest, SelectionInfoRunsInReadingOrder) {
  Open();
  EXPECT_EQ(m_store.GetSelectionInfo().startPage, u"");
  m_page.selection = {{true, u"2", 1, 4, u"學"}, {true, u"2", 1, 5, u"而"}, {true, u"3", 2, 0, u"𠀋"}};
  const CSelectionInfo info = m_store.GetSelectionInfo();
  EXPECT_EQ(info.startPage, u"2");
  EXPECT_EQ(info.startRow, 1);
  EXPECT_EQ(info.startPosition, 4);
  EXPECT_EQ(info.endPage, u"3");
  EXPECT_EQ(info.endRow, 2);
  EXPECT_EQ(info.endPosition, 0);
  EXPECT_EQ(info.text, u"學而𠀋");

  m_page.selection = {{false, u"", 0, 0, u""}};  // a bookmark marker
  const CSelectionInfo none = m_store.GetSelectionInfo();
  EXPECT_EQ(none.startPage, u"");
  EXPECT_EQ(none.endPosition, 0);
  EXPECT_EQ(none.text, u"");
}

TEST_F(MarkerStoreTest, ShowsEntriesAndFindsSheetsUnderAPoint) {
  Open(Golden());
  EXPECT_EQ(m_store.ShowEmendation(1, true), 1);
  EXPECT_TRUE(m_sheet1->markers[0].selected);
  EXPECT_FALSE(m_sheet2->markers[0].selected);
  EXPECT_EQ(m_page.lastUseA, true);
  EXPECT_EQ(m_store.ShowEmendation(3, false), 1);
  EXPECT_EQ(m_sheet2->selectedGlyph, (std::pair<int32_t, int32_t>{3, 12}));
  m_store.AddEmendation(u"2", 9, 0, u"a", u"b", 0);  // id 5, no glyph at row 9
  m_sheet2->selectedGlyph.reset();
  EXPECT_EQ(m_store.ShowEmendation(5, true), 1);
  EXPECT_FALSE(m_sheet2->selectedGlyph);
  EXPECT_EQ(m_store.ShowEmendation(99, true), 0);

  EXPECT_EQ(m_store.GetPageNoAt(500, 10, true), u"1");
  EXPECT_EQ(m_store.GetPageNoAt(900, 10, true), u"");
  m_page.AddSheet(u"3", {300, 0, 500, 600});
  EXPECT_EQ(m_store.GetPageNoAt(450, 10, true), u"");  // two sheets there
  page_test::RecordingView view;
  view.scroll = {10, 20};
  EXPECT_EQ(m_store.ViewToPagePoint(1, 2, view), (POINT{11, 22}));
}

}  // namespace

#include "ui/history/history_list.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "common/error_log.h"
#include "platform/file_system.h"
#include "tests/support/fault_file_system_fixture.h"
#include "tests/support/kill_points.h"
#include "tests/support/test_files.h"
#include "tests/support/test_paths.h"

namespace {

using orvi::test::FsCall;
using Texts = std::vector<CString>;

constexpr char16_t kPath[] = u"/user/history_d.xml";
const std::string kFsPath = "/user/history_d.xml";

std::string Utf16LE(std::u16string_view text) {
  std::string bytes = "\xFF\xFE";
  for (const char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

// A search history file of 5 items over the item bound, ids 1 up.
std::string OverTheItemBound() {
  std::u16string xml = u"<items>";
  for (int id = 1; id <= kMaxHistoryItems + 5; ++id) {
    xml += FormatText(u"<item id='%d' type='2' title='t%d' classify='' condition='' />", id, id).view();
  }
  return Utf16LE(xml + u"</items>");
}

std::string Golden() {
  return orvi::test::ReadAll(orvi::GetPosixFileSystem(),
                             orvi::test::SourceDir() + "/ui/history/testdata/history_d.xml");
}

// The chapter title of the golden file: TAB, "<", LF, apostrophes, "&", quotes, a character
// above U+FFFF and CR.
const CString kChapter = u"張章\t<題>\n'詩' & \"\U00020000\"\r";

// Records what running an item reaches, in order.
class RecordingFrame : public CHistoryFrame, public CHistoryDocument {
 public:
  void ShowSearchAgain(const CString& conditionXml) override {
    calls.push_back(u"ShowSearchAgain(" + conditionXml + u")");
  }
  void ActivateTab(int index) override { calls.push_back(FormatText(u"ActivateTab(%d)", index)); }
  CHistoryDocument* GetReaderDoc() override { return hasDocument ? this : nullptr; }
  void PostReapplyView() override { calls.push_back(u"PostReapplyView"); }
  int OpenLocation(const CString& title, const CString& location, ScrollRequest scrollRequest,
                   MatchOperation hitChoice) override {
    calls.push_back(FormatText(u"OpenLocation(%s,%s,%d,%d)", title, location, static_cast<int>(scrollRequest),
                               static_cast<int>(hitChoice)));
    return 0;
  }

  bool hasDocument = true;
  Texts calls;
};

class HistoryListTest : public orvi::test::WithFaultFileSystem {
 protected:
  void SetUp() override {
    m_fs.PutFolder("/user");
    CHistoryList::RestartIds();
  }
  std::string File() const { return m_fs.GetFile(kFsPath).value_or("(missing)"); }
  // Kills the recorded workload before each change, and then also crashes: check's problem, "" for none.
  void ExpectEveryKillPoint(const std::function<std::string()>& check) {
    ASSERT_GT(m_fs.RecordedChanges(), 1);
    for (const bool crash : {false, true}) {
      SCOPED_TRACE(crash ? "crashed" : "killed");
      const orvi::test::KillPointRun run = orvi::test::CheckEveryKillPoint(m_fs, [&](int64_t) {
        if (crash) m_fs.Crash();
        return check();
      });
      EXPECT_EQ(run.problem, "");
      EXPECT_GT(run.checked, 1);
    }
  }
  Texts Titles(const CHistoryList& list) const {
    Texts titles;
    for (const CHistoryItem& item : list.Items()) titles.push_back(item.title);
    return titles;
  }

  CHistoryList m_reading{kReadingHistory};
  CHistoryList m_search{kSearchHistory};
};

TEST_F(HistoryListTest, WritesTheGoldenFileAndReadsEveryTitleBack) {
  ASSERT_TRUE(m_reading.Load(kPath));
  EXPECT_EQ(m_reading.Add(HISTORY_LOCATION, u"B0001/c1", u"經部/論語//學而第一"), 1);
  // What XML cannot hold at all (U+0001, a lone surrogate) is left out; the rest reads back.
  const CString given = u"詩//張章\x01\t<題>\n'詩' & \"\U00020000\"\xD800\r";
  EXPECT_EQ(m_reading.Add(HISTORY_LOCATION, u"B0002/c3:p12#a4", given), 1);
  EXPECT_EQ(m_reading.Add(HISTORY_LOCATION, u"B0003/c9", u"//唯詩"), 1);
  EXPECT_EQ(File(), Golden());

  m_fs.PutFile(kFsPath, Golden());
  CHistoryList loaded(kReadingHistory);
  ASSERT_TRUE(loaded.Load(kPath));
  ASSERT_EQ(loaded.GetCount(), 3);
  const CHistoryItem& chapter = loaded.Items()[1];
  EXPECT_EQ(chapter.id, 2);
  EXPECT_EQ(chapter.type, HISTORY_LOCATION);
  EXPECT_EQ(chapter.title, kChapter);
  EXPECT_EQ(chapter.classify, u"詩//" + kChapter);
  EXPECT_EQ(chapter.condition, u"B0002/c3:p12#a4");
  EXPECT_EQ(Titles(loaded), (Texts{u"學而第一", kChapter, u"//唯詩"}));
  EXPECT_EQ(loaded.Items()[0].classify, u"經部/論語//學而第一");
  // The condition is compared in plain form.
  EXPECT_EQ(loaded.FindByCondition(u"B0003/c9"), 2);
  EXPECT_EQ(loaded.FindByCondition(u"b0003/c9"), -1);
  ASSERT_TRUE(loaded.Save());
  EXPECT_EQ(File(), Golden());
}

TEST_F(HistoryListTest, AnEmptyOrClearedListWritesOnlyItsRoot) {
  const std::string empty = Utf16LE(u"<items></items>");
  ASSERT_TRUE(m_search.Load(u"/user/history_s.xml"));
  ASSERT_TRUE(m_search.Save());
  EXPECT_EQ(m_fs.GetFile("/user/history_s.xml"), empty);

  EXPECT_EQ(m_search.Add(HISTORY_BIBLIOGRAPHIC, u"<condition a='1'/>", u"书目检索：论语"), 1);
  const int next = CHistoryList::NextId();
  ASSERT_TRUE(m_search.Clear());
  EXPECT_EQ(m_search.GetCount(), 0);
  EXPECT_EQ(m_fs.GetFile("/user/history_s.xml"), empty);
  // Ids keep counting up after a clear.
  EXPECT_EQ(m_search.Add(HISTORY_FULLTEXT, u"<condition b='2'/>", u"全文检索：学而"), 1);
  EXPECT_EQ(m_search.GetItemId(0), next);
}

TEST_F(HistoryListTest, AddKeepsOneOfEqualItemsAndShortensLocationTitles) {
  ASSERT_TRUE(m_search.Load(u"/user/history_s.xml"));
  EXPECT_EQ(m_search.Add(HISTORY_BIBLIOGRAPHIC, u"<c/>", u"书目检索：诗"), 1);
  const int64_t writes = m_fs.CallCount(FsCall::kRename);
  EXPECT_EQ(m_search.Add(HISTORY_BIBLIOGRAPHIC, u"<c/>", u"书目检索：诗"), 1);
  EXPECT_EQ(m_fs.CallCount(FsCall::kRename), writes);  // nothing changed, nothing written
  // Another type, condition or title is another item; a search title keeps its "//".
  m_search.Add(HISTORY_FULLTEXT, u"<c/>", u"书目检索：诗");
  m_search.Add(HISTORY_BIBLIOGRAPHIC, u"<d/>", u"书目检索：诗");
  m_search.Add(HISTORY_BIBLIOGRAPHIC, u"<c/>", u"a//b");
  EXPECT_EQ(Titles(m_search), (Texts{u"书目检索：诗", u"书目检索：诗", u"书目检索：诗", u"a//b"}));

  struct Case {
    const char16_t* given;
    int page;
    const char16_t* listed;
  };
  const Case cases[] = {
      {u"經部/論語//學而//一", 0, u"學而//一"},  // after the first "//" only
      {u"//學而", 0, u"//學而"},                 // a leading "//" keeps the title whole
      {u"學而", 0, u"學而"},
      {u"x//", 0, u""},
      // The page read follows, as the status bar names it; classify stays as given.
      {u"經部/四書類//論語/学而篇", 2, u"論語/学而篇 第2页"},
      {u"經部/四書類//論語/学而篇", 3, u"論語/学而篇 第3页"},
  };
  ASSERT_TRUE(m_reading.Load(kPath));
  for (const Case& c : cases) {
    m_reading.Add(HISTORY_LOCATION, FormatText(u"D/%s:p%d", c.given, c.page), c.given, c.page);
    EXPECT_EQ(m_reading.Items().back().title, c.listed) << CString(c.given).ToUtf8();
    EXPECT_EQ(m_reading.Items().back().classify, c.given);
  }
  // Equal after shortening: one item.
  m_reading.Add(HISTORY_LOCATION, u"D/學而", u"其他//學而");
  m_reading.Add(HISTORY_LOCATION, u"D/學而", u"學而");
  EXPECT_EQ(m_reading.GetCount(), 7);
}

TEST_F(HistoryListTest, TheReadingHistoryKeepsTheLastTenLocations) {
  ASSERT_TRUE(m_reading.Load(kPath));
  ASSERT_TRUE(m_search.Load(u"/user/history_s.xml"));
  for (int i = 1; i <= 11; ++i) {
    m_reading.Add(HISTORY_LOCATION, FormatText(u"B%d/c1", i), FormatText(u"第%d", i));
    m_search.Add(HISTORY_FULLTEXT, FormatText(u"<c n='%d'/>", i), FormatText(u"第%d", i));
  }
  ASSERT_EQ(m_reading.GetCount(), kMaxReadingItems);
  EXPECT_EQ(m_reading.GetItemTitle(0), u"第2");
  EXPECT_EQ(m_reading.GetItemTitle(9), u"第11");
  EXPECT_EQ(m_reading.FindByCondition(u"B1/c1"), -1);
  EXPECT_EQ(m_search.GetCount(), 11);
  // What is saved is what is held.
  CHistoryList loaded(kReadingHistory);
  loaded.Load(kPath);
  EXPECT_EQ(Titles(loaded), Titles(m_reading));
}

TEST_F(HistoryListTest, IdsContinueAfterTheHighestLoadedOne) {
  m_fs.PutFile(kFsPath, Utf16LE(u"<items><item id='3' type='3' title='a' classify='a' condition='' />"
                                u"<item id='17' type='3' title='b' classify='b' condition='' /></items>"));
  ASSERT_TRUE(m_reading.Load(kPath));
  EXPECT_EQ(CHistoryList::NextId(), 18);
  m_reading.Add(HISTORY_LOCATION, u"D/c", u"c");
  EXPECT_EQ(m_reading.GetItemId(2), 18);
  // Both lists draw on one counter.
  m_search.Load(u"/user/history_s.xml");
  m_search.Add(HISTORY_BIBLIOGRAPHIC, u"<c/>", u"c");
  EXPECT_EQ(m_search.GetItemId(0), 19);
  EXPECT_EQ(m_reading.GetItemId(3), -1);
  EXPECT_EQ(m_reading.GetItemId(-1), -1);
  EXPECT_EQ(m_reading.GetItemTitle(3), u"");
  EXPECT_EQ(CHistoryList::GetInstance(2), nullptr);
  EXPECT_EQ(CHistoryList::GetInstance(-1), nullptr);
}

// A type the reader does not know is the file's, not the reader's to change.
TEST_F(HistoryListTest, AnItemOfAnUnknownTypeIsWrittenBackWithItsType) {
  m_fs.PutFile(kFsPath, Utf16LE(u"<items><item id='1' type='7' title='a' classify='a' condition='' /></items>"));
  ASSERT_TRUE(m_reading.Load(kPath));
  m_reading.Add(HISTORY_LOCATION, u"D/c", u"c");
  EXPECT_NE(File().find(Utf16LE(u"<item id='1' type='7' title='a' classify='a' condition='' />").substr(2)),
            std::string::npos);
}

TEST_F(HistoryListTest, TheTopIdStopsTheCounterWithoutOverflow) {
  m_fs.PutFile(kFsPath,
               Utf16LE(u"<items><item id='2147483647' type='3' title='a' classify='a' condition='' /></items>"));
  ASSERT_TRUE(m_reading.Load(kPath));
  EXPECT_EQ(CHistoryList::NextId(), INT_MAX);
  m_reading.Add(HISTORY_LOCATION, u"D/c", u"c");
  EXPECT_EQ(CHistoryList::NextId(), INT_MAX);
}

// A file that is there but does not load may hold the user's histories: it is renamed aside
// before anything is written, the list starts empty, and the next change writes a new file.
TEST_F(HistoryListTest, AFileThatDoesNotLoadIsSetAsideBeforeTheNextSave) {
  const std::string item = "<item id='1' type='3' title='a' classify='a' condition='' />";
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  std::string tooLarge = "<items>";
  while (tooLarge.size() * 2 + 2 <= static_cast<size_t>(kMaxHistoryFileBytes)) tooLarge += item;
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"only the byte-order mark", "\xFF\xFE"},
      {"truncated", Utf16LE(u"<items><item id='1' type='3' title='a")},
      {"garbage", "not xml at all \x01\x02"},
      {"a character XML cannot hold", Utf16LE(u"<items><item id='1' title='\x01' /></items>")},
      {"another root element", Utf16LE(u"<other><item id='5' type='3' title='x' classify='x' /></other>")},
      {"an entity bomb", Utf16LE(u"<!DOCTYPE items [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;&a;&a;'>"
                                 u"<!ENTITY c '&b;&b;&b;&b;&b;&b;'>]><items><item title='&c;' /></items>")},
      {"100,000 nested elements", Utf16LE(u"<items>" + std::u16string(deep.begin(), deep.end()))},
      {"a UTF-8 declaration before UTF-16 text", "<?xml version='1.0' encoding='UTF-8'?>" + Utf16LE(u"<items/>")},
      {"over the file bound", Utf16LE(std::u16string(tooLarge.begin(), tooLarge.end()) + u"</items>")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_fs.PutFile(kFsPath, c.bytes);
    m_fs.Delete(kFsPath + ".damaged");
    ASSERT_TRUE(m_reading.Load(kPath));
    EXPECT_EQ(m_reading.GetCount(), 0);
    EXPECT_EQ(m_reading.GetLoadNotice(), HistoryLoadNotice::kSetAside);
    EXPECT_EQ(m_reading.GetAsidePath(), CString(kPath) + u".damaged");
    EXPECT_EQ(HistoryNoticeFile(m_reading), m_reading.GetAsidePath());
    EXPECT_EQ(m_reading.Add(HISTORY_LOCATION, u"D/c", u"c"), 1);
    EXPECT_EQ(m_fs.GetFile(kFsPath + ".damaged"), c.bytes);
    EXPECT_NE(File().find(Utf16LE(u"title='c'").substr(2)), std::string::npos);
  }
  // A second damaged file does not take the place of the first copy.
  m_fs.PutFile(kFsPath, "garbage");
  m_reading.Load(kPath);
  EXPECT_EQ(m_reading.GetAsidePath(), CString(kPath) + u".damaged2");
  EXPECT_EQ(m_fs.GetFile(kFsPath + ".damaged2"), "garbage");

  // A missing file is a new list, nothing to tell.
  m_reading.Load(u"/user/missing.xml");
  EXPECT_EQ(m_reading.GetLoadNotice(), HistoryLoadNotice::kNone);
  EXPECT_EQ(m_reading.GetCount(), 0);
}

// When the damaged file cannot be moved, it is never written over.
TEST_F(HistoryListTest, ADamagedFileThatCannotBeMovedIsLeftAsItIs) {
  m_fs.PutFile(kFsPath, "garbage");
  m_fs.FailCallsFrom(FsCall::kRename, 1, EACCES);
  ASSERT_TRUE(m_reading.Load(kPath));
  m_fs.ClearFaults();
  EXPECT_EQ(m_reading.GetLoadNotice(), HistoryLoadNotice::kNotMoved);
  EXPECT_EQ(HistoryNoticeFile(m_reading), CString(kPath));
  EXPECT_EQ(m_reading.Add(HISTORY_LOCATION, u"D/c", u"c"), 0);
  EXPECT_FALSE(m_reading.Clear());
  EXPECT_EQ(File(), "garbage");
  EXPECT_EQ(m_fs.ListTree(), (std::vector<std::string>{"/user/", "/user/history_d.xml"}));
}

// Setting a damaged file aside and the save after it, killed (or crashed) before every change:
// the user's bytes stay under the file's name or a set-aside name, and the next load and save
// leave them there and write a history that reads back.
TEST_F(HistoryListTest, ADamagedFileSurvivesAKillAtEveryChangeOfSettingItAside) {
  const std::string damaged = "garbage";
  m_fs.PutFile(kFsPath, damaged);
  m_fs.StartRecording();
  ASSERT_TRUE(m_reading.Load(kPath));
  ASSERT_EQ(m_reading.Add(HISTORY_LOCATION, u"D/c", u"c"), 1);
  // Where the damaged bytes are now, "" when they are lost.
  const auto kept = [&] {
    for (const std::string& path : m_fs.ListTree()) {
      if (path.rfind(kFsPath, 0) == 0 && m_fs.GetFile(path) == damaged) return path;
    }
    return std::string();
  };
  ExpectEveryKillPoint([&]() -> std::string {
    if (kept().empty()) return "the damaged file is lost";
    CHistoryList list{kReadingHistory};
    list.Load(kPath);
    if (list.Add(HISTORY_LOCATION, u"D/d", u"d") != 1) return "the next save fails";
    if (kept().empty() || kept() == kFsPath) return "the next save loses the damaged file";
    list.Load(kPath);
    if (list.GetLoadNotice() != HistoryLoadNotice::kNone || list.GetCount() < 1) return "the next file is no history";
    return "";
  });
}

// The cut written at load, killed (or crashed) before every change: the next load reads the
// newest items, from the old file or the cut one.
TEST_F(HistoryListTest, ACutListSurvivesAKillAtEveryChangeOfItsWrite) {
  m_fs.PutFile(kFsPath, OverTheItemBound());
  m_fs.StartRecording();
  ASSERT_TRUE(m_search.Load(kPath));
  ExpectEveryKillPoint([&]() -> std::string {
    CHistoryList list{kSearchHistory};
    list.Load(kPath);
    if (list.GetCount() != kMaxHistoryItems || list.GetItemId(0) != 6) return "the newest items are not read";
    return "";
  });
}

// A list over the item bound keeps its newest items, says so, and stays within it as it grows.
TEST_F(HistoryListTest, AListOverTheBoundsKeepsItsNewestItems) {
  m_fs.PutFile("/user/history_s.xml", OverTheItemBound());
  ASSERT_TRUE(m_search.Load(u"/user/history_s.xml"));
  EXPECT_EQ(m_search.GetLoadNotice(), HistoryLoadNotice::kCut);
  EXPECT_EQ(HistoryNoticeFile(m_search), u"/user/history_s.xml");
  ASSERT_EQ(m_search.GetCount(), kMaxHistoryItems);
  EXPECT_EQ(m_search.GetItemId(0), 6);
  // The cut is written at once: a second start, with nothing added, has nothing to tell.
  CHistoryList again{kSearchHistory};
  ASSERT_TRUE(again.Load(u"/user/history_s.xml"));
  EXPECT_EQ(again.GetLoadNotice(), HistoryLoadNotice::kNone);
  EXPECT_EQ(again.GetCount(), kMaxHistoryItems);
  EXPECT_EQ(again.GetItemId(0), 6);
  EXPECT_EQ(m_search.Add(HISTORY_FULLTEXT, u"<c/>", u"新"), 1);
  EXPECT_EQ(m_search.GetCount(), kMaxHistoryItems);
  EXPECT_EQ(m_search.GetItemId(0), 7);
  EXPECT_EQ(m_search.GetItemTitle(kMaxHistoryItems - 1), u"新");
  // Under the bounds, nothing to tell.
  ASSERT_TRUE(m_search.Load(u"/user/history_s.xml"));
  EXPECT_EQ(m_search.GetLoadNotice(), HistoryLoadNotice::kNone);
}

// Items are read wherever they stand under the root; a missing attribute reads as 0 or empty; a
// lone surrogate costs only itself; the byte-order mark wins over a declaration that names UTF-8.
TEST_F(HistoryListTest, ItemsAnywhereUnderTheRootAreRead) {
  m_fs.PutFile(kFsPath, Utf16LE(u"<?xml version='1.0' encoding='UTF-8'?><items><item id='4' title='題'/></items>"));
  ASSERT_TRUE(m_reading.Load(kPath));
  EXPECT_EQ(m_reading.GetItemTitle(0), u"題");
  EXPECT_EQ(m_reading.GetLoadNotice(), HistoryLoadNotice::kNone);

  m_fs.PutFile(kFsPath, Utf16LE(u"<items><item id='1' type='3' title='a\xD800"
                                u"b' /></items>"));
  ASSERT_TRUE(m_reading.Load(kPath));
  ASSERT_EQ(m_reading.GetCount(), 1);
  EXPECT_EQ(m_reading.GetItemTitle(0),
            u"a\xFFFD"
            u"b");

  m_fs.PutFile(kFsPath, Utf16LE(u"<items><old><item id='5' type='3' title='x' condition='HEHI' /></old></items>"));
  ASSERT_TRUE(m_reading.Load(kPath));
  ASSERT_EQ(m_reading.GetCount(), 1);
  EXPECT_EQ(m_reading.Items()[0].condition, u"tx");
  EXPECT_EQ(m_reading.Items()[0].classify, u"");
  EXPECT_EQ(m_reading.GetLoadNotice(), HistoryLoadNotice::kNone);
}

TEST_F(HistoryListTest, AFailedSaveReturnsFalseAndKeepsTheOldFile) {
  m_fs.PutFile(kFsPath, Golden());
  ASSERT_TRUE(m_reading.Load(kPath));
  ASSERT_TRUE(CErrorLog::GetInstance()->Open(u"/log/errors.log", CErrorLog::kFatal));
  const orvi::test::NamedFault faults[] = {
      {"disk full", [](auto& fs) { fs.FailCallsFrom(FsCall::kWrite, 1, ENOSPC); }},
      {"temporary not made", [](auto& fs) { fs.FailCallsFrom(FsCall::kOpen, 1, EACCES); }},
      {"sync fails", [](auto& fs) { fs.FailCallsFrom(FsCall::kSync, 1, EIO); }},
      {"rename fails", [](auto& fs) { fs.FailCallsFrom(FsCall::kRename, 1, EIO); }},
  };
  for (const auto& fault : faults) {
    fault.arm(m_fs);
    EXPECT_EQ(m_reading.Add(HISTORY_LOCATION, CString::FromUtf8(fault.name), u"新"), 0) << fault.name;
    EXPECT_FALSE(m_reading.Clear()) << fault.name;
    m_fs.ClearFaults();
    EXPECT_EQ(File(), Golden()) << fault.name;
    EXPECT_EQ(m_fs.ListTree(), (std::vector<std::string>{"/log/", "/log/errors.log", "/user/", "/user/history_d.xml"}))
        << fault.name;
  }
  // Each failed save says which file and why, except where the full disk refuses the log too.
  const std::string log = m_fs.GetFile("/log/errors.log").value_or("");
  size_t said = 0;
  for (size_t at = log.find("the history /user/history_d.xml was not saved: "); at != std::string::npos;
       at = log.find("the history /user/history_d.xml was not saved: ", at + 1)) {
    ++said;
  }
  EXPECT_EQ(said, 2 * (std::size(faults) - 1));
  CErrorLog::ReleaseInstance();
  // The list in memory holds the change, and the next save writes it.
  ASSERT_TRUE(m_reading.Save());
  EXPECT_EQ(File(), Utf16LE(u"<items></items>"));

  // Without a Load there is no file to write.
  CHistoryList unloaded(kSearchHistory);
  EXPECT_EQ(unloaded.Add(HISTORY_BIBLIOGRAPHIC, u"<c/>", u"c"), 0);
  EXPECT_FALSE(unloaded.Save());
  EXPECT_EQ(unloaded.GetCount(), 1);
}

TEST_F(HistoryListTest, SelectItemRunsASearchOrOpensALocationAgain) {
  m_search.Load(u"/user/history_s.xml");
  m_search.Add(HISTORY_BIBLIOGRAPHIC, u"<condition title='論語'/>", u"书目检索：論語");
  m_reading.Load(kPath);
  m_reading.Add(HISTORY_LOCATION, u"B0001/c1:p3#a2", u"經部/論語//學而第一", 3);
  RecordingFrame frame;
  EXPECT_EQ(m_search.SelectItem(m_search.GetItemId(0), &frame), 1);
  EXPECT_EQ(m_reading.SelectItem(m_reading.GetItemId(0), &frame), 1);
  EXPECT_EQ(frame.calls, (Texts{u"ShowSearchAgain(<condition title='論語'/>)", u"ActivateTab(0)",
                                u"OpenLocation(經部/論語//學而第一,B0001/c1:p3#a2,5,2)", u"PostReapplyView"}));

  // An id of the other list, an unknown id or a missing document reach nothing more.
  frame.calls.clear();
  frame.hasDocument = false;
  m_search.SelectItem(m_reading.GetItemId(0), &frame);
  m_reading.SelectItem(-1, &frame);
  m_reading.SelectItem(m_reading.GetItemId(0), &frame);
  EXPECT_EQ(m_reading.SelectItem(m_reading.GetItemId(0), nullptr), 1);
  EXPECT_EQ(frame.calls, (Texts{u"PostReapplyView"}));
}

TEST_F(HistoryListTest, TheProcessListsLoadFromTheUserFolder) {
  m_fs.PutFile("/user/history_s.xml",
               Utf16LE(u"<items><item id='1' type='1' title='s' classify='s' condition='' /></items>"));
  m_fs.PutFile(kFsPath, Golden());
  LoadHistories(u"/user/");
  CHistoryList* search = CHistoryList::GetInstance(kSearchHistory);
  CHistoryList* reading = CHistoryList::GetInstance(kReadingHistory);
  ASSERT_NE(search, reading);
  EXPECT_EQ(Titles(*search), (Texts{u"s"}));
  EXPECT_EQ(reading->GetCount(), 3);
  CHistoryList::ReleaseInstances();
  EXPECT_EQ(CHistoryList::GetInstance(kSearchHistory)->GetCount(), 0);
  CHistoryList::ReleaseInstances();
}

TEST(HistoryNodeText, CutsAtFiftyCharactersNeverInsideAPair) {
  const CString fifty(u'論', 50);
  CString pairs;
  for (int i = 0; i < 50; ++i) pairs += u"\U00020000";
  struct Case {
    CString title;
    CString shown;
  };
  const Case cases[] = {
      {u"", u""},
      {fifty, fifty},
      {fifty + u"語", fifty + u"..."},
      {pairs, pairs},
      {pairs + u"語", pairs + u"..."},
      {CString(u'a', 49) + u"\U00020000" + u"b", CString(u'a', 49) + u"\U00020000..."},
  };
  for (const Case& c : cases) EXPECT_EQ(HistoryNodeText(c.title), c.shown) << c.title.ToUtf8();
}

}  // namespace

// Kill points of a history file: a start that finds the file damaged sets it aside, then each
// added item saves the list. For every change, whole and torn, killed (and crashed after the
// kill), the next start's load must hold the items of a save the kill may have reached, and the
// damaged file's bytes must still be at the history's path or beside it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fault_file_system_fixture.h"
#include "tests/support/kill_points.h"
#include "ui/history/history_list.h"

namespace {

using Titles = std::vector<CString>;
using Save = orvi::test::RecordedFlush<Titles>;

constexpr char16_t kPath[] = u"/user/history_s.xml";
const std::string kFsPath = "/user/history_s.xml";
const std::string kDamaged = "<items><item id='1' type='3' title='a";

Titles TitlesOf(const CHistoryList& list) {
  Titles titles;
  for (const CHistoryItem& item : list.Items()) titles.push_back(item.title);
  return titles;
}

class HistoryListKillPointTest : public orvi::test::WithFaultFileSystem, public ::testing::WithParamInterface<bool> {
 protected:
  // "" when the damaged bytes and a reached save's items survive the kill (and the crash).
  std::string Check(const std::vector<Save>& saves, int64_t k) {
    if (GetParam()) m_fs.Crash();
    if (m_fs.GetFile(kFsPath) != kDamaged && m_fs.GetFile(kFsPath + ".damaged") != kDamaged) {
      return "the damaged file is lost";
    }
    CHistoryList list{kSearchHistory};
    if (!list.Load(kPath)) return "does not load";
    for (const Save* save : orvi::test::FlushesReachedAt(saves, k)) {
      if (TitlesOf(list) == save->held) return "";
    }
    return std::to_string(list.GetCount()) + " items: not what a save held";
  }
};

TEST_P(HistoryListKillPointTest, EveryKillPointKeepsTheDamagedFileAndTheLastSave) {
  m_fs.PutFolder("/user");
  m_fs.PutFile(kFsPath, kDamaged);
  m_fs.SyncEverything();
  CHistoryList::RestartIds();
  m_fs.StartRecording();
  CHistoryList list{kSearchHistory};
  std::vector<Save> saves = {{0, 0, {}}};
  ASSERT_TRUE(list.Load(kPath));
  ASSERT_EQ(list.GetLoadNotice(), HistoryLoadNotice::kSetAside);
  for (const char16_t* title : {u"甲", u"乙", u"丙"}) {
    const int64_t begin = m_fs.RecordedChanges();
    ASSERT_EQ(list.Add(HISTORY_FULLTEXT, CString(u"<q>") + title + u"</q>", title), 1);
    saves.push_back({begin, m_fs.RecordedChanges(), TitlesOf(list)});
  }
  const orvi::test::KillPointRun run =
      orvi::test::CheckEveryKillPoint(m_fs, [&](int64_t k) { return Check(saves, k); });
  EXPECT_GT(run.checked, 10);
  EXPECT_EQ(run.problem, "");
}

INSTANTIATE_TEST_SUITE_P(Endings, HistoryListKillPointTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Crashed" : "Killed"; });

}  // namespace

// Kill points of a full-text segment: a workload of additions and flushes runs while the file
// system double records every change; then, for every change k, whole and torn, the file system
// is put in the state a process killed before change k leaves, and the segment must open and
// hold exactly what one of the flushes that k may have reached held: its documents, every
// term's positions and its tag names.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "storage/fulltext/folder_posting_store.h"
#include "storage/fulltext/full_text_index_fixture_for_tests.h"
#include "storage/fulltext/posting_store_factory.h"
#include "tests/support/kill_points.h"
#include "tests/support/random_query_inputs.h"

namespace {

using orvi::test::FsCall;

// What a segment holds, as its reader sees it.
struct Snapshot {
  int documents = 0;
  int32_t runningTotal = 0;
  std::vector<int32_t> rows;
  std::map<int32_t, std::vector<int32_t>> positions;  // by term id; tags by name below
  std::map<std::u16string, std::vector<int32_t>> tagPositions;

  bool operator==(const Snapshot&) const = default;
};

// A flush and what the segment held once it was done.
using Commit = orvi::test::RecordedFlush<Snapshot>;

const std::vector<std::u16string> kTags = {u"p", u"/p", u"q", u"/q"};

class FullTextIndexKillPointTest : public orvi::test::WithFullTextSegment,
                                   public ::testing::WithParamInterface<uint32_t> {
 protected:
  uint32_t Flags() const override { return GetParam(); }

  Snapshot Take() {
    Snapshot snapshot;
    snapshot.documents = m_index.GetLastDocument() + 1;
    snapshot.runningTotal = m_index.GetHeader().runningTotal;
    for (int d = 0; d < snapshot.documents; ++d) snapshot.rows.push_back(m_index.GetPositionTable().DocumentToRow(d));
    for (int32_t term : m_terms) snapshot.positions[term] = PositionsOf(term);
    for (const std::u16string& tag : kTags) {
      const int32_t id = m_index.GetStringId(tag);
      snapshot.tagPositions[tag] = id < 0 ? std::vector<int32_t>{} : PositionsOf(-id);
    }
    return snapshot;
  }

  // A seeded random corpus in three parts.
  static std::vector<std::vector<std::u16string>> RandomParts() {
    std::mt19937 random(20240611u);
    orvi::test::RandomCorpusShape shape;
    shape.documents = 24;
    shape.maxCharacters = 40;
    const std::vector<std::u16string> corpus = orvi::test::MakeRandomCorpus(&random, shape);
    std::vector<std::vector<std::u16string>> parts(3);
    for (size_t i = 0; i < corpus.size(); ++i) parts[i * parts.size() / corpus.size()].push_back(corpus[i]);
    return parts;
  }

  // Under recording, adds each part's texts to the open index and flushes after each part; the
  // index is closed at the end.
  void RunWorkload(const std::vector<std::vector<std::u16string>>& parts) {
    for (const std::vector<std::u16string>& part : parts) {
      for (const std::u16string& text : part) m_terms.insert(m_terms.end(), text.begin(), text.end());
    }
    m_terms.push_back(0x20000);
    std::sort(m_terms.begin(), m_terms.end());
    m_terms.erase(std::unique(m_terms.begin(), m_terms.end()), m_terms.end());

    m_commits = {{0, 0, Take()}};
    m_fs.StartRecording();
    for (const std::vector<std::u16string>& part : parts) {
      for (const std::u16string& text : part) {
        ASSERT_EQ(m_index.AddDocument(m_nextRow, text), m_nextRow);
        m_nextRow += 2;
      }
      const int64_t begin = m_fs.RecordedChanges();
      ASSERT_EQ(m_index.Flush(), 1);
      m_commits.push_back({begin, m_fs.RecordedChanges(), Take()});
    }
    ASSERT_EQ(m_index.Close(), 1);
  }

  // Kills the recorded workload before every change, whole and torn, and checks each point.
  void CheckEveryKillPoint() {
    const int64_t changes = m_fs.RecordedChanges();
    ASSERT_GT(changes, 10);
    // The file store's header is the write between a flush's two syncs, not torn here.
    const bool wholeBetweenSyncs = PostingBackEndOf(GetParam()) == PostingBackEnd::kFile;
    for (bool torn : {false, true}) {
      for (int64_t k = 0; k <= changes; ++k) {
        if (torn && m_fs.RecordedCall(k) != FsCall::kWrite) continue;
        if (torn && wholeBetweenSyncs && orvi::test::IsWriteBetweenSyncs(m_fs, k)) continue;
        m_fs.KillAt(k, torn);
        std::string problem = CheckKillPoint(k);
        if (problem.empty() && k % 8 == 0) problem = WorkOn();
        m_index.Close();
        ASSERT_EQ(problem, "") << "kill before change " << k << " of " << changes << (torn ? ", torn" : "");
      }
    }
  }

  // "" when the segment at kill point k opens and holds what a flush k may have reached held.
  std::string CheckKillPoint(int64_t k) {
    const std::vector<const Commit*> candidates = orvi::test::FlushesReachedAt(m_commits, k);
    if (!m_index.OpenFile(CString(kName), AnalyserMode::kXml, CString(kFolder))) return "does not open";
    const Snapshot found = Take();
    for (const Commit* commit : candidates) {
      if (found == commit->held) return "";
    }
    return std::to_string(found.documents) + " documents, running total " + std::to_string(found.runningTotal) +
           ": not what a flush held";
  }

  // Adds a document to the segment at the kill point, flushes, reopens and finds it.
  std::string WorkOn() {
    const int32_t row = 1001;
    if (m_index.AddDocument(row, u"<p>後</p>") != row || m_index.Flush() != 1) return "takes no new document";
    m_index.Close();
    if (!m_index.OpenFile(CString(kName), AnalyserMode::kXml, CString(kFolder))) return "does not open again";
    return RowsOf(u"後≮field=p≯") == std::vector<int32_t>{row} ? "" : "does not find the new document";
  }

  std::vector<int32_t> m_terms;
  std::vector<Commit> m_commits;
  int32_t m_nextRow = 0;
};

TEST_P(FullTextIndexKillPointTest, EveryKillPointLeavesWhatAFlushHeld) {
  RunWorkload(RandomParts());
  if (HasFatalFailure()) return;
  CheckEveryKillPoint();
}

// The folder and file stores commit before the container: a kill between the two leaves lists
// that run past the committed documents, which Open cuts back. The work after that reopen, a
// long list leaving the folder store's arena for its own file again, is killed at every point.
TEST_P(FullTextIndexKillPointTest, WorkAfterAReopenThatCutListsBackSurvivesAKillAtEveryPoint) {
  const std::u16string longList(FOLDER_ARENA_LIST_LIMIT, u'之');
  RunWorkload({{u"<p>之乎</p>", u"者也之"}, {longList}});
  if (HasFatalFailure()) return;
  // The last point that leaves the first flush: the postings may hold the second, the rest not.
  const Snapshot first = m_commits[1].held;
  int64_t cut = -1;
  for (int64_t k = m_commits[2].end - 1; k >= m_commits[2].begin && cut < 0; --k) {
    m_fs.KillAt(k);
    ASSERT_EQ(m_index.OpenFile(CString(kName), AnalyserMode::kXml, CString(kFolder)), 1) << k;
    if (Take() == first) cut = k;
    m_index.Close();
  }
  ASSERT_GE(cut, 0);
  m_fs.KillAt(cut);
  Reopen(AnalyserMode::kXml);
  RunWorkload({{std::u16string(FOLDER_ARENA_LIST_LIMIT / 2, u'乎') + longList}, {u"<q>也</q>"}});
  if (HasFatalFailure()) return;
  CheckEveryKillPoint();
}

INSTANTIATE_TEST_SUITE_P(BackEnds, FullTextIndexKillPointTest, ::testing::ValuesIn(orvi::test::kEveryPostingBackEnd),
                         orvi::test::PostingBackEndName);

}  // namespace

// Kill points of the reader's e-book import: the job's worker imports a text e-book, its image
// e-book and a second text e-book into the sample library while the file layer's double records
// every change. For every change k (every fourth in the normal run; ORVI_CRASH_POINTS_LONG=1
// checks each), whole and torn, the reader starts again on what a kill before k leaves: the
// library opens, it holds every book the job had imported before the file in progress, every
// book it lists reads its own chapter and pictures, and no package file lies there that no
// listed book holds.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "service/local/listed_books_for_tests.h"
#include "tests/support/kill_points.h"
#include "ui/jobs/ebook_test_files.h"
#include "ui/jobs/import_ebooks.h"
#include "ui/jobs/job_channel.h"
#include "ui/jobs/job_messages.h"
#include "ui/jobs/sample_library_job_fixture.h"

namespace {

using orvi::test::BookEntries;
using orvi::test::ListedBooks;

const std::vector<std::u16string> kSampleDois = {u"lunyu", u"shijing", u"tangshi300"};

class ImportEbooksKillPointTest : public SampleLibraryJobTest {
 protected:
  // Runs the job's worker over the paths; the recorded change at which each file's import began.
  std::vector<int64_t> RunJob(const std::vector<CString>& paths) {
    std::vector<int64_t> begins;
    const CString adding = m_texts.GetUiText(u"正在添加");
    // The worker waits while its message is handled: the count falls between two of its steps.
    CJobChannel channel([&](int message, const CString& text, int) {
      if (message == kJobStatus && text.Find(adding) >= 0) begins.push_back(m_fs.RecordedChanges());
    });
    CWorkItem item;
    item.m_itemTexts = paths;
    channel.Start([this](CWorkItem& work) { return ImportEbooksProc(work, *m_connection, m_texts); }, item);
    channel.Join();
    return begins;
  }

  // The reader started again on the folder and logged in.
  bool Restart(CString* problem) {
    m_connection.reset();
    orvi::test::ClearOfflineStart();
    SetPasswordHashCosts(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    CLocalConnectionSettings settings;
    const CString profile = CString::FromUtf8(kProfileFolder);
    return StartLocalConnection(profile, u"/program/", u"/data/", settings, &m_connection, problem) == 0 &&
           orvi::test::LogInWithAccountFile(*m_connection, profile);
  }
};

TEST_F(ImportEbooksKillPointTest, AKillLosesAtMostTheBookInProgress) {
  CBookPackage laozi = EbookOf(u"laozi", u"上善若水");
  laozi.packageType = kPackageTypeText;  // its pictures come in the image e-book
  CBookPackage pictures = EbookOf(u"laozi");
  pictures.packageType = kPackageTypeImage;
  pictures.resources = {{u"__PAGE_INFO", {'p', 'a', 'g', 'e', 's'}}};
  WriteEbook(laozi, u"/upload/a_laozi.okb");
  WriteEbook(pictures, u"/upload/b_laozi_pictures.okb");
  WriteEbook(EbookOf(u"yijing", u"潛龍勿用"), u"/upload/c_yijing.okb");
  m_fs.SyncEverything();
  // The sample books are read as a whole; the new ones by their one chapter.
  BookEntries books = {{u"laozi", {u"c1"}}, {u"yijing", {u"c1"}}};
  for (const std::u16string& doi : kSampleDois) books[doi] = {};
  std::vector<std::u16string> dois = kSampleDois;
  dois.insert(dois.end(), {u"laozi", u"yijing"});

  m_fs.StartRecording();
  const std::vector<int64_t> begins =
      RunJob({u"/upload/a_laozi.okb", u"/upload/b_laozi_pictures.okb", u"/upload/c_yijing.okb"});
  const int64_t end = m_fs.RecordedChanges();
  ASSERT_EQ(begins.size(), 3u);
  const ListedBooks whole = orvi::test::ReadListedBooks(*m_connection, books);
  ASSERT_EQ(whole.size(), books.size());
  ASSERT_EQ(whole.at(u"laozi").at(orvi::test::kPageTableEntry), "pages");
  ASSERT_TRUE(orvi::test::StrayPackageFiles(m_fs, dois).empty());
  m_connection.reset();

  const int64_t stride = orvi::test::LongKillPointRun() ? 1 : 4;
  const auto check = [&](int64_t k) -> std::string {
    CString problem;
    if (!Restart(&problem)) return "the library does not open: " + problem.ToUtf8();
    const ListedBooks listed = orvi::test::ReadListedBooks(*m_connection, books);
    for (const auto& [doi, reads] : listed) {
      orvi::test::BookReads own = whole.at(doi);
      // A book's pictures come with its image e-book, after the book.
      if (doi == u"laozi" && k < begins[2]) own[orvi::test::kPageTableEntry] = "";
      if (reads != own && reads != whole.at(doi))
        return CString(doi).ToUtf8() + " does not read its own chapter and pictures";
    }
    for (const std::u16string& doi : kSampleDois) {
      if (!listed.contains(doi)) return "lost " + CString(doi).ToUtf8();
    }
    if (k >= begins[1] && !listed.contains(u"laozi")) return "lost laozi, imported before the file in progress";
    if (k >= begins[2] && listed.at(u"laozi") != whole.at(u"laozi")) return "lost laozi's pictures";
    if (k >= end && !listed.contains(u"yijing")) return "lost yijing after the job";
    const std::vector<std::string> strays = orvi::test::StrayPackageFiles(m_fs, dois);
    return strays.empty() ? "" : "stray " + strays[0];
  };
  const orvi::test::KillPointRun run =
      orvi::test::CheckEveryKillPoint(m_fs, check, [&](int64_t k) { return k % stride != 0 && k != end; });
  EXPECT_EQ(run.problem, "");
  std::printf("import job kill points: %lld of %lld changes\n", static_cast<long long>(run.checked),
              static_cast<long long>(end));
}

}  // namespace

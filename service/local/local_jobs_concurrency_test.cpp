// An import and a compaction of the local connection at the same time: the one that comes second
// is told the store is busy, never handed the other's upload transfer or an emptied store, and
// no book either of them committed is lost.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/scoped_lock.h"
#include "common/status_codes.h"
#include "service/local/local_connection_fixture_for_tests.h"
#include "service/local/store_files.h"
#include "tools/book_package/package_writers.h"

namespace orvi::test {
namespace {

class LocalJobsConcurrencyTest : public WithImportingLocalConnection {
 protected:
  // The container package of a book of one chapter, as an upload sends it.
  std::string PackageBytes(const CString& doi) {
    CBookPackage book;
    book.doi = doi;
    book.metadataXml = MakeBookMetadataXml({doi, u"書" + doi, u"佚名", u"經部", doi});
    book.chapters = {{u"c1", kMediaDocument, u"第一", MakeChapterMarkup(u"第一", {u"學而時習之"})}};
    const CString path = u"/upload/" + doi;
    EXPECT_EQ(WriteBookPackage(book, PackageFormat::kContainer, path), status::kOk);
    return m_fs.GetFile(path.ToUtf8()).value_or("");
  }

  // A new transfer and its cache file: the first failing status, else 0.
  int BeginUpload(int* transfer, int* file) {
    const int cleared = m_connection->ClearCache(*transfer);
    return cleared != 0 ? cleared : m_connection->NewCacheFile(*transfer, kCacheKindContainer, *file);
  }
  int WritePiece(int transfer, int file, const std::string& piece) {
    return m_connection->WriteCacheFile(transfer, kCacheKindContainer, file, 0, static_cast<int>(piece.size()),
                                        reinterpret_cast<const BYTE*>(piece.data()));
  }

  // Uploads the bytes in two pieces and imports them into database 1, as an e-book import does:
  // the first failing status, else 0.
  int UploadAndImport(const std::string& bytes) {
    int transfer = 0;
    int file = 0;
    int status = BeginUpload(&transfer, &file);
    const size_t half = bytes.size() / 2;
    if (status == 0) status = WritePiece(transfer, file, bytes.substr(0, half));
    if (status == 0) status = WritePiece(transfer, file, bytes.substr(half));
    return status != 0 ? status : m_connection->ImportPackage(transfer, kCacheKindContainer, file, 1);
  }

  // BeginCompact and each step, which commits its book; BeginCompact's status, the steps'
  // failures after it.
  std::vector<int> Compact() {
    const int count = m_connection->BeginCompact();
    std::vector<int> outcome = {count};
    for (int i = 0; i < count; ++i) {
      if (const int step = m_connection->CompactStep(); step != 0) outcome.push_back(step);
    }
    return outcome;
  }

  static bool Holds(const CString& doi) {
    CScopedLock hold(&CBookStore::GetLock());
    return IsValidGlobalId(CBookStore::GetInstance()->GetBookIdByDoi(doi));
  }
};

// The compaction does not wait for an upload left open, which may never end; the upload it cuts
// short is told the store is busy, as a new one is told once the compaction is over.
TEST_F(LocalJobsConcurrencyTest, AnUploadThatACompactionCutShortIsToldTheStoreWasBusy) {
  ASSERT_EQ(UploadAndImport(PackageBytes(u"jia")), 0);
  const std::string bytes = PackageBytes(u"yi");
  int transfer = 0;
  int file = 0;
  ASSERT_EQ(BeginUpload(&transfer, &file), 0);
  ASSERT_EQ(WritePiece(transfer, file, bytes.substr(0, bytes.size() / 2)), 0);
  ASSERT_EQ(m_connection->BeginCompact(), 1);
  EXPECT_EQ(WritePiece(transfer, file, bytes.substr(bytes.size() / 2)), status::kStoreBusy);
  EXPECT_EQ(m_connection->CompactStep(), 0);
  EXPECT_EQ(m_connection->FlushAll(1), 0);
  EXPECT_EQ(WritePiece(transfer, file, bytes.substr(bytes.size() / 2)), status::kStoreBusy);
  EXPECT_EQ(m_connection->ImportPackage(transfer, kCacheKindContainer, file, 1), status::kStoreBusy);
  EXPECT_EQ(UploadAndImport(bytes), 0);
  EXPECT_TRUE(Holds(u"jia"));
  EXPECT_TRUE(Holds(u"yi"));
}

TEST_F(LocalJobsConcurrencyTest, DuringACompactionAnImportIsToldTheStoreIsBusy) {
  ASSERT_EQ(UploadAndImport(PackageBytes(u"jia")), 0);
  const std::string bytes = PackageBytes(u"yi");
  ASSERT_EQ(m_connection->BeginCompact(), 1);
  std::thread([&] {
    int transfer = CLocalConnection::kTransferNumber;
    EXPECT_EQ(m_connection->ClearCache(transfer), status::kStoreBusy);
    // Nor may a late upload write into, or import, the compaction's transfer.
    EXPECT_EQ(WritePiece(transfer, 1, bytes), status::kStoreBusy);
    EXPECT_EQ(m_connection->ImportPackage(transfer, kCacheKindContainer, 1, 1), status::kStoreBusy);
    EXPECT_EQ(m_connection->BeginImport(), status::kStoreBusy);
    EXPECT_EQ(m_connection->EndImport(), 0);
    EXPECT_TRUE(m_connection->IsImporting()) << "an import's end must not end the compaction's waiting reply";
  }).join();
  EXPECT_EQ(m_connection->CompactStep(), 0);
  EXPECT_FALSE(m_connection->IsImporting());
  EXPECT_EQ(m_connection->FlushAll(1), 0);
  EXPECT_EQ(UploadAndImport(bytes), 0);
  EXPECT_TRUE(Holds(u"jia"));
  EXPECT_TRUE(Holds(u"yi"));
}

TEST_F(LocalJobsConcurrencyTest, AnImportBetweenBeginImportAndEndImportMakesTheCompactionWait) {
  ASSERT_EQ(UploadAndImport(PackageBytes(u"jia")), 0);
  ASSERT_EQ(m_connection->BeginImport(), 0);
  EXPECT_EQ(m_connection->BeginCompact(), status::kStoreBusy);
  ASSERT_EQ(m_connection->EndImport(), 0);
  EXPECT_EQ(Compact(), std::vector<int>{1});
  EXPECT_TRUE(Holds(u"jia"));
}

// A request that read the flag just before the compaction began waits for the store lock; it must
// then be answered as busy, not served from the store the compaction has emptied.
TEST_F(LocalJobsConcurrencyTest, ARequestThatPassedTheCheckBeforeACompactionBeganGetsTheWaitingReply) {
  ASSERT_EQ(UploadAndImport(PackageBytes(u"jia")), 0);
  int status = 0;
  std::thread request;
  {
    CScopedLock hold(&CBookStore::GetLock());
    request = std::thread([&] {
      int kind = 0;
      int length = 0;
      CString type;
      std::unique_ptr<BYTE[]> buffer;
      status = m_connection->SendRequest(u"=request~ZPM_PING@", kind, type, length, buffer);
    });
    // Time for the request to pass the check and wait for the lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(m_connection->BeginCompact(), 1);
  }
  request.join();
  EXPECT_EQ(status, status::kStoreBusy);
  EXPECT_EQ(m_connection->CompactStep(), 0);
  EXPECT_EQ(m_connection->FlushAll(1), 0);
}

// One thread imports books while another compacts again and again: every import and every
// compaction ends whole or is told the store is busy, and every book imported is kept.
TEST_F(LocalJobsConcurrencyTest, AnImportAndACompactionAtOnceNeverShareATransfer) {
  ASSERT_EQ(UploadAndImport(PackageBytes(u"first")), 0);
  std::vector<CString> dois;
  std::vector<std::string> packages;
  for (int i = 0; i < 8; ++i) {
    dois.push_back(FormatText(u"book%d", i));
    packages.push_back(PackageBytes(dois.back()));
  }
  std::vector<int> imports;
  std::vector<std::vector<int>> compactions;
  std::thread importer([&] {
    for (const std::string& bytes : packages) imports.push_back(UploadAndImport(bytes));
  });
  std::thread compactor([&] {
    for (int i = 0; i < 4; ++i) compactions.push_back(Compact());
  });
  importer.join();
  compactor.join();
  EXPECT_EQ(m_connection->FlushAll(1), 0);
  for (size_t i = 0; i < imports.size(); ++i) {
    EXPECT_TRUE(imports[i] == 0 || imports[i] == status::kStoreBusy) << dois[i].ToUtf8() << ": " << imports[i];
    if (imports[i] == 0) {
      EXPECT_TRUE(Holds(dois[i])) << dois[i].ToUtf8();
    }
  }
  for (const std::vector<int>& outcome : compactions) {
    EXPECT_TRUE(outcome.size() == 1 && (outcome[0] >= 0 || outcome[0] == status::kStoreBusy)) << outcome[0];
  }
  EXPECT_TRUE(Holds(u"first"));
  EXPECT_FALSE(m_connection->IsImporting());
}

}  // namespace
}  // namespace orvi::test

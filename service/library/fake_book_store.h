// A book store for tests: it holds no book, answers every lookup with "not found" and
// counts the stores alive; ScopedFakeBookStore installs its factory.
#pragma once

#include <atomic>

#include "common/status_codes.h"
#include "service/library/book_store.h"

namespace orvi::test {

class FakeBookStore : public CBookStore {
 public:
  FakeBookStore() { ++alive; }
  ~FakeBookStore() override { --alive; }

  CString HitSectionsXml(CServerRequest&, const CIdValueList&) override { return {}; }
  CString ChapterSectionsXml(CServerRequest&, const CIntArray&) override { return {}; }
  CString MetadataListXml(CServerRequest&, const CIntArray&) override { return {}; }
  int OpenDatabases() override { return 0; }
  std::unique_ptr<CBitSet> SelectBooks(int, CServerRequest&) override { return nullptr; }
  int GetBookIdByDoi(const CString&) override { return status::kBadParameter; }
  int GetBookIdInDatabase(int, const CString&) override { return -1; }
  int GetBookIdAndTitle(int, const CString&, CString&) override { return status::kBadParameter; }
  CString GetBookDataByDoi(int, const CString&) override { return {}; }
  int FetchResource(const CString&, std::unique_ptr<BYTE[]>&, int&, CString&) override { return status::kBadParameter; }
  int GetMarkedDocument(CServerRequest&, const CString&, const CString&, const CString&, int, CString&, CString&,
                        CString&, CString&) override {
    return status::kBadParameter;
  }
  int GetDocumentHits(CServerRequest&, const CString&, const CString&, const CString&, std::unique_ptr<BYTE[]>&,
                      int&) override {
    return status::kBadParameter;
  }
  int GetDocument(CServerRequest&, const CString&, const CString&, const CString&, int, CString&, CString&, CString&,
                  CString&) override {
    return status::kBadParameter;
  }
  int AddChapter(int, const CString&, const CString&, const CString&, const CString&, const CString*, int,
                 const CString&) override {
    return status::kBadParameter;
  }
  int DeleteBook(int, const CString&) override { return status::kBadParameter; }
  int AddBook(int, const CString&, const CString&, const CString&, const CString&, const CString&, const CString&,
              const CString&) override {
    return status::kBadParameter;
  }
  int CreateDatabase(int, const CDatabaseSpec&) override { return 0; }
  int CloseDatabases() override { return 1; }
  int RebuildSortOrder(int) override { return 0; }

  static inline std::atomic<int> alive{0};
};

// Makes GetInstance build FakeBookStores for its lifetime; releases the store at both ends.
class ScopedFakeBookStore {
 public:
  ScopedFakeBookStore() {
    CBookStore::ReleaseInstance();
    CBookStore::SetFactory([] { return new FakeBookStore; });
  }
  ~ScopedFakeBookStore() {
    CBookStore::ReleaseInstance();
    CBookStore::SetFactory({});
  }
  ScopedFakeBookStore(const ScopedFakeBookStore&) = delete;
  ScopedFakeBookStore& operator=(const ScopedFakeBookStore&) = delete;
};

}  // namespace orvi::test

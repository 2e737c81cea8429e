// A book store for tests. Alone it holds no book and answers every lookup with "not
// found" (the empty text, -1 or status::kBadParameter, null), the base's answers where the
// base has one. Given a FakeLibrary it answers from the books, documents,
// hit blobs and resources the test scripted there, as the local library would (a book it
// lacks: the empty text, -1 or status::kBadParameter, null), and records the calls it serves.
// ScopedFakeBookStore installs its factory. It counts the stores alive.
#pragma once

#include <atomic>
#include <cstring>
#include <map>
#include <vector>

#include "common/status_codes.h"
#include "service/library/book_store.h"
#include "service/library/global_id.h"

namespace orvi::test {

// One book of a FakeLibrary: its database, row and DOI, with its "data" text.
struct FakeBook {
  int database = 1;
  int row = 0;
  CString doi;
  CString data;
};

// What GetDocument or GetMarkedDocument gives for one DOI.
struct FakeDocument {
  CString text;
  CString mimeType = u"text/xml";
  CString bookTitle;
  CString chapterTitle;
};

// A resource of FetchResource.
struct FakeResource {
  std::vector<BYTE> bytes;
  CString mimeType;
};

// What a scripted FakeBookStore answers from, and what it was asked.
struct FakeLibrary {
  CString basePath;  // the store's base folder (with a trailing separator); empty: unopened
  std::vector<FakeBook> books;
  std::map<CString, int> chapterBooks;              // chapter DOI -> global id of its book
  std::map<CString, FakeDocument> documents;        // by DOI, for GetDocument
  std::map<CString, FakeDocument> markedDocuments;  // by DOI, for GetMarkedDocument
  std::map<CString, int> refusedDocuments;          // by DOI: the status both answer instead
  std::map<CString, std::vector<BYTE>> hitBlobs;    // by chapter DOI, for GetDocumentHits
  std::map<CString, FakeResource> resources;        // by name, for FetchResource
  int deleteStatus = 0;                             // what DeleteBook answers for a valid database number
  // One line per call: the operation's name and its arguments, "," between them.
  std::vector<CString> calls;

  const FakeBook* FindBook(int database, const CString& doi) const {
    for (const FakeBook& book : books) {
      if (book.database == database && book.doi == doi) return &book;
    }
    return nullptr;
  }
  const FakeBook* FindBookById(int globalId) const {
    for (const FakeBook& book : books) {
      if (MakeGlobalId(book.database, book.row) == globalId) return &book;
    }
    return nullptr;
  }
  // The book of a book DOI or of a chapter DOI (the part before its first "/").
  const FakeBook* FindBookOfDoi(const CString& doi) const {
    const int slash = doi.Find(u'/');
    const CString bookDoi = slash < 0 ? doi : doi.Left(slash);
    for (const FakeBook& book : books) {
      if (book.doi == bookDoi) return &book;
    }
    return nullptr;
  }
};

class FakeBookStore : public CBookStore {
 public:
  FakeBookStore() { ++alive; }
  // Answers from library (not owned; it must outlive the store).
  explicit FakeBookStore(FakeLibrary* library) : m_library(library) {
    ++alive;
    if (m_library) m_basePath = m_library->basePath;
  }
  ~FakeBookStore() override { --alive; }

  CString HitSectionsXml(CServerRequest&, const CIdValueList&) override REQUIRES(GetLock()) { return {}; }
  CString ChapterSectionsXml(CServerRequest&, const CIntArray&) override REQUIRES(GetLock()) { return {}; }
  // "<metadata id='<id>'>" + the book's data + "</metadata>" for each id of a known book.
  CString MetadataListXml(CServerRequest&, const CIntArray& bookIds) override REQUIRES(GetLock()) {
    CString list;
    if (!m_library) return list;
    CString ids;
    for (int id : bookIds) {
      ids += (ids.IsEmpty() ? u"" : u" ") + IntText(id);
      if (const FakeBook* book = m_library->FindBookById(id)) {
        list += FormatText(u"<metadata id='%d'>%s</metadata>", id, book->data);
      }
    }
    Record(u"MetadataListXml", {ids});
    return list;
  }
  int OpenDatabases() override REQUIRES(GetLock()) { return 0; }
  std::unique_ptr<CBitSet> SelectBooks(int, CServerRequest&) override REQUIRES(GetLock()) { return nullptr; }
  int FindDatabaseOfDoi(const CString& doi) override REQUIRES(GetLock()) {
    if (!m_library) return CBookStore::FindDatabaseOfDoi(doi);
    const FakeBook* book = m_library->FindBookOfDoi(doi);
    return book ? book->database : 0;
  }
  int GetBookIdByDoi(const CString& doi) override REQUIRES(GetLock()) {
    const int database = FindDatabaseOfDoi(doi);
    return database > 0 ? GetBookIdInDatabase(database, doi) : status::kBadParameter;
  }
  int GetBookIdInDatabase(int database, const CString& doi) override REQUIRES(GetLock()) {
    if (database < 1) return -1;
    const FakeBook* book = m_library ? m_library->FindBook(database, doi) : nullptr;
    return book ? MakeGlobalId(book->database, book->row) : status::kBadParameter;
  }
  int GetBookIdAndTitle(int database, const CString& doi, CString&) override REQUIRES(GetLock()) {
    const int id = GetBookIdInDatabase(database, doi);
    return id < 0 ? status::kBadParameter : id;
  }
  CString GetBookDataByDoi(int database, const CString& doi) override REQUIRES(GetLock()) {
    const FakeBook* book = m_library ? m_library->FindBook(database, doi) : nullptr;
    return book ? book->data : CString();
  }
  CString GetBookData(int bookId) override REQUIRES(GetLock()) {
    const FakeBook* book = m_library ? m_library->FindBookById(bookId) : nullptr;
    return book ? book->data : CString();
  }
  // The scripted book of the chapter; status::kBadParameter when no database holds its
  // book, -1 for a chapter the book lacks.
  int GetBookIdOfChapter(const CString& chapterDoi) override REQUIRES(GetLock()) {
    if (!m_library) return CBookStore::GetBookIdOfChapter(chapterDoi);
    if (FindDatabaseOfDoi(chapterDoi) == 0) return status::kBadParameter;
    auto it = m_library->chapterBooks.find(chapterDoi);
    return it == m_library->chapterBooks.end() ? -1 : it->second;
  }
  int FetchResource(const CString& name, std::unique_ptr<BYTE[]>& bytes, int& length, CString& mimeType) override
      REQUIRES(GetLock()) {
    if (!m_library) return status::kBadParameter;
    Record(u"FetchResource", {name});
    auto it = m_library->resources.find(name);
    if (it == m_library->resources.end()) return status::kBadParameter;
    bytes = Copy(it->second.bytes, &length);
    mimeType = it->second.mimeType;
    return 0;
  }
  int GetMarkedDocument(CServerRequest&, const CString& doi, const CString& expression, const CString& version,
                        int flag, CString& text, CString& mimeType, CString& bookTitle, CString& chapterTitle) override
      REQUIRES(GetLock()) {
    if (!m_library) return status::kBadParameter;
    Record(u"GetMarkedDocument", {doi, expression, version, IntText(flag)});
    return Answer(m_library->markedDocuments, m_library->refusedDocuments, doi, text, mimeType, bookTitle,
                  chapterTitle);
  }
  int GetDocumentHits(CServerRequest&, const CString& doi, const CString& expression, const CString& version,
                      std::unique_ptr<BYTE[]>& blob, int& length) override REQUIRES(GetLock()) {
    if (!m_library) return status::kBadParameter;
    Record(u"GetDocumentHits", {doi, expression, version});
    auto it = m_library->hitBlobs.find(doi);
    if (it == m_library->hitBlobs.end()) return status::kBadParameter;
    blob = Copy(it->second, &length);
    return 0;
  }
  int GetDocument(CServerRequest&, const CString& doi, const CString& expression, const CString& version, int flag,
                  CString& text, CString& mimeType, CString& bookTitle, CString& chapterTitle) override
      REQUIRES(GetLock()) {
    if (!m_library) return status::kBadParameter;
    Record(u"GetDocument", {doi, expression, version, IntText(flag)});
    return Answer(m_library->documents, m_library->refusedDocuments, doi, text, mimeType, bookTitle, chapterTitle);
  }
  int AddChapter(int, std::u16string_view, std::u16string_view, const CString&, const CString&, const CString*, int,
                 std::u16string_view) override REQUIRES(GetLock()) {
    return status::kBadParameter;
  }
  // Removes the scripted book and answers deleteStatus (0 also for a missing book, as the
  // store does); status::kBadParameter for a bad database number.
  int DeleteBook(int database, const CString& doi) override REQUIRES(GetLock()) {
    if (!m_library) return status::kBadParameter;
    Record(u"DeleteBook", {IntText(database), doi});
    if (!IsValidDatabaseNumber(database)) return status::kBadParameter;
    if (m_library->deleteStatus != 0) return m_library->deleteStatus;
    std::erase_if(m_library->books, [&](const FakeBook& b) { return b.database == database && b.doi == doi; });
    return 0;
  }
  int AddBook(int, const CString&, const CString&, const CString&, const CString&, const CString&, const CString&,
              const CString&) override REQUIRES(GetLock()) {
    return status::kBadParameter;
  }
  int CreateDatabase(int, const CDatabaseSpec&) override REQUIRES(GetLock()) { return 0; }
  int CloseDatabases() override REQUIRES(GetLock()) { return 1; }
  int RebuildSortOrder(int) override REQUIRES(GetLock()) { return 0; }

  static inline std::atomic<int> alive{0};

 private:
  static CString IntText(int value) { return FormatText(u"%d", value); }
  void Record(const char16_t* operation, std::initializer_list<CString> arguments) {
    CString line = CString(operation) + u"(";
    bool first = true;
    for (const CString& argument : arguments) {
      line += (first ? u"" : u",") + argument;
      first = false;
    }
    m_library->calls.push_back(line + u")");
  }
  static std::unique_ptr<BYTE[]> Copy(const std::vector<BYTE>& source, int* length) {
    auto bytes = std::make_unique<BYTE[]>(source.size());
    if (!source.empty()) std::memcpy(bytes.get(), source.data(), source.size());
    *length = static_cast<int>(source.size());
    return bytes;
  }
  static int Answer(const std::map<CString, FakeDocument>& documents, const std::map<CString, int>& refused,
                    const CString& doi, CString& text, CString& mimeType, CString& bookTitle, CString& chapterTitle) {
    if (const auto refusal = refused.find(doi); refusal != refused.end()) return refusal->second;
    auto it = documents.find(doi);
    if (it == documents.end()) return status::kBadParameter;
    text = it->second.text;
    mimeType = it->second.mimeType;
    bookTitle = it->second.bookTitle;
    chapterTitle = it->second.chapterTitle;
    return 0;
  }

  FakeLibrary* m_library = nullptr;
};

// Makes GetInstance build FakeBookStores for its lifetime, each answering from the
// scope's library; releases the store at both ends.
class ScopedFakeBookStore {
 public:
  ScopedFakeBookStore() {
    CBookStore::ReleaseInstance();
    CBookStore::SetFactory([this] { return new FakeBookStore(&library); });
  }
  ~ScopedFakeBookStore() {
    CBookStore::ReleaseInstance();
    CBookStore::SetFactory({});
  }
  ScopedFakeBookStore(const ScopedFakeBookStore&) = delete;
  ScopedFakeBookStore& operator=(const ScopedFakeBookStore&) = delete;

  // What the stores of the scope answer from. A change of basePath reaches the next
  // store made (ReleaseInstance first).
  FakeLibrary library;
};

}  // namespace orvi::test

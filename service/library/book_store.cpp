/*
 * Keeps the one store of the process and supplies the base class's default answers. GetInstance
 * creates the store lazily through the registered factory, and ReleaseInstance takes it down so
 * that a later call can build another. Two locks divide the work: a mutex covers the instance
 * pointer and the factory, while the store lock covers use of the store itself. Where both are
 * needed, the store lock is taken first.
 */
#include "service/library/book_store.h"

#include <algorithm>
#include <cstdint>

#include "common/path_pieces.h"
#include "common/scoped_lock.h"
#include "platform/mutex.h"
#include "platform/xml_document.h"

namespace {

struct StoreState {
  CMutex mutex;
  CBookStore* instance GUARDED_BY(mutex) = nullptr;
  CBookStore::Factory factory GUARDED_BY(mutex);
  CStoreLock lock;
};

StoreState& State() {
  // Never destroyed: threads may still take the lock while the process exits.
  static StoreState* state = new StoreState;
  return *state;
}

}  // namespace

CBookStore* CBookStore::GetInstance() {
  StoreState& state = State();
  CMutexLock guard(state.mutex);
  // A factory that returns null leaves the pointer null, so the next call tries again.
  if (!state.instance && state.factory) state.instance = state.factory();
  return state.instance;
}

// The pointer is detached under the mutex, but the delete runs after the mutex is released and
// with the store lock still held. GetInstance can therefore already build a new store while the
// old one is being destroyed.
bool CBookStore::ReleaseInstance() {
  StoreState& state = State();
  CScopedLock hold(&state.lock);
  CBookStore* instance = nullptr;
  {
    CMutexLock guard(state.mutex);
    instance = state.instance;
    state.instance = nullptr;
  }
  delete instance;
  return true;
}

void CBookStore::SetFactory(Factory factory) {
  StoreState& state = State();
  CMutexLock guard(state.mutex);
  state.factory = std::move(factory);
}

CStoreLock& CBookStore::GetLock() { return State().lock; }

bool CBookStore::IsLockHeld() { return State().lock.HeldByCaller(); }

CBookStore::~CBookStore() = default;

int CBookStore::GetTotalChapterCount() const {
  // Summed in 64 bits so that large counts cannot overflow: two databases of 2,000,000,000
  // chapters give 4,000,000,000, returned as 2,147,483,647.
  int64_t total = 0;
  for (const CDatabaseInfo& database : m_databaseList) total += database.chapter_number;
  return static_cast<int>(std::clamp<int64_t>(total, 0, INT32_MAX));
}

CString CBookStore::PathInStore(const CString& relative) const {
  return m_basePath.IsEmpty() ? CString() : JoinPath(m_basePath, relative);
}

CStoreTable* CBookStore::OpenTable(int databaseNumber, std::u16string_view tableName) {
  if (!IsValidDatabaseNumber(databaseNumber)) return nullptr;
  return m_databaseSet.GetTableOfDatabase(databaseNumber, tableName, m_basePath);
}

// With no selection the untouched list is already the right result; false tells the caller that
// the ids were not filtered.
bool CBookStore::FilterByClassifyEx(const CString&, const CString&, CIntArray&, const CString& selection) {
  return selection.IsEmpty();
}
bool CBookStore::FilterHitsByClassify(const CString&, const CString&, CIdValueList&, const CString& selection) {
  return selection.IsEmpty();
}

int CBookStore::FindDatabaseOfDoi(const CString&) { return 1; }
CString CBookStore::BookListWithTitlesXml(const CIntArray&) { return {}; }
CString CBookStore::BookDoiListXml(const CIntArray&) { return {}; }
CString CBookStore::GetBookData(int) { return {}; }
CString CBookStore::GetBookDoiAndTitle(int, CString&) { return {}; }
int CBookStore::AddBookRecord(int databaseNumber, const CString& doi, const CString& sortKey, const CString& classText,
                              const CXmlNode& record, const CString& title) {
  // Written out once, then used both as the stored data and as the text to index.
  const CString data = record.GetXml();
  return AddBook(databaseNumber, doi, sortKey, classText, data, {}, data, title);
}

int CBookStore::AddWellFormedBookRecord(int databaseNumber, const CString& doi, const CString& sortKey,
                                        const CString& classText, CString recordXml, const CString& title) {
  return AddBook(databaseNumber, doi, sortKey, classText, recordXml, {}, recordXml, title);
}

int CBookStore::GetBookIdOfChapter(const CString&) { return 0; }
CString CBookStore::MatchedTocXml(CServerRequest&) { return {}; }
bool CBookStore::ChapterExists(const CString&) { return false; }
// Goes through the virtual ChapterExists, so a subclass that overrides only that one is still
// asked.
bool CBookStore::ChapterExistsInDatabase(int, const CString& chapterDoi) { return ChapterExists(chapterDoi); }
// True is the cautious answer: false would promise that no chapter of the book exists.
bool CBookStore::MayHoldChaptersOfBook(int, const CString&) { return true; }
int CBookStore::GetDeletedPermille() { return 0; }
int CBookStore::Reserved1(const void*, int32_t) { return 0; }
int CBookStore::Reserved2() { return 0; }
int CBookStore::Reserved3(int) { return 0; }
CIntArray CBookStore::Reserved4(const CIntArray&, const CString&) { return {}; }
CString CBookStore::Reserved5(const CString&) { return {}; }

// The text goes in unescaped, so it must already be valid XML content.
CString WrapDataDocument(const CString& text) {
  return u"<?xml version=\"1.0\" encoding=\"utf-16\" ?>\r\n<data>\r\n" + text + u"</data>\r\n";
}

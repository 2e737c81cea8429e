// CBookStore: the library the in-process request server answers from, behind one abstract
// interface; one instance serves the whole process.
//
// Books and chapters are named across all book databases by one global id each
// (global_id.h). Book DOIs hold no "/"; a chapter DOI is the book DOI, "/" and the entry
// name.
//
// Before the store opens its base folder is empty, and every operation answers
// status::kBadParameter, -1, 0, false or the empty text without touching a file:
// paths are formed only through PathInStore, which gives nothing then.
//
// Threads: the store takes no lock of its own. Every caller holds the store lock
// (GetLock) for the whole of its work with the store: the request server around each
// request, the local connection around each of its operations. Every member that reads or
// changes the store says so (REQUIRES), and so do its lists and tables (GUARDED_BY), which
// the lock analysis of the clang build checks. The store lock is taken before any lock of
// the storage engine.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "common/bit_set.h"
#include "common/int_array.h"
#include "common/status_codes.h"
#include "platform/cstring.h"
#include "platform/types.h"
#include "service/library/book_database_set.h"
#include "service/library/book_package_faults.h"
#include "service/library/book_package_reader.h"
#include "service/library/global_id.h"
#include "service/library/store_lock.h"
#include "service/request/id_value_list.h"
#include "storage/containers/store_status.h"

class CServerRequest;
class CXmlNode;

// One entry of the database list (dbinfo.xml).
struct CDatabaseInfo {
  int id = 0;    // database number, 1 and up
  CString name;  // "dbBook" and the number
  CString des;
  int book_number = 0;     // live rows of its "metadata" table
  int chapter_number = 0;  // live rows of its "content" table
};

// What names a database to create; the store reads only the base folder and the name.
struct CDatabaseSpec {
  CString baseFolder;
  CString databaseName;  // "dbBook" and the number
  // --- Reserved: three texts of the record that nothing fills or reads. ---
  CString reserved1;
  CString reserved2;
  CString reserved3;
  // --- End of the reserved slots. ---
};

// One book of mapping.xml.
struct CMappingEntry {
  CString id;  // a book DOI
  CString file;
  int media = 0;  // 1 for "DISK", else 2; 0 for the entry of no book
};

class CBookStore {
 public:
  // Makes the store of the process (the local library registers its own).
  using Factory = std::function<CBookStore*()>;

  // The process's store, made through the factory on the first call; null when there is
  // no factory or it fails. The store belongs to the process until ReleaseInstance. Any
  // thread (the calls are serialised).
  static CBookStore* GetInstance();
  // Destroys the store, when there is one, through its virtual destructor, under the store
  // lock, so a thread working with the store finishes first; the next GetInstance makes a
  // fresh, unopened store. True. Callers must hold no pointer to it. Any thread.
  static bool ReleaseInstance();
  // Installs the factory GetInstance uses (an empty function removes it); the current
  // store, if any, stays. The factory runs inside GetInstance and must not call
  // GetInstance or GetLock.
  static void SetFactory(Factory factory);

  // The store lock: one re-entrant section for the whole process; taking it makes no store.
  // The section itself is never destroyed, so a thread waiting on it while the store is
  // released waits on live memory. Any thread.
  static CStoreLock& GetLock();
  // True when the calling thread holds the store lock. Any thread.
  static bool IsLockHeld();

  virtual ~CBookStore();
  CBookStore(const CBookStore&) = delete;
  CBookStore& operator=(const CBookStore&) = delete;

  // --- Searches. Full-text results are chapter ids, or (chapter id, match count) pairs, one
  // per matching chapter; catalogue results are book ids. Lists run database by database in
  // the order of the database list, rows ascending within each. A database whose table cannot
  // be opened is passed over (and logged, by the full-text searches and the class filters), and
  // so is one whose full-text search failed (a damaged list, logged by the index). ---

  // The global ids of the rows of table in every listed database whose column matches query.
  CIntArray SearchAllDatabases(const CString& table, const CString& column, const CString& query) REQUIRES(GetLock());
  // The same as (global id, match count) pairs.
  CIdValueList SearchAllDatabasesHits(const CString& table, const CString& column, const CString& query)
      REQUIRES(GetLock());
  // SearchAllDatabases of the chapters' "index" column.
  std::vector<int> SearchContentIndex(const CString& query) REQUIRES(GetLock());
  // With a full-text expression (GetSecondExpr): the matching chapters, taken from the
  // search-result cache or searched and cached, then narrowed to the books of the catalogue
  // expression (FilterByMetadataQuery), to the book of "book_doi" (FilterByBookDoi) and, when
  // the class selection read as a number is above 0, to its class subtrees. Without one: the
  // books of the catalogue search (SelectBooks) over the listed databases "lib" names, in its
  // order, each once, or over every listed database when "lib" holds no number; cached under
  // the request's cache key. An expression that does not parse finds nothing and is not cached.
  // Stores "SearchTime", the seconds ("%.3f", a "." whatever the locale) that the cache holds
  // for the key used, or else the time this call took.
  CIntArray SearchBooks(CServerRequest& request) REQUIRES(GetLock());
  // As SearchBooks for (chapter id, match count) pairs, cached apart from the chapter lists;
  // without a full-text expression, one pair (book id, 1) per book of SearchBooks.
  CIdValueList SearchChapters(CServerRequest& request) REQUIRES(GetLock());

  // Keeps the chapter ids (or the pairs of the chapters) of the book of the request's
  // "book_doi" (letter-hex); none when no database holds it; every one when "book_doi" is
  // empty. True.
  bool FilterByBookDoi(CIntArray& chapterIds, const CServerRequest& request) REQUIRES(GetLock());
  bool FilterHitsByBookDoi(CIdValueList& hits, const CServerRequest& request) REQUIRES(GetLock());
  // Keeps the chapter ids (or pairs) whose books the request's catalogue search finds (a copy
  // of the request without its full-text expression, through SearchBooks); every one when the
  // catalogue expression is empty. True.
  bool FilterByMetadataQuery(CIntArray& chapterIds, const CServerRequest& request) REQUIRES(GetLock());
  bool FilterHitsByMetadataQuery(CIdValueList& hits, const CServerRequest& request) REQUIRES(GetLock());

  // A copy of the base folder (it ends with a separator; empty before the store opens).
  CString GetBasePath() const REQUIRES(GetLock()) { return m_basePath; }
  // The database list as read by OpenDatabases and changed by CreateDatabase since. Valid until
  // the next such call.
  const std::vector<CDatabaseInfo>& GetDatabaseList() const REQUIRES(GetLock()) { return m_databaseList; }
  // The set every table access goes through (the class counts of the request server read the
  // tables of the listed databases through it, with GetBasePath).
  CBookDatabaseSet& GetDatabaseSet() REQUIRES(GetLock()) { return m_databaseSet; }
  // The sum of the chapter counts of the database list (the library size); 0 before the
  // store opens.
  int GetTotalChapterCount() const REQUIRES(GetLock());
  // The search fields' (name, caption) pairs, in order; none after the store opens, as
  // no operation adds any. Valid until the store changes.
  const std::vector<std::pair<CString, CString>>& GetFieldCaptions() const REQUIRES(GetLock()) {
    return m_fieldCaptions;
  }
  // Why the last AddBook, AddBookRecord, AddWellFormedBookRecord or AddChapter refused its row
  // (a table that cannot be opened, the row limit, data refused, the table's own refusal:
  // CStoreTable::AddStatus), said of the database's file; success after one that added its row
  // and in a store that keeps no cause (the base).
  const StoreStatus& GetRowRefusal() const REQUIRES(GetLock()) { return m_rowRefusal; }
  // The last book's package that a read since ClearPackageFault could not read, missing, damaged
  // or refused by the file layer (the reads themselves answer status::kBadParameter); code kOk
  // when every package read opened and read. Each such file is written to the error log once in
  // the store's life.
  const CBookPackageFault& GetPackageFault() const REQUIRES(GetLock()) { return m_packageFaults.Last(); }
  void ClearPackageFault() REQUIRES(GetLock()) { m_packageFaults.Clear(); }

  // --- Lookups by chapter id. An id outside the valid global ids names nothing. ---

  // The global id of the book of the chapter; -1 when the id names no live chapter, its
  // database's "content" table cannot be opened or the row names no valid book row.
  int ChapterIdToBookId(int chapterId) REQUIRES(GetLock());
  // ChapterIdToBookId of each id in order, leaving out the -1s; with dropRepeats also a book id
  // equal to the one appended just before it (only neighbouring repeats go).
  CIntArray ChapterIdsToBookIds(const CIntArray& chapterIds, bool dropRepeats) REQUIRES(GetLock());

  // --- Class filters of id lists, used by searches and by the requesting account's class
  // restriction. The selection is class nodes with "," between them; an empty selection
  // keeps every id. The local library filters over its tables; the base cannot tell. ---

  // Keeps the global ids of rows of table whose class in column lies in the subtree of one
  // of the nodes, database by database in the order of the database list; ids of no listed
  // database go. True; false, with ids unchanged, when a table cannot be opened. The base
  // keeps the ids for an empty selection and answers false for any other.
  virtual bool FilterByClassifyEx(const CString& table, const CString& column, CIntArray& ids, const CString& selection)
      REQUIRES(GetLock());
  // As FilterByClassifyEx, keeping the rows whose class is exactly one of the nodes.
  bool FilterByClassify(const CString& table, const CString& column, CIntArray& ids, const CString& selection)
      REQUIRES(GetLock());
  // As FilterByClassifyEx on the ids of the pairs; kept pairs keep their values.
  virtual bool FilterHitsByClassify(const CString& table, const CString& column, CIdValueList& hits,
                                    const CString& selection) REQUIRES(GetLock());

  // --- Result documents and book lists. A result document is the declaration, "<data>", the
  // class name, the request's result element (WriteResultXml) and one page of entries
  // ("start" and "number", kept inside the list), then "</data>". ---

  // The result document of the request's search. With "match" 1 or 3 under the full-text
  // verb: the chapters with their match counts (HitListXml), count their number; else the
  // books or, with a full-text expression, the chapters (BookListXml), count their number.
  // Either list is first narrowed to what the account and its client may see, and is empty
  // when the account may see nothing. With "record_result" 1 the requesting session keeps
  // the list of the second kind.
  CString SearchXml(CServerRequest& request, int& count) REQUIRES(GetLock());
  // The result document of the request's search (narrowed as SearchXml narrows) restricted to
  // the book of doi; no entries when no database holds it.
  CString SearchBooksXml(CServerRequest& request, const CString& doi) REQUIRES(GetLock());
  // The result document of ids: chapter sections (ChapterSectionsXml) under the full-text
  // verb, else catalogue items (MetadataListXml).
  CString BookListXml(CServerRequest& request, const CIntArray& ids) REQUIRES(GetLock());
  // The same with the kind of the ids given: chapter sections when chapters, else catalogue
  // items.
  CString BookListXml(CServerRequest& request, const CIntArray& ids, bool chapters) REQUIRES(GetLock());
  // The result document of (chapter id, match count) pairs, with the sum of the counts as the
  // hit total (HitSectionsXml).
  CString HitListXml(CServerRequest& request, const CIdValueList& hits) REQUIRES(GetLock());
  // The caption of the first field-caption pair named name; else name when defaultToName,
  // else the empty text.
  CString GetFieldCaption(const CString& name, bool defaultToName) const REQUIRES(GetLock());
  // Loads (or releases) the memory copies of the columns (names with "," between them) of
  // table in every listed database whose table opens; unknown names are passed over. True.
  bool LoadColumnCaches(const CString& table, const CString& columns) REQUIRES(GetLock());
  bool FreeColumnCaches(const CString& table, const CString& columns) REQUIRES(GetLock());

  // --- The virtual operations, in interface order, the reserved slots gathered at the end.
  // Texts are empty and ids -1 or status::kBadParameter where a lookup finds nothing, as each
  // operation's contract says. ---

  // The number of the database holding the book of doi (the part before a first "/");
  // 0 when none. The base answers 1.
  virtual int FindDatabaseOfDoi(const CString& doi) REQUIRES(GetLock());
  // "<books>" with one book element (DOI and title) per id. The base answers "".
  virtual CString BookListWithTitlesXml(const CIntArray& bookIds) REQUIRES(GetLock());
  // "<books>" with one book element (DOI) per id. The base answers "".
  virtual CString BookDoiListXml(const CIntArray& bookIds) REQUIRES(GetLock());
  // The sections of the chapters of the (chapter id, match count) pairs, grouped by book.
  virtual CString HitSectionsXml(CServerRequest& request, const CIdValueList& hits) REQUIRES(GetLock()) = 0;
  // The sections of the chapters, grouped by book.
  virtual CString ChapterSectionsXml(CServerRequest& request, const CIntArray& chapterIds) REQUIRES(GetLock()) = 0;
  // The catalogue items of the books.
  virtual CString MetadataListXml(CServerRequest& request, const CIntArray& bookIds) REQUIRES(GetLock()) = 0;
  // 1 when database 1 opened, else 0.
  virtual int OpenDatabases() REQUIRES(GetLock()) = 0;
  // The book's "data" text. The base answers "".
  virtual CString GetBookData(int bookId) REQUIRES(GetLock());
  // The book's DOI, with title its title. The base answers "" and leaves title.
  virtual CString GetBookDoiAndTitle(int bookId, CString& title) REQUIRES(GetLock());
  // A new set with one bit per "metadata" row of the database, set for the rows the
  // request selects; the caller owns it. Left to the local library, which holds the tables.
  virtual std::unique_ptr<CBitSet> SelectBooks(int databaseNumber, CServerRequest& request) REQUIRES(GetLock()) = 0;
  // The global id of the book of doi; status::kBadParameter when no database holds it.
  virtual int GetBookIdByDoi(const CString& doi) REQUIRES(GetLock()) = 0;
  // The global id of the book of doi in the database; -1 for a number below 1;
  // status::kBadParameter for a number above kMaxDatabaseNumber, a table that cannot be
  // opened or a DOI it does not hold.
  virtual int GetBookIdInDatabase(int databaseNumber, const CString& doi) REQUIRES(GetLock()) = 0;
  // As GetBookIdInDatabase, with title the book's title; status::kBadParameter when not found.
  virtual int GetBookIdAndTitle(int databaseNumber, const CString& doi, CString& title) REQUIRES(GetLock()) = 0;
  // The "data" text of the book of doi in the database; "" when not found.
  virtual CString GetBookDataByDoi(int databaseNumber, const CString& doi) REQUIRES(GetLock()) = 0;
  // A resource (book DOI "/" entry name, optionally "#" part) in a new buffer owned by the
  // caller, with its length and MIME type; 0, or status::kBadParameter with nothing returned.
  virtual int FetchResource(const CString& name, std::unique_ptr<BYTE[]>& bytes, int& length, CString& mimeType)
      REQUIRES(GetLock()) = 0;
  // The chapter's document with the matches of expression marked, its MIME type and the
  // titles of its book and chapter; 0, or status::kBadParameter.
  virtual int GetMarkedDocument(CServerRequest& request, const CString& chapterDoi, const CString& expression,
                                const CString& version, int flag, CString& text, CString& mimeType, CString& bookTitle,
                                CString& chapterTitle) REQUIRES(GetLock()) = 0;
  // The hit-list blob of the chapter for expression in a new buffer owned by the caller;
  // 0, or status::kBadParameter.
  virtual int GetDocumentHits(CServerRequest& request, const CString& chapterDoi, const CString& expression,
                              const CString& version, std::unique_ptr<BYTE[]>& blob, int& length)
      REQUIRES(GetLock()) = 0;
  // The chapter's document (a DOI may end with ":" and a suffix), as GetMarkedDocument
  // without marks; 0, or status::kBadParameter.
  virtual int GetDocument(CServerRequest& request, const CString& chapterDoi, const CString& expression,
                          const CString& version, int flag, CString& text, CString& mimeType, CString& bookTitle,
                          CString& chapterTitle) REQUIRES(GetLock()) = 0;
  // Appends a "content" row (markup may be null); the new row, or status::kBadParameter. The
  // texts the row keeps as given are views, copied into buffers the store keeps from row to row.
  virtual int AddChapter(int databaseNumber, std::u16string_view doi, std::u16string_view mimeType,
                         const CString& classText, const CString& position, const CString* markup, int metadataId,
                         std::u16string_view title) REQUIRES(GetLock()) = 0;
  // Removes the book's rows of doi and their chapters in the database; 0, also for a missing
  // book; status::kBadParameter for a bad number or a table that cannot be opened.
  virtual int DeleteBook(int databaseNumber, const CString& doi) REQUIRES(GetLock()) = 0;
  // Appends a "metadata" row (further is not stored); the global book id, or status::kBadParameter.
  virtual int AddBook(int databaseNumber, const CString& doi, const CString& sortKey, const CString& classText,
                      const CString& data, const CString& further, const CString& indexText, const CString& title)
      REQUIRES(GetLock()) = 0;
  // AddBook with the record element's GetXml as data and index text, for an element of a parsed
  // document. The base writes it out and calls AddBook.
  virtual int AddBookRecord(int databaseNumber, const CString& doi, const CString& sortKey, const CString& classText,
                            const CXmlNode& record, const CString& title) REQUIRES(GetLock());
  // AddBook with recordXml as data and index text, for the text of one element known to be
  // well-formed as it is written out (no check needed). The base calls AddBook.
  virtual int AddWellFormedBookRecord(int databaseNumber, const CString& doi, const CString& sortKey,
                                      const CString& classText, CString recordXml, const CString& title)
      REQUIRES(GetLock());
  // Creates and opens the numbered database; 1, or 0 on failure.
  virtual int CreateDatabase(int databaseNumber, const CDatabaseSpec& database) REQUIRES(GetLock()) = 0;
  // Closes every open database, writing it first; 1, or 0 when a database's write or close
  // failed (it is closed all the same).
  virtual int CloseDatabases() REQUIRES(GetLock()) = 0;
  // The global id of the book owning the chapter of doi; -1, or status::kBadParameter. The base answers 0.
  virtual int GetBookIdOfChapter(const CString& chapterDoi) REQUIRES(GetLock());
  // "<chapters>" of the request's book's matching chapters. The base answers "".
  virtual CString MatchedTocXml(CServerRequest& request) REQUIRES(GetLock());
  // True when a chapter row has doi. The base answers false.
  virtual bool ChapterExists(const CString& chapterDoi) REQUIRES(GetLock());
  // ChapterExists in a database the caller has already found for the book (FindDatabaseOfDoi), so a
  // book's chapters are checked without looking the book up again. The base answers ChapterExists.
  virtual bool ChapterExistsInDatabase(int databaseNumber, const CString& chapterDoi) REQUIRES(GetLock());
  // False when ChapterExistsInDatabase is false for every chapter DOI of the book (bookDoi "/"
  // any name), told at once; true when some may exist. The base answers true.
  virtual bool MayHoldChaptersOfBook(int databaseNumber, const CString& bookDoi) REQUIRES(GetLock());
  // Rebuilds the sort ranks of the database's books; 0, or a negative status. Left to the
  // local library, which holds the tables.
  virtual int RebuildSortOrder(int databaseNumber) REQUIRES(GetLock()) = 0;
  // Thousandths of deleted "content" rows over every database. The base answers 0.
  virtual int GetDeletedPermille() REQUIRES(GetLock());

  // --- Reserved slots: each takes what it is given, does nothing and answers 0, an empty
  // list or the empty text. ---
  virtual int Reserved1(const void* data, int32_t value);
  virtual int Reserved2();
  virtual int Reserved3(int value);
  virtual CIntArray Reserved4(const CIntArray& ids, const CString& text);
  virtual CString Reserved5(const CString& text);
  // --- End of the reserved slots. ---

  // --- Documents and resources: a book's package is read, never written. ---

  // B/storage/dbBookN/package/P_%08x.pkg2 for kind 4 or 5 (a pack file), .pkg for every other
  // kind, with the book's metadataID in eight lower-case hex digits. Empty for a bad database
  // number or row, or before the store opens. Pure text: touches no file.
  CString GetPackagePath(int databaseNumber, int metadataId, int kind) const REQUIRES(GetLock());
  // The snippets of the chapter of chapterDoi in the database for the request's full-text
  // expression (GetSecondExpr) and "scope": BuildHitContext's "<context>" text of the chapter's
  // snippet text (entry ":s") marked through its stored converted text and the term table, else
  // of its text marked by its type (mimeType). The empty text when the request may not read
  // the chapter, the chapter, its book or package is not found, neither text is there, or the
  // type is none of the marked document types.
  CString ChapterContextXml(CServerRequest& request, int databaseNumber, const CString& chapterDoi,
                            const CString& mimeType) REQUIRES(GetLock());
  // The entry of a book's package named by book DOI "/" entry name, in a new buffer owned by the
  // caller, and "image/tif" in mimeType. A text-only container package ("__OKB.TYPE" holds
  // "__OKB.TEXT") is read from its image package beside it, except entries beginning with
  // "__GAIJI" (ignoring case). 0, with no bytes and length 0 for a missing entry;
  // status::kBadParameter, nothing returned, when no database holds the book or a package
  // does not open.
  int ReadPackageResource(const CString& name, std::unique_ptr<BYTE[]>& bytes, int& length, CString& mimeType)
      REQUIRES(GetLock());

  // The MIME type of every resource.
  static constexpr const char16_t* kResourceMimeType = u"image/tif";

 protected:
  // Every list empty, the base folder empty, no database open.
  CBookStore() = default;

  // The class filters over the tables of the listed databases, as FilterByClassifyEx says:
  // subtree keeps the rows whose class lies under a node (a single node below 1 or the
  // scheme's root then keeps the list as it is), else those whose class is one of the nodes.
  bool FilterIdsByClass(const CString& table, const CString& column, CIntArray& ids, const CString& selection,
                        bool subtree) REQUIRES(GetLock());
  bool FilterHitsByClassTree(const CString& table, const CString& column, CIdValueList& hits, const CString& selection)
      REQUIRES(GetLock());
  // The catalogue search of SearchBooks, uncached: the set bits of SelectBooks of each
  // database searched, as global book ids.
  CIntArray SearchCatalogue(CServerRequest& request) REQUIRES(GetLock());

  // JoinPath of the base folder and relative; the empty text while the base folder is
  // empty, so that an unopened store never names a file of the working directory.
  CString PathInStore(const CString& relative) const REQUIRES(GetLock());
  // The named table of database n through the database set; null for a number that
  // IsValidDatabaseNumber refuses or a table that cannot be opened (or before the store opens).
  CStoreTable* OpenTable(int databaseNumber, std::u16string_view tableName) REQUIRES(GetLock());
  // The named table of the database of a global id, with *row the id's row, when that row is
  // live; null for an id that IsValidGlobalId refuses, a table that cannot be opened or a row
  // that is not live.
  CStoreTable* OpenTableOfLiveRow(int globalId, std::u16string_view tableName, int* row) REQUIRES(GetLock());
  // OpenTable for a full-text search: a full-text index finds only rows its database has
  // flushed, so the database is flushed first (which writes nothing when no row was added or
  // removed since). Every search of a full-text column opens its table through this, so that
  // a book or chapter is found as soon as AddBook or AddChapter returns. A failed flush leaves
  // the search to the rows flushed before (the next flush of the database reports it).
  CStoreTable* OpenTableForSearch(int databaseNumber, std::u16string_view tableName) REQUIRES(GetLock());

  // --- Documents and resources. ---
  // The "content" row of the chapter in the database.
  struct ChapterRow {
    int chapterId = -1;  // global id
    int bookId = -1;     // global id from its "metadataID"; -1 when that is no row
    CString mimeType;
    CString title;
  };
  // The first "content" row of the database whose "DOI" is chapterDoi; false when the table
  // cannot be opened or holds none.
  bool FindChapterRow(int databaseNumber, const CString& chapterDoi, ChapterRow* row) REQUIRES(GetLock());
  // Opens the package of the book (a global id) of the database: the pack file when that file
  // exists, else the container. status::kOk; status::kBadParameter, the package closed, for a
  // negative or bad id or number; the package closed and its fault noted (GetPackageFault), the
  // fault's code, for a missing package or one that does not open.
  int OpenBookPackage(int databaseNumber, int bookId, CBookPackageReader* package) REQUIRES(GetLock());
  // Notes the fault of the open package (GetPackageFault) when its reads failed (damage, the file
  // layer), for an entry that gave nothing; an entry that is simply missing notes nothing.
  void NoteReadFault(const CBookPackageReader& package) REQUIRES(GetLock());

  // The class name of a result document: the path of the class that the request's class
  // selection starts with in its scheme, then "圖書:" and the title of the book of "book_doi"
  // in its place, else "全部圖書".
  CString ResultClassName(const CServerRequest& request) REQUIRES(GetLock());

  // Every table access goes through the set; it is closed before the list changes.
  CBookDatabaseSet m_databaseSet GUARDED_BY(GetLock());

  std::vector<CDatabaseInfo> m_databaseList GUARDED_BY(GetLock());
  std::vector<std::pair<CString, CString>> m_fieldCaptions GUARDED_BY(GetLock());
  CString m_basePath GUARDED_BY(GetLock());
  std::vector<CMappingEntry> m_mappingList GUARDED_BY(GetLock());
  StoreStatus m_rowRefusal GUARDED_BY(GetLock());            // see GetRowRefusal
  CBookPackageFaults m_packageFaults GUARDED_BY(GetLock());  // see GetPackageFault
};

// The data document around a text: the declaration
// "<?xml version="1.0" encoding="utf-16" ?>", CR LF, "<data>", CR LF, the text, "</data>",
// CR LF. Pure; any thread.
CString WrapDataDocument(const CString& text);

// The ids of the pairs, in order. Pure; any thread.
std::vector<int> TakeFirstOfPairs(const CIdValueList& pairs);

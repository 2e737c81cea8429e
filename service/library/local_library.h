// CLocalLibrary: the book store over the local store folder, the one implementation of CBookStore.
//
// The base folder B holds storage/ (the database list dbinfo.xml and one folder per database,
// storage/dbBookN/ with dbBookN.storage and package/), mapping.xml, c_pmwt.xml and log/. Database
// n is always named "dbBook" + n, whatever the list says, and its tables are reached through the
// database set by that name.
//
// Threads: as CBookStore, every call runs under the store lock, which the lock analysis checks
// (REQUIRES, GUARDED_BY).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "service/library/book_store.h"
#include "service/library/chapter_hits.h"
#include "service/library/chapter_index_text.h"
#include "storage/tables/record_columns.h"

// Why the last CLocalLibrary::Open answered 0, with the file it concerns.
enum class StoreFault {
  kNone,
  kDamaged,     // the file exists but does not parse or open
  kUnreadable,  // the file layer refused or failed to open or read the file (permission, I/O error)
  kNoDatabase,  // database 1's file is missing and no new one was wanted
  kNotMade,     // database 1 was to be made and could not be
};
struct CStoreFault {
  StoreFault kind = StoreFault::kNone;
  CString path;
  StoreStatus cause;  // what failed in a database file (kDamaged, kUnreadable); success when not known
};

class CLocalLibrary : public CBookStore {
 public:
  // Asks the user a yes/no question; true for yes.
  using Confirmation = std::function<bool(const CString& question)>;

  // The question Open asks when database 1 is missing.
  static constexpr const char16_t* kCreateQuestion = u"打不开数据库，是否建立新的空数据库?";

  // Unopened: empty base folder, empty lists, nothing open, no confirmation (a question
  // answers no).
  CLocalLibrary() = default;

  // Installs the confirmation Open asks through; an empty function answers no.
  void SetConfirmation(Confirmation confirmation) REQUIRES(CBookStore::GetLock()) {
    m_confirmation = std::move(confirmation);
  }

  // Closes every database, takes database's base folder (a separator appended) and removes the
  // temporaries that writes killed before their end left (RemoveTemporariesOfKilledWrites). When
  // database 1's file is missing, asks kCreateQuestion first (only with ask true) and, on no,
  // answers 0 before any file or folder is made. Then refuses a store whose dbinfo.xml or
  // mapping.xml exists but does not parse; loads the "PMWT" classes from its c_pmwt.xml unless a
  // "PMWT" scheme is registered already, sets the log folder to B/log/ and makes that folder, opens the databases
  // (OpenDatabases), creates database 1 (CreateDatabase) when it was missing, and refuses a store
  // whose database 1 or another listed database has a file that does not open; then reads
  // mapping.xml, deletes the package files of rows that no commit holds (RemoveStrayPackageFiles)
  // at the first open of that base folder by this library and after closes that may have left
  // some (CBookDatabaseSet::TakeStrayFilesLeft; other reopens do not look; a read-only library,
  // IsReadOnly, keeps them) and empties the field captions. 1 when every database is usable;
  // else 0 with GetOpenFault saying why, and a damaged file is never replaced, moved or written.
  // An empty base folder answers 0 without touching a file or asking.
  int Open(const CDatabaseSpec& database, bool ask) REQUIRES(CBookStore::GetLock());
  // Why the last Open answered 0; kind kNone after an Open that answered 1.
  const CStoreFault& GetOpenFault() const REQUIRES(CBookStore::GetLock()) { return m_openFault; }
  // True when a database of the library was opened for reading only, the file layer refusing
  // to open its file for writing (a read-only library folder or file): changes are then refused
  // with status::kStoreReadOnly before they start.
  bool IsReadOnly() const REQUIRES(CBookStore::GetLock()) { return m_databaseSet.HoldsReadOnlyDatabase(); }

  // Empties the search-result cache, reads the database list from dbinfo.xml, with the live row
  // counts of each database's tables (0 for a table that cannot be opened), and opens database 1.
  // 1 when it is open, else 0; a missing or damaged dbinfo.xml gives an empty list.
  int OpenDatabases() override REQUIRES(CBookStore::GetLock());
  // Creates database n (1..kMaxDatabaseNumber) in the store's base folder (database's texts are
  // not read: the name comes from the number): the folders storage/dbBookN and its package/
  // (storage/ must exist: it is never made), the database file, the tables "metadata" and
  // "content" in that order, after the files a database of that name left beside a file that is
  // gone (its tables' "dbBookN_..." files, ".dbBookN...tmp" temporaries) are deleted. An
  // existing database file is never replaced. Then the search-result
  // cache is emptied, and a listed n gets its counts set to 0 (1); an unlisted n of 1 gets
  // dbinfo.xml written with its one item and the answer of OpenDatabases; any other unlisted n is
  // appended with an empty description and 0 counts, dbinfo.xml left as it is (1). 0 on failure,
  // with the list and dbinfo.xml unchanged (made folders stay; the files of a half-made database
  // are removed).
  int CreateDatabase(int databaseNumber, const CDatabaseSpec& database) override REQUIRES(CBookStore::GetLock());
  // Closes database n, deletes every file below storage/dbBookN (a real folder, never a link)
  // and creates it again empty (CreateDatabase); empties the search-result cache. True when the
  // new database was created; false when n is not a database number, the store is not open,
  // a file could not be deleted or the creation failed.
  bool RecreateDatabase(int databaseNumber) REQUIRES(CBookStore::GetLock());
  // Takes back the creation of database n when its listing could not be saved: n must not be
  // in the list (read it again first). Closes n and deletes the files directly in
  // storage/dbBookN (the database file and its tables' files; package/ and the folders stay),
  // so that n can be created again. True when n is then free; false when n is listed or not
  // a database number, the folder is a link, or a file could not be deleted.
  bool DropUnlistedDatabase(int databaseNumber) REQUIRES(CBookStore::GetLock());
  // Closes every open database, writing each first (CBookDatabaseSet::CloseAll). 1 when each was
  // written and closed cleanly; 0 when one was not (every database is closed all the same).
  int CloseDatabases() override REQUIRES(CBookStore::GetLock());

  // DatabaseListXml (database_list.h) of the database list.
  CString DatabaseListXml() const REQUIRES(CBookStore::GetLock());
  // The largest database number of the list; 0 when it is empty.
  int GetMaxDatabaseId() const REQUIRES(CBookStore::GetLock());
  // One past the last chapter id of the highest listed database m: (m - 1) x kRowsPerDatabase
  // plus the rows of its "content" table, deleted rows included; 0 when the list is empty or that
  // table cannot be opened.
  int GetChapterIdLimit() REQUIRES(CBookStore::GetLock());

  // Replaces the mapping list with the entries of the mapping file at path (book_file_mapping.h).
  void LoadMappingFile(const CString& path) REQUIRES(CBookStore::GetLock());
  // The first mapping entry of id (letter case matters); empty texts and media 0 when none.
  CMappingEntry FindMappingEntry(const CString& id) const REQUIRES(CBookStore::GetLock());

  // --- Selection and class filters. ---
  // One bit per row of database n's "metadata" table, deleted rows included: with a catalogue
  // expression (GetExpr) the rows its "index" search finds, else the live rows (the bits past the
  // row count may be set and name no rows); then, with a class selection, only the rows whose
  // class lies under one of its nodes. An empty set for a database whose table cannot be opened.
  std::unique_ptr<CBitSet> SelectBooks(int databaseNumber, CServerRequest& request) override
      REQUIRES(CBookStore::GetLock());
  // The class filters over the tables of the listed databases (see CBookStore). A selection of
  // a single node below 1 or the root of the column's scheme keeps the list as it is, ids of
  // unlisted databases included.
  bool FilterByClassifyEx(const CString& table, const CString& column, CIntArray& ids,
                          const CString& selection) override REQUIRES(CBookStore::GetLock());
  bool FilterHitsByClassify(const CString& table, const CString& column, CIdValueList& hits,
                            const CString& selection) override REQUIRES(CBookStore::GetLock());

  // --- Result documents and book lists. Attribute values and the position and title texts
  // are escaped; a book's "data" and the snippets are markup and go in as they are. A table
  // that cannot be opened gives the empty text; invalid ids and deleted rows are left out. ---

  // The catalogue items of the books, ranked from "start" + 1, each book's "data" with the
  // words of the catalogue expression (without "orvi:") marked.
  CString MetadataListXml(CServerRequest& request, const CIntArray& bookIds) override REQUIRES(CBookStore::GetLock());
  // "<books>" with "<book doi='…' />" per live book, "</books>".
  CString BookDoiListXml(const CIntArray& bookIds) override REQUIRES(CBookStore::GetLock());
  // "<books>" with "<book doi='…' title='…' />" per live book, "</books>".
  CString BookListWithTitlesXml(const CIntArray& bookIds) override REQUIRES(CBookStore::GetLock());
  // The sections of the chapters, ranked from "start" + 1: each run of chapters of one book is
  // one "<item>" with the book's "data", then a section per chapter (with its match count for
  // hits, and its snippets when the request has a full-text expression and "context" is not 0).
  // Chapters whose book is not found are left out.
  CString HitSectionsXml(CServerRequest& request, const CIdValueList& hits) override REQUIRES(CBookStore::GetLock());
  CString ChapterSectionsXml(CServerRequest& request, const CIntArray& chapterIds) override
      REQUIRES(CBookStore::GetLock());
  // "<chapters>" with "<chapter doi='…'/>" per chapter, in row order, of the book of the
  // request's "doi" that matches its full-text expression, the catalogue expression and what
  // the account may see, "</chapters>"; "<chapters />" when no database holds the book or the
  // expression is empty.
  CString MatchedTocXml(CServerRequest& request) override REQUIRES(CBookStore::GetLock());

  // --- Lookups of books and chapters. Book DOIs are compared as the "DOI" sorted index does;
  // the first database of the list that holds one wins. ---

  // The number of the first listed database whose "metadata" holds the book DOI of doi (the
  // part before a first "/"; the whole text when there is none or it begins with "/"); 0 when none.
  int FindDatabaseOfDoi(const CString& doi) override REQUIRES(CBookStore::GetLock());
  // The book's "data", or "" when the id names no live book.
  CString GetBookData(int bookId) override REQUIRES(CBookStore::GetLock());
  // The book's DOI, with title its title; "" (title untouched) when the id names no live book.
  CString GetBookDoiAndTitle(int bookId, CString& title) override REQUIRES(CBookStore::GetLock());
  // GetBookIdInDatabase of the database FindDatabaseOfDoi finds, with doi whole (so a chapter
  // DOI gives status::kBadParameter); status::kBadParameter when no database holds it.
  int GetBookIdByDoi(const CString& doi) override REQUIRES(CBookStore::GetLock());
  int GetBookIdInDatabase(int databaseNumber, const CString& doi) override REQUIRES(CBookStore::GetLock());
  int GetBookIdAndTitle(int databaseNumber, const CString& doi, CString& title) override
      REQUIRES(CBookStore::GetLock());
  CString GetBookDataByDoi(int databaseNumber, const CString& doi) override REQUIRES(CBookStore::GetLock());
  // The global id of the book of the chapter; status::kBadParameter when no database holds its
  // book DOI or that database has no "content" table; -1 unless exactly one chapter row has the
  // DOI (or the row names no valid book row).
  int GetBookIdOfChapter(const CString& chapterDoi) override REQUIRES(CBookStore::GetLock());
  // True when a chapter row of the database holding its book DOI has the chapter DOI.
  bool ChapterExists(const CString& chapterDoi) override REQUIRES(CBookStore::GetLock());
  bool ChapterExistsInDatabase(int databaseNumber, const CString& chapterDoi) override REQUIRES(CBookStore::GetLock());
  // By one probe of the "content" DOI index for the DOIs from bookDoi "/" up to bookDoi "0"
  // ("0" follows "/"); false when the table does not open.
  bool MayHoldChaptersOfBook(int databaseNumber, const CString& bookDoi) override REQUIRES(CBookStore::GetLock());

  // --- Adding and removing books and chapters. Each change empties the search-result cache. ---

  // Appends the book's "metadata" row (DOI, class, sort key, data, index text, title; SortData 0
  // until RebuildSortOrder; further is not stored). The global book id; status::kBadParameter for
  // a bad number, a table that cannot be opened, a table that holds its row limit already, or
  // data that is not well-formed markup or holds a lone surrogate (it goes into result documents
  // as it stands); -1 when the table refuses the row.
  int AddBook(int databaseNumber, const CString& doi, const CString& sortKey, const CString& classText,
              const CString& data, const CString& further, const CString& indexText, const CString& title) override
      REQUIRES(CBookStore::GetLock());
  // AddBook of the record's GetXml, which is parsed for the check only when its tree cannot show
  // it well-formed.
  int AddBookRecord(int databaseNumber, const CString& doi, const CString& sortKey, const CString& classText,
                    const CXmlNode& record, const CString& title) override REQUIRES(CBookStore::GetLock());
  // AddBook of recordXml with no check.
  int AddWellFormedBookRecord(int databaseNumber, const CString& doi, const CString& sortKey, const CString& classText,
                              CString recordXml, const CString& title) override REQUIRES(CBookStore::GetLock());
  // Appends the chapter's "content" row of the book of metadataId, "index" and "index_np" from
  // the markup by the chapter's type (chapter_index_text.h; empty for a null markup). The new row
  // (the chapter's global id is MakeGlobalId of it); status::kBadParameter as AddBook or for a
  // metadataId that IsValidRow refuses; -1 when the table refuses the row.
  int AddChapter(int databaseNumber, std::u16string_view doi, std::u16string_view mimeType, const CString& classText,
                 const CString& position, const CString* markup, int metadataId, std::u16string_view title) override
      REQUIRES(CBookStore::GetLock());
  // Deletes the book rows of doi in database n and, for each, the chapters of its metadataID in
  // that database (DeleteChaptersOfBook). 0, also when the database holds no such book;
  // status::kBadParameter for a bad number or a "metadata" table that cannot be opened;
  // status::kStoreReadOnly, deleting nothing, in a read-only library (IsReadOnly).
  int DeleteBook(int databaseNumber, const CString& doi) override REQUIRES(CBookStore::GetLock());
  // Deletes every chapter row of database n whose "metadataID" is metadataId; 0 (also when there
  // is no "content" table or the id is not a valid row).
  int DeleteChaptersOfBook(int databaseNumber, int metadataId) REQUIRES(CBookStore::GetLock());
  // Writes into each live book's "SortData" its rank in ascending "PXZD" order (from 0), then
  // flushes database n. 0, also for a bad number or a "metadata" table that cannot be opened
  // (nothing to rank); -1 when the ranks or the flush could not be written, also logged.
  int RebuildSortOrder(int databaseNumber) override REQUIRES(CBookStore::GetLock());
  // Thousandths of deleted "content" rows over every listed database whose table opens
  // (DeletedPermille); 0 when there are no chapter rows.
  int GetDeletedPermille() override REQUIRES(CBookStore::GetLock());
  // The rows each table of a database may hold: kRowsPerDatabase, past which global ids would
  // name rows of the next database. Tests lower it (clamped to 0..kRowsPerDatabase) to reach it.
  void SetRowLimit(int rows) REQUIRES(CBookStore::GetLock());

  // --- Documents and resources. A chapter is found by its DOI in the database FindDatabaseOfDoi
  // names; the request must be allowed to read it (MayReadChapter), else status::kNoRight. Its
  // text is the package entry named by the DOI's part after the first "/". Version and flag are
  // not read. ---

  // The resource of name (book DOI "/" entry name): without "#", ReadPackageResource. With "#"
  // and a part number (a text that is no number is part 0), that part of the entry
  // (FindResourcePart) in a new buffer owned by the caller; no bytes and length 0 for a negative
  // number, a missing entry or part or a damaged part table. mimeType "image/tif". 0; or
  // status::kBadParameter, nothing returned, as ReadPackageResource.
  int FetchResource(const CString& name, std::unique_ptr<BYTE[]>& bytes, int& length, CString& mimeType) override
      REQUIRES(CBookStore::GetLock());
  // The chapter's text with the hits of expression marked by WrapHitsWithIds, found the way its
  // type says (DocumentMarkingOfType; the word-marked type through the pack file's stored
  // converted text, ":sr_np" when expression holds "≮np=1≯", and its term table); the text
  // unmarked for an empty expression or another type. mimeType the row's "mime", chapterTitle
  // its "title", bookTitle the book's title. 0; status::kBadParameter for an unknown chapter,
  // a package that does not open or a missing or damaged chapter entry; status::kNoRight.
  int GetMarkedDocument(CServerRequest& request, const CString& chapterDoi, const CString& expression,
                        const CString& version, int flag, CString& text, CString& mimeType, CString& bookTitle,
                        CString& chapterTitle) override REQUIRES(CBookStore::GetLock());
  // HitListToBlob of exactly the hits GetMarkedDocument marks for the same chapter and
  // expression, in a new buffer owned by the caller, ids from 0 on every call; the blob of no
  // hits for an empty expression. 0, or the failures of GetMarkedDocument.
  int GetDocumentHits(CServerRequest& request, const CString& chapterDoi, const CString& expression,
                      const CString& version, std::unique_ptr<BYTE[]>& blob, int& length) override
      REQUIRES(CBookStore::GetLock());
  // The entry of a reference (chapter DOI, optionally ":" and a suffix, "B/C:s" reading entry
  // "C:s" of chapter "B/C") as text, unmarked; the chapter is the row of the DOI before ":".
  // Outputs and failures as GetMarkedDocument.
  int GetDocument(CServerRequest& request, const CString& chapterDoi, const CString& expression, const CString& version,
                  int flag, CString& text, CString& mimeType, CString& bookTitle, CString& chapterTitle) override
      REQUIRES(CBookStore::GetLock());

 private:
  // The chapter of chapterDoi (or reference, read up to its first ":") that the request may
  // read, with its open package: status::kOk, or the failure of the document operations.
  int OpenChapter(CServerRequest& request, const CString& reference, ChapterRow* row, CBookPackageReader* package)
      REQUIRES(CBookStore::GetLock());
  // OpenChapter, then the text of its entry and what its marking needs for expression.
  int ReadChapterSource(CServerRequest& request, const CString& chapterDoi, const CString& expression, ChapterRow* row,
                        CChapterSource* source) REQUIRES(CBookStore::GetLock());

  // Deletes what writes killed before their end left in the library's folders (the base folder,
  // storage/ and each folder in it): temporaries of replaced files and of created stores
  // (orvi::RemoveLeftTemporaries), when the base folder holds storage/. Open runs it first,
  // before it reads or writes anything of the library or refuses to start.
  void RemoveTemporariesOfKilledWrites() REQUIRES(CBookStore::GetLock());
  // Deletes the package files ("P_<row>.pkg", ".pkg2", ".image") of each listed database that
  // opens whose row no commit holds (beyond its rows, or deleted): what an import never committed,
  // or a delete's removal cut short, left. The image package of a deleted row goes to the side of
  // the book of that row's DOI instead when that book has none (a re-imported book's move after
  // its commit, cut short). Each folder changed is synced; failures are logged. Open runs it once
  // the databases are open, so no later book of those rows reads them.
  void RemoveStrayPackageFiles() REQUIRES(CBookStore::GetLock());
  // Where the image package of deleted book row row of metadata belongs: beside the package of
  // the live book of the row's DOI, when that book has no image package; else empty.
  CString ImageHomeOfDeletedRow(const CStoreTable& metadata, int row) REQUIRES(CBookStore::GetLock());
  // Records the fault of Open; 0.
  int Refuse(StoreFault kind, const CString& path, const StoreStatus& cause = {}) REQUIRES(CBookStore::GetLock());
  // Refuse for a database file at path that does not open, with the database set's cause: the
  // file it names (a table file beside it may be the one that failed), kUnreadable for a failure
  // of the file layer, kDamaged otherwise.
  int RefuseDatabase(const CString& path) REQUIRES(CBookStore::GetLock());
  // The first listed database, 1 included, whose file exists but does not open: its path, else empty.
  CString FindDamagedDatabase() REQUIRES(CBookStore::GetLock());
  // Database 1 as a first start killed before its end leaves it: made without both tables, or
  // not in dbinfo.xml. While no table of it holds a row, one without both tables is made anew
  // (its file and what it made beside deleted, MakeDatabaseFile) and an unlisted one is listed
  // (dbinfo.xml written as CreateDatabase writes it, the list read again). A database 1 holding
  // rows, one that does not open or a linked folder is left as it is (true). False when the
  // database or the list cannot be made.
  bool FinishFirstDatabase() REQUIRES(CBookStore::GetLock());
  // Makes the database file at path in folder and its two tables; false, with every file the
  // attempt made in folder removed again.
  bool MakeDatabaseFile(const CString& folder, const CString& path, const CString& name)
      REQUIRES(CBookStore::GetLock());
  // HitSectionsXml of the pairs; ChapterSectionsXml when not withCounts.
  CString SectionsXml(CServerRequest& request, const CIdValueList& entries, bool withCounts)
      REQUIRES(CBookStore::GetLock());
  // BookDoiListXml, with the titles when withTitles; the columns read are cached meanwhile.
  CString BookListOf(const CIntArray& bookIds, bool withTitles) REQUIRES(CBookStore::GetLock());
  // The live rows of the table of the database; 0 when it cannot be opened.
  int LiveRows(int databaseNumber, const CString& tableName) REQUIRES(CBookStore::GetLock());
  // AddBook's row, with data checked unless it is known to be well-formed.
  int AppendBookRow(int databaseNumber, const CString& doi, const CString& sortKey, const CString& classText,
                    CString data, bool dataKnownWellFormed, CString indexText, const CString& title)
      REQUIRES(CBookStore::GetLock());
  // Keeps cause (success for none), said of database n's file, as GetRowRefusal; answer.
  int KeepRowCause(int databaseNumber, const StoreStatus& cause, int answer) REQUIRES(CBookStore::GetLock());

  // The columns AddBook and AddChapter fill, in the order of these names.
  static std::vector<CString> BookRowColumnNames();
  static std::vector<CString> ChapterRowColumnNames();

  Confirmation m_confirmation GUARDED_BY(CBookStore::GetLock());
  CStoreFault m_openFault GUARDED_BY(CBookStore::GetLock());
  // The base folder whose stray package files this library removed at its first open there.
  CString m_strayPackagesRemovedIn GUARDED_BY(CBookStore::GetLock());
  int m_rowLimit GUARDED_BY(CBookStore::GetLock()) = kRowsPerDatabase;  // see SetRowLimit
  CRecordColumns m_bookColumns GUARDED_BY(CBookStore::GetLock()){BookRowColumnNames()};
  CRecordColumns m_chapterColumns GUARDED_BY(CBookStore::GetLock()){ChapterRowColumnNames()};
  CChapterIndexTexts m_chapterTexts
      GUARDED_BY(CBookStore::GetLock());  // AddChapter's, taken back from each row for their buffers
  // AddChapter's copies of the texts it is given, taken back from each row in the same way.
  struct ChapterRowTexts {
    CString doi;
    CString mimeType;
    CString title;
    CString classText;
  };
  ChapterRowTexts m_chapterRowTexts GUARDED_BY(CBookStore::GetLock());
};

// (total - live) x 1000 / max(total, 1) in 64-bit arithmetic, so that the rows of every database
// together never overflow; 0 for no rows. Pure; any thread.
int DeletedPermille(int64_t totalRows, int64_t liveRows);

// Makes CBookStore::GetInstance build a CLocalLibrary; called at start-up before the first
// GetInstance (and by tests). The current store, if any, stays. Any thread.
void InstallLocalLibrary();

// The process's store as the local library: null when there is no store or it is of another
// kind. Owned as GetInstance's store. Any thread (the calls are serialised).
CLocalLibrary* GetLocalLibrary();

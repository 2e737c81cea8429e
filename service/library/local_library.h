// CLocalLibrary: the book store over the local store folder, the one implementation of CBookStore.
//
// The base folder B holds storage/ (the database list dbinfo.xml and one folder per database,
// storage/dbBookN/ with dbBookN.storage and package/), mapping.xml, c_pmwt.xml and log/. Database
// n is always named "dbBook" + n, whatever the list says, and its tables are reached through the
// database set by that name.
//
// Threads: as CBookStore, every call runs under the store lock.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "service/library/book_store.h"
#include "service/library/chapter_hits.h"

class CLocalLibrary : public CBookStore {
 public:
  // Asks the user a yes/no question; true for yes.
  using Confirmation = std::function<bool(const CString& question)>;

  // The question Open asks when database 1 cannot be opened.
  static constexpr const char16_t* kCreateQuestion = u"打不开数据库，是否建立新的空数据库?";

  // Unopened: empty base folder, empty lists, nothing open, no confirmation (a question
  // answers no).
  CLocalLibrary() = default;

  // Installs the confirmation Open asks through; an empty function answers no.
  void SetConfirmation(Confirmation confirmation) { m_confirmation = std::move(confirmation); }

  // Closes every database, takes database's base folder (a separator appended), loads the
  // "PMWT" classes from its c_pmwt.xml unless a "PMWT" scheme is registered already, sets the log
  // folder to B/log/ and makes that folder, then opens the databases (OpenDatabases). When
  // database 1 does not open: with ask false answers 0 at once; with ask true asks kCreateQuestion
  // and answers 0 on no, else creates database 1 (CreateDatabase). Then reads mapping.xml and
  // empties the field captions. 1 when database 1 is usable, else 0. An empty base folder answers
  // 0 without touching a file or asking.
  int Open(const CDatabaseSpec& database, bool ask);

  // Reads the database list from dbinfo.xml, with the live row counts of each database's tables
  // (0 for a table that cannot be opened), and opens database 1. 1 when it is open, else 0; a
  // missing or damaged dbinfo.xml gives an empty list.
  int OpenDatabases() override;
  // Creates database n (1..kMaxDatabaseNumber) in the store's base folder (database's texts are
  // not read: the name comes from the number): the folders storage/dbBookN and its package/
  // (storage/ must exist: it is never made), the database file, the tables "metadata" and
  // "content" in that order. An existing database file is never replaced. Then a listed n gets
  // its counts set to 0 (1); an unlisted n of 1 gets dbinfo.xml written with its one item and
  // the answer of OpenDatabases; any other unlisted n is appended with an empty description and
  // 0 counts, dbinfo.xml left as it is (1). 0 on failure, with the list and dbinfo.xml unchanged
  // (made folders stay; the files of a half-made database are removed).
  int CreateDatabase(int databaseNumber, const CDatabaseSpec& database) override;
  // Closes database n, deletes every file below storage/dbBookN (a real folder, never a link)
  // and creates it again empty (CreateDatabase); empties the search-result cache. True when the
  // new database was created; false when n is not a database number, the store is not open,
  // a file could not be deleted or the creation failed.
  bool RecreateDatabase(int databaseNumber);
  // Closes every open database; 1.
  int CloseDatabases() override;

  // The database list as read by OpenDatabases and changed by CreateDatabase since. Valid until
  // the next such call.
  const std::vector<CDatabaseInfo>& GetDatabaseList() const { return m_databaseList; }
  // DatabaseListXml (database_list.h) of the database list.
  CString DatabaseListXml() const;
  // The largest database number of the list; 0 when it is empty.
  int GetMaxDatabaseId() const;
  // One past the last chapter id of the highest listed database m: (m - 1) x kRowsPerDatabase
  // plus the rows of its "content" table, deleted rows included; 0 when the list is empty or that
  // table cannot be opened.
  int GetChapterIdLimit();

  // Replaces the mapping list with the entries of the mapping file at path (book_file_mapping.h).
  void LoadMappingFile(const CString& path);
  // The first mapping entry of id (letter case matters); empty texts and media 0 when none.
  CMappingEntry FindMappingEntry(const CString& id) const;

  // --- Documents and resources. A chapter is found by its DOI in the database FindDatabaseOfDoi
  // names; the request must be allowed to read it (MayReadChapter), else status::kNoRight. Its
  // text is the package entry named by the DOI's part after the first "/". Version and flag are
  // not read. ---

  // The resource of name (book DOI "/" entry name): without "#", ReadPackageResource. With "#"
  // and a part number (a text that is no number is part 0), that part of the entry
  // (FindResourcePart) in a new buffer owned by the caller; no bytes and length 0 for a negative
  // number, a missing entry or part or a damaged part table. mimeType "image/tif". 0; or
  // status::kBadParameter, nothing returned, as ReadPackageResource.
  int FetchResource(const CString& name, std::unique_ptr<BYTE[]>& bytes, int& length, CString& mimeType) override;
  // The chapter's text with the hits of expression marked by WrapHitsWithIds, found the way its
  // type says (DocumentMarkingOfType; the word-marked type through the pack file's stored
  // converted text, ":sr_np" when expression holds "≮np=1≯", and its term table); the text
  // unmarked for an empty expression or another type. mimeType the row's "mime", chapterTitle
  // its "title", bookTitle the book's title. 0; status::kBadParameter for an unknown chapter,
  // a package that does not open or a missing or damaged chapter entry; status::kNoRight.
  int GetMarkedDocument(CServerRequest& request, const CString& chapterDoi, const CString& expression,
                        const CString& version, int flag, CString& text, CString& mimeType, CString& bookTitle,
                        CString& chapterTitle) override;
  // HitListToBlob of exactly the hits GetMarkedDocument marks for the same chapter and
  // expression, in a new buffer owned by the caller, ids from 0 on every call; the blob of no
  // hits for an empty expression. 0, or the failures of GetMarkedDocument.
  int GetDocumentHits(CServerRequest& request, const CString& chapterDoi, const CString& expression,
                      const CString& version, std::unique_ptr<BYTE[]>& blob, int& length) override;
  // The entry of a reference (chapter DOI, optionally ":" and a suffix, "B/C:s" reading entry
  // "C:s" of chapter "B/C") as text, unmarked; the chapter is the row of the DOI before ":".
  // Outputs and failures as GetMarkedDocument.
  int GetDocument(CServerRequest& request, const CString& chapterDoi, const CString& expression, const CString& version,
                  int flag, CString& text, CString& mimeType, CString& bookTitle, CString& chapterTitle) override;

  // --- Not built yet: these answer as a store that holds no book. ---
  CString HitSectionsXml(CServerRequest& request, const CIdValueList& hits) override;
  CString ChapterSectionsXml(CServerRequest& request, const CIntArray& chapterIds) override;
  CString MetadataListXml(CServerRequest& request, const CIntArray& bookIds) override;
  std::unique_ptr<CBitSet> SelectBooks(int databaseNumber, CServerRequest& request) override;
  int GetBookIdByDoi(const CString& doi) override;
  int GetBookIdInDatabase(int databaseNumber, const CString& doi) override;
  int GetBookIdAndTitle(int databaseNumber, const CString& doi, CString& title) override;
  CString GetBookDataByDoi(int databaseNumber, const CString& doi) override;
  int AddChapter(int databaseNumber, const CString& doi, const CString& mimeType, const CString& classText,
                 const CString& position, const CString* markup, int metadataId, const CString& title) override;
  int DeleteBook(int databaseNumber, const CString& doi) override;
  int AddBook(int databaseNumber, const CString& doi, const CString& sortKey, const CString& classText,
              const CString& data, const CString& further, const CString& indexText, const CString& title) override;
  int RebuildSortOrder(int databaseNumber) override;

 private:
  // The chapter of chapterDoi (or reference, read up to its first ":") that the request may
  // read, with its open package: status::kOk, or the failure of the document operations.
  int OpenChapter(CServerRequest& request, const CString& reference, ChapterRow* row, CBookPackageReader* package);
  // OpenChapter, then the text of its entry and what its marking needs for expression.
  int ReadChapterSource(CServerRequest& request, const CString& chapterDoi, const CString& expression,
                        ChapterRow* row, CChapterSource* source);

  // Makes the database file at path in folder and its two tables; false, with every file the
  // attempt made in folder removed again.
  bool MakeDatabaseFile(const CString& folder, const CString& path, const CString& name);
  // The live rows of the table of the database; 0 when it cannot be opened.
  int LiveRows(int databaseNumber, const CString& tableName);

  Confirmation m_confirmation;
};

// Makes CBookStore::GetInstance build a CLocalLibrary; called at start-up before the first
// GetInstance (and by tests). The current store, if any, stays. Any thread.
void InstallLocalLibrary();

// The process's store as the local library: null when there is no store or it is of another
// kind. Owned as GetInstance's store. Any thread (the calls are serialised).
CLocalLibrary* GetLocalLibrary();

// CFullTextIndex: one segment of the full-text index of a table column. Each row's text becomes
// a run of term positions (one per character, tag marks beside them), every term keeps the list
// of its positions in a postings store, and a position table says which run is which row. It
// answers queries through the term-source interface. Everything lives in one kind-2 container
// "<name without extension>.data": the header item named after the index
// (full_text_index_header.h), a position table, a term string table and, for the container back
// end, the postings store; the folder and file back ends keep the postings beside it.
//
// Positions: a document's stored start is the running total before it (an empty position), its
// characters stand at start + 1 .. start + count (the end position), the next document starts
// at end + 2. Marks of a start tag stand at the next character, those of an end tag after the
// last character, so the closing tag of a text lies at end + 1. The term-source limit is the
// last document's end + 2, beyond every posting.
//
// Postings added since the last Flush sit in a memory buffer: they are not searchable yet
// (their documents already count in the position table) and Close drops them. Flush is the
// commit point: after a crash the index reopens with what its last completed Flush held.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "common/int_array.h"
#include "platform/cstring.h"
#include "platform/mutex.h"
#include "storage/containers/item_store.h"
#include "storage/fulltext/document_start_index.h"
#include "storage/fulltext/full_text_index_header.h"
#include "storage/fulltext/indexable_text.h"
#include "storage/fulltext/position_table.h"
#include "storage/fulltext/posting_buffer.h"
#include "storage/fulltext/posting_store.h"
#include "storage/fulltext/punctuation_mode.h"
#include "storage/fulltext/query_parser.h"
#include "storage/fulltext/string_table.h"
#include "storage/fulltext/tagged_text_reader.h"
#include "storage/fulltext/term_source.h"

// How an opened index reads the texts it is fed (a different thing from PunctuationMode).
enum class AnalyserMode : int32_t {
  kNone = 0,       // no analyser: the index can be searched but not fed
  kPlainText = 1,  // the tags "pb", "bb", "lb", "sb" and "dec" are skipped
  kXml = 2,        // no tag is skipped
};

// A matching row and its number of matches (0 where the query gives no count).
struct CRowCount {
  int32_t row = 0;
  int32_t count = 0;

  bool operator==(const CRowCount&) const = default;
};

// One writer at a time feeds, flushes and searches an index (the callers' store lock); only
// GetTermNode takes the index's own lock, around the node cache.
class CFullTextIndex final : public CTermSource {
 public:
  // Flush runs by itself once the buffer holds this many 64 KB chunks.
  static constexpr size_t kAutoFlushChunks = 2048;

  CFullTextIndex() = default;
  ~CFullTextIndex() override;
  CFullTextIndex(const CFullTextIndex&) = delete;
  CFullTextIndex& operator=(const CFullTextIndex&) = delete;

  // Makes a new, empty index named indexName (at most MAX_ITEM_NAME_LENGTH units, with no "/",
  // "\" or NUL, not "." or "..") in the container beside path (path's folder, the name without
  // its extension, ".data"), which is made when missing; the postings go where the flags say
  // (posting_store_factory.h; path is the segment's path). The id of the header item; -1 for a
  // bad name, a container that does not open, a name it already holds or a failed write. Any
  // thread, for a container no index has open.
  static int Create(uint32_t flags, const CString& indexName, const CString& path);

  // Opens the index in its own container JoinPath(folder, name without extension + ".data"),
  // which the index then owns; a container the file layer refuses to open for writing (a
  // read-only library) is opened with OPEN_READ, and every change of the index then fails. 1 on
  // success; 0 on failure (see Open), nothing kept open.
  int OpenFile(const CString& indexName, AnalyserMode mode, const CString& folder);
  // Opens the index held by store (borrowed: it must outlive the index or its Close), its
  // postings at JoinPath(folder, indexName) for the folder and file back ends. An open index
  // is closed first. 1 on success, every term's list cut back to the positions of the table's
  // documents (see Flush); 0 for a bad name or mode, a missing header item, a wrong magic, a
  // table or store that does not open, a header whose running total disagrees with the
  // position table, or a list that cannot be read or cut; the index is then closed.
  int Open(CItemStore* store, const CString& indexName, AnalyserMode mode, const CString& folder);
  // Why the last OpenFile or Open failed, naming the index and what of it failed (with the
  // store's cause below it: operation, path, errno), or the first failed Flush since; success
  // otherwise. Kept through Close.
  const StoreStatus& status() const { return m_status; }

  // Indexes one row's text as the next document and returns the row id. -1, with nothing
  // changed, when the index is not open, has no analyser, a Flush has failed since it was
  // opened, or the document would take positions past INT32_MAX - 1 (a tag name met for the
  // first time joins the term string table even then). -1 also when a term's stored list
  // already runs past the document's positions (a damaged store): the index then takes
  // nothing more, as after a failed Flush.
  int32_t AddDocument(int32_t row, std::u16string_view text);

  // Commits what was added since the last Flush: the position table, the term string table,
  // the postings (with their skip tables), the header, then the container. Drops the node
  // cache. 1 on success; 0 when nothing was added since the last Flush, when not open, or when
  // a write failed: the index then takes no more documents until it is opened again, and what
  // is on disk is what the last completed Flush left. After a kill, Open cuts the lists back to
  // the committed documents; the first Flush stores that cut before it appends.
  int Flush();

  // The rows of the documents that match the query, parsed in mode, in ascending document
  // order; empty when the query does not parse. Owned by the caller. With failure, *failure
  // then says why a query did not parse (see ParseQuery); it is left alone when not open.
  CIntArray SearchRows(std::u16string_view query, PunctuationMode mode, CQueryParseFailure* failure = nullptr);
  // The same documents with their match counts.
  std::vector<CRowCount> SearchRowPairs(std::u16string_view query, PunctuationMode mode,
                                        CQueryParseFailure* failure = nullptr);
  // What the last search met in the lists it read: success, or the first list that broke off
  // or could not be read (CPositionSource::status), whose documents from there on it could not
  // find. Any thread that may search.
  StoreStatus SearchStatus() EXCLUDES(m_nodeMutex);
  // 1 for every row.
  int HasRow(int32_t /*row*/) const { return 1; }

  // Releases everything; documents added since the last Flush are lost. An owned container is
  // closed. 1, or 0 when closing the owned container failed. Safe to call when closed.
  int Close();

  bool IsOpen() const { return m_postings != nullptr; }
  const CFullTextIndexHeader& GetHeader() const { return m_header; }
  const CPositionTable& GetPositionTable() const { return m_table; }
  // The postings store, or null when closed; for checks and tests.
  CPostingStore* GetPostingStore() const { return m_postings.get(); }

  // CTermSource. GetTermNode takes the index's lock; the rest read state that only the writer
  // changes.
  // The cursor of the term, owned by the node cache, with its use count raised; made on a miss
  // whatever create says (a term with no postings gets a cursor exhausted at once).
  CPositionSource* GetTermNode(int32_t termId, bool create) override EXCLUDES(m_nodeMutex);
  // The stored start of the document; -1 outside the table.
  int32_t GetDocumentStart(int document) override;
  // From hint on, the last document whose start is at or before position; the document count
  // for a position at or past the limit.
  int FindDocument(int hint, int32_t position) override;
  CDocumentSpan FindDocumentSpan(int hint, int32_t position) override;
  // Through the start index, whose entries are read first and the starts they lead to fetched
  // ahead of their look-ups.
  size_t KeepInDocuments(int32_t* starts, size_t count, int32_t length, int* documents) override;
  int GetLastDocument() override;
  // The last document's end + 2; 0 with no documents.
  int32_t GetEndPosition() override;
  // The tag name's id in the term string table; -1 when absent.
  int32_t GetStringId(std::u16string_view text) override;
  uint32_t GetFlags() override { return m_header.flags; }
  // Bytes of stored postings of the term; 0 when absent or closed.
  int32_t GetTermSize(int32_t termId) override;

 private:
  // The node cache, which only the holder of m_nodeMutex touches.
  CTermNodeCache& NodeCache() REQUIRES(m_nodeMutex) { return m_nodeCache; }
  void SweepNodes() EXCLUDES(m_nodeMutex);
  void ClearNodes() EXCLUDES(m_nodeMutex);
  // Posts the document's codes and the marks of its non-empty elements.
  bool PostDocument(const CIndexableText& text, int32_t start);
  // Cuts every term's list back to its positions below limit (the folder and file back ends
  // commit before the container does, so a kill between the two leaves lists that run past
  // the committed documents). True on success.
  bool CutPostingsTo(CPostingStore* postings, int64_t limit);
  // Writes the position table, the string table and the header into new items in place of
  // the old ones. True on success.
  bool CommitTables();
  // Parses the query against this index (setting *failure, when given, as ParseQuery does) and
  // calls next(expression, d) from d = -1 on, each time with the document it answered, until it
  // answers none after d.
  template <class NextFound>
  void Search(std::u16string_view query, PunctuationMode mode, CQueryParseFailure* failure, const NextFound& next);
  // Keeps why an open failed as m_status: below with what said of it, or a failure of the kind
  // saying what when below is success; the index named. 0, for Open to return.
  int RefuseOpen(const StoreStatus& below, StoreStatusKind kind, const CString& what, const CString& indexName);

  CMutex m_nodeMutex;
  std::unique_ptr<CItemStore> m_ownedStore;
  CItemStore* m_store = nullptr;
  int m_headerId = -1;
  CFullTextIndexHeader m_header;
  CPositionTable m_table;
  // Follows m_table, for FindDocument.
  CDocumentStartIndex m_startIndex;
  CStringTable m_strings;
  std::unique_ptr<CPostingStore> m_postings;
  std::unique_ptr<CPostingBuffer> m_buffer;
  std::unique_ptr<CTaggedTextReader> m_reader;
  CIndexableText m_text;  // the last document read, kept for its capacity
  // PostDocument's marks and the positions of the open ones, kept for their capacity.
  std::vector<int32_t> m_marks;
  std::vector<size_t> m_openMarks;
  bool m_failed = false;
  // Lists were cut at Open, and no Flush has stored the cut yet.
  bool m_cutPending = false;
  StoreStatus m_status;
  // The sources handed out since the last sweep, so that a search can ask them how their
  // lists ended; they live in the cache until the next sweep.
  std::vector<CPositionSource*> m_handedOut GUARDED_BY(m_nodeMutex);
  StoreStatus m_searchStatus GUARDED_BY(m_nodeMutex);
};

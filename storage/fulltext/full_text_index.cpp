#include "storage/fulltext/full_text_index.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <utility>

#include "common/file_util.h"
#include "common/path_pieces.h"
#include "common/status_codes.h"
#include "storage/fulltext/posting_store_factory.h"
#include "storage/fulltext/query_parser.h"
#include "storage/fulltext/term_cursor.h"
#include "storage/fulltext/varint.h"
#include "storage/fulltext/whole_item.h"

namespace {

// The tags a plain-text column's analyser leaves out.
const std::vector<CString>& PlainTextSkippedTags() {
  static const std::vector<CString> tags = {u"pb", u"bb", u"lb", u"sb", u"dec"};
  return tags;
}

// A name that becomes an item name and a piece of a path without leaving its folder.
bool IsUsableIndexName(const CString& name) {
  if (name.IsEmpty() || name.GetLength() > MAX_ITEM_NAME_LENGTH) return false;
  if (name == u"." || name == u"..") return false;
  for (char16_t unit : name.view()) {
    if (unit == 0 || IsPathSeparator(unit)) return false;
  }
  return true;
}

// The part of path before its last separator; empty when it has none.
CString FolderOf(const CString& path) {
  const std::vector<int> separators = FindBackslashes(path);
  return separators.empty() ? CString() : path.Left(separators.back());
}

CString ContainerPath(const CString& folder, const CString& indexName) {
  return JoinPath(folder, GetFileTitle(indexName) + u".data");
}

constexpr int kContainerOpenFlags = OPEN_READWRITE | OPEN_COMMIT;
// A container whose opening for writing the file layer refuses (a read-only library) is read.
constexpr int kReadOnlyContainerOpenFlags = OPEN_READ;

// The documents after the hint that FindDocument tries before its start index: as many as the
// start index counts at once.
constexpr int kNearDocuments = CDocumentStartIndex::kScanStarts;

// The first bytes of a list (varint deltas from 0) whose positions all lie below limit, and
// the last of those positions; {0, 0} when none does. Damage ends the list, as for cursors.
struct CListPrefix {
  int32_t size = 0;
  int32_t value = 0;
};

CListPrefix PrefixBelow(const std::vector<uint8_t>& list, int32_t limit) {
  CListPrefix prefix;
  int64_t position = 0;
  for (size_t at = 0; at < list.size();) {
    uint32_t delta = 0;
    const int length = ReadVarint(list.data() + at, list.size() - at, &delta);
    position += delta;
    if (length == 0 || position >= limit) break;
    at += static_cast<size_t>(length);
    prefix = {static_cast<int32_t>(at), static_cast<int32_t>(position)};
  }
  return prefix;
}

// The span of document (below count) among the starts: its characters end two positions before
// the next document's start, or before end for the last document.
CDocumentSpan SpanInStarts(const int32_t* starts, int count, int32_t end, int document) {
  const int32_t next = document + 1 < count ? starts[document + 1] : end;
  return {document, starts[document], next - 2};
}

}  // namespace

CFullTextIndex::~CFullTextIndex() { Close(); }

int CFullTextIndex::Create(uint32_t flags, const CString& indexName, const CString& path) {
  if (!IsUsableIndexName(indexName)) return status::kFailed;
  const CString containerPath = ContainerPath(FolderOf(path), indexName);
  if (!FileExists(containerPath) && !CreateItemStoreFile(STORE_KIND_SEGMENTED, containerPath)) return status::kFailed;
  std::unique_ptr<CItemStore> store = NewItemStore(STORE_KIND_SEGMENTED);
  if (!store->Open(containerPath, kContainerOpenFlags)) return status::kFailed;
  if (store->IdOfName(indexName) >= 0) return status::kFailed;

  CFullTextIndexHeader header;
  header.name = indexName;
  header.flags = flags;
  const int headerItem = store->AddNamedItem(indexName, 0);
  header.positionTableItem = store->AddItem(0);
  header.stringTableItem = store->AddItem(0);
  header.postingsItem = store->AddItem(0);
  if (headerItem < 0 || header.positionTableItem < 0 || header.stringTableItem < 0 || header.postingsItem < 0) {
    return status::kFailed;
  }
  CPositionTable table;
  CStringTable strings;
  // The header last: an index whose creation was cut short has none and does not open.
  const bool made = CreatePostingStore(flags, store.get(), header.postingsItem, path) &&
                    table.Create(store.get(), header.positionTableItem) &&
                    strings.Create(store.get(), header.stringTableItem) &&
                    WriteWholeItem(store.get(), headerItem, EncodeFullTextIndexHeader(header));
  if (!made || !store->Flush() || !store->Close()) return status::kFailed;
  return headerItem;
}

int CFullTextIndex::OpenFile(const CString& indexName, AnalyserMode mode, const CString& folder) {
  Close();
  m_status = StoreStatus();
  if (!IsUsableIndexName(indexName)) return RefuseOpen({}, StoreStatusKind::kRefused, u"name not usable", indexName);
  std::unique_ptr<CItemStore> store = NewItemStore(STORE_KIND_SEGMENTED);
  const CString containerPath = ContainerPath(folder, indexName);
  if (!store->Open(containerPath, kContainerOpenFlags)) {
    const StoreStatus refused = store->status();
    if (!refused.RefusesWriting()) return RefuseOpen(refused, StoreStatusKind::kIo, u"container", indexName);
    store = NewItemStore(STORE_KIND_SEGMENTED);
    if (!store->Open(containerPath, kReadOnlyContainerOpenFlags)) {
      return RefuseOpen(store->status(), StoreStatusKind::kIo, u"container", indexName);
    }
  }
  if (!Open(store.get(), indexName, mode, folder)) return 0;
  m_ownedStore = std::move(store);
  return 1;
}

int CFullTextIndex::RefuseOpen(const StoreStatus& below, StoreStatusKind kind, const CString& what,
                               const CString& indexName) {
  const StoreStatus cause = below.ok() ? StoreStatus::Failure(kind, what) : below.At(what);
  m_status = cause.At(FormatText(u"full-text index '%s'", indexName));
  return 0;
}

int CFullTextIndex::Open(CItemStore* store, const CString& indexName, AnalyserMode mode, const CString& folder) {
  Close();
  m_status = StoreStatus();
  if (!store || !IsUsableIndexName(indexName)) {
    return RefuseOpen({}, StoreStatusKind::kRefused, u"no store, or name not usable", indexName);
  }
  if (mode != AnalyserMode::kNone && mode != AnalyserMode::kPlainText && mode != AnalyserMode::kXml) {
    return RefuseOpen({}, StoreStatusKind::kRefused, u"analyser mode not known", indexName);
  }
  const auto damaged = [&](const CString& what) {
    return RefuseOpen(store->status(), StoreStatusKind::kDamaged, what, indexName);
  };
  const int headerId = store->IdOfName(indexName);
  std::unique_ptr<CStream> headerItem = store->OpenItem(headerId);
  if (!headerItem) return damaged(u"no header item");
  uint8_t bytes[FULLTEXT_HEADER_BYTES];
  if (headerItem->ReadAt(0, bytes, FULLTEXT_HEADER_BYTES) != FULLTEXT_HEADER_BYTES) {
    return damaged(u"header item cannot be read whole");
  }
  CFullTextIndexHeader header;
  if (!DecodeFullTextIndexHeader(bytes, sizeof bytes, &header)) return damaged(u"header damaged");
  if (!m_table.Open(store, header.positionTableItem)) return damaged(u"position table damaged");
  // The running total follows from the table: the last end + 2, or 0 with no document.
  const int64_t total = m_table.GetDocumentCount() > 0 ? int64_t{m_table.GetEndPosition()} + 2 : 0;
  if (total != header.runningTotal || total >= INT32_MAX) {
    return damaged(FormatText(u"header's running total %d disagrees with the position table's %d",
                              static_cast<int>(header.runningTotal), static_cast<int>(total)));
  }
  if (!m_strings.Open(store, header.stringTableItem)) return damaged(u"term string table damaged");
  std::unique_ptr<CPostingStore> postings =
      OpenPostingStore(header.flags, store, this, header.postingsItem, JoinPath(folder, indexName));
  if (!postings) return damaged(u"postings damaged or missing");
  if (!CutPostingsTo(postings.get(), total)) {
    StoreStatus below = postings->PostingReadStatus();
    below.Keep(store->status());
    return RefuseOpen(below, StoreStatusKind::kIo, u"postings cannot be cut back to the last flush", indexName);
  }

  m_store = store;
  m_headerId = headerId;
  m_header = std::move(header);
  m_postings = std::move(postings);
  if (mode != AnalyserMode::kNone) {
    m_reader = std::make_unique<CTaggedTextReader>(&m_strings, false);
    if (mode == AnalyserMode::kPlainText) m_reader->SetSkippedTags(PlainTextSkippedTags());
  }
  return 1;
}

bool CFullTextIndex::CutPostingsTo(CPostingStore* postings, int64_t limit) {
  m_cutPending = false;
  std::vector<uint8_t> list;
  for (int i = 0; i < postings->GetEntryCount(); ++i) {
    const CPostingEntry entry = postings->GetEntry(i);
    // Skip tables are cut with their lists.
    if (entry.key >= SKIP_TABLE_KEY_LIMIT || entry.value < limit) continue;
    if (entry.size > 0 && !postings->GetEntryData(i, &list)) return false;
    const CListPrefix prefix = entry.size > 0 ? PrefixBelow(list, static_cast<int32_t>(limit)) : CListPrefix();
    if (prefix.size == entry.size && prefix.value == entry.value) continue;
    if (!postings->CutList(entry.key, prefix.size, prefix.value)) return false;
    m_cutPending = true;
  }
  return true;
}

bool CFullTextIndex::PostDocument(const CIndexableText& text, int32_t start) {
  // Positions below have been checked to stay below INT32_MAX.
  bool posted = m_buffer->AddRun(text.codes, start + 1);
  // A start tag and its end tag at one position enclose nothing: neither is posted. Only marks
  // at one position can cancel, so the stack holds the open marks of the current position.
  std::vector<int32_t>& marks = m_marks;
  marks.clear();
  std::vector<size_t>& open = m_openMarks;
  open.clear();
  int32_t openAt = INT32_MIN;
  for (const CTagMark& mark : text.tagMarks) {
    if (mark.position > openAt) open.clear();
    openAt = mark.position;
    marks.push_back(mark.code);
    if (mark.code & 1) {
      open.push_back(marks.size() - 1);
      continue;
    }
    for (size_t k = open.size(); k-- > 0;) {
      if (marks[open[k]] != mark.code + 1) continue;
      marks[open[k]] = 0;
      marks.back() = 0;
      open.erase(open.begin() + static_cast<std::ptrdiff_t>(k));
      break;
    }
  }
  for (size_t i = 0; i < marks.size(); ++i) {
    if (marks[i] != 0) posted &= m_buffer->Add(marks[i], start + text.tagMarks[i].position + 1);
  }
  return posted;
}

int32_t CFullTextIndex::AddDocument(int32_t row, std::u16string_view text) {
  if (!m_reader || m_failed) return status::kFailed;
  m_reader->Read(&m_text, text, PunctuationMode::kKeep, false);
  const int64_t count = static_cast<int64_t>(m_text.codes.size());
  const int32_t start = m_header.runningTotal;
  // The limit (the new running total) and an exhausted cursor's answer above it stay int32.
  if (start + count + 2 >= INT32_MAX) return status::kFailed;
  for (const CTagMark& mark : m_text.tagMarks) {
    if (mark.position < 0 || mark.position > count) return status::kFailed;
  }
  if (!m_buffer) m_buffer = std::make_unique<CPostingBuffer>(m_postings.get());
  m_table.AddDocument(row, start, static_cast<int32_t>(count));
  m_header.runningTotal = static_cast<int32_t>(start + count + 2);
  if (!PostDocument(m_text, start)) {
    m_failed = true;  // a term's stored list runs past the table: the store does not fit it
    return status::kFailed;
  }
  if (m_buffer->ChunkCount() >= kAutoFlushChunks) Flush();
  return row;
}

bool CFullTextIndex::CommitTables() {
  // Items are written in place, and a container's flush is its only commit point: so the
  // tables and the header go into new items, and the old ones are deleted, which the container
  // carries out at the same commit. A kill before it leaves the old items as they were.
  const int tableItem = m_store->AddItem(0);
  const int stringItem = m_store->AddItem(0);
  if (tableItem < 0 || stringItem < 0 || !WriteWholeItem(m_store, tableItem, m_table.ToBytes()) ||
      !WriteWholeItem(m_store, stringItem, m_strings.ToImage())) {
    return false;
  }
  CFullTextIndexHeader header = m_header;
  header.positionTableItem = tableItem;
  header.stringTableItem = stringItem;
  header.postingsItem = m_postings->GetItemId();
  if (!m_store->DeleteItem(m_headerId)) return false;
  const int headerId = m_store->AddNamedItem(header.name, 0);
  if (headerId < 0 || !WriteWholeItem(m_store, headerId, EncodeFullTextIndexHeader(header))) return false;
  m_headerId = headerId;
  m_store->DeleteItem(m_header.positionTableItem);
  m_store->DeleteItem(m_header.stringTableItem);
  m_header = std::move(header);
  return true;
}

int CFullTextIndex::Flush() {
  if (!m_postings || !m_buffer) return 0;
  ClearNodes();  // cursors hold the lists as they were
  // Lists cut back at Open still run on in the store's own committed state, which a kill
  // during the appends below would leave: the cut is stored before anything is written past it.
  bool written = !m_failed && (!m_cutPending || m_postings->Flush()) && m_buffer->WriteTo(m_postings.get()) &&
                 m_postings->Flush() && CommitTables();
  m_cutPending = false;
  m_buffer.reset();
  written = written && m_store->Flush();
  if (!written) {
    m_failed = true;
    StoreStatus below = m_postings->BackEndStatus();
    below.Keep(m_store->status());
    m_status.Keep(FailureBelow(below, StoreStatusKind::kIo, u"the index cannot be written"));
  }
  return written ? 1 : 0;
}

void CFullTextIndex::SweepNodes() {
  CMutexLock lock(m_nodeMutex);
  m_handedOut.clear();
  m_searchStatus = StoreStatus();
  NodeCache().SweepUnused();
}

void CFullTextIndex::ClearNodes() {
  CMutexLock lock(m_nodeMutex);
  m_handedOut.clear();
  NodeCache().Clear();
}

StoreStatus CFullTextIndex::SearchStatus() {
  CMutexLock lock(m_nodeMutex);
  for (CPositionSource* source : m_handedOut) m_searchStatus.Keep(source->status());
  return m_searchStatus;
}

template <class NextFound>
void CFullTextIndex::Search(std::u16string_view query, PunctuationMode mode, CQueryParseFailure* failure,
                            const NextFound& next) {
  if (!m_postings) return;
  SweepNodes();
  std::unique_ptr<CQueryExpr> expression = ParseQuery(query, this, mode, failure);
  if (!expression) return;
  const int last = GetLastDocument();
  // Every answer lies after the one before; one that does not would repeat for ever.
  for (int d = -1;;) {
    const int found = next(expression.get(), d);
    if (found <= d || found > last) return;
    d = found;
  }
}

CIntArray CFullTextIndex::SearchRows(std::u16string_view query, PunctuationMode mode, CQueryParseFailure* failure) {
  std::vector<int32_t> rows;
  Search(query, mode, failure, [&](CQueryExpr* expression, int d) {
    const int found = expression->NextDocument(d);
    if (found > d && found <= GetLastDocument()) rows.push_back(found);
    return found;
  });
  // All at once: mostly the identity, which takes no look at any of them.
  m_table.MapDocumentsToRows(&rows);
  return CIntArray(rows);
}

std::vector<CRowCount> CFullTextIndex::SearchRowPairs(std::u16string_view query, PunctuationMode mode,
                                                      CQueryParseFailure* failure) {
  std::vector<CRowCount> rows;
  Search(query, mode, failure, [&](CQueryExpr* expression, int d) {
    const CDocumentCount found = expression->NextDocumentCount(d);
    if (found.document > d && found.document <= GetLastDocument()) {
      rows.push_back({m_table.DocumentToRow(found.document), found.count});
    }
    return found.document;
  });
  return rows;
}

int CFullTextIndex::Close() {
  m_buffer.reset();
  ClearNodes();
  m_reader.reset();
  m_postings.reset();
  m_headerId = -1;
  m_table = CPositionTable();
  m_startIndex.Clear();
  m_strings = CStringTable();
  m_header = CFullTextIndexHeader();
  m_store = nullptr;
  m_failed = false;
  m_cutPending = false;
  int closed = 1;
  if (m_ownedStore) {
    closed = m_ownedStore->Close();
    m_ownedStore.reset();
  }
  return closed;
}

CPositionSource* CFullTextIndex::GetTermNode(int32_t termId, bool /*create*/) {
  CMutexLock lock(m_nodeMutex);
  CPositionSource* source = NodeCache().Find(termId);
  if (!source) {
    std::unique_ptr<CPositionSource> cursor;
    if (m_postings) {
      cursor = m_postings->NewCursor(termId);
    } else {
      cursor = std::make_unique<CTermCursor>(nullptr, -1, termId, GetEndPosition(), 0);
    }
    source = NodeCache().Insert(std::move(cursor));
  }
  m_handedOut.push_back(source);
  return source;
}

int32_t CFullTextIndex::GetDocumentStart(int document) { return m_table.GetDocumentStart(document); }

int CFullTextIndex::FindDocument(int hint, int32_t position) {
  const int count = m_table.GetDocumentCount();
  if (count == 0 || position >= GetEndPosition()) return count;
  // Never below the hint: the search goes on from it. Searches move on a few documents at a
  // time, so the starts after the hint, one cache line of them, come before the start index,
  // whose lookups miss the cache in a table of millions of documents.
  int document = std::min(std::max(hint, 0), count - 1);
  // A position buckets of the start index away is past the documents after the hint: the
  // start index answers it with no look at them.
  if (int64_t{position} - m_table.GetDocumentStart(document) >= (int64_t{2} << CDocumentStartIndex::kBucketShift)) {
    return std::max(document, m_startIndex.Find(m_table, position));
  }
  const int near = std::min(document + kNearDocuments, count - 1);
  // One look at the last of them tells whether the position lies past them.
  if (m_table.GetDocumentStart(near) <= position) return std::max(near, m_startIndex.Find(m_table, position));
  // The starts after the hint are ascending and the last of them lies past the position: the
  // document is the hint and those at or before it, counted at once.
  if (near - document == kNearDocuments) {
    return near - CDocumentStartIndex::CountPast(m_table.GetStarts().data() + document + 1, position);
  }
  while (document < near && m_table.GetDocumentStart(document + 1) <= position) ++document;
  return document;
}

CDocumentSpan CFullTextIndex::FindDocumentSpan(int hint, int32_t position) {
  const int document = FindDocument(hint, position);
  const int count = m_table.GetDocumentCount();
  if (document >= count) return CDocumentSpan{document};
  // The starts FindDocument has just read.
  return SpanInStarts(m_table.GetStarts().data(), count, GetEndPosition(), document);
}

size_t CFullTextIndex::KeepInDocuments(int32_t* starts, size_t count, int32_t length, int* documents) {
  return m_startIndex.KeepInDocuments(m_table, GetEndPosition(), starts, count, length, documents);
}

int CFullTextIndex::GetLastDocument() { return m_table.GetDocumentCount() - 1; }

int32_t CFullTextIndex::GetEndPosition() { return m_table.GetDocumentCount() > 0 ? m_table.GetEndPosition() + 2 : 0; }

int32_t CFullTextIndex::GetStringId(std::u16string_view text) { return m_strings.Lookup(text); }

int32_t CFullTextIndex::GetTermSize(int32_t termId) { return m_postings ? m_postings->GetTermSize(termId) : 0; }

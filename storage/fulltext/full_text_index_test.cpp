// The full-text segment's write path and term source: position numbering, element marks,
// flush and reopen, failures below Flush, and searching rows.
#include "storage/fulltext/full_text_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "common/status_codes.h"
#include "storage/fulltext/full_text_index_fixture_for_tests.h"
#include "storage/fulltext/posting_store_fixture_for_tests.h"

namespace {

using orvi::test::EncodePositions;
using orvi::test::FaultFileSystem;
using orvi::test::FsCall;
using orvi::test::NamedFault;
using Positions = std::vector<int32_t>;
using Rows = std::vector<int32_t>;

// Adds access to the segment's container behind the index's back, so that tests can plant headers
// and tables that the index would not write itself. The order is OpenContainer, change, Close on
// the store, then open the index again.
class FullTextIndexTest : public orvi::test::WithFullTextSegment {
 protected:
  // The segment's own container, opened while the index is closed.
  std::unique_ptr<CItemStore> OpenContainer() {
    // The index must let go of the container before a second store opens it for writing; documents
    // not yet flushed are dropped here.
    m_index.Close();
    std::unique_ptr<CItemStore> store = NewItemStore(STORE_KIND_SEGMENTED);
    EXPECT_EQ(store->Open(u"/segments/t_c_i_000.data", OPEN_READWRITE), 1);
    return store;
  }

  // The header item carries the segment's own name, which is how it is found in the container.
  // EXPECT is used because gtest's fatal assertions need a function that returns void.
  CFullTextIndexHeader ReadHeader(CItemStore* store) {
    std::vector<uint8_t> bytes(FULLTEXT_HEADER_BYTES);
    store->OpenItemByName(CString(kName))->ReadAt(0, bytes.data(), FULLTEXT_HEADER_BYTES);
    CFullTextIndexHeader header;
    EXPECT_TRUE(DecodeFullTextIndexHeader(bytes.data(), bytes.size(), &header));
    return header;
  }

  // Overwrites the item in place, which works because a header has the same size whatever its
  // name. The change is complete once the caller has closed the store.
  void WriteHeader(CItemStore* store, const CFullTextIndexHeader& header) {
    const std::vector<uint8_t> bytes = EncodeFullTextIndexHeader(header);
    ASSERT_EQ(store->OpenItemByName(CString(kName))->WriteAt(0, bytes.data(), FULLTEXT_HEADER_BYTES),
              FULLTEXT_HEADER_BYTES);
  }
};

// A text of n characters that starts at s has them at s + 1 to s + n, and the next text starts at
// s + n + 2. So "AB" at 0 puts the empty text at 4, that one puts the third at 6, and the third
// ends the numbering at 6 + 1 + 2 = 9.
TEST_F(FullTextIndexTest, DocumentsTakeRunsWithGapsOfTwoAndTheLastLiesBelowTheLimit) {
  AddTexts({u"AB", u"", u"<p>C</p>"});
  ASSERT_EQ(m_index.Flush(), 1);
  // Stored starts 0, 4, 6; characters at 1-2, none, 7; the last text's end tag at 8.
  EXPECT_EQ(m_index.GetDocumentStart(0), 0);
  EXPECT_EQ(m_index.GetDocumentStart(1), 4);
  EXPECT_EQ(m_index.GetDocumentStart(2), 6);
  EXPECT_EQ(m_index.GetLastDocument(), 2);
  EXPECT_EQ(m_index.GetEndPosition(), 9);
  EXPECT_EQ(m_index.GetHeader().runningTotal, 9);
  EXPECT_EQ(PositionsOf(u'A'), (Positions{1}));
  EXPECT_EQ(PositionsOf(u'C'), (Positions{7}));
  EXPECT_EQ(PositionsOf(Mark(u"p")), (Positions{7}));
  EXPECT_EQ(PositionsOf(Mark(u"/p")), (Positions{8}));
  // Position 5 is in the gap after the empty text's start at 4 and still belongs to it, as the
  // next start is 6. Position 9 is the end, and the answer is then the number of documents, 3.
  EXPECT_EQ(m_index.FindDocument(0, 5), 1);
  EXPECT_EQ(m_index.FindDocument(0, 8), 2);
  EXPECT_EQ(m_index.FindDocument(0, 9), 3);

  EXPECT_EQ(RowsOf(u"C"), (Rows{2}));
  EXPECT_EQ(RowsOf(u"C≮field=p≯"), (Rows{2}));  // the closing tag of the last text counts
  EXPECT_EQ(RowsOf(u"-A"), (Rows{1, 2}));       // the empty text is a document
}

TEST_F(FullTextIndexTest, FindDocumentAgreesWithAScanOfTheTableFromAnyHint) {
  std::vector<std::u16string> texts;
  // i * 7 % 6 runs through the lengths 0 to 5, so every sixth text is empty. Six texts take 15
  // characters and 12 gap positions, 27 in all, which makes 1350 positions for the 300.
  for (int i = 0; i < 300; ++i) texts.push_back(std::u16string(static_cast<size_t>(i * 7 % 6), u'A'));
  AddTexts(texts);
  const CPositionTable& table = m_index.GetPositionTable();
  const int count = table.GetDocumentCount();
  // Goes one past the end position, to cover the answer "no such document" as well.
  for (int32_t position = 0; position <= m_index.GetEndPosition() + 1; ++position) {
    const int scanned = position >= m_index.GetEndPosition() ? count
                                                             : std::min(table.FindDocument(0, position), count - 1);
    // Hints far back, and from every distance the documents after a hint are counted over.
    for (int hint : {0, scanned / 3, scanned - 17, scanned - 16, scanned - 15, scanned - 8, scanned - 1, scanned}) {
      // A hint may be the answer itself but not lie after it, and near the first documents the
      // distances fall below zero. Past the end the answer is 300, so a hint of 300 is asked too.
      if (hint < 0 || hint > scanned) continue;
      ASSERT_EQ(m_index.FindDocument(hint, position), scanned) << "position " << position << ", hint " << hint;
      // With the span, as the term source's own starts give it.
      const CDocumentSpan span = m_index.FindDocumentSpan(hint, position);
      // Past the end there is no document to take a span from: the number is the count, and the
      // other members keep their defaults.
      const CDocumentSpan expected = scanned < count ? m_index.SpanOf(scanned) : CDocumentSpan{count};
      ASSERT_EQ(span.document, expected.document) << position;
      ASSERT_EQ(span.start, expected.start) << position;
      ASSERT_EQ(span.last, expected.last) << position;
    }
  }
}

// The batch's keep, through the start index and through the term source's own walk from
// document to document, against the spans: every start from the first to past the end, for
// stretches of one character and of several.
TEST_F(FullTextIndexTest, KeepInDocumentsKeepsTheStartsWhoseStretchLiesOnOneDocument) {
  std::vector<std::u16string> texts;
  for (int i = 0; i < 300; ++i) texts.push_back(std::u16string(static_cast<size_t>(i * 7 % 6), u'A'));
  AddTexts(texts);
  // The starts rise one by one, gaps included, so both the kept and the dropped ones lie on either
  // side of each document boundary.
  std::vector<int32_t> starts;
  for (int32_t start = 0; start <= m_index.GetEndPosition() + 1; ++start) starts.push_back(start);
  for (int32_t length : {1, 2, 4}) {
    std::vector<int32_t> expected;
    std::vector<int> expectedDocuments;
    for (const int32_t start : starts) {
      const CDocumentSpan span = m_index.FindDocumentSpan(0, start);
      // Holds takes the last position inclusively: a stretch of 4 from position 10 is asked as 10
      // to 13.
      if (span.Holds(start, start + length - 1)) {
        expected.push_back(start);
        expectedDocuments.push_back(span.document);
      }
    }
    for (const bool own : {true, false}) {
      std::vector<int32_t> kept = starts;
      // Needs room for all the candidates, since as many may be kept; the entries run parallel to
      // the kept starts.
      std::vector<int> documents(kept.size());
      CTermSource& source = m_index;
      int32_t* at = kept.data();
      // The qualified name calls the base class's own version without virtual dispatch; the plain
      // call reaches the index's override. Both work in place, moving the kept starts to the front
      // and returning how many there are.
      const size_t count = own ? source.KeepInDocuments(at, kept.size(), length, documents.data())
                               : source.CTermSource::KeepInDocuments(at, kept.size(), length, documents.data());
      // What lies behind the count is left over from the filtering and must go before the
      // comparison.
      kept.resize(count);
      documents.resize(count);
      const char* keeper = own ? "the index's" : "the term source's";
      ASSERT_EQ(kept, expected) << "length " << length << ", " << keeper;
      ASSERT_EQ(documents, expectedDocuments) << "length " << length << ", " << keeper;
    }
  }
}

// An element's start mark takes the position of its first character and its end mark the position
// after its last, so the q around C gives 3 and 4. The p around an empty q encloses no character
// either and posts nothing.
TEST_F(FullTextIndexTest, EmptyElementsPostNothingAndOthersOneStartAndOneEnd) {
  AddTexts({u"A<q></q>B<q>C</q>", u"<p><q></q></p>D<p></p>", u"<p>D</p><p></p>"});
  ASSERT_EQ(m_index.Flush(), 1);
  // Starts 0, 5, 8: only the q around C (3) and the p around the last D (9) enclose anything.
  EXPECT_EQ(PositionsOf(Mark(u"q")), (Positions{3}));
  EXPECT_EQ(PositionsOf(Mark(u"/q")), (Positions{4}));
  EXPECT_EQ(PositionsOf(Mark(u"p")), (Positions{9}));
  EXPECT_EQ(PositionsOf(Mark(u"/p")), (Positions{10}));
  EXPECT_EQ(PositionsOf(u'D'), (Positions{6, 9}));
}

// The second "BA" starts at 4, so B is at 5 and A at 6, each appended to a list written before the
// reopen.
TEST_F(FullTextIndexTest, AfterFlushAndReopenDeltasContinueFromTheStoredLastPosition) {
  AddTexts({u"AB"});
  ASSERT_EQ(m_index.Flush(), 1);
  Reopen();
  AddTexts({u"BA"}, 1);
  ASSERT_EQ(m_index.Flush(), 1);
  Reopen();
  CPostingStore* postings = m_index.GetPostingStore();
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(postings->GetEntryData(postings->IndexOf(u'A'), &bytes));
  // The bytes must be those of one list written in a single go: 1, then the step 5 to 6. If the
  // writer forgot the stored last position, it would append 6 and the list would read as 1, 7.
  EXPECT_EQ(bytes, EncodePositions({1, 6}));
  EXPECT_EQ(PositionsOf(u'B'), (Positions{2, 5}));
  EXPECT_EQ(RowsOf(u"A"), (Rows{0, 1}));
  // In row 0 the letters stand the other way round, and B at 2 and A at 6 lie in different texts.
  EXPECT_EQ(RowsOf(u"BA"), (Rows{1}));
}

TEST_F(FullTextIndexTest, CloseAfterFlushKeepsEverythingAndCloseWithoutFlushDropsThePending) {
  AddTexts({u"A<p>B</p>"});
  ASSERT_EQ(m_index.Flush(), 1);
  AddTexts({u"AB"}, 1);
  EXPECT_EQ(RowsOf(u"A"), (Rows{0}));  // unflushed postings are not searchable
  ASSERT_EQ(m_index.Close(), 1);
  Reopen();
  EXPECT_EQ(m_index.GetLastDocument(), 0);
  EXPECT_EQ(RowsOf(u"B≮field=p≯"), (Rows{0}));
  // The dropped "AB" leaves no hole. The numbering goes on at 4, where the flushed text ended it,
  // so this A is at 5; had the dropped text kept its run of 4 positions, A would be at 9. The row
  // number 5 is free of the document number, which is 1.
  AddTexts({u"A"}, 5);
  ASSERT_EQ(m_index.Flush(), 1);
  EXPECT_EQ(PositionsOf(u'A'), (Positions{1, 5}));
  EXPECT_EQ(RowsOf(u"A"), (Rows{0, 5}));
}

TEST_F(FullTextIndexTest, ACursorMadeBeforeAFlushIsNotHandedOutAfterIt) {
  AddTexts({u"A"});
  ASSERT_EQ(m_index.Flush(), 1);
  CPositionSource* held = m_index.GetTermNode(u'A', true);  // in use, so no sweep takes it
  // The use count proves the cursor is really held over the next flush, the case in which a cached
  // one could be handed out again.
  ASSERT_EQ(held->UseCount(), 1);
  AddTexts({u"A"}, 1);
  ASSERT_EQ(m_index.Flush(), 1);
  // The first text ends the numbering at 3, so the second A is at 4. The held cursor was made when
  // the list ended at 1.
  EXPECT_EQ(PositionsOf(u'A'), (Positions{1, 4}));
}

TEST_F(FullTextIndexTest, RowsComeInDocumentOrderWithTheirCounts) {
  AddTexts({u"AA"}, 10);
  AddTexts({u"B"}, 3);
  AddTexts({u"A"}, 7);
  ASSERT_EQ(m_index.Flush(), 1);
  // Documents were added as rows 10, 3 and 7, and the results keep that order instead of sorting
  // by row number.
  EXPECT_EQ(RowsOf(u"A"), (Rows{10, 7}));
  EXPECT_EQ(m_index.SearchRowPairs(u"A", PunctuationMode::kKeep), (std::vector<CRowCount>{{10, 2}, {7, 1}}));
  EXPECT_EQ(RowsOf(u"-A"), (Rows{3}));
  // A query that does not parse finds nothing, like one without hits; the failure argument below
  // is what tells the two apart.
  for (const char16_t* unparsable : {u"", u"(", u"A+", u"A+-B"}) {
    EXPECT_EQ(RowsOf(unparsable), Rows{}) << CString(unparsable).ToUtf8();
  }
  // A term longer than a query may be is refused, and the caller is told why.
  const std::u16string longTerm(kMaxQueryCharacters + 1, u'A');
  CQueryParseFailure failure;
  EXPECT_EQ(m_index.SearchRows(longTerm, PunctuationMode::kKeep, &failure).GetCount(), 0);
  EXPECT_EQ(failure.status, status::kBadParameter);
  // The same failure object is passed again on purpose: a search that succeeds must set it back to
  // kOk, or a caller that reuses it would see the old error.
  EXPECT_EQ(m_index.SearchRowPairs(u"A", PunctuationMode::kKeep, &failure).size(), 2u);
  EXPECT_EQ(failure.status, status::kOk);
}

// Without an analyser a text cannot be split into terms, so adding fails and the flush reports 0
// instead of a success that stored nothing. Reading needs no analyser.
TEST_F(FullTextIndexTest, AnIndexWithoutAnalyserIsSearchedButNotFed) {
  AddTexts({u"A"});
  ASSERT_EQ(m_index.Flush(), 1);
  Reopen(AnalyserMode::kNone);
  EXPECT_EQ(m_index.AddDocument(1, u"A"), status::kFailed);
  EXPECT_EQ(m_index.Flush(), 0);
  EXPECT_EQ(RowsOf(u"A"), (Rows{0}));
}

TEST_F(FullTextIndexTest, PlainTextSkipsPageBreaksAndXmlKeepsThem) {
  Reopen(AnalyserMode::kXml);
  AddTexts({u"A<lb/>B"});
  ASSERT_EQ(m_index.Flush(), 1);
  Reopen(AnalyserMode::kPlainText);
  AddTexts({u"A<lb/>B"}, 1);
  ASSERT_EQ(m_index.Flush(), 1);
  // In row 0 the mark shares position 2 with the B after it. Row 1 starts at 4, so a mark kept
  // there would have shown up at 6.
  EXPECT_EQ(PositionsOf(Mark(u"lb")), (Positions{2}));  // the XML row's only
  // The mark takes no position of its own, so A and B stay neighbours in both rows.
  EXPECT_EQ(RowsOf(u"AB"), (Rows{0, 1}));
}

// A name of exactly MAX_ITEM_NAME_LENGTH is accepted and one unit more is refused. Both kinds of
// slash are refused, and so is a NUL inside: the header's name field ends at its first NUL, so
// "a\0b" would be read back as "a". The explicit length 3 is what carries that NUL into the
// string.
TEST_F(FullTextIndexTest, CreateRefusesBadAndTakenNames) {
  EXPECT_EQ(CFullTextIndex::Create(0, CString(kName), CString(kPath)), status::kFailed);  // taken
  const CString longest(u'n', MAX_ITEM_NAME_LENGTH);
  EXPECT_GT(CFullTextIndex::Create(0, longest, u"/segments/x"), 0);
  for (const CString& name : {CString(u'n', MAX_ITEM_NAME_LENGTH + 1), CString(u""), CString(u".."),
                              CString(u"a/b.idx"), CString(u"a\\b.idx"), CString(std::u16string(u"a\0b", 3))}) {
    EXPECT_EQ(CFullTextIndex::Create(0, name, u"/segments/x"), status::kFailed) << name.ToUtf8();
  }
}

// Each refusal is set up alone, with everything else in order, so that it can only come from the
// part under test.
TEST_F(FullTextIndexTest, OpenRefusesABadModeAMissingNameAndADamagedHeader) {
  AddTexts({u"AB"});
  ASSERT_EQ(m_index.Flush(), 1);
  m_index.Close();
  EXPECT_EQ(m_index.OpenFile(CString(kName), static_cast<AnalyserMode>(3), CString(kFolder)), 0);
  EXPECT_EQ(m_index.OpenFile(u"t_c_i_001.idx", AnalyserMode::kPlainText, CString(kFolder)), 0);

  std::unique_ptr<CItemStore> store = OpenContainer();
  CFullTextIndexHeader header = ReadHeader(store.get());
  const CFullTextIndexHeader good = header;
  // "AB" from 0 ends the numbering at 0 + 2 + 2 = 4. The header still decodes, so it is the
  // comparison with the position table that has to catch this.
  header.runningTotal = 6;  // the table says 4
  WriteHeader(store.get(), header);
  ASSERT_EQ(store->Close(), 1);
  EXPECT_EQ(m_index.OpenFile(CString(kName), AnalyserMode::kPlainText, CString(kFolder)), 0);

  store = OpenContainer();
  // Puts the good total back first; otherwise the wrong total would refuse the open and the magic
  // would go untested.
  WriteHeader(store.get(), good);
  // Replaces the low byte 0x41 of the little-endian magic, which comes first in the item.
  const uint8_t wrongMagic = 0x42;
  ASSERT_EQ(store->OpenItemByName(CString(kName))->WriteAt(0, &wrongMagic, 1), 1);
  ASSERT_EQ(store->Close(), 1);
  EXPECT_EQ(m_index.OpenFile(CString(kName), AnalyserMode::kPlainText, CString(kFolder)), 0);
  EXPECT_FALSE(m_index.IsOpen());
}

TEST_F(FullTextIndexTest, AFailedOpenSaysWhichPartFailedAndWhy) {
  AddTexts({u"AB"});
  ASSERT_EQ(m_index.Flush(), 1);
  // Returns the status text as it stands right after the failed open, before another call can
  // replace it.
  const auto openText = [this](std::u16string_view name) {
    m_index.Close();
    EXPECT_EQ(m_index.OpenFile(CString(name), AnalyserMode::kPlainText, CString(kFolder)), 0);
    return m_index.status().Text().ToUtf8();
  };
  EXPECT_EQ(
      openText(u"t_c_i_001.idx"),
      "full-text index 't_c_i_001.idx': container: open of '/segments/t_c_i_001.data': No such file or directory");
  // Fails a single read: the container opens again below without the faults being cleared in
  // between.
  m_fs.FailCall(FsCall::kRead, 1, EIO);
  EXPECT_EQ(openText(kName),
            "full-text index 't_c_i_000.idx': container: read of '/segments/t_c_i_000.data': "
            "Input/output error");
  EXPECT_EQ(m_index.status().kind(), StoreStatusKind::kIo);

  std::unique_ptr<CItemStore> store = OpenContainer();
  CFullTextIndexHeader header = ReadHeader(store.get());
  header.runningTotal = 6;
  WriteHeader(store.get(), header);
  ASSERT_EQ(store->Close(), 1);
  EXPECT_EQ(openText(kName),
            "full-text index 't_c_i_000.idx': header's running total 6 disagrees with the position table's 4");
  // A call that failed is kIo, while contents that were read but contradict each other are
  // kDamaged.
  EXPECT_EQ(m_index.status().kind(), StoreStatusKind::kDamaged);
}

TEST_F(FullTextIndexTest, AFailedFlushSaysWhichCallOfWhichFileFailed) {
  const struct {
    FsCall call;
    const char* text;
  } cases[] = {
      {FsCall::kWrite, "write of '/segments/t_c_i_000.data': No space left on device"},
      {FsCall::kSync, "sync of '/segments/t_c_i_000.data': No space left on device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Starts each case from a freshly opened index, since one whose flush has failed takes no more
    // documents.
    Reopen();
    AddTexts({u"AB"});
    // Fails every such call from the first one on, until ClearFaults, so a second try within the
    // flush cannot succeed.
    m_fs.FailCallsFrom(c.call, 1, ENOSPC);
    EXPECT_EQ(m_index.Flush(), 0);
    // The status is read after the faults are gone: it keeps what the flush recorded.
    m_fs.ClearFaults();
    EXPECT_EQ(m_index.status().kind(), StoreStatusKind::kIo);
    EXPECT_EQ(m_index.status().Text().ToUtf8(), c.text);
  }
}

// With the postings in a file of their own, a failed flush names that file's call.
class FullTextIndexInFileTest : public FullTextIndexTest {
 protected:
  // Create gets this flag from the fixture, which moves the postings out of the container.
  uint32_t Flags() const override { return FULLTEXT_POSTINGS_IN_FILE; }
};

TEST_F(FullTextIndexInFileTest, AFailedFlushSaysWhichCallOfThePostingsFileFailed) {
  for (FsCall call : {FsCall::kWrite, FsCall::kSync}) {
    Reopen();
    AddTexts({u"AB"});
    m_fs.FailCallsFrom(call, 1, ENOSPC);
    EXPECT_EQ(m_index.Flush(), 0);
    m_fs.ClearFaults();
    EXPECT_EQ(m_index.status().kind(), StoreStatusKind::kIo);
    // The postings file is the .idx one and the container the .data one. The file store commits
    // before the container, so its failure is the one reported.
    EXPECT_EQ(m_index.status().fs().path(), "/segments/t_c_i_000.idx");
    EXPECT_EQ(m_index.status().fs().error(), ENOSPC);
  }
}

TEST_F(FullTextIndexTest, ASearchThatMeetsADamagedListSaysSo) {
  AddTexts({u"AB", u"B"});
  ASSERT_EQ(m_index.Flush(), 1);
  Reopen();
  EXPECT_EQ(RowsOf(u"B"), (Rows{0, 1}));
  EXPECT_TRUE(m_index.SearchStatus().ok());
  // A varint cut off at the end of the list of "B".
  const uint8_t cut = 0xC0;
  // B stands at 2 and 5, one byte for each entry, so the appended byte is byte 2 of the list, the
  // place the status names. Term 66 is the code of 'B'.
  ASSERT_EQ(m_index.GetPostingStore()->Add(u'B', 4, &cut, 1), 1);
  // The hits before the damage are still returned, so a caller has to ask SearchStatus to learn
  // that the result may be incomplete.
  EXPECT_EQ(RowsOf(u"B"), (Rows{0, 1}));
  EXPECT_EQ(m_index.SearchStatus().Text().ToUtf8(), "posting list of term 66: damaged at byte 2");
  // The next search asks only the lists it reads.
  EXPECT_EQ(RowsOf(u"A"), (Rows{0}));
  EXPECT_TRUE(m_index.SearchStatus().ok());
}

// Plants a document close to the largest position instead of adding two thousand million
// characters. The table and the header must both be changed, as an open refuses them when they
// disagree.
TEST_F(FullTextIndexTest, ARowThatWouldPassTheLargestPositionIsRefused) {
  std::unique_ptr<CItemStore> store = OpenContainer();
  CFullTextIndexHeader header = ReadHeader(store.get());
  CPositionTable table;
  ASSERT_EQ(table.Open(store.get(), header.positionTableItem), 1);
  table.AddDocument(0, INT32_MAX - 10, 5);
  ASSERT_EQ(table.Write(), 1);
  // The planted start, its 5 characters and the gap of two: INT32_MAX - 10 + 5 + 2.
  header.runningTotal = INT32_MAX - 3;
  WriteHeader(store.get(), header);
  ASSERT_EQ(store->Close(), 1);
  Reopen();

  // From INT32_MAX - 3, "AB" would end at INT32_MAX + 1 and "A" at INT32_MAX itself, and both are
  // refused. The empty text ends at INT32_MAX - 1 and fits. A refused text uses up no positions,
  // or the empty one would not fit after two of them.
  EXPECT_EQ(m_index.AddDocument(1, u"AB"), status::kFailed);
  EXPECT_EQ(m_index.AddDocument(1, u"A"), status::kFailed);
  EXPECT_EQ(m_index.AddDocument(1, u""), 1);  // its limit is INT32_MAX - 1
  EXPECT_EQ(m_index.AddDocument(2, u""), status::kFailed);
  ASSERT_EQ(m_index.Flush(), 1);
  Reopen();
  EXPECT_EQ(m_index.GetEndPosition(), INT32_MAX - 1);
  EXPECT_EQ(RowsOf(u"-A"), (Rows{0, 1}));
}

class FullTextIndexFaultTest : public FullTextIndexTest, public ::testing::WithParamInterface<NamedFault> {};

// The first flush is the state to come back to; the second one meets the fault, and nothing of it
// may be visible after the crash.
TEST_P(FullTextIndexFaultTest, AFailedFlushIsReportedAndACrashLeavesTheLastFlush) {
  AddTexts({u"A"});
  ASSERT_EQ(m_index.Flush(), 1);
  // Enough postings that the container has to grow.
  std::u16string large = u"B";
  // 5000 different characters, 8 times each: as many new lists and 40,000 postings.
  for (char16_t c = 0x4E00; c < 0x4E00 + 5000; ++c) large.append(8, c);
  AddTexts({large}, 1);
  // Armed only after the text has been added, so the full-disk case measures the used bytes right
  // before the flush.
  GetParam().arm(m_fs);
  EXPECT_EQ(m_index.Flush(), 0);
  // After a failed flush the open index refuses further texts; it has to be closed and opened
  // again.
  EXPECT_EQ(m_index.AddDocument(2, u"C"), status::kFailed);
  // Closed while the fault still holds, so that Close cannot complete the failed flush. Heal must
  // then come before Reopen, which needs a working file system.
  m_index.Close();
  m_fs.Heal();
  m_fs.Crash();
  Reopen();
  EXPECT_EQ(RowsOf(u"A"), (Rows{0}));
  EXPECT_EQ(RowsOf(u"B"), Rows{});
  // Row 1 can be added again because its first attempt left nothing behind, and the segment must
  // accept a normal flush after the recovery.
  AddTexts({u"B"}, 1);
  EXPECT_EQ(m_index.Flush(), 1);
  EXPECT_EQ(RowsOf(u"A|B"), (Rows{0, 1}));
}

// The first three fail every call of one kind from the first on. The full disk sets the capacity
// to what is in use, so only growth fails.
INSTANTIATE_TEST_SUITE_P(
    Faults, FullTextIndexFaultTest,
    ::testing::Values(NamedFault{"write", [](FaultFileSystem& fs) { fs.FailCallsFrom(FsCall::kWrite, 1); }},
                      NamedFault{"sync", [](FaultFileSystem& fs) { fs.FailCallsFrom(FsCall::kSync, 1); }},
                      NamedFault{"resize", [](FaultFileSystem& fs) { fs.FailCallsFrom(FsCall::kResize, 1); }},
                      NamedFault{"full disk",
                                 [](FaultFileSystem& fs) { fs.SetCapacity(static_cast<int64_t>(fs.UsedBytes())); }}),
    [](const ::testing::TestParamInfo<NamedFault>& info) {
      std::string name = info.param.name;
      // Test names in gtest may not hold spaces: "full disk" becomes "full_disk".
      for (char& c : name) c = c == ' ' ? '_' : c;
      return name;
    });

TEST_F(FullTextIndexTest, ACrashAfterAFlushKeepsWhatWasFlushed) {
  AddTexts({u"A", u"B"});
  ASSERT_EQ(m_index.Flush(), 1);
  AddTexts({u"C"}, 2);
  // The crash comes while the index is open with row 2 pending, without a Close that could tidy
  // up.
  m_fs.Crash();
  Reopen();
  // C is part of the query, so row 2 would appear if any of the pending text had survived.
  EXPECT_EQ(RowsOf(u"A|B|C"), (Rows{0, 1}));
}

}  // namespace

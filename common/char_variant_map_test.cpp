/*
 * Checks the character-variant maps against fixed results and against a second, plainer lookup.
 * Table builds file bytes from records and a separately given count, so a test can make the two
 * disagree; the bytes reach CCharVariantFile through a file on disk or directly through LoadBytes.
 * NaiveVariants scans the same bytes to give the answer expected of GetVariants. Other tests read
 * two data files of the source tree, and exercise the process-wide instances and the pair list.
 */
#include "common/char_variant_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/byte_order.h"
#include "platform/file_system.h"
#include "tests/support/test_paths.h"

namespace {

using Ints = std::vector<int>;
using Bytes = std::vector<BYTE>;

void AppendInt(Bytes* b, int32_t v) { orvi::AppendLE32(b, static_cast<uint32_t>(v)); }

// count is written as given and not compared with records, so a test can claim too many, too few
// or a negative number. Five records make 4 + 5 * 12 = 64 bytes.
Bytes Table(int32_t count, const std::vector<CCharVariantRecord>& records) {
  Bytes b;
  AppendInt(&b, count);
  for (const auto& r : records) {
    AppendInt(&b, r.code);
    AppendInt(&b, r.variant);
    AppendInt(&b, r.mask);
  }
  return b;
}

// The lookup as the table defines it: scan every record in file order.
Ints NaiveVariants(const Bytes& file, int code, int mask) {
  Ints result{code};
  if (code < 0 || file.size() < 4) return result;
  auto at = [&](size_t i) { return static_cast<int32_t>(orvi::LoadLE32(&file[i])); };
  const int32_t n = at(0);
  // A negative count never enters the loop, and a record is taken only when all its 12 bytes are
  // there: in a file of 63 bytes the record at i = 4 would end at 64 and is left out. The index is
  // widened first so that the product is computed in size_t.
  for (int32_t i = 0; i < n && 4 + 12 * static_cast<size_t>(i) + 12 <= file.size(); ++i) {
    const size_t r = 4 + 12 * static_cast<size_t>(i);
    if (at(r) == code && (at(r + 8) & mask)) result.push_back(at(r + 4));
  }
  return result;
}

// Three records share the code 0x4E7E, with masks 1, 2 and 4, and records of other codes stand
// between them, so a lookup has to gather them and still keep their order.
const std::vector<CCharVariantRecord> kPartRecords = {
    {0x4E7E, 0x4E7E, 1}, {0x5E72, 0x4E7E, 0x1000}, {0x4E7E, 0x5E72, 2}, {0x4E00, 0x5F0C, 4}, {0x4E7E, 0x5E79, 4}};

class CharVariantFileTest : public ::testing::Test {
 protected:
  // Every call reuses one name in the folder, and truncation drops the former content. The checks
  // are EXPECT because gtest's ASSERT macros need a function that returns void.
  CString WriteFile(const Bytes& bytes) {
    const std::string path = m_folder.Join("hztrans3.dat");
    auto file = orvi::GetFileSystem().Open(path, orvi::OpenMode::kTruncate);
    EXPECT_TRUE(file);
    if (!bytes.empty()) {
      EXPECT_EQ(file->WriteAt(0, bytes.data(), bytes.size()), static_cast<int64_t>(bytes.size()));
    }
    EXPECT_TRUE(file->Close());
    return CString::FromUtf8(path);
  }
  orvi::test::TempFolder m_folder;
};

TEST_F(CharVariantFileTest, LookupByMaskInFileOrder) {
  CCharVariantFile map;
  ASSERT_TRUE(map.LoadFile(WriteFile(Table(5, kPartRecords))));
  EXPECT_TRUE(map.IsLoaded());
  // 6 is 2 | 4, which meets the masks of the third and fifth records but not that of the first,
  // which is 1.
  EXPECT_EQ(map.GetVariants(0x4E7E, 6), (Ints{0x4E7E, 0x5E72, 0x5E79}));
  EXPECT_EQ(map.GetVariants(0x4E7E, 1), (Ints{0x4E7E, 0x4E7E}));
  EXPECT_EQ(map.GetVariants(0x4E7E, 0xFFFF), (Ints{0x4E7E, 0x4E7E, 0x5E72, 0x5E79}));
  EXPECT_EQ(map.GetVariants(0x4E7E, 0x1000), (Ints{0x4E7E}));
  EXPECT_EQ(map.GetVariants(0x5E72, 0x1000), (Ints{0x5E72, 0x4E7E}));
  EXPECT_EQ(map.GetVariants(0x4E7E, 0), (Ints{0x4E7E}));
  EXPECT_EQ(map.GetVariants(0x9999, 0xFFFF), (Ints{0x9999}));
  EXPECT_EQ(map.GetVariants(-1, 0xFFFF), (Ints{-1}));
}

TEST_F(CharVariantFileTest, ShortAndDamagedTablesNeverReadPastTheEnd) {
  Bytes longer = Table(50, kPartRecords);  // N beyond the file, and a partial sixth record
  // The five records and these seven bytes make 71 bytes, while a sixth record would need 76. The
  // bytes begin with 0x4E7E in little-endian order, so a reader that took the cut record would
  // find the very code looked up.
  longer.insert(longer.end(), {0x7E, 0x4E, 0, 0, 0x01, 0x02, 0x03});
  Bytes partial = Table(5, kPartRecords);
  partial.resize(partial.size() - 1);  // the last record lost its final byte
  const struct {
    const char* name;
    Bytes file;
    Ints variants;  // of 0x4E7E under 0xFFFF
  } cases[] = {
      {"empty file", {}, {0x4E7E}},
      {"one byte", {1}, {0x4E7E}},
      {"three bytes", {5, 0, 0}, {0x4E7E}},
      {"N = 0", Table(0, kPartRecords), {0x4E7E}},
      {"negative N", Table(-1, kPartRecords), {0x4E7E}},
      {"most negative N", Table(INT32_MIN, kPartRecords), {0x4E7E}},
      {"N smaller than the records", Table(3, kPartRecords), {0x4E7E, 0x4E7E, 0x5E72}},
      {"N beyond the file", longer, {0x4E7E, 0x4E7E, 0x5E72, 0x5E79}},
      {"cut last record", partial, {0x4E7E, 0x4E7E, 0x5E72}},
  };
  for (const auto& c : cases) {
    CCharVariantFile map;
    EXPECT_TRUE(map.LoadFile(WriteFile(c.file))) << c.name;
    EXPECT_EQ(map.GetVariants(0x4E7E, 0xFFFF), c.variants) << c.name;
    // Also holds the hand-written lists and the plain scan to each other, since the random test
    // relies on the scan alone.
    EXPECT_EQ(map.GetVariants(0x4E7E, 0xFFFF), NaiveVariants(c.file, 0x4E7E, 0xFFFF)) << c.name;
  }
}

TEST_F(CharVariantFileTest, MissingFileLeavesTheMapUnloaded) {
  CCharVariantFile map;
  ASSERT_TRUE(map.LoadFile(WriteFile(Table(5, kPartRecords))));
  // The successful load before this matters: it shows that a failed load also drops the table that
  // was there.
  EXPECT_FALSE(map.LoadFile(CString::FromUtf8(m_folder.Join("missing.dat"))));
  EXPECT_FALSE(map.IsLoaded());
  EXPECT_EQ(map.GetVariants(0x4E7E, 0xFFFF), (Ints{0x4E7E}));
  EXPECT_FALSE(map.LoadText(CString::FromUtf8(m_folder.Join("missing.dat")), u"", 0));

  EXPECT_TRUE(map.LoadText(WriteFile(Table(5, kPartRecords)), u"ignored", 7));
  EXPECT_EQ(map.GetVariants(0x4E7E, 2), (Ints{0x4E7E, 0x5E72}));
  EXPECT_TRUE(map.Reset(u"ignored"));
  EXPECT_EQ(map.GetVariants(0x4E7E, 2), (Ints{0x4E7E}));
}

TEST(CharVariantFile, AgreesWithAPlainScanOnRandomTables) {
  std::mt19937 rng(20240611);
  for (int round = 0; round < 50; ++round) {
    std::vector<CCharVariantRecord> records(rng() % 200);
    for (auto& r : records) {
      // Codes run from -2 to 13, few enough to repeat often; the lookups below go up to 14, a code
      // that no record has.
      r = {static_cast<int32_t>(rng() % 16) - 2, static_cast<int32_t>(rng() % 40), static_cast<int32_t>(rng() % 64)};
    }
    // The count lies between -10 and 249, whatever the number of records, which is 0 to 199.
    Bytes file = Table(static_cast<int32_t>(rng() % 260) - 10, records);
    // Cuts 0 to 12 bytes, up to one whole record. With no records the file has 4 bytes and the cut
    // is at most 3, so at least one byte is left.
    file.resize(file.size() - rng() % std::min<size_t>(file.size(), 13));
    CCharVariantFile map;
    map.LoadBytes(file.data(), file.size());
    for (int code = -2; code < 15; ++code) {
      for (int mask : {1, 6, 0x21, 0xFFFF}) {
        ASSERT_EQ(map.GetVariants(code, mask), NaiveVariants(file, code, mask)) << round << " " << code;
      }
    }
  }
}

TEST(CharVariantFile, GoldenFileReadsAndRewritesByteForByte) {
  const std::string path = orvi::test::SourceDir() + "/common/testdata/hztrans3_sample.dat";
  std::vector<uint8_t> golden;
  ASSERT_TRUE(orvi::ReadWholeFile(orvi::GetFileSystem(), path, &golden));
  CCharVariantFile map;
  ASSERT_TRUE(map.LoadFile(CString::FromUtf8(path)));
  ASSERT_EQ(map.GetRecords().size(), 13u);
  EXPECT_EQ(map.GetRecords()[0], (CCharVariantRecord{0x340A, 0x340B, 0x20}));
  EXPECT_EQ(EncodeCharVariantTable(map.GetRecords()), golden);
  // 乾 -> 干 and 干 -> 乾, 幹 under the everyday association; 乾's semantic variants apart.
  EXPECT_EQ(map.GetVariants(0x4E7E, 0x1000), (Ints{0x4E7E, 0x5E72}));
  EXPECT_EQ(map.GetVariants(0x5E72, 0x1000), (Ints{0x5E72, 0x4E7E, 0x5E79}));
  EXPECT_EQ(map.GetVariants(0x4E7E, 0x0004), (Ints{0x4E7E, 0x4E79, 0x4E81}));
  EXPECT_EQ(map.GetVariants(0x2003E, 0x1000), (Ints{0x2003E, 0x2005E}));
}

TEST(CharVariantFile, RealTableAnswersTheEverydayAssociation) {
  CCharVariantFile map;
  ASSERT_TRUE(map.LoadFile(CString::FromUtf8(orvi::test::SourceDir() + "/data/hztrans3.dat")));
  ASSERT_GT(map.GetRecords().size(), 10000u);
  auto has = [](const Ints& list, int code) { return std::find(list.begin(), list.end(), code) != list.end(); };
  const Ints qian = map.GetVariants(0x4E7E, 0x1000);  // 乾
  EXPECT_EQ(qian.front(), 0x4E7E);
  EXPECT_TRUE(has(qian, 0x5E72));  // 干
  const Ints gan = map.GetVariants(0x5E72, 0x1000);
  EXPECT_TRUE(has(gan, 0x4E7E));
  EXPECT_TRUE(has(gan, 0x5E79));                              // 幹
  EXPECT_TRUE(has(map.GetVariants(0x5B66, 0x1000), 0x5B78));  // 学 -> 學
  EXPECT_TRUE(has(map.GetVariants(0x5B78, 0x1000), 0x5B66));
  EXPECT_TRUE(has(map.GetVariants(0x570B, 0x1000), 0x56FD));  // 國 -> 国
  EXPECT_EQ(map.GetVariants(0x41, 0xFFFF), (Ints{0x41}));
  // The records are sorted by code, then variant, one per pair.
  const auto& records = map.GetRecords();
  // The strict comparison also rules out the same pair standing twice, even with different masks.
  for (size_t i = 1; i < records.size(); ++i) {
    ASSERT_TRUE(records[i - 1].code < records[i].code ||
                (records[i - 1].code == records[i].code && records[i - 1].variant < records[i].variant))
        << i;
  }
}

TEST(CharVariantMap, OneInstancePerKindUntilReleased) {
  CCharVariantMap* file = CCharVariantMap::GetInstance(1);
  EXPECT_EQ(file, CCharVariantMap::GetInstance(1));
  EXPECT_NE(dynamic_cast<CCharVariantFile*>(file), nullptr);
  CCharVariantMap* pairs = CCharVariantMap::GetInstance(0);
  EXPECT_NE(dynamic_cast<CCharPairList*>(pairs), nullptr);
  EXPECT_EQ(pairs, CCharVariantMap::GetInstance(7));  // every other kind is the pair list

  const Bytes table = Table(5, kPartRecords);
  static_cast<CCharVariantFile*>(file)->LoadBytes(table.data(), table.size());
  EXPECT_EQ(file->GetVariants(0x4E7E, 2), (Ints{0x4E7E, 0x5E72}));
  EXPECT_TRUE(CCharVariantMap::ReleaseInstance(1));
  // Judged by its empty table and not by its address, since the allocator may hand out the old
  // address again. The pointer in file must not be used after the release.
  CCharVariantMap* fresh = CCharVariantMap::GetInstance(1);
  EXPECT_EQ(fresh->GetVariants(0x4E7E, 2), (Ints{0x4E7E}));
  EXPECT_EQ(pairs, CCharVariantMap::GetInstance(0));  // the other kind is untouched
  EXPECT_TRUE(CCharVariantMap::ReleaseInstance(0));
  EXPECT_TRUE(CCharVariantMap::ReleaseInstance(0));  // nothing left to release
  // Both kinds end released, so no loaded table is left for a test that runs later in the process.
  EXPECT_TRUE(CCharVariantMap::ReleaseInstance(1));
}

TEST(CharPairList, EveryTwoPositionsOfALine) {
  using Pairs = std::vector<CCharPairList::Pair>;
  CCharPairList list;
  EXPECT_TRUE(list.LoadText(u"ignored", u"abc", 0));
  EXPECT_EQ(list.GetPairs(), (Pairs{{'a', 'b'}, {'a', 'c'}, {'b', 'c'}}));
  EXPECT_EQ(list.GetVariants('a', 0xFFFF), (Ints{'a'}));
  EXPECT_FALSE(list.LoadFile(u"anything"));

  // Lines split at LF (CR LF too), trimmed, blank ones dropped; a surrogate pair is one point.
  EXPECT_TRUE(list.Clear());
  EXPECT_TRUE(list.LoadText(u"", u"\u3000干乾 \r\n\r\n \t\nx\n\U00020000y", 0));
  // Of the five lines two are blank, and x has a single point and so makes no pair; the other two
  // lines give one pair each.
  EXPECT_EQ(list.GetPairs(), (Pairs{{0x5E72, 0x4E7E}, {0x20000, 'y'}}));
  // False is what Reset returns here even though the pairs were replaced, so it does not signal a
  // failure.
  EXPECT_FALSE(list.Reset(u"pq"));
  EXPECT_EQ(list.GetPairs(), (Pairs{{'p', 'q'}}));
  EXPECT_TRUE(list.LoadText(u"", u"", 0));
  EXPECT_EQ(list.GetPairs().size(), 1u);
}

}  // namespace

#include "storage/containers/pack_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/text_hash.h"
#include "platform/byte_order.h"
#include "platform/file_system.h"
#include "tests/support/fault_file_system.h"
#include "tests/support/fault_file_system_fixture.h"
#include "tests/support/read_only_file_system.h"
#include "tests/support/test_paths.h"

namespace {

using orvi::test::FaultFileSystem;
using orvi::test::FsCall;
using PackFileInMemory = orvi::test::WithFaultFileSystem;

// The fixtures are made by tools/make_pack_fixtures.py.
CString Fixture(const std::string& name) {
  return CString::FromUtf8(orvi::test::SourceDir() + "/storage/containers/testdata/" + name);
}

std::string FixtureBytes(const std::string& name) {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(orvi::ReadWholeFile(orvi::GetPosixFileSystem(), Fixture(name).ToUtf8(), &bytes)) << name;
  return std::string(bytes.begin(), bytes.end());
}

class PackFileSample : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_pack.Open(Fixture("pack_sample.pkg2"), 0)); }
  CPackFile m_pack;
};

TEST_F(PackFileSample, CaseRulesTryExactThenAsciiCapitals) {
  struct Case {
    const char16_t* asked;
    const char16_t* text;  // "" when not found
  };
  const Case cases[] = {
      {u"UPPER.XML", u"stored in capitals"},
      {u"upper.xml", u"stored in capitals"},  // the second lookup, in capitals
      {u"Upper.Xml", u"stored in capitals"},
      {u"lower.xml", u"stored in small letters"},
      {u"LOWER.XML", u""},  // capitals never find small letters
      {u"Lower.xml", u""},
      {u"Mixed.Case", u"stored in mixed case"},
      {u"mixed.case", u""},  // the second lookup is all capitals, not a caseless compare
      {u"CAFÉ", u"coffee"},
      {u"cafÉ", u"coffee"},
      {u"café", u""},  // É is not an ASCII letter: upper-casing leaves é alone
      {u"CAFé", u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(m_pack.ReadEntryText(c.asked), CString(c.text)) << CString(c.asked);
  }
  EXPECT_EQ(m_pack.FindEntry(u"upper.xml").dataLength, 0u);  // FindEntry itself is exact
  EXPECT_NE(m_pack.FindEntryAnyCase(u"upper.xml").dataLength, 0u);
}

TEST_F(PackFileSample, FindsEveryNameOfASharedHash) {
  const char16_t* names[] = {u"chapter/01", u"section/01", u"p/01", u"q/01"};
  for (const char16_t* name : names) ASSERT_EQ(HashTextTail(name, 20011), HashTextTail(names[0], 20011));
  EXPECT_EQ(m_pack.ReadEntryText(u"chapter/01"), u"chapter one");
  EXPECT_EQ(m_pack.ReadEntryText(u"section/01"), u"section one");
  EXPECT_EQ(m_pack.ReadEntryText(u"p/01"), u"page one");
  EXPECT_EQ(m_pack.FindEntry(u"q/01").dataLength, 0u);
}

TEST_F(PackFileSample, TextReadersSkipTheMarkAndDropAnOddByte) {
  struct Case {
    const char16_t* name;
    bool buffer;  // ReadEntryInto gives a buffer
    std::u16string text;
  };
  const Case cases[] = {
      {u"text/ab", true, u"AB"},  // FF FE 41 00 42 00
      {u"two", true, u""},        // FF FE
      {u"one", true, u""},        // a single byte
      {u"odd7", true, u"ab"},     // FF FE 61 00 62 00 63: the odd byte dropped
      {u"古籍/卷一", true, u"天地玄黃"},
      {u"empty", false, u""},  // an empty entry reads as missing
      {u"absent", false, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CString(c.name).ToUtf8());
    int units = -1;
    const std::unique_ptr<char16_t[]> buffer = m_pack.ReadEntryInto(c.name, &units);
    ASSERT_EQ(buffer != nullptr, c.buffer);
    if (buffer) {
      EXPECT_EQ(std::u16string(buffer.get(), units), c.text);
      EXPECT_EQ(buffer[units], u'\0');
    }
    EXPECT_EQ(m_pack.ReadEntryText(c.name), CString(c.text));
  }
}

TEST_F(PackFileSample, ReadEntryGivesTheRawBytes) {
  std::unique_ptr<CByteBlock> block = m_pack.ReadEntry(u"binary");
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(block->length, 256);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(block->data[i], i);
  block = m_pack.ReadEntry(u"one");
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->length, 1);
  EXPECT_EQ(block->data[0], 0xFF);
  EXPECT_EQ(m_pack.ReadEntry(u"empty"), nullptr);
  EXPECT_EQ(m_pack.ReadEntry(u"absent"), nullptr);
}

TEST_F(PackFileSample, WalksTheDirectoryAndIgnoresUnreadFields) {
  const std::set<CString> expected = {u"metadata",   u"text/ab",    u"UPPER.XML", u"lower.xml", u"Mixed.Case",
                                      u"chapter/01", u"section/01", u"p/01",      u"CAFÉ",      u"two",
                                      u"one",        u"odd7",       u"empty",     u"binary",    u"古籍/卷一"};
  std::set<CString> names;
  for (int i = 0; i < m_pack.GetEntryCount(); ++i) names.insert(m_pack.GetEntryName(i));
  EXPECT_EQ(names, expected);
  EXPECT_EQ(m_pack.GetEntryName(-1), u"");
  EXPECT_EQ(m_pack.GetEntryAt(m_pack.GetEntryCount()).dataLength, 0u);

  // Every field that readers skip is filled with EE in this copy: it reads the same.
  CPackFile filled;
  ASSERT_TRUE(filled.Open(Fixture("pack_unread_fields.pkg2")));
  ASSERT_EQ(filled.GetEntryCount(), m_pack.GetEntryCount());
  for (int i = 0; i < m_pack.GetEntryCount(); ++i) {
    const CString name = m_pack.GetEntryName(i);
    const std::unique_ptr<CByteBlock> a = m_pack.ReadEntry(name), b = filled.ReadEntry(name);
    ASSERT_EQ(a == nullptr, b == nullptr) << name;
    if (a) {
      EXPECT_EQ(std::string(a->data.get(), a->data.get() + a->length),
                std::string(b->data.get(), b->data.get() + b->length))
          << name;
    }
  }
}

TEST(PackFile, DamagedFilesDoNotOpen) {
  CPackFile pack;
  ASSERT_TRUE(pack.Open(Fixture("pack_small.pkg2")));  // the undamaged original of the cases below
  EXPECT_EQ(pack.ReadEntryText(u"a"), u"hi");
  const char* damaged[] = {
      "bad_magic",
      "short_header",
      "truncated_data",
      "buckets_past_end",
      "buckets_offset_overflow",
      "buckets_size_huge",
      "entries_past_end",
      "entries_size_huge",
      "pool_past_end",
      "pool_offset_overflow",
      "bucket_count_past_entries",
      "bucket_first_past_entries",
      "bucket_range_wraps",
      "name_past_pool",
      "name_offset_huge",
      "name_unterminated",
      "data_past_end",
      "data_offset_past_end",
      "data_offset_overflow",
      "data_length_above_int",
  };
  for (const char* name : damaged) {
    const std::string file = std::string("pack_damaged_") + name + ".pkg2";
    EXPECT_FALSE(pack.Open(Fixture(file))) << file;
    EXPECT_FALSE(pack.IsOpen()) << file;
    EXPECT_EQ(pack.GetEntryCount(), 0) << file;
    EXPECT_EQ(pack.ReadEntryText(u"a"), u"") << file;
  }
  EXPECT_FALSE(pack.Open(Fixture("missing.pkg2")));
}

TEST(PackFile, OpensReadOnlyAndWritesNothing) {
  FaultFileSystem fault;
  fault.PutFile("/p/book.pkg2", FixtureBytes("pack_sample.pkg2"));
  orvi::test::ReadOnlyFileSystem readOnly(fault);
  orvi::ScopedFileSystem scope(readOnly);
  CPackFile pack;
  ASSERT_TRUE(pack.Open(u"/p/book.pkg2", 2));  // even when the caller asks for writing
  EXPECT_EQ(pack.ReadEntryText(u"metadata"), u"<book><metadata DOI=\"10.1/x\"/></book>");
  EXPECT_EQ(readOnly.RefusedOpens(), 0);
  EXPECT_EQ(fault.CallCount(FsCall::kWrite), 0);
  EXPECT_EQ(*fault.GetFile("/p/book.pkg2"), FixtureBytes("pack_sample.pkg2"));
  EXPECT_EQ(fault.OpenHandleCount(), 1);
  pack.Close();
  EXPECT_EQ(fault.OpenHandleCount(), 0);
}

// A handle the caller opened (for writing too) is read through, with no open of its own, never
// written, and closed with the object, or at once when the file does not open.
TEST(PackFile, AFileOpenAlreadyIsReadThroughAndClosedWithTheObject) {
  FaultFileSystem fault;
  fault.PutFile("/p/book.pkg2", FixtureBytes("pack_sample.pkg2"));
  fault.PutFile("/p/bad.pkg2", FixtureBytes("pack_damaged_bad_magic.pkg2"));
  orvi::ScopedFileSystem scope(fault);
  CPackFile pack;
  EXPECT_FALSE(pack.Open(std::unique_ptr<orvi::File>()));
  for (const CPackFile::Reading reading : {CPackFile::Reading::kAsNeeded, CPackFile::Reading::kWhole}) {
    EXPECT_FALSE(pack.Open(fault.Open("/p/bad.pkg2", orvi::OpenMode::kReadWrite), reading));
    EXPECT_EQ(fault.OpenHandleCount(), 0);
    std::unique_ptr<orvi::File> file = fault.Open("/p/book.pkg2", orvi::OpenMode::kReadWrite);
    const int64_t opens = fault.CallCount(FsCall::kOpen);
    ASSERT_TRUE(pack.Open(std::move(file), reading));
    EXPECT_EQ(pack.ReadEntryText(u"metadata"), u"<book><metadata DOI=\"10.1/x\"/></book>");
    EXPECT_EQ(fault.CallCount(FsCall::kOpen), opens);
    pack.Close();
    EXPECT_EQ(fault.OpenHandleCount(), 0);
  }
  EXPECT_EQ(fault.CallCount(FsCall::kWrite), 0);
  EXPECT_EQ(*fault.GetFile("/p/book.pkg2"), FixtureBytes("pack_sample.pkg2"));
  // A handed-in file may have been written: its failing close is reported. A file the object
  // opened itself was only read, so its failing close loses nothing.
  ASSERT_TRUE(pack.Open(fault.Open("/p/book.pkg2", orvi::OpenMode::kReadWrite)));
  fault.FailCall(FsCall::kClose, 1);
  EXPECT_FALSE(pack.Close());
  ASSERT_TRUE(pack.Open(u"/p/book.pkg2"));
  fault.FailCall(FsCall::kClose, 1);
  EXPECT_TRUE(pack.Close());
  EXPECT_EQ(fault.OpenHandleCount(), 0);
}

// The sample padded past the whole-read size: bytes after the last entry belong to no region,
// so the file stays sound.
std::string LargeSample() {
  std::string bytes = FixtureBytes("pack_sample.pkg2");
  bytes.append(static_cast<size_t>(CPackFile::kWholeFileBytes), '\0');
  return bytes;
}

// A small file, or any file when every entry will be read, is read in one read at the open,
// so a read fault can only fail the open; the entries then come from that copy, however the
// file changes after.
TEST_F(PackFileInMemory, FileReadWholeIsReadOnceAtTheOpen) {
  FaultFileSystem& fault = m_fs;
  struct Case {
    const char* label;
    std::string bytes;
    CPackFile::Reading reading;
  };
  const Case cases[] = {
      {"small", FixtureBytes("pack_sample.pkg2"), CPackFile::Reading::kAsNeeded},
      {"large, read whole", LargeSample(), CPackFile::Reading::kWhole},
  };
  for (const Case& c : cases) {
    fault.PutFile("/book.pkg2", c.bytes);
    CPackFile pack;
    fault.FailCall(FsCall::kRead, 1);
    EXPECT_FALSE(pack.Open(u"/book.pkg2", 0, c.reading)) << c.label;
    EXPECT_EQ(fault.OpenHandleCount(), 0) << c.label;
    fault.ClearFaults();

    const int64_t readsBefore = fault.CallCount(FsCall::kRead);
    ASSERT_TRUE(pack.Open(u"/book.pkg2", 0, c.reading)) << c.label;
    {
      std::unique_ptr<orvi::File> f = fault.Open("/book.pkg2", orvi::OpenMode::kReadWrite);
      ASSERT_TRUE(f->Resize(0));
    }
    fault.FailCallsFrom(FsCall::kRead, 1);
    const std::unique_ptr<CByteBlock> binary = pack.ReadEntry(u"binary");
    ASSERT_NE(binary, nullptr) << c.label;
    const std::span<const uint8_t> view = pack.ViewEntry(u"binary");
    EXPECT_EQ(std::vector<uint8_t>(view.begin(), view.end()),
              std::vector<uint8_t>(binary->data.get(), binary->data.get() + binary->length))
        << c.label;
    EXPECT_TRUE(pack.ViewEntry(u"empty").empty()) << c.label;
    EXPECT_TRUE(pack.ViewEntry(u"none").empty()) << c.label;
    EXPECT_EQ(pack.ReadEntryText(u"古籍/卷一"), u"天地玄黃") << c.label;
    EXPECT_EQ(fault.CallCount(FsCall::kRead), readsBefore + 1) << c.label;
    fault.ClearFaults();
  }
}

// A file above the whole-read size: a fault at any of the directory's reads fails the open,
// one at an entry's read fails that read only.
TEST_F(PackFileInMemory, ReadErrorsOfALargeFileFailTheOpenOrTheRead) {
  FaultFileSystem& fault = m_fs;
  const size_t sampleSize = FixtureBytes("pack_sample.pkg2").size();
  fault.PutFile("/book.pkg2", LargeSample());
  CPackFile pack;
  for (int nth = 1; nth <= 4; ++nth) {  // the header, buckets, entries and pool reads
    fault.FailCall(FsCall::kRead, nth);
    EXPECT_FALSE(pack.Open(u"/book.pkg2")) << nth;
    EXPECT_EQ(fault.OpenHandleCount(), 0);
    fault.ClearFaults();
  }
  ASSERT_TRUE(pack.Open(u"/book.pkg2"));
  EXPECT_TRUE(pack.ViewEntry(u"binary").empty());  // not read whole: no copy to view
  fault.FailCall(FsCall::kRead, 1);
  EXPECT_EQ(pack.ReadEntry(u"binary"), nullptr);
  fault.FailCall(FsCall::kRead, 1);
  EXPECT_EQ(pack.ReadEntryInto(u"metadata"), nullptr);
  EXPECT_NE(pack.ReadEntry(u"binary"), nullptr);  // the error was not remembered

  // Cut short after the open: the read of the entry at the end fails, the others still read.
  const CPackFile::Entry last = pack.FindEntry(u"古籍/卷一");
  ASSERT_EQ(last.dataOffset + last.dataLength, sampleSize);  // the writer puts it last
  {
    std::unique_ptr<orvi::File> f = fault.Open("/book.pkg2", orvi::OpenMode::kReadWrite);
    ASSERT_TRUE(f->Resize(static_cast<int64_t>(sampleSize) - 1));
  }
  EXPECT_EQ(pack.ReadEntry(u"古籍/卷一"), nullptr);
  EXPECT_EQ(pack.ReadEntryText(u"古籍/卷一"), u"");
  EXPECT_EQ(pack.ReadEntryText(u"text/ab"), u"AB");
}

// Buckets out of hash order and names pooled out of entry order are sorted at the open; both
// ways of reading find every entry.
TEST_F(PackFileInMemory, BucketsAndNamesInAnyOrderAreFound) {
  std::string bytes = FixtureBytes("pack_sample.pkg2");
  auto* data = reinterpret_cast<uint8_t*>(bytes.data());
  const uint64_t buckets = orvi::LoadLE32(data + 8);
  const uint32_t bucketCount = orvi::LoadLE32(data + 16) / CPackFile::kBucketSize;
  const uint64_t entries = orvi::LoadLE32(data + 24);
  ASSERT_GT(bucketCount, 2u);
  bool swapped = false;
  for (uint32_t b = 0; b < bucketCount; ++b) {
    const uint8_t* bucket = data + buckets + b * CPackFile::kBucketSize;
    if (swapped || orvi::LoadLE32(bucket + 8) < 2) continue;
    uint8_t* first = data + entries + orvi::LoadLE32(bucket + 4) * CPackFile::kEntrySize;
    std::swap_ranges(first, first + CPackFile::kEntrySize, first + CPackFile::kEntrySize);
    swapped = true;
  }
  ASSERT_TRUE(swapped);
  for (uint32_t b = 0; b < bucketCount / 2; ++b) {
    uint8_t* low = data + buckets + b * CPackFile::kBucketSize;
    uint8_t* high = data + buckets + (bucketCount - 1 - b) * CPackFile::kBucketSize;
    std::swap_ranges(low, low + CPackFile::kBucketSize, high);
  }
  m_fs.PutFile("/book.pkg2", bytes);
  for (const CPackFile::Reading reading : {CPackFile::Reading::kAsNeeded, CPackFile::Reading::kWhole}) {
    CPackFile pack;
    ASSERT_TRUE(pack.Open(u"/book.pkg2", 0, reading));
    for (int i = 0; i < pack.GetEntryCount(); ++i) {
      const CString name = pack.GetEntryName(i);
      EXPECT_EQ(pack.FindEntry(name).nameOffset, pack.GetEntryAt(i).nameOffset) << name;
    }
    EXPECT_EQ(pack.ReadEntryText(u"section/01"), u"section one");
    EXPECT_EQ(pack.ReadEntryText(u"古籍/卷一"), u"天地玄黃");
  }
}

TEST(PackFile, OpenOfAnOpenObjectStartsAfresh) {
  CPackFile pack;
  ASSERT_TRUE(pack.Open(Fixture("pack_sample.pkg2")));
  ASSERT_TRUE(pack.Open(Fixture("pack_small.pkg2")));
  EXPECT_EQ(pack.GetEntryCount(), 1);
  EXPECT_EQ(pack.ReadEntryText(u"metadata"), u"");
  EXPECT_FALSE(pack.Open(Fixture("pack_damaged_bad_magic.pkg2")));
  EXPECT_EQ(pack.ReadEntryText(u"a"), u"");
  EXPECT_TRUE(pack.Close());
  EXPECT_TRUE(pack.Close());
}

}  // namespace

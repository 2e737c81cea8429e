/*
 * Runs the package store on fixture folders on disk and on stores built in memory, and checks the
 * data read against payloads that carry the id. The disk fixtures cover run limits, replaced ids,
 * missing files and lying index records; the in-memory stores cover several data files, failing
 * file calls and read-only access. ExpectSound holds the conditions a run must meet whether it is
 * whole or not. A returned run is overwritten by the store's next read, so a test must finish with
 * one run before it asks the same store for another.
 */
#include "storage/containers/package_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/byte_order.h"
#include "platform/file_system.h"
#include "tests/support/fault_file_system.h"
#include "tests/support/fault_file_system_fixture.h"
#include "tests/support/read_only_file_system.h"
#include "tests/support/test_paths.h"

namespace {

using orvi::test::FaultFileSystem;
using orvi::test::FsCall;
using PackageStoreInMemory = orvi::test::WithFaultFileSystem;

// The fixtures are made by tools/make_pack_fixtures.py: stores of 250 records whose data
// are the id's 32-bit word followed by "base <id>", or by "modify <id> v<n>" in a modify store.
const std::string& StoreFolder() {
  static const std::string folder = orvi::test::SourceDir() + "/storage/containers/testdata/store";
  return folder;
}

std::string BasePayload(int id) {
  // Four bytes are set aside first for the id word, which may contain zeros. Id 7 gives 07 00 00
  // 00 and then "base 7", 10 bytes in all.
  std::string s(4, '\0');
  orvi::StoreLE32(s.data(), static_cast<uint32_t>(id));
  return s + "base " + std::to_string(id);
}

std::string ModifyPayload(int id, int version) {
  std::string s(4, '\0');
  orvi::StoreLE32(s.data(), static_cast<uint32_t>(id));
  return s + "modify " + std::to_string(id) + " v" + std::to_string(version);
}

std::string DataOf(const PackageRun& run, size_t i) {
  const PackageRecord& r = run.records[i];
  // A dropped record gives an empty string, which is what the tests below compare with.
  return std::string(reinterpret_cast<const char*>(run.buffer.data()) + r.offset, r.length);
}

// The checker of every read: records in id order, each inside the buffer.
void ExpectSound(const PackageRun& run) {
  // records[0] is read only inside the loop, so a run without records passes.
  for (size_t i = 0; i < run.records.size(); ++i) {
    const PackageRecord& r = run.records[i];
    EXPECT_EQ(r.id, run.records[0].id + static_cast<int>(i));
    EXPECT_LE(uint64_t{r.offset} + r.length, run.buffer.size()) << "record " << r.id;
    if (r.length == 0) {
      EXPECT_EQ(r.offset, 0u);
    }
  }
}

CPackageStore OpenFixture(const char16_t* name) {
  CPackageStore store;
  // EXPECT rather than ASSERT, because ASSERT needs a function that returns void.
  EXPECT_TRUE(store.Open(CString::FromUtf8(StoreFolder()), name)) << CString(name);
  return store;
}

// Each case opens a fresh store and asks for one id. A run ends at 100 records (0 gives 0..99), at
// the count of 250 (200 gives 200..249) or before a modified id (0 in mod5 gives 0..4). Past the
// modified id 5 the base store takes over again, and 6 gives 6..105.
TEST(PackageStore, RunsStopAtTheHundredTheEndAndEveryModifiedId) {
  struct Case {
    const char16_t* store;
    int asked;
    int first, last;  // the run's ids; last < first for none
    int version;      // 0: from the base store, else the modify record's version
  };
  const Case cases[] = {
      {u"plain", 0, 0, 99, 0},      {u"plain", 100, 100, 199, 0}, {u"plain", 200, 200, 249, 0},
      {u"plain", 249, 249, 249, 0}, {u"plain", 250, 0, -1, 0},    {u"plain", -1, 0, -1, 0},
      {u"mod5", 0, 0, 4, 0},        {u"mod5", 5, 5, 5, 1},        {u"mod5", 6, 6, 105, 0},
      {u"mod7", 7, 7, 7, 2},  // the later of two records for 7
      {u"mod7", 6, 6, 6, 0},        {u"mod7", 8, 8, 107, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CString(c.store).ToUtf8() + " " + std::to_string(c.asked));
    CPackageStore store = OpenFixture(c.store);
    EXPECT_EQ(store.GetRecordCount(), 250);
    const PackageRun& run = store.ReadRecords(c.asked);
    ExpectSound(run);
    // For an id outside the store first is 0 and last is -1, so count is 0, and such a run must
    // report complete as false.
    const int count = c.last - c.first + 1;
    ASSERT_EQ(static_cast<int>(run.records.size()), count);
    EXPECT_EQ(run.complete, count > 0);
    for (int i = 0; i < count; ++i) {
      const int id = c.first + i;
      EXPECT_EQ(run.records[i].id, id);
      EXPECT_EQ(DataOf(run, i), c.version ? ModifyPayload(id, c.version) : BasePayload(id));
    }
  }
}

TEST(PackageStore, ModifyStoreTakesOnlyIdsBelowTheBaseCount) {
  CSegmentedStore modify;
  // The 250 sizes the id bits, so 300 gets no bit although the index lists it. ReadRun searches
  // the index and not the bits, which is why it still finds 300 below.
  ASSERT_TRUE(modify.Open(CString::FromUtf8(StoreFolder()), u"mod7_modify", true, 250));
  EXPECT_EQ(modify.GetCount(), 3);
  EXPECT_TRUE(modify.HasRecord(7));
  EXPECT_FALSE(modify.HasRecord(300));  // listed, but past the base store
  EXPECT_FALSE(modify.HasRecord(-1));

  PackageRun run;
  EXPECT_TRUE(modify.ReadRun(300, 300, &run));  // read directly, it is there
  EXPECT_EQ(DataOf(run, 0), ModifyPayload(300, 1));
  // An id the index does not list: an empty record and false.
  EXPECT_FALSE(modify.ReadRun(8, 8, &run));
  ASSERT_EQ(run.records.size(), 1u);
  EXPECT_EQ(run.records[0].length, 0u);
  EXPECT_FALSE(run.complete);
}

TEST(PackageStore, MissingStoresDoNotOpen) {
  CPackageStore store;
  // The base store opens first and is closed again when the modify store turns out to be missing,
  // so the count goes back to 0.
  EXPECT_FALSE(store.Open(CString::FromUtf8(StoreFolder()), u"nomod"));  // no modify store
  EXPECT_EQ(store.GetRecordCount(), 0);
  EXPECT_TRUE(store.ReadRecords(0).records.empty());
  EXPECT_FALSE(store.Open(CString::FromUtf8(StoreFolder()), u"absent"));
  CSegmentedStore folder;
  EXPECT_FALSE(folder.Open(CString::FromUtf8(orvi::test::SourceDir()), u"storage", false, 0));  // a folder
}

TEST(PackageStore, MissingOrShortDataGivesEmptyRecordsNeverOffsetsPastTheBuffer) {
  CPackageStore nodata = OpenFixture(u"nodata");
  const PackageRun& none = nodata.ReadRecords(0);
  ExpectSound(none);
  // The records are laid out before the data file is opened, so all 100 are there although nothing
  // could be read.
  ASSERT_EQ(none.records.size(), 100u);
  EXPECT_FALSE(none.complete);
  EXPECT_TRUE(none.buffer.empty());
  for (const PackageRecord& r : none.records) EXPECT_EQ(r.length, 0u);

  CPackageStore shortData = OpenFixture(u"short");  // the data end inside record 150
  // Ids 0..99 lie before the cut, so this run is whole; the next one must keep 100..149 and drop
  // the rest.
  EXPECT_TRUE(shortData.ReadRecords(0).complete);
  const PackageRun& run = shortData.ReadRecords(100);
  ExpectSound(run);
  ASSERT_EQ(run.records.size(), 100u);
  EXPECT_FALSE(run.complete);
  for (int i = 0; i < 100; ++i) {
    const int id = 100 + i;
    EXPECT_EQ(DataOf(run, i), id < 150 ? BasePayload(id) : "") << id;
  }
  // The run from 200 starts past the end of the data, so no bytes are read at all.
  EXPECT_TRUE(shortData.ReadRecords(200).buffer.empty());
}

TEST(PackageStore, LyingRecordsAreCheckedAgainstTheFileAndTheirOrder) {
  CPackageStore store = OpenFixture(u"lying");
  EXPECT_EQ(store.GetRecordCount(), 250);  // the trailing partial record is not counted
  // Record 3 points past the data file, record 4 claims 4 GiB.
  const PackageRun& run = store.ReadRecords(0);
  ExpectSound(run);
  ASSERT_EQ(run.records.size(), 6u);  // 6 is in the modify store
  EXPECT_FALSE(run.complete);
  // Record 5 must survive: a dropped record does not move the end that the next one is checked
  // against.
  for (int id = 0; id < 6; ++id) EXPECT_EQ(DataOf(run, id), id == 3 || id == 4 ? "" : BasePayload(id)) << id;

  // Record 10 overlaps record 9: dropped, and record 11 still reads.
  const PackageRun& later = store.ReadRecords(9);
  ExpectSound(later);
  EXPECT_FALSE(later.complete);
  EXPECT_EQ(DataOf(later, 0), BasePayload(9));
  EXPECT_EQ(DataOf(later, 1), "");
  EXPECT_EQ(DataOf(later, 2), BasePayload(11));

  // The modify record of 8 points at the end of its data file.
  EXPECT_EQ(DataOf(store.ReadRecords(6), 0), ModifyPayload(6, 1));
  const PackageRun& mod = store.ReadRecords(8);
  ExpectSound(mod);
  ASSERT_EQ(mod.records.size(), 1u);
  EXPECT_EQ(mod.records[0].length, 0u);
  EXPECT_FALSE(mod.complete);
}

TEST(PackageStore, RangesOutsideTheStoreOrAcrossBlocksAreRefused) {
  CSegmentedStore base;
  ASSERT_TRUE(base.Open(CString::FromUtf8(StoreFolder()), u"plain_original", false, 0));
  PackageRun run;
  // In turn: a negative start, a reversed range, one id past the count of 250, and a range longer
  // than a block.
  for (const auto& [first, last] : std::vector<std::pair<int, int>>{{-1, 3}, {5, 4}, {249, 250}, {0, INT32_MAX}}) {
    EXPECT_FALSE(base.ReadRun(first, last, &run)) << first << ".." << last;
    EXPECT_TRUE(run.records.empty());
    EXPECT_FALSE(run.complete);
  }
  CSegmentedStore closed;
  EXPECT_FALSE(closed.ReadRun(0, 0, &run));
}

// A base store of n records of 4 bytes (the id) over as many data files as it needs, in
// the in-memory file system.
void PutLargeStore(FaultFileSystem& fs, const std::string& base, int n) {
  std::string index;
  std::vector<std::string> blocks;
  for (int id = 0; id < n; ++id) {
    const size_t block = static_cast<size_t>(id / CSegmentedStore::kBlockIds);
    if (blocks.size() <= block) blocks.emplace_back();
    uint8_t record[12];
    orvi::StoreLE32(record, static_cast<uint32_t>(id));
    // Offsets start again at 0 in each block: id 100000 goes to block 1 at offset 0, id 100001 to
    // offset 4.
    orvi::StoreLE32(record + 4, static_cast<uint32_t>(blocks[block].size()));
    orvi::StoreLE32(record + 8, 4);
    index.append(reinterpret_cast<char*>(record), 12);
    blocks[block].append(reinterpret_cast<char*>(record), 4);
  }
  fs.PutFile(base + "_original.idx", index);
  for (size_t k = 0; k < blocks.size(); ++k) {
    const std::string ext = std::to_string(k);
    // Pads the number to three digits, as the store's own file names are: block 2 becomes ".002".
    fs.PutFile(base + "_original." + std::string(3 - std::min<size_t>(ext.size(), 3), '0') + ext, blocks[k]);
  }
  // The modify index has to exist or Open fails; with no records in it, no modify data file is
  // needed.
  fs.PutFile(base + "_modify.idx", "");
}

TEST_F(PackageStoreInMemory, RunsNeverCrossABlockOfAHundredThousandIds) {
  FaultFileSystem& fault = m_fs;
  PutLargeStore(fault, "/lib/package/package2", 200001);
  CPackageStore store;
  ASSERT_TRUE(store.Open(u"/lib/package/", u"package2"));
  ASSERT_EQ(store.GetRecordCount(), 200001);
  struct Case {
    int asked, first, last;
  };
  // 99950 stops at 99999 after 50 records, 199999 is the last id of its block, and 200000 is alone
  // in the third data file.
  for (const Case& c : {Case{99950, 99950, 99999}, Case{100000, 100000, 100099}, Case{199999, 199999, 199999},
                        Case{200000, 200000, 200000}}) {
    const PackageRun& run = store.ReadRecords(c.asked);
    ExpectSound(run);
    // This must hold before the words are loaded: a dropped record has no bytes, and LoadLE32
    // reads four.
    ASSERT_TRUE(run.complete) << c.asked;
    ASSERT_EQ(static_cast<int>(run.records.size()), c.last - c.first + 1) << c.asked;
    // Offsets restart in every data file: the id words show which file was read.
    for (size_t i = 0; i < run.records.size(); ++i) {
      ASSERT_EQ(orvi::LoadLE32(DataOf(run, i).data()), static_cast<uint32_t>(c.first + i)) << c.asked;
    }
  }
}

TEST_F(PackageStoreInMemory, ReadsFailCleanlyOnFileErrors) {
  FaultFileSystem& fault = m_fs;
  PutLargeStore(fault, "/s/p", 300);
  CPackageStore store;
  ASSERT_TRUE(store.Open(u"/s", u"p"));
  struct Fault {
    FsCall kind;
    int nth;  // each read opens the index, reads it, opens the data file and reads it
  };
  for (const Fault& f :
       {Fault{FsCall::kOpen, 1}, Fault{FsCall::kRead, 1}, Fault{FsCall::kOpen, 2}, Fault{FsCall::kRead, 2}}) {
    fault.FailCall(f.kind, f.nth);
    const PackageRun& run = store.ReadRecords(100);
    ExpectSound(run);
    EXPECT_FALSE(run.complete);
    EXPECT_TRUE(run.buffer.empty());
    fault.ClearFaults();
    // The store keeps no file open between reads, so once the fault is gone the same read
    // succeeds.
    EXPECT_TRUE(store.ReadRecords(100).complete);
  }
  EXPECT_EQ(fault.OpenHandleCount(), 0);
}

TEST(PackageStore, WorksOnReadOnlyFilesAndWritesNothing) {
  FaultFileSystem fault;
  PutLargeStore(fault, "/s/p", 150);
  // One record: id 7, offset 0, length 3. The size 12 is passed because the bytes contain zeros,
  // which would end a C string early.
  fault.PutFile("/s/p_modify.idx", std::string("\x07\0\0\0\0\0\0\0\x03\0\0\0", 12));
  fault.PutFile("/s/p_modify.000", "new");
  const std::vector<std::string> before = fault.ListTree();
  orvi::test::ReadOnlyFileSystem readOnly(fault);
  orvi::ScopedFileSystem scope(readOnly);
  CPackageStore store;
  ASSERT_TRUE(store.Open(u"/s/", u"p"));
  EXPECT_TRUE(store.ReadRecords(0).complete);
  EXPECT_EQ(DataOf(store.ReadRecords(7), 0), "new");
  EXPECT_EQ(readOnly.RefusedOpens(), 0);
  EXPECT_EQ(fault.CallCount(FsCall::kWrite), 0);
  EXPECT_EQ(fault.ListTree(), before);
}

TEST(PackageStore, WorksOnFilesWithoutWritePermission) {
  orvi::test::TempFolder temp;
  for (const char* ext : {"_original.idx", "_original.000", "_modify.idx", "_modify.000"}) {
    const std::string name = std::string("mod5") + ext;
    std::filesystem::copy_file(StoreFolder() + "/" + name, temp.Join(name));
    ASSERT_EQ(chmod(temp.Join(name).c_str(), 0444), 0);
  }
  // The folder loses its write permission as well, so that creating a file beside the store is
  // covered too.
  ASSERT_EQ(chmod(temp.path().c_str(), 0555), 0);
  CPackageStore store;
  // The results are kept and checked only after the folder's permission is restored. Id 0 is read
  // from the base store and id 5 from the modify store.
  const bool opened = store.Open(CString::FromUtf8(temp.path()), u"mod5");
  const bool complete = store.ReadRecords(0).complete && store.ReadRecords(5).complete;
  chmod(temp.path().c_str(), 0755);  // so that the folder can be removed
  EXPECT_TRUE(opened);
  EXPECT_TRUE(complete);
}

}  // namespace

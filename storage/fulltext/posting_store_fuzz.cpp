// Hostile bytes -> CContainerPostingStore::Open, then every entry read and every cursor walked
// to its end, plainly and skipping; a store that opens is changed, flushed and must open again,
// and one that does not open leaves its item as it was.
//
// The container (in memory) holds a store made the ordinary way and flushed: its header item,
// its page stream with bitmap, lists in units 1 and 2 and a 300-byte list in an item. The input is
// {u16 n; n bytes that replace the header item; the rest, written over unit 1 and over the
// list's item}.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/byte_order.h"
#include "storage/fulltext/container_posting_store.h"
#include "storage/fulltext/fixed_end_term_source_for_tests.h"
#include "storage/fulltext/posting_store_walk_for_fuzz.h"
#include "storage/fulltext/whole_item.h"
#include "tests/support/fault_file_system.h"

namespace {

constexpr int32_t kEndPosition = 1 << 20;

std::vector<uint8_t> ItemBytes(CItemStore* store, int id) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeItem(store, id, &bytes)) abort();
  return bytes;
}

void PutBytes(CItemStore* store, int id, int64_t at, const uint8_t* bytes, size_t n, bool exactSize) {
  const std::unique_ptr<CStream> item = store->OpenItem(id);
  if (exactSize) item->SetSize(static_cast<int64_t>(n));
  if (n > 0) item->WriteAt(at, bytes, static_cast<int>(n));
}

// The files of the container with the store made the ordinary way, made once.
struct Baseline {
  std::vector<std::pair<std::string, std::string>> files;
  int item = -1;
  int32_t pageItem = -1;
  int32_t listItem = -1;
};

Baseline MakeBaseline() {
  orvi::test::FaultFileSystem fs;
  orvi::ScopedFileSystem scope(fs);
  Baseline baseline;
  if (!CreateItemStoreFile(STORE_KIND_SEGMENTED, u"/segment.data")) abort();
  std::unique_ptr<CItemStore> store = NewItemStore(STORE_KIND_SEGMENTED);
  if (!store->Open(u"/segment.data", OPEN_READWRITE)) abort();
  baseline.item = store->AddItem(0);
  orvi::test::CFixedEndTermSource source(kEndPosition);
  CContainerPostingStore made;
  if (!CreateContainerPostingStore(store.get(), baseline.item)) abort();
  if (!made.Open(store.get(), &source, baseline.item, u"")) abort();
  const std::vector<uint8_t> list(300, 1);
  made.Add(0x4E00, 2, list.data(), 2);
  made.Add(-3, 1, list.data(), 1);
  made.Add(0x4E8C, 300, list.data(), 300);
  if (!made.Flush()) abort();
  baseline.item = made.GetItemId();  // a flush writes the header and entries into a new item
  baseline.pageItem = static_cast<int32_t>(orvi::LoadLE32(ItemBytes(store.get(), baseline.item).data() + 8));
  baseline.listItem = made.GetEntry(2).location;
  if (!store->Close()) abort();
  for (const std::string& path : fs.ListTree()) {
    if (path.back() != '/') baseline.files.emplace_back(path, *fs.GetFile(path));
  }
  return baseline;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Baseline baseline = MakeBaseline();
  if (size < 2) return 0;
  const size_t headerLength = std::min<size_t>(orvi::LoadLE16(data), size - 2);
  const uint8_t* header = data + 2;
  const uint8_t* rest = header + headerLength;
  const size_t restLength = size - 2 - headerLength;

  orvi::test::FaultFileSystem fs;
  orvi::ScopedFileSystem scope(fs);
  for (const auto& [path, bytes] : baseline.files) fs.PutFile(path, bytes);
  std::unique_ptr<CItemStore> store = NewItemStore(STORE_KIND_SEGMENTED);
  if (!store->Open(u"/segment.data", OPEN_READWRITE)) abort();
  orvi::test::CFixedEndTermSource source(kEndPosition);
  const int item = baseline.item;
  PutBytes(store.get(), item, 0, header, headerLength, true);
  PutBytes(store.get(), baseline.pageItem, 256, rest, std::min<size_t>(restLength, 256), false);
  PutBytes(store.get(), baseline.listItem, 0, rest, restLength, false);

  CContainerPostingStore postings;
  if (!postings.Open(store.get(), &source, item, u"")) {
    const std::vector<uint8_t> after = ItemBytes(store.get(), item);
    if (after.size() != headerLength || (headerLength > 0 && std::memcmp(after.data(), header, headerLength) != 0)) {
      abort();  // a store that does not open is not written
    }
    return 0;
  }
  orvi::test::ReadEveryPosting(&postings, kEndPosition);
  const std::vector<uint8_t> more(400, 0x01);
  postings.Add(0x4E00, 0, more.data(), static_cast<int32_t>(more.size()));
  postings.Add(77, 0, more.data(), 3);
  if (!postings.Flush()) return 0;
  CContainerPostingStore reopened;
  if (!reopened.Open(store.get(), &source, postings.GetItemId(), u"")) abort();  // what the store wrote opens again
  orvi::test::ReadEveryPosting(&reopened, kEndPosition);
  return 0;
}

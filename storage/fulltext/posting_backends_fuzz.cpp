// Hostile bytes -> CFilePostingStore::Open and CFolderPostingStore::Open, then every entry and
// skip table read and every cursor walked to its end; a store that opens is changed, flushed
// and must open again, and one that does not open leaves its files as they were.
//
// The input is {u8 kind; the rest}. Kind even: the rest is the file store's data file. Kind
// odd: {u16 n; n bytes of "root.dat"; u16 m; m bytes of "slot.dat"; the rest "phrase.dat"},
// beside a list file "7.dat" of 0x10000 bytes of 0x01.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/byte_order.h"
#include "storage/fulltext/file_posting_store.h"
#include "storage/fulltext/fixed_end_term_source_for_tests.h"
#include "storage/fulltext/folder_posting_store.h"
#include "storage/fulltext/posting_store_walk_for_fuzz.h"
#include "tests/support/fault_file_system.h"

namespace {

constexpr int32_t kEndPosition = 1 << 20;
const CString kPath = u"/db/seg.data";

// Takes {u16 n; n bytes} from the front of the input; the rest stays.
std::string TakePiece(const uint8_t** data, size_t* size) {
  if (*size < 2) return {};
  const size_t n = std::min<size_t>(orvi::LoadLE16(*data), *size - 2);
  std::string piece(reinterpret_cast<const char*>(*data + 2), n);
  *data += 2 + n;
  *size -= 2 + n;
  return piece;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool folder = data[0] % 2 == 1;
  ++data;
  --size;
  orvi::test::FaultFileSystem fs;
  orvi::ScopedFileSystem scope(fs);
  fs.PutFolder("/db");
  if (folder) {
    fs.PutFile("/db/seg/root.dat", TakePiece(&data, &size));
    fs.PutFile("/db/seg/slot.dat", TakePiece(&data, &size));
    fs.PutFile("/db/seg/phrase.dat", std::string(reinterpret_cast<const char*>(data), size));
    fs.PutFile("/db/seg/7.dat", std::string(0x10000, '\x01'));
  } else {
    fs.PutFile("/db/seg.data", std::string(reinterpret_cast<const char*>(data), size));
  }
  // A small disk: a header naming room far past its file's end fails there as a full disk
  // does, in place of holding gigabytes in memory.
  fs.SetCapacity(fs.UsedBytes() + (8 << 20));
  const std::vector<std::string> tree = fs.ListTree();
  std::vector<std::string> files;
  for (const std::string& path : tree) files.push_back(fs.GetFile(path).value_or(""));

  orvi::test::CFixedEndTermSource source(kEndPosition);
  auto make = [folder]() -> std::unique_ptr<CPostingStore> {
    if (folder) return std::make_unique<CFolderPostingStore>();
    return std::make_unique<CFilePostingStore>();
  };
  const std::unique_ptr<CPostingStore> postings = make();
  if (!postings->Open(nullptr, &source, -1, kPath)) {
    if (fs.ListTree() != tree) abort();  // a store that does not open is not written
    for (size_t i = 0; i < tree.size(); ++i) {
      if (fs.GetFile(tree[i]).value_or("") != files[i]) abort();
    }
    return 0;
  }
  orvi::test::ReadEveryPosting(postings.get(), kEndPosition);
  const std::vector<uint8_t> more(400, 0x01);
  postings->Add(7, 0, more.data(), static_cast<int32_t>(more.size()));
  postings->Add(-9, 0, more.data(), 3);
  if (!postings->Flush()) return 0;
  const std::unique_ptr<CPostingStore> reopened = make();
  if (!reopened->Open(nullptr, &source, -1, kPath)) abort();  // what the store wrote opens again
  orvi::test::ReadEveryPosting(reopened.get(), kEndPosition);
  return 0;
}

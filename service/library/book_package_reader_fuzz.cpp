// Package bytes -> the reads of resources and chapters: CBookPackageReader over a pack file or a
// container made of the input, or over a sound pack file or container whose entries are cut from
// the input;
// every entry read whole, as text and as a stored converted text, its parts found through the
// part table, the catalogue record read within its bound (plain or zipped), and the word-marked
// chapter searched through the package's term table. Runs on the in-memory file system with a
// capped disk; nothing may be written.
//
// Byte 0 chooses: 0 the rest is a pack file, 1 a container; 2 and 3 cut the rest into the
// entries below, each a u16 length and that many bytes, for a pack file (2) or a container (3).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/status_codes.h"
#include "service/library/book_package_reader.h"
#include "service/library/chapter_hits.h"
#include "service/library/package_metadata_text.h"
#include "service/library/resource_part_table.h"
#include "tests/support/fault_file_system.h"
#include "tools/book_package/package_writers.h"

namespace {

constexpr const char16_t* kEntries[] = {u"pages", u"c", u"c:sr", u"c:s", u"__MARKER_MANAGER", u"__OKB.TYPE"};

void Check(bool ok) {
  if (!ok) abort();
}

// The entries cut from the input.
std::vector<CBookResource> Slices(const uint8_t* data, size_t size) {
  std::vector<CBookResource> entries;
  size_t at = 0;
  for (const char16_t* name : kEntries) {
    if (at + 2 > size) break;
    const size_t length = std::min<size_t>(data[at] | data[at + 1] << 8, size - at - 2);
    at += 2;
    entries.push_back({name, std::vector<uint8_t>(data + at, data + at + length)});
    at += length;
  }
  return entries;
}

// Writes the package file at path; false when the input gives none.
bool WritePackage(uint8_t mode, const uint8_t* data, size_t size, orvi::test::FaultFileSystem& fs,
                  const CString& path) {
  if (mode < 2) {
    fs.PutFile(path.ToUtf8(), std::string_view(reinterpret_cast<const char*>(data), size));
    return true;
  }
  const CBookPackage book{u"b", MakeBookMetadataXml({u"b", u"b", {}, {}, {}}), {}, {}, Slices(data, size)};
  return WriteBookPackage(book, mode == 2 ? PackageFormat::kPackFile : PackageFormat::kContainer, path) == status::kOk;
}

void ReadEverything(CBookPackageReader& package) {
  for (const char16_t* name : kEntries) {
    const std::unique_ptr<CByteBlock> block = package.ReadBytes(name);
    const std::optional<CString> text = package.ReadText(name);
    Check(!text ||
          (block && block->length >= 2 && block->length % 2 == 0 && text->GetLength() <= (block->length - 2) / 2));
    package.ReadConvertedText(name);
    if (!block) continue;
    const std::span<const uint8_t> entry(block->data.get(), static_cast<size_t>(block->length));
    for (const uint32_t n : {0u, 1u, 3u, 0xFFFFFFFFu}) {
      const auto part = FindResourcePart(entry, n);
      Check(!part || (part->data() >= entry.data() && part->data() + part->size() <= entry.data() + entry.size()));
    }
  }
  ImportRefusal refusal = ImportRefusal::kNone;
  const std::optional<CString> record = ReadPackageMetadataText(package, &refusal);
  Check(record ? refusal == ImportRefusal::kNone && 2 * int64_t{record->GetLength()} <= kMaxMetadataBytes
               : refusal != ImportRefusal::kNone);
  std::optional<CString> text = package.ReadText(u"c");
  if (!text) return;
  const CChapterSource source{std::move(*text), package.ReadConvertedText(u"c:sr"), package.ReadBytes(kTermTableEntry)};
  for (const char16_t* query : {u"玄", u"天地≮np=1≯", u"a"}) {
    for (const CHit& hit : FindChapterHits(ChapterMarking::kTermTable, source, query)) {
      Check(hit.pos >= 0 && hit.len > 0 && hit.pos + static_cast<int64_t>(hit.len) <= source.text.GetLength());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  orvi::test::FaultFileSystem fs;
  orvi::ScopedFileSystem scope(fs);
  fs.SetCapacity(static_cast<int64_t>(size) + (1 << 20));
  const uint8_t mode = data[0] % 4;
  if (!WritePackage(mode, data + 1, size - 1, fs, u"/in.pkg")) return 0;
  const int64_t writes = fs.CallCount(orvi::test::FsCall::kWrite);
  CBookPackageReader package;
  const bool opened = mode == 1 || mode == 3 ? package.OpenContainer(u"/in.pkg") : package.OpenPackFile(u"/in.pkg");
  Check(opened || mode < 2);  // what the writers make always opens
  if (opened) ReadEverything(package);
  package.Close();
  Check(fs.CallCount(orvi::test::FsCall::kWrite) == writes && fs.OpenHandleCount() == 0);
  return 0;
}

// CPackFile: reader of pack files, read-only files of named entries found through a hash
// of their names (docs/formats/pack_file.md).
//
// Open reads and checks the whole directory (a small file, the usual package, is read whole in
// one read and served from memory after): every region inside the file, every bucket's
// entries inside the entry array, every name inside the name pool with its terminator,
// every entry's data inside the file. A file that fails any check does not open, so the
// readers never look outside the file or the directory. The file is only ever opened
// for reading.
//
// Not locked: one caller uses an object at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/byte_block.h"
#include "platform/cstring.h"
#include "platform/file_system.h"
#include "storage/containers/store_status.h"

class CPackFile {
 public:
  // One entry of the directory. dataLength 0 means "no such entry".
  struct Entry {
    uint64_t dataOffset = 0;  // byte offset of the data in the file
    uint32_t dataLength = 0;  // byte length of the data
    uint32_t nameOffset = 0;  // byte offset of the name in the name pool
  };

  // The format's fixed numbers: the magic, the record sizes, the modulus of the name hash.
  static constexpr uint32_t kMagic = 0xFEFF9990;
  static constexpr size_t kHeaderSize = 56;
  static constexpr size_t kBucketSize = 20;
  static constexpr size_t kEntrySize = 32;
  static constexpr int32_t kHashModulus = 20011;

  // Entries longer than this are refused (the readers' blocks count bytes in an int).
  static constexpr uint32_t kMaxEntryLength = 0x7FFFFFFF;
  // Each directory region (buckets, entries, name pool) is refused above this size.
  static constexpr uint32_t kMaxRegionBytes = 128u << 20;
  // Files up to this size are read whole at the open: one read instead of one per region and
  // entry, for little more than a page request's chapter would read.
  static constexpr int64_t kWholeFileBytes = 64 << 10;
  // A caller that reads every entry has files up to this size read whole.
  static constexpr int64_t kMaxWholeFileBytes = 16 << 20;

  // What Open reads at once: kAsNeeded reads a file above kWholeFileBytes a region or entry
  // at a time; kWhole reads one up to kMaxWholeFileBytes whole.
  enum class Reading { kAsNeeded, kWhole };

  // Nothing open.
  CPackFile() = default;
  // Closes the file.
  ~CPackFile();
  CPackFile(const CPackFile&) = delete;
  CPackFile& operator=(const CPackFile&) = delete;

  // Opens the file at path read-only and loads its directory. flags are the caller's file
  // open flags; whatever they ask, the file is only read. An open object is closed first.
  // True on success; false when the file cannot be opened or read, or fails a check of
  // the format, leaving the object closed.
  bool Open(const CString& path, int flags = 0, Reading reading = Reading::kAsNeeded);
  // The same for a file the caller has open already (null: false), which the object then owns
  // and only reads; path is the file's, for status().
  bool Open(std::unique_ptr<orvi::File> file, Reading reading = Reading::kAsNeeded, const CString& path = {});
  // Closes the file and drops the directory. True; false when the file was handed in to Open
  // and its close fails (it may report a write made through it before that never landed).
  bool Close();
  // Why the last Open or Close failed, or the first read that failed since the open: the file
  // layer's failure (operation, path, errno), or kDamaged for a file that fails a check of the
  // format; success when none did. Kept until the next Open.
  const StoreStatus& status() const { return m_status; }
  // True between a successful Open and Close.
  bool IsOpen() const { return m_file != nullptr; }

  // A copy of the entry whose name equals name exactly; dataLength 0 when there is none
  // (or the object is closed).
  Entry FindEntry(const CString& name) const;
  // FindEntry(name), and when that finds nothing, FindEntry of name in capitals (ASCII
  // letters only).
  Entry FindEntryAnyCase(const CString& name) const;

  // The entry's data in a new block owned by the caller; null when there is no such entry
  // (or it is empty), when the data cannot be read whole, or memory runs out.
  std::unique_ptr<CByteBlock> ReadEntry(const CString& name);
  // The entry's text as a new zero-terminated buffer owned by the caller: the whole UTF-16LE
  // units after the entry's first two bytes (the byte-order mark, not checked); a trailing
  // odd byte is dropped, and an entry shorter than 2 bytes gives an empty text. *units,
  // when given, receives the unit count before the terminator. Null as for ReadEntry.
  std::unique_ptr<char16_t[]> ReadEntryInto(const CString& name, int* units = nullptr);
  // The text of ReadEntryInto up to its first zero unit; "" when that gives null.
  CString ReadEntryText(const CString& name);
  // True when the open read the file whole.
  bool IsReadWhole() const { return m_whole != nullptr; }
  // The entry's bytes in the copy of a file read whole, valid until the next Open or Close;
  // empty when the file was not read whole or there is no such entry (or it is empty).
  std::span<const uint8_t> ViewEntry(const CString& name) const;

  // The directory in entry-array order, for walking every entry: the count (0 when closed)
  // and the name and entry at index 0 .. count - 1 (empty name and entry outside).
  int GetEntryCount() const { return static_cast<int>(m_entries.size()); }
  CString GetEntryName(int index) const;
  Entry GetEntryAt(int index) const;

 private:
  struct Bucket {
    uint32_t hash;
    uint32_t first;  // index of the bucket's first entry
    uint32_t count;
  };

  // Open of the file at path; handedIn: the caller opened it (Close then reports its close).
  bool OpenFile(std::unique_ptr<orvi::File> file, Reading reading, bool handedIn, const CString& path);
  // Reads the file into m_whole; false when it cannot be read whole.
  bool ReadWhole(int64_t fileLength);
  bool Load(int64_t fileLength);
  // True when the name at entry index equals name.
  bool NameEquals(size_t index, std::u16string_view name) const;
  // Reads exactly n bytes at offset, from the file or its copy in memory; false on a short
  // read or an error.
  bool ReadExactly(uint64_t offset, void* buffer, size_t n);
  // The n bytes at offset inside the copy of a file read whole (which there must be); null where
  // they reach past it.
  const uint8_t* WholeRegion(uint64_t offset, uint64_t n) const;
  // The n bytes at offset in *bytes: inside the copy of a file read whole, else read into *copy.
  // False as for ReadExactly.
  bool ReadRegionBytes(uint64_t offset, uint64_t n, std::vector<uint8_t>* copy, const uint8_t** bytes);

  std::unique_ptr<orvi::File> m_file;
  std::string m_fsPath;  // the file's path, for the failures it reports
  StoreStatus m_status;
  bool m_handedIn = false;              // m_file came from the caller
  std::vector<Bucket> m_buckets;        // file order
  std::vector<uint32_t> m_bucketOrder;  // bucket indices sorted by hash, file order among equals
  std::vector<Entry> m_entries;
  std::vector<uint32_t> m_nameUnits;     // length of each entry's name, in units
  std::vector<uint8_t> m_pool;           // the name pool, when the file was not read whole
  std::span<const uint8_t> m_poolBytes;  // the name pool: m_pool, or inside m_whole
  std::unique_ptr<BYTE[]> m_whole;       // the whole file when it was read whole, else null
  size_t m_wholeBytes = 0;
};

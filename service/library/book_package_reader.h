// CBookPackageReader: the package of one book opened for reading, either a pack file (".pkg2",
// CPackFile) or a kind-2 container (".pkg", opened with OPEN_READ alone). Packages are
// imported files: they are never written, and what an entry holds is checked before use.
//
// Not locked: one caller uses an object at a time (the store lock serialises the store's calls).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "common/byte_block.h"
#include "platform/cstring.h"
#include "storage/containers/item_store.h"
#include "storage/containers/pack_file.h"
#include "storage/fulltext/indexable_text.h"

// The text of an entry's bytes into *text, its buffer kept: the units after the two-byte mark, up
// to the first zero unit; false and *text empty for fewer than 2 bytes or an odd number of them.
bool TextOfEntry(std::span<const uint8_t> bytes, CString* text);

class CBookPackageReader {
 public:
  // Nothing open.
  CBookPackageReader() = default;
  CBookPackageReader(const CBookPackageReader&) = delete;
  CBookPackageReader& operator=(const CBookPackageReader&) = delete;

  // Opens the pack file at path, closing what was open first, reading it as CPackFile::Open
  // does; through opened when given (the file at path, open already), which it then owns and
  // only reads. False, the package then closed, when it does not open or fails its checks.
  bool OpenPackFile(const CString& path, CPackFile::Reading reading = CPackFile::Reading::kAsNeeded,
                    std::unique_ptr<orvi::File> opened = nullptr);
  // Opens the container at path read-only, closing what was open first. False, the package
  // then closed, when it does not open.
  bool OpenContainer(const CString& path);
  // Closes whatever is open. False when the pack file was handed in and its close fails
  // (CPackFile::Close); true otherwise.
  bool Close();
  // Why the last open or close failed, or the first failed read of what is open (the pack
  // file's or the container's status); success when none did.
  StoreStatus status() const;

  bool IsOpen() const { return m_pack.IsOpen() || m_container != nullptr; }
  // True while a pack file is open.
  bool IsPackFile() const { return m_pack.IsOpen(); }
  // The path of what is open; empty when nothing is.
  const CString& GetPath() const { return m_path; }

  // True when the package has an entry of the name (found as ReadBytes finds it), empty or not;
  // a pack file holds no empty entry.
  bool HasEntry(const CString& name);
  // The entry's length in bytes, found as ReadBytes finds it, without reading it: 0 when it is
  // missing or empty, -1 when it cannot be told or nothing is open.
  int64_t EntrySize(const CString& name);
  // The whole entry in a new block owned by the caller; null when it is missing or empty, when
  // it cannot be read whole or nothing is open.
  std::unique_ptr<CByteBlock> ReadBytes(const CString& name);
  // The entry as text: its UTF-16LE units after the two-byte byte-order mark (not checked), up
  // to the first zero unit. nullopt when ReadBytes gives nothing, or the entry has fewer than 2
  // bytes or an odd number of them.
  std::optional<CString> ReadText(const CString& name);
  // ReadText into *text, whose buffer serves again: true with the text, or false with *text
  // empty where ReadText gives nullopt.
  bool ReadTextInto(const CString& name, CString* text);
  // The stored converted text of the entry; nullopt when it is missing or CIndexableText::Load
  // refuses it.
  std::optional<CIndexableText> ReadConvertedText(const CString& name);

 private:
  CPackFile m_pack;
  std::unique_ptr<CItemStore> m_container;
  CString m_path;
  StoreStatus m_status;  // of an open or close that failed
};

// The path of the image package beside the package at path: its extension (after the last "."
// of the file name) replaced by "image", or ".image" appended when the name has none. Pure.
CString ImagePackagePath(const CString& packagePath);

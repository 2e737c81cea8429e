/*
 * Reads the entries of a book package by name from either of two formats, a pack file in m_pack or
 * a container in m_container. Both openers call Close first, so at most one is open, and the reads
 * ask m_pack before m_container. Text reads end in TextOfEntry, which checks the length and cuts
 * at the first zero unit. A failure kept in m_status takes precedence over the status of whatever
 * is open.
 */
#include "service/library/book_package_reader.h"

#include <span>
#include <string>
#include <string_view>

#include "common/unit_search.h"
#include "platform/byte_order.h"
#include "storage/containers/store_item_helpers.h"
#include "storage/containers/stream.h"

bool TextOfEntry(std::span<const uint8_t> bytes, CString* text) {
  const bool whole = bytes.size() >= 2 && bytes.size() % 2 == 0;
  std::u16string units;
  // Borrows the caller's buffer so that its capacity serves again; the swap at the end must be
  // reached on every path to give it back.
  text->Swap(&units);
  // 10 bytes give (10 - 2) / 2 = 4 units. Exactly 2 bytes give an empty text that still counts as
  // success.
  units.resize(whole ? (bytes.size() - 2) / 2 : 0);
  if (whole) {
    // LoadUtf16LEToZero, with the zero searched for many units at a time: every chapter passes here.
    orvi::LoadUtf16LE(bytes.data() + 2, units.size(), units.data());
    const size_t zero = FindUnit(units, u'\0');
    if (zero != std::u16string::npos) units.resize(zero);
  }
  text->Swap(&units);
  return whole;
}

bool CBookPackageReader::OpenPackFile(const CString& path, CPackFile::Reading reading,
                                      std::unique_ptr<orvi::File> opened) {
  Close();
  // Cleared after Close, which may have put the failure of the previous package there; that must
  // not pass for the result of this open.
  m_status = StoreStatus();
  if (!(opened ? m_pack.Open(std::move(opened), reading, path) : m_pack.Open(path, OPEN_READ, reading))) {
    m_status = m_pack.status();
    return false;
  }
  m_path = path;
  return true;
}

bool CBookPackageReader::OpenContainer(const CString& path) {
  Close();
  m_status = StoreStatus();
  std::unique_ptr<CItemStore> store = NewItemStore(STORE_KIND_SEGMENTED);
  if (!store || store->Open(path, OPEN_READ) != 1) {
    // The status has to be copied here, because the store is destroyed on return. m_container is
    // set only after a successful open, so IsOpen stays false on failure.
    if (store) m_status = store->status();
    return false;
  }
  m_container = std::move(store);
  m_path = path;
  return true;
}

bool CBookPackageReader::Close() {
  const bool closed = m_pack.Close();
  if (!closed) m_status.Keep(m_pack.status());
  if (m_container) m_container->Close();
  m_container.reset();
  m_path.Empty();
  return closed;
}

StoreStatus CBookPackageReader::status() const {
  if (!m_status.ok()) return m_status;
  return m_container ? m_container->status() : m_pack.status();
}

bool CBookPackageReader::HasEntry(const CString& name) {
  if (m_pack.IsOpen()) return m_pack.FindEntryAnyCase(name).dataLength != 0;
  return m_container && m_container->IdOfName(name) >= 0;
}

int64_t CBookPackageReader::EntrySize(const CString& name) {
  if (m_pack.IsOpen()) return m_pack.FindEntryAnyCase(name).dataLength;
  if (!m_container) return -1;
  // Tells a missing entry, 0, from one that is there but whose stream cannot be opened, -1.
  if (!HasEntry(name)) return 0;
  const std::unique_ptr<CStream> stream = m_container->OpenItemByName(name);
  return stream ? stream->GetSize() : -1;
}

std::unique_ptr<CByteBlock> CBookPackageReader::ReadBytes(const CString& name) {
  std::unique_ptr<CByteBlock> block;
  if (m_pack.IsOpen()) {
    block = m_pack.ReadEntry(name);
  } else if (m_container) {
    block = ReadStoreItemBlock(m_container.get(), name);
  }
  // Makes an empty entry look like a missing one, so callers need to test only for null.
  if (block && block->length <= 0) return nullptr;
  return block;
}

std::optional<CString> CBookPackageReader::ReadText(const CString& name) {
  CString text;
  if (!ReadTextInto(name, &text)) return std::nullopt;
  return text;
}

bool CBookPackageReader::ReadTextInto(const CString& name, CString* text) {
  // A pack file read whole gives its text in place, with no copy of the entry first.
  if (m_pack.IsReadWhole()) return TextOfEntry(m_pack.ViewEntry(name), text);
  const std::unique_ptr<CByteBlock> block = ReadBytes(name);
  if (!block) {
    text->Empty();
    return false;
  }
  return TextOfEntry({block->data.get(), static_cast<size_t>(block->length)}, text);
}

std::optional<CIndexableText> CBookPackageReader::ReadConvertedText(const CString& name) {
  const std::unique_ptr<CByteBlock> block = ReadBytes(name);
  CIndexableText converted;
  if (!block || !converted.Load(*block)) return std::nullopt;
  return converted;
}

CString ImagePackagePath(const CString& packagePath) {
  const std::u16string_view path = packagePath.view();
  const size_t slash = path.find_last_of(u"/\\");
  const size_t nameStart = slash == std::u16string_view::npos ? 0 : slash + 1;
  const size_t dot = path.rfind(u'.');
  // A dot before the file name belongs to a folder and is ignored: "/lib.v2/book" has its dot at 4
  // and nameStart 8, giving "/lib.v2/book.image". "/lib/a.b.pkg" loses only the last extension and
  // gives "/lib/a.b.image".
  const size_t stem = dot == std::u16string_view::npos || dot < nameStart ? path.size() : dot;
  return CString(std::u16string(path.substr(0, stem)) + u".image");
}

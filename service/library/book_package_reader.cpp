#include "service/library/book_package_reader.h"

#include <span>
#include <string>
#include <string_view>

#include "common/unit_search.h"
#include "platform/byte_order.h"
#include "storage/containers/store_item_helpers.h"
#include "storage/containers/stream.h"

namespace {

// The text of an entry's bytes: the units after the two-byte mark, up to the first zero unit;
// nullopt for fewer than 2 bytes or an odd number of them.
std::optional<CString> TextOfEntry(std::span<const uint8_t> bytes) {
  if (bytes.size() < 2 || bytes.size() % 2 != 0) return std::nullopt;
  // LoadUtf16LEToZero, with the zero searched for many units at a time: every chapter passes here.
  std::u16string text = orvi::LoadUtf16LE(bytes.data() + 2, (bytes.size() - 2) / 2);
  const size_t zero = FindUnit(text, u'\0');
  if (zero != std::u16string::npos) text.resize(zero);
  return CString(std::move(text));
}

}  // namespace

bool CBookPackageReader::OpenPackFile(const CString& path, CPackFile::Reading reading,
                                      std::unique_ptr<orvi::File> opened) {
  Close();
  if (!(opened ? m_pack.Open(std::move(opened), reading) : m_pack.Open(path, OPEN_READ, reading))) return false;
  m_path = path;
  return true;
}

bool CBookPackageReader::OpenContainer(const CString& path) {
  Close();
  std::unique_ptr<CItemStore> store = NewItemStore(STORE_KIND_SEGMENTED);
  if (!store || store->Open(path, OPEN_READ) != 1) return false;
  m_container = std::move(store);
  m_path = path;
  return true;
}

bool CBookPackageReader::Close() {
  const bool closed = m_pack.Close();
  if (m_container) m_container->Close();
  m_container.reset();
  m_path.Empty();
  return closed;
}

std::unique_ptr<CByteBlock> CBookPackageReader::ReadBytes(const CString& name) {
  std::unique_ptr<CByteBlock> block;
  if (m_pack.IsOpen()) {
    block = m_pack.ReadEntry(name);
  } else if (m_container) {
    block = ReadStoreItemBlock(m_container.get(), name);
  }
  if (block && block->length <= 0) return nullptr;
  return block;
}

std::optional<CString> CBookPackageReader::ReadText(const CString& name) {
  // A pack file read whole gives its text in place, with no copy of the entry first.
  if (m_pack.IsReadWhole()) return TextOfEntry(m_pack.ViewEntry(name));
  const std::unique_ptr<CByteBlock> block = ReadBytes(name);
  if (!block) return std::nullopt;
  return TextOfEntry({block->data.get(), static_cast<size_t>(block->length)});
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
  const size_t stem = dot == std::u16string_view::npos || dot < nameStart ? path.size() : dot;
  return CString(std::u16string(path.substr(0, stem)) + u".image");
}

/*
 * Splits a data item into 256-byte units and tracks which are taken in a bitmap that lives in
 * memory between flushes. Create or Open has to succeed first; both build the whole state and
 * leave the stream closed when they fail. Allocate and Free change just the in-memory bitmap,
 * while Read and Write go straight to the data item, so an allocation survives a reopen once Flush
 * has written the bitmap. Allocate and Free share m_hint, below which no unit is free.
 */
#include "storage/fulltext/posting_page_stream.h"

#include <cstring>

#include "platform/byte_order.h"

namespace {

constexpr int kHeaderBytes = 8;
constexpr int kUnitsPerGrowth = CPostingPageStream::kGrowthBytes / CPostingPageStream::kUnitBytes;
constexpr int kBitmapPageBytes = 4096;

// The bitmap's length on disk: one bit per unit, in whole 4096-byte pages.
int BitmapBytes(int units) {
  // Both divisions round up: 512 units need 64 bytes and take one page of 4096, while 32769 units
  // need 4097 bytes and take 8192.
  const int bytes = (units + 7) / 8;
  return (bytes + kBitmapPageBytes - 1) / kBitmapPageBytes * kBitmapPageBytes;
}

}  // namespace

void CPostingPageStream::Close() {
  m_data.reset();
  m_bitmapItem.reset();
  m_bitmap.reset();
  m_dataItemId = -1;
  m_bitmapItemId = -1;
  m_hint = 1;
}

int CPostingPageStream::Create(CItemStore* store, int dataItemId) {
  Close();
  std::unique_ptr<CStream> data = store ? store->OpenItem(dataItemId) : nullptr;
  if (!data || !data->SetSize(kGrowthBytes)) return 0;
  const int bitmapItemId = store->AddItem(0);
  std::unique_ptr<CStream> bitmapItem = bitmapItemId > 0 ? store->OpenItem(bitmapItemId) : nullptr;
  if (!bitmapItem) return 0;
  uint8_t header[kHeaderBytes];
  orvi::StoreLE32(header, POSTING_PAGE_STREAM_MAGIC);
  orvi::StoreLE32(header + 4, static_cast<uint32_t>(bitmapItemId));
  m_bitmap = CBitSet::Create(BitmapBytes(kUnitsPerGrowth), kUnitsPerGrowth);
  // Unit 0 holds the header, so it is taken before the first Allocate; Open refuses a bitmap where
  // it is clear.
  m_bitmap->SetRange(0, 1);
  m_data = std::move(data);
  m_bitmapItem = std::move(bitmapItem);
  m_dataItemId = dataItemId;
  m_bitmapItemId = bitmapItemId;
  // The members are set before this line because Flush writes through them.
  if (m_data->WriteAt(0, header, kHeaderBytes) == kHeaderBytes && Flush()) return 1;
  Close();
  store->DeleteItem(bitmapItemId);
  return 0;
}

int CPostingPageStream::Open(CItemStore* store, int dataItemId) {
  Close();
  std::unique_ptr<CStream> data = store ? store->OpenItem(dataItemId) : nullptr;
  if (!data) return 0;
  const int64_t units = data->GetSize() / kUnitBytes;
  uint8_t header[kHeaderBytes];
  // The upper bound also makes the narrowing of units to int below lossless.
  if (units < 1 || units > kMaxUnits || data->ReadAt(0, header, kHeaderBytes) != kHeaderBytes ||
      orvi::LoadLE32(header) != POSTING_PAGE_STREAM_MAGIC) {
    return 0;
  }
  const int bitmapItemId = static_cast<int32_t>(orvi::LoadLE32(header + 4));
  // With one item serving as both, Flush would write the bitmap over the header.
  std::unique_ptr<CStream> bitmapItem = bitmapItemId != dataItemId ? store->OpenItem(bitmapItemId) : nullptr;
  const int unitCount = static_cast<int>(units);
  // Open takes unit counts that are not multiples of 8: 1021 units use 128 bytes, the last holding
  // five units, and the mask below is then 0xF8.
  const int used = (unitCount + 7) / 8;
  if (!bitmapItem || bitmapItem->GetSize() < used) return 0;
  std::unique_ptr<CBitSet> bitmap = CBitSet::Create(BitmapBytes(unitCount), unitCount);
  if (bitmapItem->ReadAt(0, bitmap->GetData(), used) != used) return 0;
  // Bits past the last unit are not part of the stream; growth must find them clear.
  if (unitCount % 8 != 0) bitmap->GetData()[used - 1] &= static_cast<uint8_t>(0xFF00 >> (unitCount % 8));
  if (!bitmap->AllSet(0, 1)) return 0;
  m_data = std::move(data);
  m_bitmapItem = std::move(bitmapItem);
  m_bitmap = std::move(bitmap);
  m_dataItemId = dataItemId;
  m_bitmapItemId = bitmapItemId;
  return 1;
}

int CPostingPageStream::Allocate() {
  if (!m_bitmap) return -1;
  const int units = GetUnitCount();
  int unit = m_bitmap->NextClear(m_hint);
  if (unit >= units) {
    if (units > kMaxUnits - kUnitsPerGrowth) return -1;
    // The item grows before the bitmap, so a refused SetSize leaves the bitmap and the hint as
    // they were.
    if (!m_data->SetSize(int64_t{units + kUnitsPerGrowth} * kUnitBytes)) return -1;
    m_bitmap->Grow(units + kUnitsPerGrowth, 0);
    m_bitmap->ClearRange(units, kUnitsPerGrowth);
    unit = m_bitmap->NextClear(units);
  }
  m_bitmap->SetRange(unit, 1);
  m_hint = unit + 1;
  return unit;
}

int CPostingPageStream::Free(int unit) {
  if (!IsHandedOut(unit)) return 0;
  m_bitmap->ClearRange(unit, 1);
  // With units 1 to 3 taken the hint is 4; freeing 2 lowers it to 2, and the next Allocate finds 2
  // again.
  if (unit < m_hint) m_hint = unit;
  return 1;
}

bool CPostingPageStream::Read(int unit, uint8_t* buffer, int n) {
  if (!IsHandedOut(unit) || n < 0 || n > kUnitBytes) return false;
  return m_data->ReadAt(int64_t{unit} * kUnitBytes, buffer, n) == n;
}

bool CPostingPageStream::Write(int unit, int offset, const uint8_t* bytes, int n) {
  // Subtracting n avoids an overflowing sum: at offset 250, 6 bytes fit exactly and 7 are refused.
  // An n above 256 makes the right side negative, which refuses all offsets.
  if (!IsHandedOut(unit) || offset < 0 || n < 0 || offset > kUnitBytes - n) return false;
  return m_data->WriteAt(int64_t{unit} * kUnitBytes + offset, bytes, n) == n;
}

int CPostingPageStream::Flush() {
  if (!m_bitmap) return 0;
  const int bytes = BitmapBytes(GetUnitCount());
  return m_bitmapItem->WriteAt(0, m_bitmap->GetData(), bytes) == bytes ? 1 : 0;
}

bool CPostingPageStream::IsUsed(int unit) const {
  // A closed stream has a unit count of 0, so the null bitmap is not reached.
  return unit >= 0 && unit < GetUnitCount() && m_bitmap->AllSet(unit, 1);
}

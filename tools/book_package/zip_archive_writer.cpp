/*
 * Builds a one-entry ZIP archive in a byte vector. MakeSingleEntryZip checks the sizes, has
 * RawDeflate compress the data, and then appends the parts in file order, noting offsets from the
 * vector's current length as it goes. Both headers take their shared fields from one helper, so
 * they cannot disagree.
 */
#include "tools/book_package/zip_archive_writer.h"

#include <zlib.h>

#include <limits>

#include "platform/byte_order.h"

namespace {

constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint16_t kVersion = 20;  // 2.0: deflate
constexpr uint16_t kDeflated = 8;
// The format packs years since 1980, month and day as year << 9 | month << 5 | day: 0 | 32 | 1 =
// 0x21.
constexpr uint16_t kDosDate = 0x21;  // 1980-01-01, so the bytes do not depend on the clock

void AppendLE16(std::vector<uint8_t>* out, uint16_t value) {
  out->push_back(static_cast<uint8_t>(value));
  out->push_back(static_cast<uint8_t>(value >> 8));
}

bool RawDeflate(const std::vector<uint8_t>& data, std::vector<uint8_t>* packed) {
  z_stream stream{};
  // Negative window bits ask zlib for a bare deflate stream without its own header and checksum,
  // which is what a ZIP entry holds.
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  // deflateBound gives room for the worst case, so a single deflate call with Z_FINISH can end the
  // stream.
  packed->resize(deflateBound(&stream, static_cast<uLong>(data.size())));
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = packed->data();
  stream.avail_out = static_cast<uInt>(packed->size());
  const bool done = deflate(&stream, Z_FINISH) == Z_STREAM_END;
  // Cuts the buffer to the bytes really produced; total_out is read before deflateEnd releases the
  // stream.
  packed->resize(stream.total_out);
  deflateEnd(&stream);
  return done;
}

// The fields the local and the central header share, from "version needed" to the name length.
void AppendCommonFields(std::vector<uint8_t>* out, uint32_t crc, size_t packedSize, size_t size, size_t nameLength) {
  AppendLE16(out, kVersion);
  AppendLE16(out, 0);  // flags
  AppendLE16(out, kDeflated);
  AppendLE16(out, 0);  // time
  AppendLE16(out, kDosDate);
  orvi::AppendLE32(out, crc);
  orvi::AppendLE32(out, static_cast<uint32_t>(packedSize));
  orvi::AppendLE32(out, static_cast<uint32_t>(size));
  AppendLE16(out, static_cast<uint16_t>(nameLength));
}

}  // namespace

std::vector<uint8_t> MakeSingleEntryZip(std::string_view name, const std::vector<uint8_t>& data) {
  // Half the 32-bit range leaves room for the headers and the name, so the directory offset fits
  // its field as well.
  constexpr size_t kLimit = std::numeric_limits<uint32_t>::max() / 2;
  if (data.size() > kLimit || name.size() > std::numeric_limits<uint16_t>::max()) return {};
  std::vector<uint8_t> packed;
  if (!RawDeflate(data, &packed) || packed.size() > kLimit) return {};
  // The checksum covers the data before compression.
  const auto crc = static_cast<uint32_t>(crc32(0L, data.data(), static_cast<uInt>(data.size())));

  std::vector<uint8_t> out;
  orvi::AppendLE32(&out, kLocalHeaderSignature);
  AppendCommonFields(&out, crc, packed.size(), data.size(), name.size());
  AppendLE16(&out, 0);  // extra field length
  out.insert(out.end(), name.begin(), name.end());
  out.insert(out.end(), packed.begin(), packed.end());

  // For the name "metadata" this is 30 + 8 + the packed size.
  const size_t directoryOffset = out.size();
  orvi::AppendLE32(&out, kCentralHeaderSignature);
  AppendLE16(&out, kVersion);  // made by
  AppendCommonFields(&out, crc, packed.size(), data.size(), name.size());
  for (int field = 0; field < 4; ++field) AppendLE16(&out, 0);  // extra, comment, disk, internal attributes
  orvi::AppendLE32(&out, 0);                                    // external attributes
  orvi::AppendLE32(&out, 0);                                    // the local header's offset
  out.insert(out.end(), name.begin(), name.end());
  // Taken before the end record is appended, which must not be counted: 46 + 8 = 54 for
  // "metadata".
  const size_t directorySize = out.size() - directoryOffset;

  orvi::AppendLE32(&out, kEndSignature);
  AppendLE16(&out, 0);  // this disk
  AppendLE16(&out, 0);  // the directory's disk
  AppendLE16(&out, 1);  // entries on this disk
  AppendLE16(&out, 1);  // entries
  orvi::AppendLE32(&out, static_cast<uint32_t>(directorySize));
  orvi::AppendLE32(&out, static_cast<uint32_t>(directoryOffset));
  AppendLE16(&out, 0);  // comment length
  return out;
}

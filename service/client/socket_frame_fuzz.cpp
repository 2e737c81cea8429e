// Reply bodies from a peer: the readers, the whole-payload check and the dump over arbitrary
// bytes, and the reply header of the first 12 bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "service/client/socket_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so that a read past the body is caught.
  auto body = std::make_unique<BYTE[]>(size ? size : 1);
  if (size) std::memcpy(body.get(), data, size);

  static const uint32_t kTags[] = {kTagTransferNumber, kTagFileNumber, kTagData, kTagContentType, kTagRequestText};
  for (uint32_t tag : kTags) {
    int32_t value = 0;
    ReadPacketInt(body.get(), size, tag, &value);
    CString text;
    if (ReadPacketText(body.get(), size, tag, &text) && static_cast<size_t>(text.GetLength()) * 2 > size) std::abort();
    const BYTE* bytes = nullptr;
    uint32_t length = 0;
    if (ReadPacketBytes(body.get(), size, tag, &bytes, &length) &&
        (bytes < body.get() || bytes + length > body.get() + size)) {
      std::abort();
    }
  }
  const CString dump = DescribePacket(body.get(), size);
  // A whole payload is one the readers walk to its end.
  if (IsWholePacket(body.get(), size) && !dump.EndsWith(u" end")) std::abort();
  if (size >= static_cast<size_t>(kReplyHeaderSize)) ParseReplyHeader(body.get());
  return 0;
}

/*
 * Checks frames and payloads against golden files, hand-written hex and direct calls of the cipher
 * functions. The helpers build a frame under one fixed key, or decipher its header into eight
 * words, so a test can compare the whole frame or a single word. The request tests go from a
 * payload to a frame, while the reader tests run over exact-size heap copies. The tables trace
 * their row's name or size, so a failure tells which case it came from.
 */
#include "service/client/socket_frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/cast128.h"
#include "common/text_hash.h"
#include "platform/byte_order.h"
#include "tests/support/frame_peer_process.h"
#include "tests/support/test_files.h"
#include "tests/support/test_paths.h"

namespace {

using Bytes = std::vector<BYTE>;

// A made-up key; the golden frames under testdata/ were written under it by the reference
// peer (tests/peers/frame_peer.py golden).
const BYTE kKey[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
// Four different bytes, so that a wrong byte order would show in the golden comparison.
constexpr int32_t kTick = 0x01020304;

using orvi::test::FromHex;

Bytes Golden(const std::string& name) {
  return FromHex(
      orvi::test::ReadFileBytes(orvi::test::SourceDir() + "/service/client/testdata/frame_" + name + ".hex"));
}

// EXPECT_TRUE is used because the ASSERT macros of gtest need a function returning void. After a
// refused build this returns an empty vector.
Bytes Frame(uint32_t message, const CPacketBuffer* payload, int32_t userId = 7) {
  CPacketBuffer frame;
  EXPECT_TRUE(BuildRequestFrame(message, userId, payload, kKey, &frame));
  return frame.bytes();
}

// The plain header words of a frame.
std::vector<uint32_t> HeaderWords(const Bytes& frame) {
  // Needs a frame of at least 32 bytes. The copy leaves the caller's frame enciphered.
  Bytes header(frame.begin(), frame.begin() + kFrameHeaderSize);
  DecryptBlocks(header.data(), kFrameHeaderSize, kKey);
  std::vector<uint32_t> words;
  for (int i = 0; i < 8; ++i) words.push_back(orvi::LoadLE32(header.data() + 4 * i));
  return words;
}

TEST(SocketFrame, RequestFramesMatchTheReferencePeer) {
  // With 70 bytes of data the 1010 payload comes to 8 + 4 * 12 + 82 + 12 = 150 bytes: two whole
  // chunks, each with 8 enciphered bytes, and a plain tail of 22.
  Bytes piece(70);
  for (int i = 0; i < 70; ++i) piece[i] = static_cast<BYTE>(i);

  CPacketWriter request;
  request.AddText(kTagRequestText, u"request~ZPM_PING@");
  CPacketWriter clear;
  CPacketWriter newFile;
  newFile.AddInt(kTagTransferNumber, 3);
  newFile.AddInt(kTagFileKind, 2);
  CPacketWriter write;
  write.AddInt(kTagTransferNumber, 3);
  write.AddInt(kTagFileKind, 2);
  write.AddInt(kTagFileNumber, 9);
  write.AddInt(kTagPieceIndex, 1);
  write.AddBytes(kTagData, piece.data(), 70);
  CPacketWriter import;
  import.AddInt(kTagTransferNumber, 3);
  import.AddInt(kTagFileKind, 2);
  import.AddInt(kTagFileNumber, 9);
  import.AddInt(kTagTargetNumber, -1);

  struct Case {
    const char* name;
    uint32_t message;
    CPacketWriter* writer;
  } cases[] = {{"1007", kMessageSendRequest, &request},
               {"1008", kMessageClearCache, &clear},
               {"1009", kMessageNewCacheFile, &newFile},
               {"1010", kMessageWriteCacheFile, &write},
               {"1011", kMessageImportPackage, &import}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The tick goes in last for each message, so the clear writer, left without fields above, ends
    // as a payload of 8 + 12 = 20 bytes.
    ASSERT_TRUE(c.writer->AddInt(kTagTickCount, kTick));
    const Bytes golden = Golden(c.name);
    // Stops the test here because ParseRequestHeader reads 32 bytes from the pointer without being
    // told a length.
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(Frame(c.message, &c.writer->Buffer()), golden);

    CRequestHeader header;
    // Parses the golden bytes, not the frame just built, so a mistake shared by builder and parser
    // would still show.
    ASSERT_TRUE(ParseRequestHeader(golden.data(), kKey, &header));
    EXPECT_EQ(header.messageId, c.message);
    EXPECT_EQ(header.userId, 7);
    EXPECT_EQ(header.payloadLength, c.writer->Buffer().size());
    EXPECT_EQ(header.checksum, ComputeChecksum(c.writer->Buffer().data(), static_cast<int32_t>(header.payloadLength)));
  }
}

TEST(SocketFrame, HeaderOnlyFrameIs32BytesWithLengthAndChecksumZero) {
  const Bytes frame = Frame(kMessageClearCache, nullptr);
  EXPECT_EQ(frame, Golden("header_only"));
  ASSERT_EQ(frame.size(), 32u);
  EXPECT_EQ(HeaderWords(frame), (std::vector<uint32_t>{0xFFFF0060, 1, 0, 1008, 7, 0, 0, 0}));
  CPacketBuffer empty;
  // An empty buffer and a null payload must give the same frame: both have length 0, and the
  // checksum word is then set to 0 without computing one.
  EXPECT_EQ(Frame(kMessageClearCache, &empty), frame);
}

TEST(SocketFrame, UserIdMinusOneBeforeLogIn) {
  // Word 4 is the user id; -1 goes out as its unsigned 32-bit pattern.
  EXPECT_EQ(HeaderWords(Frame(kMessageSendRequest, nullptr, -1))[4], 0xFFFFFFFFu);
}

TEST(SocketFrame, HeaderCarriesTheChecksumOfThePlainPayload) {
  // Nine bytes that add up to 0x01 + 0x02 + 0xFF = 0x102. The last one shows that bytes count as
  // unsigned: taken as -1 it would give 2.
  const CPacketBuffer payload(FromHex("0100000002000000FF"));
  const std::vector<uint32_t> words = HeaderWords(Frame(kMessageSendRequest, &payload));
  EXPECT_EQ(words[5], 9u);
  EXPECT_EQ(words[6], 0x102u);
}

TEST(SocketFrame, PayloadChunkRule) {
  // The sizes lie around the chunk edge: 63 has no whole chunk and stays plain, 64 has exactly
  // one, and 130 has two, with its last 2 bytes left plain.
  struct Case {
    size_t n;
    std::vector<std::pair<size_t, size_t>> enciphered;  // [from, to)
  } cases[] = {{63, {}}, {64, {{0, 8}}}, {130, {{0, 8}, {64, 72}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    Bytes plain(c.n);
    // Multiplying by 7 gives 130 different byte values, so a byte that moved would be noticed.
    for (size_t i = 0; i < c.n; ++i) plain[i] = static_cast<BYTE>(i * 7 + 1);
    const CPacketBuffer payload(plain);
    const Bytes frame = Frame(kMessageSendRequest, &payload);
    ASSERT_EQ(frame.size(), 32 + c.n);
    for (size_t i = 0; i < c.n; ++i) {
      bool inside = false;
      for (auto [from, to] : c.enciphered) inside = inside || (i >= from && i < to);
      if (!inside) {
        EXPECT_EQ(frame[32 + i], plain[i]) << "byte " << i;
      }
    }
    for (auto [from, to] : c.enciphered) {
      Bytes block(plain.begin() + from, plain.begin() + to);
      // Enciphering each block by itself must give the frame's bytes, which shows that the second
      // chunk does not depend on the first.
      EncryptBlocks(block.data(), 8, kKey);
      EXPECT_EQ(Bytes(frame.begin() + 32 + from, frame.begin() + 32 + to), block);
    }
    // Without its 32 header bytes a request payload has the form of a reply body, so deciphering
    // it must restore the plain bytes.
    CPacketBuffer back(Bytes(frame.begin() + 32, frame.end()));
    ASSERT_TRUE(DecipherReplyBody(&back, kKey));
    EXPECT_EQ(back.bytes(), plain);
  }
}

TEST(SocketFrame, BuildRefusesWithoutKey) {
  // Starts with three bytes in it, so the test sees that a refusal empties the frame.
  CPacketBuffer frame(Bytes(3, 1));
  EXPECT_FALSE(BuildRequestFrame(kMessageClearCache, 0, nullptr, nullptr, &frame));
  EXPECT_TRUE(frame.empty());
}

TEST(SocketFrame, WriterLaysOutFields) {
  CPacketWriter writer;
  EXPECT_EQ(writer.Buffer().bytes(), FromHex("00000000 08000000"));
  writer.AddInt(kTagFileKind, -2);
  writer.AddText(kTagContentType, u"\u4e2dA");
  const BYTE data[] = {0xAA};
  writer.AddBytes(kTagData, data, 1);
  // Null is accepted for zero bytes and still adds a 12-byte field header.
  writer.AddBytes(kTagData, nullptr, 0);
  // The total is 8 + 12 + 18 + 13 + 12 = 63, or 0x3F: an integer, a text of two units and its NUL,
  // one byte, and the empty field.
  EXPECT_EQ(writer.Buffer().bytes(), FromHex("04000000 3F000000"
                                             "21000200 00000000 FEFFFFFF"
                                             "020A0C00 06000000 01000000 2D4E 4100 0000"
                                             "04010C00 01000000 01000000 AA"
                                             "04010C00 00000000 01000000"));
  EXPECT_TRUE(writer.ok());
  EXPECT_FALSE(writer.AddBytes(kTagData, nullptr, 2));
  EXPECT_FALSE(writer.AddBytes(kTagData, data, -1));
  EXPECT_FALSE(writer.ok());
  EXPECT_FALSE(writer.AddInt(kTagFileKind, 1));  // a failed writer stays failed
  // The three refused calls left the size as it was.
  EXPECT_EQ(writer.Buffer().size(), 0x3Fu);
}

// Reads from an exact-size heap copy, so that any read past the body shows under ASan.
struct HeapBody {
  // An empty body keeps size 0 with a pointer that is not null, so the readers refuse it for its
  // length.
  explicit HeapBody(const Bytes& b) : size(b.size()), data(new BYTE[b.size() ? b.size() : 1]) {
    if (size) std::memcpy(data.get(), b.data(), size);
  }
  size_t size;
  std::unique_ptr<BYTE[]> data;
};

TEST(SocketFrame, ReadersStopAtCountTotalAndEnd) {
  // Each row runs the dump, the whole-payload check and two readers over the same bytes. A payload
  // that is not whole can still give its early fields: with a total of 26 the first field ends at
  // 20, and the 6 bytes left cannot hold the next 12-byte header, so the integer is read and the
  // text is not.
  struct Case {
    const char* what;
    const char* hex;
    const char16_t* dump;
    bool whole;   // IsWholePacket
    bool hasInt;  // tag 00020011 readable
    int32_t intValue;
    bool hasText;  // tag 000C0A02 readable
    const char16_t* text;
  } cases[] = {
      {"well formed", "02000000 26000000 11000200 00000000 05000000 020A0C00 06000000 01000000 61006200 0000",
       u"count=2 total=38 [00020011 0 5] [000C0A02 6 1] end", true, true, 5, true, u"ab"},
      {"count beyond the fields, read up to the total", "09000000 14000000 11000200 00000000 05000000",
       u"count=9 total=20 [00020011 0 5] end", true, true, 5, false, nullptr},
      {"count stops before a later field",
       "01000000 26000000 11000200 00000000 05000000 020A0C00 06000000 01000000 "
       "61006200 0000",
       u"count=1 total=38 [00020011 0 5] end", true, true, 5, false, nullptr},
      {"total cuts the second field",
       "02000000 1A000000 11000200 00000000 05000000 020A0C00 06000000 01000000 "
       "61006200 0000",
       u"count=2 total=26 [00020011 0 5] cut", false, true, 5, false, nullptr},
      {"total beyond the received bytes", "02000000 00100000 11000200 00000000 05000000 020A0C00",
       u"count=2 total=4096 [00020011 0 5] cut", false, true, 5, false, nullptr},
      {"data length beyond the body", "01000000 18000000 020A0C00 FFFFFFFF 01000000 61006200", u"count=1 total=24 cut",
       false, false, 0, false, nullptr},
      {"odd text length", "01000000 17000000 020A0C00 03000000 01000000 610062", u"count=1 total=23 [000C0A02 3 1] end",
       true, false, 0, false, nullptr},
      {"text without its NUL ends at the field", "01000000 18000000 020A0C00 04000000 01000000 61006200",
       u"count=1 total=24 [000C0A02 4 1] end", true, false, 0, true, u"ab"},
      {"field header cut", "01000000 10000000 11000200 00000000", u"count=1 total=16 cut", false, false, 0, false,
       nullptr},
      {"total below the header", "01000000 04000000 11000200 00000000 05000000", u"count=1 total=4 end", false, false,
       0, false, nullptr},
      {"no fields", "00000000 08000000", u"count=0 total=8 end", true, false, 0, false, nullptr},
      {"short", "01000000 0800", u"short", false, false, 0, false, nullptr},
      {"empty", "", u"short", false, false, 0, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HeapBody body(FromHex(c.hex));
    EXPECT_EQ(DescribePacket(body.data.get(), body.size), CString(c.dump));
    EXPECT_EQ(IsWholePacket(body.data.get(), body.size), c.whole);
    // This value and the text below are marks that must survive a failed read.
    int32_t value = -77;
    EXPECT_EQ(ReadPacketInt(body.data.get(), body.size, kTagTransferNumber, &value), c.hasInt);
    EXPECT_EQ(value, c.hasInt ? c.intValue : -77);
    CString text = u"untouched";
    EXPECT_EQ(ReadPacketText(body.data.get(), body.size, kTagContentType, &text), c.hasText);
    EXPECT_EQ(text, c.hasText ? CString(c.text) : CString(u"untouched"));
  }
}

TEST(SocketFrame, ReadersTakeTheFirstMatchAndGiveBytesInPlace) {
  // Three fields in 8 + 15 + 12 + 12 = 47 bytes, or 0x2F. The two integers share a tag and hold 1
  // and 2, so reading 1 proves that the first match wins.
  const HeapBody body(
      FromHex("03000000 2F000000 04010C00 03000000 01000000 AABBCC 11000200 00000000 01000000 "
              "11000200 00000000 02000000"));
  int32_t value = 0;
  ASSERT_TRUE(ReadPacketInt(body.data.get(), body.size, kTagTransferNumber, &value));
  EXPECT_EQ(value, 1);
  const BYTE* data = nullptr;
  uint32_t length = 0;
  ASSERT_TRUE(ReadPacketBytes(body.data.get(), body.size, kTagData, &data, &length));
  // The data begins after the 8-byte payload header and the 12-byte field header, inside the body
  // itself and not in a copy.
  EXPECT_EQ(data, body.data.get() + 20);
  EXPECT_EQ(length, 3u);
  EXPECT_FALSE(ReadPacketBytes(body.data.get(), body.size, kTagRequestText, &data, &length));
  EXPECT_FALSE(ReadPacketInt(nullptr, 0, kTagTransferNumber, &value));
}

TEST(SocketFrame, ReplyHeader) {
  // The first word is filler that the parser skips. CDFFFFFF is 0xFFFFFFCD in little-endian order,
  // which is -51 as a signed status, while the body length stays unsigned and is passed on even
  // above the int range.
  const Bytes header = FromHex("DEADBEEF CDFFFFFF F0FFFFFF");
  const CReplyHeader reply = ParseReplyHeader(header.data());
  EXPECT_EQ(reply.status, -51);
  EXPECT_EQ(reply.bodyLength, 0xFFFFFFF0u);
}

TEST(SocketFrame, EmptyBodyDeciphersToNothing) {
  CPacketBuffer body;
  EXPECT_TRUE(DecipherReplyBody(&body, kKey));
  // The key is required even when there is nothing to decipher.
  EXPECT_FALSE(DecipherReplyBody(&body, nullptr));
}

}  // namespace

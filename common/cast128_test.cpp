/*
 * Checks the cipher against published and OpenSSL vectors, then its key handling and the in-place
 * buffer modes. The vectors are written with the most significant byte of each word first, so
 * keys, blocks and expected results pass through SwapWords before they meet the cipher. The buffer
 * tests use made-up keys and compare against a saved copy of the input, which shows both what
 * changed and what did not.
 */
#include "common/cast128.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_paths.h"

namespace {

using Bytes = std::vector<BYTE>;

Bytes FromHex(const std::string& hex) {
  Bytes out;
  // Takes two digits at a time; a single digit left over at the end is dropped.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<BYTE>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// RFC 2144 writes words most significant byte first; this cipher takes them little-endian.
Bytes SwapWords(Bytes b) {
  // Reverses each whole group of four bytes, so 01 23 45 67 becomes 67 45 23 01. Applying it twice
  // restores the input.
  for (size_t i = 0; i + 4 <= b.size(); i += 4) {
    std::swap(b[i], b[i + 3]);
    std::swap(b[i + 1], b[i + 2]);
  }
  return b;
}

// Kept in the byte order of the RFC, so it needs SwapWords before being used as a key.
const Bytes kRfcKey = FromHex("0123456712345678234567893456789A");

TEST(Cast128, RfcSingleVector) {
  const Bytes key = SwapWords(kRfcKey);
  const Bytes plain = SwapWords(FromHex("0123456789ABCDEF"));
  const Bytes cipher = SwapWords(FromHex("238B4FE5847E44B2"));
  // Pins the swapped key as literal bytes, so a mistake in SwapWords shows up here rather than as
  // a puzzling cipher mismatch.
  EXPECT_EQ(key, FromHex("6745230178563412896745239A785634"));

  CCast128 c;
  ASSERT_EQ(c.SetKey(key.data(), key.data(), 0), 1);
  Bytes out(8);
  ASSERT_TRUE(c.EncryptBlock(out.data(), plain.data()));
  EXPECT_EQ(out, cipher);
  ASSERT_TRUE(c.DecryptBlock(out.data(), out.data()));  // in place
  EXPECT_EQ(out, plain);
}

TEST(Cast128, RfcMaintenanceTest) {
  Bytes a = SwapWords(kRfcKey);
  Bytes b = SwapWords(kRfcKey);
  // Each pass enciphers both halves of a under b, then both halves of b under the new a. Every
  // result feeds the next key, so one wrong subkey or round spoils the final values.
  for (int i = 0; i < 1000000; ++i) {
    CCast128 c;
    c.SetKey(b.data(), b.data(), 0);
    c.EncryptBlock(a.data(), a.data());
    c.EncryptBlock(a.data() + 8, a.data() + 8);
    c.SetKey(a.data(), a.data(), 0);
    c.EncryptBlock(b.data(), b.data());
    c.EncryptBlock(b.data() + 8, b.data() + 8);
  }
  EXPECT_EQ(a, SwapWords(FromHex("EEA9D0A249FD3BA6B3436FB89D6DCA92")));
  EXPECT_EQ(b, SwapWords(FromHex("B2C95EB00C31AD7180AC05B8E83D696E")));
}

// Random keys and blocks enciphered by OpenSSL's CAST5-ECB (tools/make_cast5_vectors.py).
TEST(Cast128, AgreesWithOpenSsl) {
  std::ifstream in(orvi::test::SourceDir() + "/common/testdata/cast5_openssl_vectors.txt");
  ASSERT_TRUE(in) << "missing vector file";
  std::string line;
  int checked = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string k, p, x;
    fields >> k >> p >> x;
    const Bytes key = SwapWords(FromHex(k));
    const Bytes plain = SwapWords(FromHex(p));
    const Bytes cipher = SwapWords(FromHex(x));
    // SetKey reads 16 bytes whatever the vector holds, so a short key must stop the test first.
    ASSERT_EQ(key.size(), 16u);
    CCast128 c;
    c.SetKey(key.data(), key.data(), 0);
    Bytes out(8);
    c.EncryptBlock(out.data(), plain.data());
    ASSERT_EQ(out, cipher) << line;
    c.DecryptBlock(out.data(), cipher.data());
    ASSERT_EQ(out, plain) << line;
    ++checked;
  }
  // Without this count, a file with no vectors in it would pass.
  EXPECT_EQ(checked, 1000);
}

TEST(Cast128, UnkeyedCipherTransformsNothing) {
  CCast128 c;
  Bytes block = FromHex("0011223344556677");
  const Bytes before = block;
  EXPECT_FALSE(c.EncryptBlock(block.data(), block.data()));
  EXPECT_FALSE(c.DecryptBlock(block.data(), block.data()));
  EXPECT_EQ(block, before);
  // A null key is reported as 0 and leaves the cipher unkeyed, so the next call must still refuse.
  EXPECT_EQ(c.SetKey(nullptr, nullptr, 0), 0);
  EXPECT_FALSE(c.EncryptBlock(block.data(), block.data()));
  EXPECT_EQ(block, before);
}

TEST(Cast128, ClearKeyWipesKeyAndSubkeys) {
  const Bytes key = SwapWords(kRfcKey);
  CCast128 c;
  c.SetKey(key.data(), key.data(), 0);
  EXPECT_TRUE(c.HoldsKeyMaterial());
  c.ClearKey();
  EXPECT_FALSE(c.HoldsKeyMaterial());
  Bytes block(8, 0x5A);
  EXPECT_FALSE(c.EncryptBlock(block.data(), block.data()));
  c.ClearKey();  // a second clear is harmless
}

TEST(Cast128, DestructorWipesKeyAndSubkeys) {
  const Bytes key = SwapWords(kRfcKey);
  // The object is built in a local buffer so that its bytes can be inspected after the destructor
  // has run.
  alignas(CCast128) unsigned char storage[sizeof(CCast128)];
  // Zeroed beforehand so that padding bytes the constructor does not write are not counted as
  // leftovers.
  std::memset(storage, 0, sizeof storage);
  auto* c = new (storage) CCast128;
  c->SetKey(key.data(), key.data(), 0);
  ASSERT_TRUE(c->HoldsKeyMaterial());
  c->~CCast128();
  // The key is 16 bytes and the subkeys 128: once the object is gone, at most one
  // non-zero byte (the keyed flag, whose last store is dead) may remain past the vtable.
  int nonZero = 0;
  for (size_t i = sizeof(void*); i < sizeof storage; ++i) nonZero += storage[i] != 0;
  EXPECT_LE(nonZero, 1);
}

struct TailCase {
  int length;
  bool chunks;               // EncryptChunks64 rather than EncryptBlocks
  std::vector<int> changed;  // [from, to) ranges that must change
};

class Cast128BufferModes : public ::testing::TestWithParam<TailCase> {};

TEST_P(Cast128BufferModes, TransformsExactlyTheWholeBlocksAndRoundTrips) {
  const TailCase& tc = GetParam();
  const Bytes key = FromHex("000102030405060708090A0B0C0D0E0F");  // a made-up test key
  // Seeding with the length gives each case the same data on every run.
  std::mt19937 rng(tc.length);
  Bytes original(tc.length + 8);  // 8 guard bytes beyond n
  for (auto& b : original) b = static_cast<BYTE>(rng());
  Bytes buffer = original;

  // Both modes share one signature, so a case selects its pair of functions by pointer.
  auto encrypt = tc.chunks ? EncryptChunks64 : EncryptBlocks;
  auto decrypt = tc.chunks ? DecryptChunks64 : DecryptBlocks;
  ASSERT_TRUE(encrypt(buffer.data(), tc.length, key.data()));

  std::vector<bool> mustChange(buffer.size(), false);
  // Reads the list in pairs: {0, 8, 64, 72} marks bytes 0 to 7 and 64 to 71.
  for (size_t i = 0; i + 1 < tc.changed.size(); i += 2) {
    for (int j = tc.changed[i]; j < tc.changed[i + 1]; ++j) mustChange[j] = true;
  }
  // Changed data is compared by block, because a single enciphered byte can equal its original by
  // chance. Unmarked bytes are compared one by one below, guard bytes included.
  for (int block = 0; block + 8 <= static_cast<int>(buffer.size()); block += 8) {
    if (mustChange[block]) {
      EXPECT_NE(Bytes(buffer.begin() + block, buffer.begin() + block + 8),
                Bytes(original.begin() + block, original.begin() + block + 8))
          << "block at " << block;
    }
  }
  for (size_t i = 0; i < buffer.size(); ++i) {
    if (!mustChange[i]) {
      EXPECT_EQ(buffer[i], original[i]) << "byte " << i;
    }
  }

  ASSERT_TRUE(decrypt(buffer.data(), tc.length, key.data()));
  EXPECT_EQ(buffer, original);
}

// Lengths sit on and around the boundaries of 8 and 64. In block mode 63 bytes hold seven whole
// blocks, hence {0, 56}; in chunk mode the same 63 bytes hold no whole chunk, so nothing changes.
INSTANTIATE_TEST_SUITE_P(Tails, Cast128BufferModes,
                         ::testing::Values(TailCase{0, false, {}}, TailCase{7, false, {}}, TailCase{8, false, {0, 8}},
                                           TailCase{20, false, {0, 16}}, TailCase{63, false, {0, 56}},
                                           TailCase{64, false, {0, 64}}, TailCase{130, false, {0, 128}},
                                           TailCase{0, true, {}}, TailCase{7, true, {}}, TailCase{8, true, {}},
                                           TailCase{20, true, {}}, TailCase{63, true, {}}, TailCase{64, true, {0, 8}},
                                           TailCase{130, true, {0, 8, 64, 72}}));

TEST(Cast128BufferModes, BlocksAreIndependentElectronicCodeBook) {
  const Bytes key = FromHex("F0E1D2C3B4A5968778695A4B3C2D1E0F");  // a made-up test key
  Bytes buffer(24, 0x33);
  ASSERT_TRUE(EncryptBlocks(buffer.data(), 24, key.data()));
  CCast128 c;
  c.SetKey(key.data(), key.data(), 0);
  Bytes one(8, 0x33);
  c.EncryptBlock(one.data(), one.data());
  // Three equal plaintext blocks must give three equal results, each matching a block enciphered
  // alone; chaining or a position-dependent input would break this.
  for (int i = 0; i < 24; i += 8) EXPECT_EQ(Bytes(buffer.begin() + i, buffer.begin() + i + 8), one);
}

TEST(Cast128BufferModes, RefusesBadArgumentsWithoutTouchingTheBuffer) {
  const Bytes key(16, 0x11);
  Bytes buffer(16, 0x22);
  const Bytes before = buffer;
  EXPECT_FALSE(EncryptBlocks(buffer.data(), 16, nullptr));
  EXPECT_FALSE(DecryptChunks64(buffer.data(), 16, nullptr));
  // A negative length is refused even though it is a multiple of the block size.
  EXPECT_FALSE(EncryptBlocks(buffer.data(), -8, key.data()));
  EXPECT_FALSE(EncryptChunks64(nullptr, 64, key.data()));
  EXPECT_EQ(buffer, before);
}

}  // namespace

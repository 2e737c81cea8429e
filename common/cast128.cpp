/*
 * Implements the CAST-128 block cipher and four buffer functions built on it. SetKey copies the
 * key and expands it once into sixteen masking and sixteen rotation subkeys; EncryptBlock and
 * DecryptBlock only read these, running the same rounds in opposite orders. TransformBlocks keys a
 * local cipher, walks the buffer in place and clears the cipher, with the stride deciding how far
 * apart the transformed blocks lie. The block functions refuse to run before a successful SetKey
 * and after ClearKey.
 */
#include "common/cast128.h"

#include <string.h>  // explicit_bzero

#include <cstring>

#include "common/cast128_sboxes.h"
#include "platform/byte_order.h"

namespace {

using orvi::cast128::kSBox;

const uint32_t* const S1 = kSBox[0];
const uint32_t* const S2 = kSBox[1];
const uint32_t* const S3 = kSBox[2];
const uint32_t* const S4 = kSBox[3];
const uint32_t* const S5 = kSBox[4];
const uint32_t* const S6 = kSBox[5];
const uint32_t* const S7 = kSBox[6];
const uint32_t* const S8 = kSBox[7];

inline uint32_t Rotl(uint32_t v, uint32_t r) {
  r &= 31;
  // Rotation by 0 needs its own branch: v >> 32 is undefined for a 32-bit value, and a rotation
  // subkey can be 0.
  return r ? (v << r) | (v >> (32 - r)) : v;
}

// The three round functions differ only in how they mix in the masking subkey and in the order of
// xor, subtract and add. These operations do not commute with one another, so the parentheses
// matter. All arithmetic wraps modulo 2^32.
inline uint32_t F1(uint32_t d, uint32_t km, uint32_t kr) {
  const uint32_t i = Rotl(km + d, kr);
  return ((S1[i >> 24] ^ S2[(i >> 16) & 0xFF]) - S3[(i >> 8) & 0xFF]) + S4[i & 0xFF];
}

inline uint32_t F2(uint32_t d, uint32_t km, uint32_t kr) {
  const uint32_t i = Rotl(km ^ d, kr);
  return ((S1[i >> 24] - S2[(i >> 16) & 0xFF]) + S3[(i >> 8) & 0xFF]) ^ S4[i & 0xFF];
}

inline uint32_t F3(uint32_t d, uint32_t km, uint32_t kr) {
  const uint32_t i = Rotl(km - d, kr);
  return ((S1[i >> 24] + S2[(i >> 16) & 0xFF]) ^ S3[(i >> 8) & 0xFF]) - S4[i & 0xFF];
}

// The RFC 2144 key schedule over x0..xF (four words, x0 the most significant byte of the
// first): K1..K16 go to Km, K17..K32 (low 5 bits) to Kr. The working values stay in
// scalars so that they live in registers rather than on the stack.
void Schedule(uint32_t x0, uint32_t x1, uint32_t x2, uint32_t x3, uint32_t* Km, uint32_t* Kr) {
  // The zeros do not reach any subkey: zFromX assigns z0 to z3 in order, and each reads only z
  // words already set.
  uint32_t z0 = 0, z1 = 0, z2 = 0, z3 = 0;
  auto x = [&](int i) -> uint32_t {
    const uint32_t w = i < 4 ? x0 : i < 8 ? x1 : i < 12 ? x2 : x3;
    // Picks byte i counted from the most significant end. For i = 0xD the word is x3 and the shift
    // is 24 - 8 * 1 = 16, giving its second-highest byte.
    return (w >> (24 - 8 * (i & 3))) & 0xFF;
  };
  auto z = [&](int i) -> uint32_t {
    const uint32_t w = i < 4 ? z0 : i < 8 ? z1 : i < 12 ? z2 : z3;
    return (w >> (24 - 8 * (i & 3))) & 0xFF;
  };
  // The two steps that alternate through the schedule.
  auto zFromX = [&] {
    // Keep the four assignments in this order: z1 reads bytes of the new z0, z2 those of the new
    // z1, and z3 those of the new z2.
    z0 = x0 ^ S5[x(0xD)] ^ S6[x(0xF)] ^ S7[x(0xC)] ^ S8[x(0xE)] ^ S7[x(0x8)];
    z1 = x2 ^ S5[z(0x0)] ^ S6[z(0x2)] ^ S7[z(0x1)] ^ S8[z(0x3)] ^ S8[x(0xA)];
    z2 = x3 ^ S5[z(0x7)] ^ S6[z(0x6)] ^ S7[z(0x5)] ^ S8[z(0x4)] ^ S5[x(0x9)];
    z3 = x1 ^ S5[z(0xA)] ^ S6[z(0x9)] ^ S7[z(0xB)] ^ S8[z(0x8)] ^ S6[x(0xB)];
  };
  auto xFromZ = [&] {
    // The same dependency runs here from x0 to x3, this time with z as the source.
    x0 = z2 ^ S5[z(0x5)] ^ S6[z(0x7)] ^ S7[z(0x4)] ^ S8[z(0x6)] ^ S7[z(0x0)];
    x1 = z0 ^ S5[x(0x0)] ^ S6[x(0x2)] ^ S7[x(0x1)] ^ S8[x(0x3)] ^ S8[z(0x2)];
    x2 = z1 ^ S5[x(0x7)] ^ S6[x(0x6)] ^ S7[x(0x5)] ^ S8[x(0x4)] ^ S5[z(0x1)];
    x3 = z3 ^ S5[x(0xA)] ^ S6[x(0x9)] ^ S7[x(0xB)] ^ S8[x(0x8)] ^ S6[z(0x3)];
  };
  uint32_t K[32];
  // The second pass continues from the x words the first one left; restarting from the key would
  // make K17..K32 repeat K1..K16.
  for (int half = 0; half < 2; ++half) {  // K1..K16, then K17..K32 the same way
    uint32_t* k = K + 16 * half;
    zFromX();
    k[0] = S5[z(0x8)] ^ S6[z(0x9)] ^ S7[z(0x7)] ^ S8[z(0x6)] ^ S5[z(0x2)];
    k[1] = S5[z(0xA)] ^ S6[z(0xB)] ^ S7[z(0x5)] ^ S8[z(0x4)] ^ S6[z(0x6)];
    k[2] = S5[z(0xC)] ^ S6[z(0xD)] ^ S7[z(0x3)] ^ S8[z(0x2)] ^ S7[z(0x9)];
    k[3] = S5[z(0xE)] ^ S6[z(0xF)] ^ S7[z(0x1)] ^ S8[z(0x0)] ^ S8[z(0xC)];
    xFromZ();
    k[4] = S5[x(0x3)] ^ S6[x(0x2)] ^ S7[x(0xC)] ^ S8[x(0xD)] ^ S5[x(0x8)];
    k[5] = S5[x(0x1)] ^ S6[x(0x0)] ^ S7[x(0xE)] ^ S8[x(0xF)] ^ S6[x(0xD)];
    k[6] = S5[x(0x7)] ^ S6[x(0x6)] ^ S7[x(0x8)] ^ S8[x(0x9)] ^ S7[x(0x3)];
    k[7] = S5[x(0x5)] ^ S6[x(0x4)] ^ S7[x(0xA)] ^ S8[x(0xB)] ^ S8[x(0x7)];
    zFromX();
    k[8] = S5[z(0x3)] ^ S6[z(0x2)] ^ S7[z(0xC)] ^ S8[z(0xD)] ^ S5[z(0x9)];
    k[9] = S5[z(0x1)] ^ S6[z(0x0)] ^ S7[z(0xE)] ^ S8[z(0xF)] ^ S6[z(0xC)];
    k[10] = S5[z(0x7)] ^ S6[z(0x6)] ^ S7[z(0x8)] ^ S8[z(0x9)] ^ S7[z(0x2)];
    k[11] = S5[z(0x5)] ^ S6[z(0x4)] ^ S7[z(0xA)] ^ S8[z(0xB)] ^ S8[z(0x6)];
    xFromZ();
    k[12] = S5[x(0x8)] ^ S6[x(0x9)] ^ S7[x(0x7)] ^ S8[x(0x6)] ^ S5[x(0x3)];
    k[13] = S5[x(0xA)] ^ S6[x(0xB)] ^ S7[x(0x5)] ^ S8[x(0x4)] ^ S6[x(0x7)];
    k[14] = S5[x(0xC)] ^ S6[x(0xD)] ^ S7[x(0x3)] ^ S8[x(0x2)] ^ S7[x(0x8)];
    k[15] = S5[x(0xE)] ^ S6[x(0xF)] ^ S7[x(0x1)] ^ S8[x(0x0)] ^ S8[x(0xD)];
  }
  for (int i = 0; i < 16; ++i) {
    Km[i] = K[i];
    Kr[i] = K[16 + i] & 31;
  }
  // A plain memset of a local about to go out of scope may be optimised away; explicit_bzero is
  // not.
  explicit_bzero(K, sizeof K);
}

enum class Direction { kEncrypt, kDecrypt };

bool TransformBlocks(BYTE* buffer, int n, const BYTE* key, Direction direction, int stride) {
  if (!buffer || !key || n < 0) return false;
  CCast128 cipher;
  if (cipher.SetKey(key, key, 0) != 1) return false;
  // Comparing the remaining length avoids overflow in at + stride. With n = 20 and stride 8,
  // blocks at 0 and 8 are handled and 4 bytes stay; with n = 130 and stride 64, blocks at 0 and
  // 64.
  for (int at = 0; n - at >= stride; at += stride) {
    BYTE* block = buffer + at;
    if (direction == Direction::kEncrypt) {
      cipher.EncryptBlock(block, block);
    } else {
      cipher.DecryptBlock(block, block);
    }
  }
  cipher.ClearKey();
  return true;
}

}  // namespace

CCast128::~CCast128() { ClearKey(); }

int CCast128::SetKey(const BYTE* key, const BYTE* /*second*/, int /*mode*/) {
  // Clearing before the null check means a failed call also drops the previous key.
  ClearKey();
  if (!key) return 0;
  std::memcpy(m_key, key, sizeof m_key);
  Schedule(orvi::LoadLE32(m_key), orvi::LoadLE32(m_key + 4), orvi::LoadLE32(m_key + 8), orvi::LoadLE32(m_key + 12),
           m_Km, m_Kr);
  m_keyed = true;
  return 1;
}

bool CCast128::EncryptBlock(BYTE* out, const BYTE* in) const {
  if (!m_keyed) return false;
  // Both halves are loaded before anything is stored, which is what lets out equal in.
  uint32_t l = orvi::LoadLE32(in);
  uint32_t r = orvi::LoadLE32(in + 4);
  auto step = [&](uint32_t f) {
    const uint32_t next = l ^ f;
    l = r;
    r = next;
  };
  // Round types 1, 2, 3 in turn; round 16 is of type 1.
  for (int i = 0; i < 15; i += 3) {
    step(F1(r, m_Km[i], m_Kr[i]));
    step(F2(r, m_Km[i + 1], m_Kr[i + 1]));
    step(F3(r, m_Km[i + 2], m_Kr[i + 2]));
  }
  step(F1(r, m_Km[15], m_Kr[15]));
  // The halves are written swapped, right one first, so that deciphering can load them and run the
  // same kind of step.
  orvi::StoreLE32(out, r);
  orvi::StoreLE32(out + 4, l);
  return true;
}

bool CCast128::DecryptBlock(BYTE* out, const BYTE* in) const {
  if (!m_keyed) return false;
  uint32_t l = orvi::LoadLE32(in);
  uint32_t r = orvi::LoadLE32(in + 4);
  auto step = [&](uint32_t f) {
    const uint32_t next = l ^ f;
    l = r;
    r = next;
  };
  // The rounds backwards, each with the type it has when enciphering.
  step(F1(r, m_Km[15], m_Kr[15]));
  // Index 14 used F3, 13 used F2 and 12 used F1; the loop ends after index 0.
  for (int i = 14; i > 0; i -= 3) {
    step(F3(r, m_Km[i], m_Kr[i]));
    step(F2(r, m_Km[i - 1], m_Kr[i - 1]));
    step(F1(r, m_Km[i - 2], m_Kr[i - 2]));
  }
  orvi::StoreLE32(out, r);
  orvi::StoreLE32(out + 4, l);
  return true;
}

void CCast128::ClearKey() {
  explicit_bzero(m_key, sizeof m_key);
  explicit_bzero(m_Km, sizeof m_Km);
  explicit_bzero(m_Kr, sizeof m_Kr);
  m_keyed = false;
}

bool CCast128::HoldsKeyMaterial() const {
  BYTE any = 0;
  for (BYTE b : m_key) any |= b;
  // Each word is reduced to 0 or 1 first, since narrowing it to a BYTE would lose high bits: 0x100
  // would count as zero.
  for (uint32_t w : m_Km) any |= w != 0;
  for (uint32_t w : m_Kr) any |= w != 0;
  return any != 0;
}

bool EncryptBlocks(BYTE* buffer, int n, const BYTE* key) {
  return TransformBlocks(buffer, n, key, Direction::kEncrypt, 8);
}

bool DecryptBlocks(BYTE* buffer, int n, const BYTE* key) {
  return TransformBlocks(buffer, n, key, Direction::kDecrypt, 8);
}

bool EncryptChunks64(BYTE* buffer, int n, const BYTE* key) {
  return TransformBlocks(buffer, n, key, Direction::kEncrypt, 64);
}

bool DecryptChunks64(BYTE* buffer, int n, const BYTE* key) {
  return TransformBlocks(buffer, n, key, Direction::kDecrypt, 64);
}

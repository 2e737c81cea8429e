// CAST-128 (RFC 2144: 128-bit key, 16 rounds, 8-byte blocks) and the in-place buffer modes.
//
// Every 32-bit word of the key and of a block is taken from memory in little-endian
// order, so this is RFC 2144 applied to bytes reversed within each group of four. The
// library server uses the same convention: it is part of the wire format.
//
// The buffer modes give no confidentiality worth the name (a shared key, electronic code
// book, and the 64-byte chunk mode leaves 56 of every 64 bytes in clear). They exist for
// compatibility with the peer; anything secret must travel inside TLS as well.
#pragma once

#include <cstdint>

#include "platform/types.h"

// The block-cipher interface.
class CBlockCipher {
 public:
  virtual ~CBlockCipher() = default;
  // Keys the cipher with GetKeySize() bytes of key. Returns 1, or 0 when key is null
  // (the cipher is then left unkeyed). second and mode are not read.
  virtual int SetKey(const BYTE* key, const BYTE* second, int mode) = 0;
  virtual int GetBlockSize() const { return 8; }
  virtual int GetKeySize() const = 0;
  virtual int GetSavedKeySize() const = 0;
  // Transforms one block from in to out (out may equal in). False, with out untouched,
  // when the cipher holds no key.
  virtual bool EncryptBlock(BYTE* out, const BYTE* in) const = 0;
  virtual bool DecryptBlock(BYTE* out, const BYTE* in) const = 0;
  // Wipes the key and every value derived from it; the cipher is unkeyed afterwards.
  virtual void ClearKey() = 0;
};

// One keyed CAST-128 cipher. Not thread-safe while keying or clearing; a keyed cipher
// may encrypt and decrypt from several threads at once.
class CCast128 final : public CBlockCipher {
 public:
  CCast128() = default;
  ~CCast128() override;
  CCast128(const CCast128&) = delete;
  CCast128& operator=(const CCast128&) = delete;

  int SetKey(const BYTE* key, const BYTE* second, int mode) override;
  int GetKeySize() const override { return 16; }
  int GetSavedKeySize() const override { return 16; }
  bool EncryptBlock(BYTE* out, const BYTE* in) const override;
  bool DecryptBlock(BYTE* out, const BYTE* in) const override;
  void ClearKey() override;

  // True while any byte of the key or the subkeys is non-zero (tests check the wipe).
  bool HoldsKeyMaterial() const;

 private:
  BYTE m_key[16] = {};
  uint32_t m_Km[16] = {};  // masking subkeys
  uint32_t m_Kr[16] = {};  // rotation subkeys, low 5 bits used
  bool m_keyed = false;
};

// The buffer modes work in place on n bytes under a 16-byte key, each with its own cipher
// that is wiped before returning, so any thread may call them. They return false, with the
// buffer untouched, when buffer or key is null or n is negative; true otherwise.
//
// Every whole 8-byte block is enciphered (or deciphered); the last n mod 8 bytes stay.
bool EncryptBlocks(BYTE* buffer, int n, const BYTE* key);
bool DecryptBlocks(BYTE* buffer, int n, const BYTE* key);
// Only the first 8 bytes of every whole 64-byte chunk are enciphered (or deciphered); the
// other 56 bytes of each chunk and the last n mod 64 bytes stay.
bool EncryptChunks64(BYTE* buffer, int n, const BYTE* key);
bool DecryptChunks64(BYTE* buffer, int n, const BYTE* key);

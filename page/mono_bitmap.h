// CMonoBitmap: a 1-bit-per-pixel BMP held in memory with its pixel rows top row first, and
// whether most of its pixels are of the first palette colour. The page picture cache uses it
// to decide how to colour a scanned page. One thread at a time.
//
// Every field of the header is checked against the buffer before it is used: the bytes come
// from the service.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/cstring.h"
#include "platform/types.h"

// True when fewer than half of the examined pixels of the 1-bit rows (top first, stride bytes
// apart, most significant bit first) are 1: the whole bytes of every row, the bits of a partial
// last byte not counted. False when no whole byte is examined.
bool IsMostlyFirstColourRows(const BYTE* rows, int64_t stride, int width, int height);

class CMonoBitmap {
 public:
  // The BMP file header and the info header's fixed part: nothing shorter is a bitmap.
  static constexpr int kMinBmpLength = 54;

  virtual ~CMonoBitmap() = default;

  // Reads the whole file and loads it as LoadFromMemory does; 1 when it was a 1-bit BMP,
  // 0 otherwise (also for a file that cannot be read or holds fewer than 54 bytes). The
  // path is kept when the file held at least 54 bytes.
  int LoadFile(const CString& path);
  // Loads a copy of the length bytes at bytes. 1 for a 1-bit BMP whose rows all lie inside
  // the buffer: "BM", bit count 1, width > 0, height != 0 (negative: rows stored top-down),
  // pixel offset from 54 to length. 0 otherwise. Earlier data is dropped either way.
  int LoadFromMemory(const BYTE* bytes, int length);

  // True when fewer than half of the examined pixels are palette index 1: the whole bytes
  // of every row (the bits of a partial last byte are not counted). False without data.
  bool IsMostlyFirstColour() const;

  int GetWidth() const { return m_width; }
  // Rows of the image, positive also for a top-down file.
  int GetHeight() const { return m_height; }
  // The loaded copy: the file's headers and colour table, then the rows top row first;
  // null without data.
  const BYTE* GetData() const { return m_data.get(); }
  int GetSize() const { return m_size; }
  // The first byte of a row (0 is the top row); null outside the image.
  const BYTE* GetRow(int row) const;
  const CString& GetPath() const { return m_path; }

 private:
  void Free();

  CString m_path;
  int m_width = 0;
  int m_height = 0;
  std::unique_ptr<BYTE[]> m_data;
  int m_size = 0;
  int m_offset = 0;  // start of the pixel rows in m_data
  int m_stride = 0;  // bytes a row, a multiple of 4
};

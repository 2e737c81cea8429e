// Test support: a CStream over bytes in memory that counts its calls and can be told to fail.
// It behaves as a file stream: SetSize only grows, and a write past the end grows the bytes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "storage/containers/stdio_file_stream.h"
#include "storage/containers/stream.h"

class CMemoryStream : public CStream {
 public:
  explicit CMemoryStream(std::shared_ptr<std::vector<uint8_t>> bytes = std::make_shared<std::vector<uint8_t>>())
      : m_bytes(std::move(bytes)) {}

  // Counters of calls that reached the bytes.
  int reads = 0;
  int writes = 0;
  int64_t bytesRead = 0;
  // Faults: every write fails (writes nothing); reads deliver at most this many bytes.
  bool failWrites = false;
  int readLimit = -1;
  // Item semantics: the stream reports closed while this is false.
  bool open = true;

  const std::vector<uint8_t>& Bytes() const { return *m_bytes; }

  int Write(const void* data, int n) override {
    if (!open || n <= 0 || failWrites) return 0;
    ++writes;
    const auto end = static_cast<size_t>(m_position) + static_cast<size_t>(n);
    if (end > m_bytes->size()) m_bytes->resize(end);
    std::memcpy(m_bytes->data() + m_position, data, static_cast<size_t>(n));
    m_position += n;
    return n;
  }
  int Read(void* buffer, int n) override {
    if (!open || n <= 0) return 0;
    ++reads;
    const auto size = static_cast<int64_t>(m_bytes->size());
    int take = static_cast<int>(std::clamp<int64_t>(size - m_position, 0, n));
    if (readLimit >= 0) take = std::min(take, readLimit);
    if (take > 0) std::memcpy(buffer, m_bytes->data() + m_position, static_cast<size_t>(take));
    m_position += take;
    bytesRead += take;
    return take;
  }
  int IsOpen() override { return open ? 1 : 0; }
  int Close() override { return 1; }
  int Open(const CString&, int) override { return 1; }
  int Flush() override { return open ? 1 : 0; }
  int64_t Tell() override { return m_position; }
  int SetSize(int64_t size) override {
    if (!open || size < 0 || failWrites) return 0;
    if (static_cast<size_t>(size) > m_bytes->size()) m_bytes->resize(static_cast<size_t>(size));
    return 1;
  }
  int64_t GetSize() override { return open ? static_cast<int64_t>(m_bytes->size()) : 0; }
  int Seek(int64_t offset, int origin) override {
    int64_t p;
    if (!open || !ResolveSeekPosition(offset, origin, m_position, GetSize(), &p)) return 0;
    m_position = p;
    return 1;
  }

 private:
  std::shared_ptr<std::vector<uint8_t>> m_bytes;
  int64_t m_position = 0;
};

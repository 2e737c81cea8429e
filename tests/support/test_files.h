// Whole-file and whole-stream reads and writes for tests, through the file layer. Each call
// works on what its caller passes and holds nothing: any thread.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace orvi::test {

// The file's bytes, read through fs; "(unreadable)" when it cannot be read.
std::string ReadAll(FileSystem& fs, const std::string& path);

// The file's bytes, read through GetFileSystem(); "(unreadable)" when it cannot be read.
std::string ReadFileBytes(const std::string& path);

// A stream's bytes from offset 0 to its size (any class with GetSize and ReadAt, such as
// CStream). A short read gives the bytes that were read, so a comparison shows it.
template <class Stream>
std::string ReadAll(Stream* stream) {
  if (!stream) return "(no stream)";
  std::string bytes(static_cast<size_t>(std::max<int64_t>(stream->GetSize(), 0)), '\0');
  if (bytes.empty()) return bytes;
  const int got = stream->ReadAt(0, bytes.data(), static_cast<int>(bytes.size()));
  bytes.resize(static_cast<size_t>(std::max(got, 0)));
  return bytes;
}

// The bytes of item id of a store (any class whose OpenItem gives a stream owned by the
// caller); "(no stream)" when the item does not open.
template <class Store>
std::string ReadAll(Store* store, int id) {
  const auto stream = store->OpenItem(id);
  return ReadAll(stream.get());
}

// Makes bytes the file's whole content; false on failure.
bool WriteFileBytes(const std::string& path, std::string_view bytes);

}  // namespace orvi::test

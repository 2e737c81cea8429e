#include "common/file_util.h"

#include <climits>
#include <cstring>
#include <vector>

#include "common/path_text.h"
#include "platform/file_system.h"

std::unique_ptr<CByteBlock> ReadFileBlock(const CString& path) {
  std::vector<uint8_t> bytes;
  if (!orvi::ReadWholeFile(orvi::GetFileSystem(), ToFsPath(path), &bytes)) return nullptr;
  if (bytes.size() > static_cast<size_t>(INT_MAX)) return nullptr;
  auto block = std::make_unique<CByteBlock>();
  block->length = static_cast<int>(bytes.size());
  if (block->length > 0) {
    block->data = std::make_unique<BYTE[]>(bytes.size());
    std::memcpy(block->data.get(), bytes.data(), bytes.size());
  }
  return block;
}

// Unpacking the payload (the first entry) of a ZIP package.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/cstring.h"

// Bounds on what one package may unpack to, against archives made to exhaust the disk.
struct UnzipLimits {
  // The largest payload accepted, in bytes.
  int64_t maxSize = int64_t{2} << 30;
  // The largest ratio of payload size to compressed size accepted ...
  int64_t maxRatio = 200;
  // ... for payloads larger than this; smaller ones may compress as well as they like.
  int64_t ratioFreeSize = int64_t{1} << 20;
};

// Writes the first entry of the archive at zipPath to targetPath. The entry must be
// stored or deflated and unencrypted, within limits, and its data must match its
// recorded size and CRC-32. The target is written beside itself and renamed into place
// only when all of that holds, so on failure no partial target is left (an existing
// one keeps its old content). True on success, false on any failure. Any thread.
bool UnzipPackageFile(const CString& zipPath, const CString& targetPath, const UnzipLimits& limits = UnzipLimits());

// The same checks for an archive held in memory (size bytes at zip): on success *payload
// holds the first entry's bytes and the result is true; on any failure *payload is empty.
// Any thread.
bool UnzipPackageToMemory(const void* zip, size_t size, std::vector<uint8_t>* payload,
                          const UnzipLimits& limits = UnzipLimits());

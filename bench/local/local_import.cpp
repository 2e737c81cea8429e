#include "bench/local/local_import.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "bench/latency.h"
#include "common/status_codes.h"
#include "platform/utf.h"
#include "service/local/package_import.h"
#include "tools/book_package/package_writers.h"

namespace {

// The bytes of one WriteCacheFile call, as an upload sends them.
constexpr size_t kPieceBytes = 256 * 1024;

// Uploads the package bytes as one transfer and imports them; the importer's status, or the
// status of the step that failed.
int UploadAndImport(CLocalConnection* connection, const std::vector<uint8_t>& bytes) {
  int transfer = 0;
  int file = 0;
  if (const int cleared = connection->ClearCache(transfer); cleared != 0) return cleared;
  if (const int made = connection->NewCacheFile(transfer, kCacheKindPackFile, file); made != 0) return made;
  int piece = 0;
  for (size_t at = 0; at < bytes.size(); at += kPieceBytes, ++piece) {
    const int length = static_cast<int>(std::min(kPieceBytes, bytes.size() - at));
    const int written = connection->WriteCacheFile(transfer, kCacheKindPackFile, file, piece, length, &bytes[at]);
    if (written != 0) return written;
  }
  return connection->ImportPackage(transfer, kCacheKindPackFile, file, 1);
}

// Sends a PING every millisecond until stop, recording how long each took and whether it got
// the waiting reply.
void ProbeRequests(const std::atomic<bool>& stop, CImportFigures* figures) {
  while (!stop.load()) {
    CString type;
    CString text;
    const auto start = std::chrono::steady_clock::now();
    const int status = CDataSource::SendUserRequest(u"request~ZPM_PING@", type, text);
    figures->probeMs.push_back(bench::SecondsSince(start) * 1000);
    if (status == status::kStoreBusy && type == u"text/html") ++figures->waitingReplies;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

bool ImportBooks(CLocalConnection* connection, const std::vector<CCorpusBook>& books, CImportFigures* figures) {
  // The packages are made first, as files that exist before their upload: making each between
  // the imports would put the benchmark's own work into the importer's caches and heap.
  std::vector<std::vector<uint8_t>> packages(books.size());
  for (size_t i = 0; i < books.size(); ++i) {
    std::vector<CPackageEntry> entries;
    if (MakePackageEntries(books[i].package, &entries) == status::kOk) packages[i] = MakePackFileBytes(entries);
  }
  if (connection->BeginImport() != 0) return false;
  std::atomic<bool> stop{false};
  std::thread probe(ProbeRequests, std::cref(stop), figures);
  for (size_t i = 0; i < books.size(); ++i) {
    const std::vector<uint8_t>& bytes = packages[i];
    if (bytes.empty()) {
      ++figures->failed;
      continue;
    }
    const auto start = std::chrono::steady_clock::now();
    const int imported = UploadAndImport(connection, bytes);
    figures->importSeconds += bench::SecondsSince(start);
    if (imported != 0) {
      std::fprintf(stderr, "the import of %s answered %d\n", orvi::Utf16ToUtf8(books[i].package.doi).c_str(), imported);
      ++figures->failed;
      continue;
    }
    ++figures->books;
    figures->textBytes += books[i].textBytes;
    figures->packageBytes += static_cast<int64_t>(bytes.size());
  }
  const auto start = std::chrono::steady_clock::now();
  const int flushed = connection->FlushAllWithStatus(1);
  figures->flushSeconds = bench::SecondsSince(start);
  figures->importSeconds += figures->flushSeconds;
  stop.store(true);
  probe.join();
  return connection->EndImport() == 0 && flushed == 0;
}

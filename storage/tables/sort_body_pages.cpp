/*
 * Turns a list position into a page and an offset, and reads that page from the stream the first
 * time it is needed. The caller passes the same claims to every call, so a row named on two pages
 * is refused whichever is read first.
 */
#include "storage/tables/sort_body_pages.h"

#include <algorithm>

#include "storage/tables/column_index_file.h"
#include "storage/tables/sorted_index_body.h"
#include "storage/tables/stream_bytes.h"

namespace {

constexpr int32_t kRowsPerPage = 4096;  // 16 KiB of row numbers

}  // namespace

CSortBodyPages::CSortBodyPages(CStream* stream, int32_t count)
    : m_stream(stream),
      m_count(std::max(count, 0)),
      m_pages((static_cast<size_t>(m_count) + kRowsPerPage - 1) / kRowsPerPage) {}

// The last page may be short: 10000 rows make 3 pages, the last of 1808. A failed read leaves the
// page empty, but the rows it claimed stay claimed.
bool CSortBodyPages::ReadPage(size_t page, CRowClaims* claims) {
  const int64_t first = static_cast<int64_t>(page) * kRowsPerPage;
  const size_t rows = static_cast<size_t>(std::min<int64_t>(kRowsPerPage, m_count - first));
  std::vector<uint8_t> bytes(4 * rows);
  return ReadExactly(m_stream, COLUMN_INDEX_HEADER_BYTES + 4 * first, bytes.data(), bytes.size()) &&
         DecodeSortBody(bytes, static_cast<int32_t>(rows), claims, &m_pages[page]);
}

bool CSortBodyPages::RowAt(int32_t position, CRowClaims* claims, int32_t* row) {
  const size_t page = static_cast<size_t>(position / kRowsPerPage);
  if (m_pages[page].empty() && !ReadPage(page, claims)) return false;
  *row = m_pages[page][static_cast<size_t>(position % kRowsPerPage)];
  return true;
}

bool CSortBodyPages::ReadAll(CRowClaims* claims, std::vector<int32_t>* rows) {
  std::vector<int32_t> all;
  all.reserve(static_cast<size_t>(m_count));
  for (size_t page = 0; page < m_pages.size(); ++page) {
    // Pages that lookups have read are taken from memory; reading one again would fail, its rows
    // being claimed already.
    if (m_pages[page].empty() && !ReadPage(page, claims)) return false;
    all.insert(all.end(), m_pages[page].begin(), m_pages[page].end());
    m_pages[page] = std::vector<int32_t>();
  }
  *rows = std::move(all);
  return true;
}

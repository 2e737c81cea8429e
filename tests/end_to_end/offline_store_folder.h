// The folders of the offline mode for the end-to-end tests, on the real file system: a
// per-user folder with made-up cipher settings, a program folder, a store folder holding
// only the rights (password "secret", the accounts of local_connection_fixture_for_tests.h)
// and the class scheme, and a folder for the packages written by the book tool; with the
// upload of a package through a connection's cache, the page table of a book and the logs
// read as lines.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/file_util.h"
#include "common/folders.h"
#include "common/status_codes.h"
#include "platform/byte_order.h"
#include "platform/file_system.h"
#include "platform/utf.h"
#include "service/client/data_source.h"
#include "service/local/local_connection_fixture_for_tests.h"
#include "service/local/local_start.h"
#include "service/server/account_password.h"
#include "tests/support/test_files.h"
#include "tests/support/test_paths.h"
#include "tools/book_package/book_text.h"
#include "tools/book_package/package_writers.h"

namespace orvi::test {

inline constexpr int64_t kOfflineStartTime = 1301572800;  // 2011-03-31 12:00:00 UTC
// Made-up keys, as the per-user folder holds them.
inline constexpr char kOfflineCipherText[] =
    "framing_key = 00000000000000000000000000000001\n"
    "cgi_reply_key = 00000000000000000000000000000002\n"
    "session_key = 0f1e2d3c4b5a69788796a5b4c3d2e1f0\n"
    "pad_text = Pad.Txt!\n";
// The piece size of the uploads: a package arrives in several pieces.
inline constexpr size_t kUploadPiece = 4096;

inline void WriteOfflineFile(const std::string& path, const std::string& bytes) {
  ASSERT_EQ(WriteFileData(bytes.data(), static_cast<int>(bytes.size()), CString::FromUtf8(path), 1), 1) << path;
}

inline std::string ReadOfflineFile(const std::string& path) { return ReadAll(GetPosixFileSystem(), path); }

// Makes "user", "program/xslt", "data" and "upload" under root, the cipher settings (mode
// 0600), rights.xml and the "PMWT" classes. The password hash costs are the cheapest.
inline void WriteOfflineFolders(const TempFolder& root) {
  SetPasswordHashCosts(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
  for (const char* folder : {"user", "program/xslt", "data", "upload"}) {
    ASSERT_TRUE(CreateFolderPath(CString::FromUtf8(root.Join(folder))));
  }
  WriteOfflineFile(root.Join("user/cipher_settings.txt"), kOfflineCipherText);
  ASSERT_EQ(chmod(root.Join("user/cipher_settings.txt").c_str(), 0600), 0);
  WriteOfflineFile(root.Join("data/rights.xml"), LocalRightsBytes(HashAccountPassword(u"secret")));
  WriteOfflineFile(root.Join("data/c_pmwt.xml"), PmwtFixtureBytes());
}

// Writes the offline folders under root and starts the local connection on them, every
// question answered yes.
inline void StartOfflineConnection(const TempFolder& root, std::unique_ptr<CLocalConnection>* connection) {
  WriteOfflineFolders(root);
  if (::testing::Test::HasFatalFailure()) return;
  CLocalConnectionSettings settings;
  settings.confirmation = [](const CString&) { return true; };
  CString problem;
  const auto path = [&](const char* name) { return CString::FromUtf8(root.Join(name)); };
  ASSERT_EQ(StartLocalConnection(path("user"), path("program"), path("data"), settings, connection, &problem), 0)
      << problem.ToUtf8();
}

// The bytes of the fixture book name (tests/fixtures/books/) written as a package of the
// format, with the resources given, through a file in root's "upload".
inline std::string FixtureBookPackage(const TempFolder& root, const char* name, PackageFormat format,
                                      const std::vector<CBookResource>& resources = {}) {
  const std::string text = ReadOfflineFile(SourceDir() + "/tests/fixtures/books/" + name + ".txt");
  CBookPackage book;
  CBookTextError error;
  EXPECT_EQ(ParseBookText(CString::FromUtf8(text).view(), &book, &error), status::kOk) << error.message;
  book.resources = resources;
  const std::string path = root.Join("upload/") + name;
  EXPECT_EQ(WriteBookPackage(book, format, CString::FromUtf8(path)), status::kOk);
  return ReadOfflineFile(path);
}

// Opens a transfer and one cache file of kind in it through the connection and writes the
// bytes in pieces of kUploadPiece; *transfer and *file name what an import then takes.
inline void UploadToCache(CDataSource& connection, const std::string& bytes, int kind, int* transfer, int* file) {
  ASSERT_EQ(connection.ClearCache(*transfer), 0);
  ASSERT_EQ(connection.NewCacheFile(*transfer, kind, *file), 0);
  for (size_t at = 0, piece = 0; at < bytes.size(); at += kUploadPiece, ++piece) {
    const size_t length = std::min(kUploadPiece, bytes.size() - at);
    ASSERT_EQ(connection.WriteCacheFile(*transfer, kind, *file, static_cast<int>(piece), static_cast<int>(length),
                                        reinterpret_cast<const BYTE*>(bytes.data() + at)),
              0);
  }
}

// A UTF-16 log of the data folder without its byte-order mark, one entry per line.
inline std::vector<CString> LogLines(const std::string& path) {
  std::string bytes = ReadOfflineFile(path);
  if (bytes.starts_with("\xFF\xFE")) bytes.erase(0, 2);
  const CString text(LoadUtf16LE(bytes.data(), bytes.size() / 2));
  std::vector<CString> lines;
  int start = 0;
  for (int at = text.Find(u"\r\n"); at >= 0; at = text.Find(u"\r\n", start)) {
    lines.push_back(text.Mid(start, at - start));
    start = at + 2;
  }
  return lines;
}

// The page table of a book as the reader reads it: magic, count, a reserved word, one record of
// four words per page (offsets of page id, chapter and a third text into the string area, and
// the start position), then the string area of UTF-16 texts ending in a zero unit.
inline std::vector<uint8_t> PageTableBytes(const std::vector<std::pair<CString, int>>& pagesOfChapterC1) {
  std::string strings;
  std::vector<uint32_t> words = {0x11112223, static_cast<uint32_t>(pagesOfChapterC1.size()), 0};
  for (const auto& [page, start] : pagesOfChapterC1) {
    const auto pageOffset = static_cast<uint32_t>(strings.size());
    AppendUtf16LE(&strings, page.view());
    strings.append(2, '\0');
    const auto chapterOffset = static_cast<uint32_t>(strings.size());
    AppendUtf16LE(&strings, u"c1");
    strings.append(2, '\0');
    words.insert(words.end(), {pageOffset, chapterOffset, chapterOffset - 2, static_cast<uint32_t>(start)});
  }
  std::vector<uint8_t> bytes(words.size() * 4);
  for (size_t i = 0; i < words.size(); ++i) StoreLE32(bytes.data() + 4 * i, words[i]);
  bytes.insert(bytes.end(), strings.begin(), strings.end());
  return bytes;
}

}  // namespace orvi::test

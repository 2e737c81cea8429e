/*
 * Builds a throwaway store on disk and brings up a logged-in local connection over it. Make lays
 * out the folders, writes the class table, rights and books, and only then starts the connection,
 * logs in and offers it to CDataSource. A failed step ends Make with false, and what was already
 * made stays until the destructor clears it.
 */
#include "bench/tree/offline_library.h"

#include <cstdio>
#include <filesystem>

#include "bench/bench_rights.h"
#include "bench/tree/tree_replies.h"
#include "bench/work_folder.h"
#include "common/error_log.h"
#include "common/scoped_lock.h"
#include "service/library/local_library.h"
#include "service/local/local_start.h"
#include "tools/book_package/book_package.h"

namespace {

constexpr char16_t kReader[] = u"reader";
constexpr char16_t kPassword[] = u"bench";
constexpr char16_t kClassPath[] = u"集部/總集類";

}  // namespace

// Holds the book store's lock for the whole fill. The library calls signal success differently:
// Open by 1, AddBook by a value that is not negative, RebuildSortOrder by 0.
bool AddClassBooks(const std::string& store, int books) {
  CScopedLock hold(&CBookStore::GetLock());
  CLocalLibrary library;
  library.SetConfirmation([](const CString&) { return true; });
  if (library.Open({CString::FromUtf8(store), {}, {}, {}, {}}, true) != 1) return false;
  for (int i = 0; i < books; ++i) {
    const CString doi = BookDoi(i);
    const CString title = FormatText(u"书%d", i);
    const CString metadata = MakeBookMetadataXml({doi, title, {}, kClassPath, doi});
    if (library.AddBook(1, doi, doi, kClassPath, metadata, CString(), metadata, title) < 0) return false;
  }
  // The ranks of the book list's order, then the flush.
  if (library.RebuildSortOrder(1) != 0) return false;
  // Closed here because Make next starts a connection over the same data folder.
  library.CloseDatabases();
  return true;
}

bool COfflineLibrary::Make(int books) {
  m_work = bench::MakeWorkFolder({}, "tree_bench");
  if (m_work.empty()) return false;
  // Creating "/data/storage" also creates "/data", which the table copy and the rights file below
  // need.
  for (const char* folder : {"/data/storage", "/program", "/user"})
    std::filesystem::create_directories(m_work + folder);
  std::filesystem::copy_file(ORVI_SOURCE_DIR "/storage/tables/testdata/c_pmwt_library.xml", m_work + "/data/c_pmwt.xml",
                             std::filesystem::copy_options::overwrite_existing);
  CErrorLog::GetInstance()->Open(CString::FromUtf8(m_work + "/error.log"), CErrorLog::kFatal);
  if (!bench::WriteRights(m_work + "/data/rights.xml", kReader, kPassword) || !AddClassBooks(m_work + "/data", books)) {
    std::fprintf(stderr, "cannot make the store in %s\n", m_work.c_str());
    return false;
  }
  CLocalConnectionSettings settings;
  settings.confirmation = [](const CString&) { return true; };
  CString problem;
  const int started = StartLocalConnection(CString::FromUtf8(m_work + "/user"), CString::FromUtf8(m_work + "/program"),
                                           CString::FromUtf8(m_work + "/data"), settings, &m_connection, &problem);
  if (started != 0) {
    std::fprintf(stderr, "the offline start answered %d: %s\n", started, problem.ToUtf8().c_str());
    return false;
  }
  int tokenLength = 0;
  CString token;
  if (m_connection->Login(kReader, kPassword, CLocalConnection::kProductName, 0, 201, 1006028, tokenLength, token,
                          u"") < 1) {
    std::fprintf(stderr, "the offline log-in failed\n");
    return false;
  }
  CLocalConnection* connection = m_connection.get();
  // The factory lends out a raw pointer, as m_connection keeps ownership. It is set only for the
  // GetInstance call, whose answer shows whether this connection became the current one.
  CDataSource::SetFactory(ConnectionKind::kLocal, [connection] { return connection; });
  const bool current = CDataSource::GetInstance(0) == connection;
  CDataSource::SetFactory(ConnectionKind::kLocal, nullptr);
  return current;
}

COfflineLibrary::~COfflineLibrary() {
  // Members outlive the destructor's body, so without this reset the folder would be deleted under
  // a live connection.
  m_connection.reset();
  if (!m_work.empty()) std::filesystem::remove_all(m_work);
}

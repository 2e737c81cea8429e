/*
 * Adapts the full-text index to the benchmark's search interface. Build creates the index file,
 * opens it, adds the documents and flushes; Search then queries that same open index, and
 * IndexBytes measures the folder on disk.
 */
#include "bench/fulltext/index_search.h"

#include <filesystem>
#include <system_error>

#include "storage/fulltext/full_text_index.h"

namespace {

// The index as fulltext_bench asks it: one segment with its postings in the container, fed in
// analyser mode 2 (every tag read) and flushed once.
class CIndexSearch final : public CSearchMethod {
 public:
  explicit CIndexSearch(std::string workFolder) : m_folder(std::move(workFolder)) {}

  bool Build(const std::vector<std::u16string>& documents) override {
    const CString folder = CString::FromUtf8(m_folder);
    const CString name = u"bench_text_index_000.idx";
    // The file is created under the same name and folder that OpenFile is given next.
    if (CFullTextIndex::Create(FULLTEXT_POSTINGS_IN_CONTAINER, name, folder + u"/" + name) < 0) return false;
    if (!m_index.OpenFile(name, AnalyserMode::kXml, folder)) return false;
    for (size_t i = 0; i < documents.size(); ++i) {
      // The position serves as the document number, which lets results of indexes over different
      // prefixes be compared.
      if (m_index.AddDocument(static_cast<int32_t>(i), documents[i]) < 0) return false;
    }
    return m_index.Flush() == 1;
  }

  // nullopt for a query the index refuses.
  std::optional<std::vector<int32_t>> Search(std::u16string_view query) override {
    CQueryParseFailure failure;
    const CIntArray rows = m_index.SearchRows(query, PunctuationMode::kKeep, &failure);
    // Checked before the rows are used, so a refused query stays distinct from one that matches
    // nothing.
    if (failure.status != status::kOk) return std::nullopt;
    return std::vector<int32_t>(rows.begin(), rows.end());
  }

  int64_t IndexBytes() const override {
    int64_t bytes = 0;
    // With an error code, a folder that cannot be opened yields an empty walk and 0 bytes instead
    // of an exception.
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_folder, error)) {
      if (entry.is_regular_file(error)) bytes += static_cast<int64_t>(entry.file_size(error));
    }
    return bytes;
  }

 private:
  std::string m_folder;
  CFullTextIndex m_index;
};

}  // namespace

std::unique_ptr<CSearchMethod> MakeIndexSearch(const std::string& workFolder) {
  return std::make_unique<CIndexSearch>(workFolder);
}

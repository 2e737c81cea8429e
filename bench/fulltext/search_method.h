// One way of answering full-text queries in fulltext_bench: the index, a linear scan or an
// SQLite FTS5 table. Each is built once over the corpus and then asked from one thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CSearchMethod {
 public:
  virtual ~CSearchMethod() = default;

  // Indexes the documents, document i under the number i. False when the method cannot be built
  // (it is then left out of the run); the documents stay the caller's.
  virtual bool Build(const std::vector<std::u16string>& documents) = 0;
  // The numbers of the documents that match the query (the query language, term mode 0), in
  // ascending order; nullopt when this method cannot answer such a query.
  virtual std::optional<std::vector<int32_t>> Search(std::u16string_view query) = 0;
  // Bytes the built index takes on disk; -1 when it keeps nothing comparable.
  virtual int64_t IndexBytes() const = 0;
};

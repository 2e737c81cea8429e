// CStringExpr: one segment or distance, with the scope of its own field and version options.
// The scope applies at the document level as at the position level, so the documents found
// and the hits marked in them agree.
#pragma once

#include <memory>

#include "storage/fulltext/search_scope.h"
#include "storage/fulltext/segment_expr.h"

class CStringExpr final : public CQueryExpr {
 public:
  explicit CStringExpr(std::unique_ptr<CSegmentExpr> child);

  const CSegmentExpr& Child() const { return *m_child; }

  // The child's matches from from on that pass the scope; to is not used.
  CHitList Evaluate(int32_t from, int32_t to, CHitCounter* counter) override;
  // Records the option and passes it to the child.
  void ApplyOption(const CQueryOption& option) override;
  CString ToXml() const override;
  CString PlainText() const override { return m_child->PlainText(); }
  CString DisplayText() const override { return m_child->DisplayText(); }
  CString Describe() const override { return m_child->Describe(); }
  int NextDocument(int d) override;
  int CharCount() const override { return m_child->CharCount(); }
  CDocumentCount NextDocumentCount(int d) override;
  // Builds the scope of the options, then binds the child.
  bool Bind(CTermSource* termSource) override;
  void SetParent(CQueryExpr* parent) override;
  // Prepares the child and the scope; a scope that is then empty is dropped.
  bool Prepare(CTermSource* termSource) override;
  QueryLevel Level() const override { return QueryLevel::kString; }
  // The child's codes, then the scope's.
  std::vector<int32_t> CollectTagCodes() const override;

 private:
  std::unique_ptr<CSegmentExpr> m_child;
  std::unique_ptr<CSearchScope> m_scope;
};

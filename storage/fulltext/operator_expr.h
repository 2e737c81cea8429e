// The operators of a query: and, or and not of two operands, and the unary not. At the
// document level and and not leapfrog their operands' next documents; at the position level
// and and or merge their operands' hits and not keeps its left operand's.
#pragma once

#include <memory>

#include "storage/fulltext/query_expr.h"

class COperatorExpr : public CQueryExpr {
 public:
  COperatorExpr(std::unique_ptr<CQueryExpr> left, std::unique_ptr<CQueryExpr> right);

  const CQueryExpr& Left() const { return *m_left; }
  const CQueryExpr& Right() const { return *m_right; }

  // The operands' hits merged (MergeHitLists).
  CHitList Evaluate(int32_t from, int32_t to, CHitCounter* counter) override;
  // Records the option and passes it to both operands.
  void ApplyOption(const CQueryOption& option) override;
  CString ToXml() const override;
  CString PlainText() const override { return m_left->PlainText() + m_right->PlainText(); }
  CString DisplayText() const override;
  CString Describe() const override;
  int CharCount() const override { return m_left->CharCount() + m_right->CharCount(); }
  bool Bind(CTermSource* termSource) override;
  void SetParent(CQueryExpr* parent) override;
  bool Prepare(CTermSource* termSource) override;
  QueryLevel Level() const override { return QueryLevel::kOperator; }
  // The left operand's codes, then the right's.
  std::vector<int32_t> CollectTagCodes() const override;

 protected:
  // The element name of the XML form ("AndExpr"), the word of the display text (" and ")
  // and the name of the dump ("and").
  virtual const char16_t* XmlName() const = 0;
  virtual const char16_t* DisplayWord() const = 0;
  virtual const char16_t* DumpName() const = 0;
  int LastDocument() const { return m_termSource->GetLastDocument(); }

  std::unique_ptr<CQueryExpr> m_left;
  std::unique_ptr<CQueryExpr> m_right;
};

// Documents both operands match; a document's count is the sum of theirs.
class CAndExpr final : public COperatorExpr {
 public:
  using COperatorExpr::COperatorExpr;
  int NextDocument(int d) override;
  CDocumentCount NextDocumentCount(int d) override;

 protected:
  const char16_t* XmlName() const override { return u"AndExpr"; }
  const char16_t* DisplayWord() const override { return u" and "; }
  const char16_t* DumpName() const override { return u"and"; }
};

// Documents either operand matches; in a document both match, the counts are added.
class COrExpr final : public COperatorExpr {
 public:
  using COperatorExpr::COperatorExpr;
  int NextDocument(int d) override;
  CDocumentCount NextDocumentCount(int d) override;

 protected:
  const char16_t* XmlName() const override { return u"OrExpr"; }
  const char16_t* DisplayWord() const override { return u" or "; }
  const char16_t* DumpName() const override { return u"or"; }
};

// Documents the left operand matches and the right does not, with the left's count and hits.
class CNotExpr final : public COperatorExpr {
 public:
  using COperatorExpr::COperatorExpr;
  CHitList Evaluate(int32_t from, int32_t to, CHitCounter* counter) override;
  int NextDocument(int d) override;
  CDocumentCount NextDocumentCount(int d) override;

 protected:
  const char16_t* XmlName() const override { return u"NotExpr"; }
  const char16_t* DisplayWord() const override { return u" - "; }
  const char16_t* DumpName() const override { return u"not"; }
};

// Documents the child does not match. It has no hits, and its count is 0 (no count shown).
class CUnaryNotExpr final : public CQueryExpr {
 public:
  explicit CUnaryNotExpr(std::unique_ptr<CQueryExpr> child);

  const CQueryExpr& Child() const { return *m_child; }

  // Records the option and passes it to the child.
  void ApplyOption(const CQueryOption& option) override;
  CString ToXml() const override;
  CString PlainText() const override { return m_child->PlainText(); }
  // "-" and the child's plain text.
  CString DisplayText() const override { return u"-" + m_child->PlainText(); }
  CString Describe() const override;
  int NextDocument(int d) override;
  int CharCount() const override { return m_child->CharCount(); }
  CDocumentCount NextDocumentCount(int d) override { return {NextDocument(d), 0}; }
  bool Bind(CTermSource* termSource) override { return m_child->Bind(termSource); }
  void SetParent(CQueryExpr* parent) override;
  bool Prepare(CTermSource* termSource) override;
  QueryLevel Level() const override { return QueryLevel::kOperator; }
  std::vector<int32_t> CollectTagCodes() const override { return m_child->CollectTagCodes(); }

 private:
  std::unique_ptr<CQueryExpr> m_child;
};

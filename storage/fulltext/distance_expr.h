// CDistanceExpr: two parts in order within one document, with at most N characters between
// the left part's last and the right part's first character. The left part is a segment or
// another distance (A%3B*5C is ((A within 3 of B) within 5 of C)), the right part a segment.
#pragma once

#include <cstdint>
#include <memory>

#include "storage/fulltext/segment_expr.h"

class CDistanceExpr final : public CSegmentExpr {
 public:
  CDistanceExpr(std::unique_ptr<CSegmentExpr> left, std::unique_ptr<CSegmentExpr> right, int32_t distance);

  // The first match (left part's start, right part's end) that starts after x.
  int32_t NextMatch(int32_t x) override;
  // The most positions a match can span: the parts' longest and the distance between them.
  // Only on a prepared tree.
  int64_t MaxLength() const;

  // Records the option and passes it to both parts.
  void ApplyOption(const CQueryOption& option) override;
  CString ToXml() const override;
  CString PlainText() const override;
  CString DisplayText() const override;
  CString Describe() const override;
  int CharCount() const override;
  bool Bind(CTermSource* termSource) override;
  void SetParent(CQueryExpr* parent) override;
  bool Prepare(CTermSource* termSource) override;
  // None: the parts' scopes are tested inside their own matching.
  std::vector<int32_t> CollectTagCodes() const override { return {}; }

 private:
  std::unique_ptr<CSegmentExpr> m_left;
  std::unique_ptr<CSegmentExpr> m_right;
  int32_t m_distance;
  // The left part's MaxLength (a segment's: its characters and the errors it may have), set
  // by Prepare.
  int64_t m_leftMaxLength = 0;
};

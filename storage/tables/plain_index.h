// CPlainIndex: the index of a column without one of its own; searches scan the live rows.
#pragma once

#include "storage/tables/column_index.h"

class CPlainIndex final : public CColumnIndex {
 public:
  explicit CPlainIndex(CVarColumn* column) : CColumnIndex(column) {}

  int Rebuild() override { return 1; }
  bool FollowsRows() const override { return false; }
  // The live rows, ascending, whose value equals key: both VT_NULL, or VarCmp (platform/
  // variant.h: numbers by value across integer types, texts unit by unit) says equal; byte
  // arrays equal byte for byte.
  CIntArray Search(const CVariant& key) override;
};

// CIdentityIndex: the index of the IDENTITY column, whose value is the row number itself.
#pragma once

#include "storage/tables/column_index.h"

class CIdentityIndex final : public CColumnIndex {
 public:
  explicit CIdentityIndex(CVarColumn* column) : CColumnIndex(column) {}

  int Rebuild() override { return 1; }
  bool FollowsRows() const override { return false; }
  // The one row the integer key names when it is live; empty for any other key, a
  // non-integer key included.
  CIntArray Search(const CVariant& key) override;
};

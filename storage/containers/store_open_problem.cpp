/*
 * Sorts a failed open by whether the file layer caught a failure; if so, its text replaces the
 * caller's damage text.
 */
#include "storage/containers/store_open_problem.h"

StoreOpenProblemKind ClassifyOpenFailure(const orvi::FsFailureScope& fileLayer, const CString& damage, CString* text) {
  if (fileLayer.first().ok()) {
    *text = damage;
    return StoreOpenProblemKind::kDamaged;
  }
  *text = CString::FromUtf8(fileLayer.first().Text());
  return StoreOpenProblemKind::kCannotOpen;
}

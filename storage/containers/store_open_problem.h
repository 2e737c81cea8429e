// Why a store's last Open failed, beside the text of its GetOpenProblem.
#pragma once

#include "platform/cstring.h"
#include "platform/fs_status.h"

enum class StoreOpenProblemKind {
  kNone,        // the last Open succeeded, or none has failed yet
  kCannotOpen,  // the file layer refused the store's file: missing, no permission, an I/O error
  kDamaged,     // the file opened but its content failed validation
  kRefused,     // the open flags are not allowed for a store (OPEN_CREATE, write-only)
};

// The problem of an open that failed below the store (its paged file or the streams under it):
// kCannotOpen with the file layer's cause as *text when fileLayer caught one, else kDamaged with
// damage as *text. Any thread.
StoreOpenProblemKind ClassifyOpenFailure(const orvi::FsFailureScope& fileLayer, const CString& damage, CString* text);

// The document's status text as the reader shows it: in the status bar's location pane
// (indicator 129) and as the print job's name.
#pragma once

#include "platform/cstring.h"

// The longest status text the pane shows whole.
inline constexpr int kLocationPaneLimit = 60;

// The text with its first "//" (where a title from the library tree ends its class path) shown
// as one "/"; the document keeps the "//", which the histories and the markers store split at.
CString ShownLocationText(const CString& text);

// The document's status text as the pane shows it (ShownLocationText): whole up to 60 units; a
// longer one keeps its part up to and including the first "/", then "...", then its tail from
// the first "//". Without both, or when the first "/" starts the first "//", it keeps its first
// 57 units and "..." (never half a surrogate pair).
CString ShortenLocationText(const CString& text);

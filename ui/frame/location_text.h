// The text of the status bar's location pane (indicator 129).
#pragma once

#include "platform/cstring.h"

// The longest status text the pane shows whole.
inline constexpr int kLocationPaneLimit = 60;

// The document's status text as the pane shows it: whole up to 60 units; a longer one keeps
// its part up to and including the first "/", then "...", then its tail from the first "//".
// Without both, or when the first "/" starts the first "//", it keeps its first 57 units and
// "..." (never half a surrogate pair).
CString ShortenLocationText(const CString& text);

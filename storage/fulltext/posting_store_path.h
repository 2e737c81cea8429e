// The paths of the postings stores kept outside a segment's container (a folder, one file).
// Pure text operations; any thread.
#pragma once

#include "platform/cstring.h"

// True when path may name a store: not empty, no NUL unit, and no ".." between separators,
// so that a name taken from a schema cannot lead the store out of its database's folder.
bool IsSafePostingStorePath(const CString& path);

// The path without the extension of its last name: "/db/seg.data" gives "/db/seg", and a last
// name with no '.' (as in "/a.b/seg") is kept whole.
CString PathWithoutExtension(const CString& path);

/*
 * Reaches the view interface by a run-time cast of the document's page.
 */
#include "ui/views/view_page.h"

#include "ui/doc/document.h"

CViewPage* ViewPageOf(const COrviReaderDoc& doc) { return dynamic_cast<CViewPage*>(doc.GetPage()); }

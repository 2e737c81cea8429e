// The similar-keywords worker: asks the connection for the chapters that match the item's
// full-text expression and reports completion; no source of keywords exists, so the list
// stays empty. Worker thread.
#pragma once

#include "ui/jobs/work_item.h"

class CDataSource;

unsigned SimilarKeywordsProc(CWorkItem& item, CDataSource& connection);

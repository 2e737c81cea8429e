// The seam where the full-text index joins fulltext_bench.
#pragma once

#include <memory>
#include <string>

#include "bench/fulltext/search_method.h"

// The index as a search method whose files live in workFolder (an empty folder that the
// benchmark removes afterwards), or null while no index is joined in: the benchmark then prints
// "-" in the index's columns and leaves its ratios out.
std::unique_ptr<CSearchMethod> MakeIndexSearch(const std::string& workFolder);

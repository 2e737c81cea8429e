// Whole-file reads and writes for tests, through the file layer.
#pragma once

#include <string>
#include <string_view>

namespace orvi::test {

// The file's bytes; "(unreadable)" when it cannot be read.
std::string ReadFileBytes(const std::string& path);

// Makes bytes the file's whole content; false on failure.
bool WriteFileBytes(const std::string& path, std::string_view bytes);

}  // namespace orvi::test

// Test support: the `hexdump -C` text of bytes and back, for golden files kept as readable text.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "tests/support/test_paths.h"

namespace orvi::test {

// The bytes as `hexdump -C` prints them: 16 per line, a run of lines equal to the one before
// as one "*", and the length on the last line.
inline std::string HexDump(const std::string& bytes) {
  std::string out;
  char buffer[32];
  std::string previous;
  bool squeezing = false;
  for (size_t at = 0; at < bytes.size(); at += 16) {
    const std::string line = bytes.substr(at, 16);
    if (line.size() == 16 && line == previous) {
      if (!squeezing) out += "*\n";
      squeezing = true;
      continue;
    }
    squeezing = false;
    previous = line;
    std::snprintf(buffer, sizeof buffer, "%08zx ", at);
    out += buffer;
    for (size_t i = 0; i < 16; ++i) {
      if (i % 8 == 0) out += ' ';
      if (i < line.size()) {
        std::snprintf(buffer, sizeof buffer, "%02x ", static_cast<uint8_t>(line[i]));
        out += buffer;
      } else {
        out += "   ";
      }
    }
    out += " |";
    for (char c : line) out += (c >= 0x20 && c < 0x7F) ? c : '.';
    out += "|\n";
  }
  std::snprintf(buffer, sizeof buffer, "%08zx\n", bytes.size());
  out += buffer;
  return out;
}

// The bytes of a `hexdump -C` text; "" for text that is not one.
inline std::string ParseHexDump(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  std::string bytes;
  std::string last;
  bool repeat = false;
  while (std::getline(lines, line)) {
    if (line == "*") {
      repeat = true;
      continue;
    }
    const size_t offset = std::strtoull(line.substr(0, 8).c_str(), nullptr, 16);
    while (repeat && bytes.size() + last.size() <= offset) bytes += last;
    repeat = false;
    if (bytes.size() != offset) return std::string();
    const size_t bar = line.find('|');
    std::istringstream hex(line.substr(8, bar == std::string::npos ? std::string::npos : bar - 8));
    std::string pair;
    last.clear();
    while (hex >> pair) last += static_cast<char>(std::strtoul(pair.c_str(), nullptr, 16));
    bytes += last;
  }
  return bytes;
}

// The text of a golden file in folder (below the source tree), read from the real file system
// whatever file system a test has installed; "" when it cannot be read.
inline std::string ReadGoldenText(const std::string& name, const std::string& folder = "storage/containers/testdata") {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(GetPosixFileSystem(), SourceDir() + "/" + folder + "/" + name, &bytes)) return {};
  return std::string(bytes.begin(), bytes.end());
}

// Bytes as the string HexDump takes.
inline std::string BytesText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace orvi::test

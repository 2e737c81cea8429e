// The standard output of a shell command, for tests that check files with outside tools
// (pdfinfo, pdftotext). Empty when the command cannot be started.
#pragma once

#include <cstdio>
#include <string>

namespace orvi::test {

inline std::string CommandOutput(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  pclose(pipe);
  return output;
}

// The page count pdfinfo reports for the file; -1 when it names none.
inline int PdfPageCount(const std::string& path) {
  const std::string info = CommandOutput("pdfinfo '" + path + "'");
  const size_t pages = info.find("Pages:");
  return pages == std::string::npos ? -1 : std::stoi(info.substr(pages + 6));
}

}  // namespace orvi::test

/*
 * Runs a Python peer as a child process and reads back what it recorded. The constructor writes
 * the script, starts the child and learns the port from its first output line; from then on the
 * record file is the link between the two. Records reads that file afresh on each call, Frames and
 * Count parse its lines, and WaitFor polls Count until enough events are there. A test should
 * check port() before it uses the peer.
 */
#include "tests/support/frame_peer_process.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>

#include "tests/support/test_files.h"

namespace orvi::test {

// Reads exactly 16 bytes at key and passes them on the command line as 32 hex digits.
FramePeerProcess::FramePeerProcess(const std::string& scriptJson, const uint8_t* key, bool refuse) {
  WriteFileBytes(m_folder.Join("script.json"), scriptJson);
  // Created empty before the child starts, so that Records has a file to read before the first
  // event.
  WriteFileBytes(m_folder.Join("record.txt"), "");
  std::vector<std::string> argv = {"python3",
                                   SourceDir() + "/tests/peers/frame_peer.py",
                                   "serve",
                                   "--key",
                                   ToHex(std::vector<uint8_t>(key, key + 16)),
                                   "--script",
                                   m_folder.Join("script.json"),
                                   "--record",
                                   m_folder.Join("record.txt")};
  if (refuse) argv.push_back("--refuse");
  m_process = std::make_unique<ChildProcess>(argv);
  std::string line;
  // Waits up to 10 seconds for a line such as "PORT 40123", whose number starts at index 5. In any
  // other case m_port stays 0.
  if (m_process->running() && m_process->ReadLine(&line, 10000) && line.rfind("PORT ", 0) == 0) {
    m_port = std::stoi(line.substr(5));
  }
}

// Stops the child while m_folder, which holds its script and record, still exists.
FramePeerProcess::~FramePeerProcess() { m_process->Stop(); }

std::vector<std::string> FramePeerProcess::Records() const {
  std::vector<std::string> lines;
  std::istringstream in(ReadFileBytes(m_folder.Join("record.txt")));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// Each line is "frame " and then key=value words in any order. Unknown keys and words without "="
// are skipped, and a field that is absent keeps its default.
std::vector<PeerFrame> FramePeerProcess::Frames() const {
  std::vector<PeerFrame> frames;
  for (const std::string& line : Records()) {
    if (line.rfind("frame ", 0) != 0) continue;
    PeerFrame f;
    std::istringstream words(line.substr(6));
    for (std::string word; words >> word;) {
      const size_t eq = word.find('=');
      if (eq == std::string::npos) continue;
      const std::string key = word.substr(0, eq);
      const std::string value = word.substr(eq + 1);
      if (key == "conn") f.conn = std::stoi(value);
      // Read with stoul because stoi throws above 2147483647, and the unsigned fields may go up to
      // 4294967295.
      if (key == "message") f.message = static_cast<uint32_t>(std::stoul(value));
      if (key == "user") f.user = std::stoi(value);
      if (key == "length") f.length = static_cast<uint32_t>(std::stoul(value));
      if (key == "checksum") f.checksum = static_cast<uint32_t>(std::stoul(value));
      if (key == "exact") f.exact = value == "1";
      if (key == "issues") f.issues = value;
      if (key == "payload") f.payload = FromHex(value);
      if (key == "frame") f.frame = FromHex(value);
    }
    frames.push_back(std::move(f));
  }
  return frames;
}

int FramePeerProcess::Count(const std::string& event) const {
  int n = 0;
  for (const std::string& line : Records()) {
    // The event must be a whole word: "frame" counts "frame conn=1" and a bare "frame", but not
    // "frames".
    if (line.compare(0, event.size(), event) == 0 && (line.size() == event.size() || line[event.size()] == ' ')) ++n;
  }
  return n;
}

bool FramePeerProcess::WaitFor(const std::string& event, int count, int timeoutMs) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The count is tested before the clock, so a timeout of 0 still looks once.
  while (Count(event) < count) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::string ToHex(const std::vector<uint8_t>& bytes) {
  std::string out;
  char b[3];
  for (uint8_t v : bytes) {
    std::snprintf(b, sizeof b, "%02x", v);
    out += b;
  }
  return out;
}

std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  std::string digits;
  for (char c : hex) {
    // The cast matters: isxdigit is undefined for a negative char.
    if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
  }
  // Takes whole pairs, so an odd last digit is dropped: "a1 b2 c" gives the two bytes a1 and b2.
  for (size_t i = 0; i + 1 < digits.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  }
  return out;
}

}  // namespace orvi::test

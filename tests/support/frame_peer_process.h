// The reference peer of the socket frames (tests/peers/frame_peer.py), run for one test on
// 127.0.0.1 with a port of the system's choosing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/test_paths.h"

namespace orvi::test {

// One request frame as the peer decoded it.
struct PeerFrame {
  int conn = -1;
  uint32_t message = 0;
  int32_t user = 0;
  uint32_t length = 0;
  uint32_t checksum = 0;
  bool exact = false;            // equals the peer's own encoding of what it decoded
  std::string issues;            // "-" when the frame follows the format
  std::vector<uint8_t> payload;  // deciphered
  std::vector<uint8_t> frame;    // as received
};

class FramePeerProcess {
 public:
  // Starts the peer with the script (the JSON text the peer documents) under the 16-byte
  // key. refuse: the port is bound but not listened on, so connects are refused.
  FramePeerProcess(const std::string& scriptJson, const uint8_t* key, bool refuse = false);
  ~FramePeerProcess();

  // The port, 0 when the peer did not start.
  int port() const { return m_port; }
  // Every record line so far.
  std::vector<std::string> Records() const;
  // The recorded frames, in arrival order.
  std::vector<PeerFrame> Frames() const;
  // The number of record lines that begin with the event word.
  int Count(const std::string& event) const;
  // Waits until Count(event) >= count; false when timeoutMs pass first.
  bool WaitFor(const std::string& event, int count, int timeoutMs = 5000) const;

 private:
  TempFolder m_folder;
  std::unique_ptr<ChildProcess> m_process;
  int m_port = 0;
};

// Hex text of bytes, lower case.
std::string ToHex(const std::vector<uint8_t>& bytes);
// The bytes of hex text; characters other than hex digits are skipped.
std::vector<uint8_t> FromHex(const std::string& hex);

}  // namespace orvi::test

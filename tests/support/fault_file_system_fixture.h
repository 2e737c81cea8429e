// A GoogleTest fixture whose tests run on a fresh FaultFileSystem installed as the
// process's file system.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "platform/file_system.h"
#include "tests/support/fault_file_system.h"

namespace orvi::test {

// One way to make the file system fail, named for the test output.
struct NamedFault {
  const char* name;
  std::function<void(FaultFileSystem&)> arm;
};
inline void PrintTo(const NamedFault& fault, std::ostream* os) { *os << fault.name; }

class WithFaultFileSystem : public ::testing::Test {
 protected:
  FaultFileSystem m_fs;
  ScopedFileSystem m_scope{m_fs};
};

}  // namespace orvi::test

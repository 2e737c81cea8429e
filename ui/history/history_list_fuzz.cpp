// History files of any content: whatever loads is saved so that it loads back the same, and a
// second save writes the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "tests/support/fault_file_system.h"
#include "ui/history/history_list.h"

namespace {

// Compares by position, so a changed order counts as a difference. Load notices are left out,
// since damaged input gives kSetAside on the first load and kNone on the second.
bool SameItems(const CHistoryList& a, const CHistoryList& b) {
  if (a.GetCount() != b.GetCount()) return false;
  for (int i = 0; i < a.GetCount(); ++i) {
    const CHistoryItem& x = a.Items()[i];
    const CHistoryItem& y = b.Items()[i];
    if (x.id != y.id || x.type != y.type || x.title != y.title || x.classify != y.classify ||
        x.condition != y.condition) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  orvi::test::FaultFileSystem fs;
  orvi::ScopedFileSystem scope(fs);
  fs.PutFile("/user/history_d.xml", std::string_view(reinterpret_cast<const char*>(data), size));
  // Built directly instead of through GetInstance, so no items carry over from an earlier input.
  CHistoryList first(kReadingHistory);
  first.Load(u"/user/history_d.xml");
  // Damaged input must get here too: Load renames it aside and leaves the list empty, so Save
  // writes "<items></items>". Had the rename failed, Save would return false and the run would
  // abort.
  if (!first.Save()) std::abort();
  const std::string saved = fs.GetFile("/user/history_d.xml").value_or("");
  CHistoryList second(kReadingHistory);
  second.Load(u"/user/history_d.xml");
  if (!SameItems(first, second)) std::abort();
  if (!second.Save() || fs.GetFile("/user/history_d.xml") != saved) std::abort();
  return 0;
}

/*
 * Reads the root's list of tables, then checks each child element as a key and keeps those that
 * apply to the requested table. Entries gather in a local vector that moves to the caller only
 * after the last one passes, so a failure leaves the caller's table alone. A malformed element of
 * another table fails the load too.
 */
#include "ui/platform/accelerator_table.h"

#include <algorithm>

#include "common/status_codes.h"
#include "common/text_split.h"
#include "ui/platform/qt_text.h"
#include "ui/platform/resource_file.h"

namespace {

bool ReadTableList(const CString& text, std::vector<int32_t>* ids) {
  *ids = SplitToInts(text, u' ');
  // An empty list is refused, as is one where the number split and the text split differ in count.
  return !ids->empty() && ids->size() == SplitText(text, u' ').size();
}

bool Contains(const std::vector<int32_t>& ids, int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

bool ReadKey(const CXmlNode& element, CAccelerator* entry) {
  if (element.GetName() != u"key" || !ReadIntAttribute(element, u"command", &entry->command) || entry->command <= 0) {
    return false;
  }
  entry->key = QKeySequence::fromString(ToQString(element.GetAttribute(u"keys")), QKeySequence::PortableText);
  // count() is the number of key combinations: "Ctrl+K, Ctrl+C" gives 2 and is refused.
  return entry->key.count() == 1 && entry->key[0].key() != Qt::Key_unknown;
}

}  // namespace

int LoadAcceleratorTable(const CString& path, int id, std::vector<CAccelerator>* table) {
  CXmlDocumentPtr document;
  if (const int status = LoadResourceFile(path, &document); status != status::kOk) return status;
  const CXmlNode root = document->GetDocumentElement();
  std::vector<int32_t> tables;
  if (!ReadTableList(root.GetAttribute(u"tables"), &tables) || !Contains(tables, id)) return status::kSystemFileWrong;
  std::vector<CAccelerator> read;
  for (const CXmlNode& element : ChildElements(root)) {
    CAccelerator entry;
    if (!ReadKey(element, &entry)) return status::kSystemFileWrong;
    if (element.HasAttribute(u"tables")) {
      std::vector<int32_t> only;
      if (!ReadTableList(element.GetAttribute(u"tables"), &only)) return status::kSystemFileWrong;
      for (int32_t other : only) {
        if (!Contains(tables, other)) return status::kSystemFileWrong;
      }
      // Skipping before the repeat test lets two tables give the same key different commands.
      if (!Contains(only, id)) continue;
    }
    const bool repeated =
        std::any_of(read.begin(), read.end(), [&](const CAccelerator& earlier) { return earlier.key == entry.key; });
    if (repeated) return status::kSystemFileWrong;
    read.push_back(entry);
  }
  *table = std::move(read);
  return status::kOk;
}

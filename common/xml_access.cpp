/*
 * Loads XML with one shared set of options and reads typed values out of it. The attribute readers
 * start from zeros, so missing input needs no error path. GetUiText keeps each parsed file in a
 * map under one mutex and compares the file's present size and time with those stored before it
 * answers from the kept document.
 */
#include "common/xml_access.h"

#include <string>
#include <unordered_map>

#include "common/number_text.h"
#include "common/path_text.h"
#include "common/text_scan.h"
#include "platform/file_system.h"
#include "platform/mutex.h"

namespace {

// Loading, the well-formedness check and the attribute reader all take their options here, so they
// agree on which texts parse.
XmlParseOptions KeepWhiteSpace() {
  XmlParseOptions options;
  options.keepWhiteSpace = true;
  return options;
}

// Parsed interface-text files by path, with the size and time they had when read.
struct UiTextFile {
  int64_t size = 0;
  int64_t modifiedNs = 0;
  CXmlDocumentPtr doc;
};

CMutex g_uiTextMutex;
std::unordered_map<std::string, UiTextFile>& UiTextFiles() REQUIRES(g_uiTextMutex) {
  static std::unordered_map<std::string, UiTextFile> files;
  return files;
}

}  // namespace

CXmlDocumentPtr LoadXmlFile(const CString& path) {
  if (path.IsEmpty()) return nullptr;
  return CXmlDocument::LoadFile(ToFsPath(path), KeepWhiteSpace());
}

CXmlDocumentPtr LoadXmlString(const char16_t* text) {
  // Tested first because a string_view must not be built from a null pointer.
  if (!text) return nullptr;
  return LoadXmlString(std::u16string_view(text));
}

CXmlDocumentPtr LoadXmlString(std::u16string_view text) {
  if (text.empty()) return nullptr;
  return CXmlDocument::ParseText(text, KeepWhiteSpace());
}

bool IsWellFormedXmlString(std::u16string_view text) {
  return !text.empty() && CXmlDocument::IsWellFormedText(text, KeepWhiteSpace());
}

bool ReadXmlStringAttributes(std::u16string_view text, std::u16string_view name, std::u16string_view parentName,
                             const std::vector<std::u16string_view>& names, CXmlAttributeTable* found) {
  return CXmlDocument::ReadElementAttributes(text, name, parentName, names, found, KeepWhiteSpace());
}

CString SelectNodeText(const CXmlNode& node, const CString& xpath, const CXPathVariables& variables) {
  CString text = node.SelectSingleNode(xpath, variables).GetText();
  text.Trim(CString::kWhiteSpace);
  return text;
}

int GetXmlAttrInt(const CXmlNode& element, const char16_t* name) {
  if (!name) return 0;
  return TextToInt(element.GetAttribute(name));
}

RECT GetXmlAttrRect(const CXmlNode& element, const char16_t* name) {
  RECT rect;
  if (!name) return rect;
  const CString text = element.GetAttribute(name);
  int32_t values[4] = {0, 0, 0, 0};
  // Scanning stops at the first mismatch and leaves the remaining zeros: "1,2,3" gives 1, 2, 3, 0.
  orvi::ScanInts(text, u"%d,%d,%d,%d", values, 4);
  rect.left = values[0];
  rect.top = values[1];
  rect.right = values[2];
  rect.bottom = values[3];
  return rect;
}

CString GetUiText(const CString& file, const CString& /*application*/, const CString& id, int codePage) {
  const std::string path = ToFsPath(file);
  CMutexLock lock(g_uiTextMutex);
  auto& files = UiTextFiles();
  // Taken before the load: if the file changes in between, the older stamp is stored and the next
  // call, seeing a difference, reads again.
  const orvi::FileStatus status = orvi::GetFileSystem().Stat(path);
  if (path.empty() || !status.exists || status.isFolder) {
    files.erase(path);
    return CString();
  }
  // A new path gets an entry with a null doc, which forces the load below.
  UiTextFile& entry = files[path];
  if (!entry.doc || entry.size != status.size || entry.modifiedNs != status.modifiedNs) {
    entry.doc = LoadXmlFile(file);
    entry.size = status.size;
    entry.modifiedNs = status.modifiedNs;
    // Dropping the entry makes the next call try again, even if size and time stand still.
    if (!entry.doc) {
      files.erase(path);
      return CString();
    }
  }
  // The id is a free phrase: it goes in as a variable, so quotes in it are harmless.
  const CXPathVariables variables = {{u"id", id}, {u"cp", FormatText(u"%d", codePage)}};
  return entry.doc->SelectSingleNode(u"//item[@id=$id]/lang[@cp=$cp]", variables).GetText();
}

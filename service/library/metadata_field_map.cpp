/*
 * Turns the children of a metadata element, taken from an XML tree or from a scan without one,
 * into a list of fields and picks the class and sort text from it. Both forms of GetClassValue
 * clear the fields, append through AddField and finish in PickValues, so the same rules apply to
 * both. Name indexes outlive a walk; the fields and the sort text belong to the last one.
 */
#include "service/library/metadata_field_map.h"

#include <algorithm>

#include "common/text_validity.h"
#include "platform/mutex.h"

namespace {

CMutex g_instanceMutex;
CMetadataFieldMap* g_instance GUARDED_BY(g_instanceMutex) = nullptr;

// The classification whose subject is the book's class.
constexpr const char16_t* kClassType = u"PMWT";

// The text with every run of blanks shortened to one blank.
CString CollapseBlanks(const CString& text) {
  std::u16string out;
  out.reserve(text.view().size());
  for (const char16_t unit : text.view()) {
    // Looks at the last unit written, so a leading run also leaves one blank: "  a  b " becomes "
    // a b ". Tabs and line breaks are not blanks here.
    if (unit == u' ' && !out.empty() && out.back() == u' ') continue;
    out += unit;
  }
  return CString(std::move(out));
}

}  // namespace

CMetadataFieldMap* CMetadataFieldMap::GetInstance() {
  CMutexLock lock(g_instanceMutex);
  if (!g_instance) g_instance = new CMetadataFieldMap();
  return g_instance;
}

bool CMetadataFieldMap::ReleaseInstance() {
  CMutexLock lock(g_instanceMutex);
  // The lock covers only the pointer, so maps handed out earlier dangle from here on.
  delete g_instance;
  g_instance = nullptr;
  return true;
}

// These entries must stay 0 and 1 without a gap, because a new name takes the map's size as its
// index; the first one gets 2.
CMetadataFieldMap::CMetadataFieldMap() : m_fieldIndexes{{u"subject", kSubjectField}, {u"PXZD", kSortField}} {}

int CMetadataFieldMap::FindOrAddField(const CString& name) {
  const auto found = m_fieldIndexes.find(name);
  if (found != m_fieldIndexes.end()) return found->second;
  const int index = static_cast<int>(m_fieldIndexes.size());
  // Checked after the lookup, so listed names are still found when the list is full. The last
  // index given is 4095.
  if (index >= kMostFields) return kUnlistedField;
  m_fieldIndexes.emplace(name, index);
  return index;
}

CString CMetadataFieldMap::GetClassValue(const CXmlNode& metadata) {
  m_fields.clear();
  for (CXmlNode child = metadata.GetFirstChild(); child; child = child.GetNextSibling()) {
    if (child.GetType() != XmlNodeType::kElement) continue;
    CMetadataField& field = AddField(child.GetName(), child.GetText());
    // The reference is good only until the next AddField, which may reallocate m_fields.
    if (field.fieldIndex == kSubjectField) field.type = child.GetAttribute(u"type");
  }
  return PickValues();
}

CString CMetadataFieldMap::GetClassValue(const std::vector<CXmlScannedChild>& children) {
  m_fields.clear();
  for (const CXmlScannedChild& child : children) {
    CMetadataField& field = AddField(CString(child.name), CString(child.text));
    if (field.fieldIndex == kSubjectField) field.type = CString(ScannedAttribute(child.attributes, u"type"));
  }
  return PickValues();
}

CMetadataField& CMetadataFieldMap::AddField(CString name, const CString& text) {
  CMetadataField& field = m_fields.emplace_back();
  // Must come before name is moved from.
  field.fieldIndex = FindOrAddField(name);
  field.name = std::move(name);
  field.value = CollapseBlanks(MakeXmlSafeText(text));
  return field;
}

CString CMetadataFieldMap::PickValues() {
  // Emptied first, or an element without a sort field would keep the previous book's text.
  m_sortText.Empty();
  const auto sortField = std::find_if(m_fields.begin(), m_fields.end(),
                                      [](const CMetadataField& field) { return field.fieldIndex == kSortField; });
  if (sortField != m_fields.end()) m_sortText = sortField->value;
  const auto classField = std::find_if(m_fields.begin(), m_fields.end(), [](const CMetadataField& field) {
    return field.fieldIndex == kSubjectField && field.type == kClassType;
  });
  return classField != m_fields.end() ? classField->value : CString();
}

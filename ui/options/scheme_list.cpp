#include "ui/options/scheme_list.h"

#include <algorithm>

#include "common/color_text.h"
#include "common/number_text.h"
#include "common/xml_access.h"
#include "page/xml_attribute_file.h"

namespace {

constexpr const char16_t* kGatheredAttributes[] = {u"forground", u"bk",        u"match", u"match_bk",
                                                   u"select",    u"select_bk", u"frame"};

// The path of the scheme list of the code page. The code page is one of ours, never outside
// text, so it may stand in the expression.
CString SchemeListXPath(int codePage) { return u"//combo/items[@id='1019' and @lang='" + IntToText(codePage) + u"']"; }

}  // namespace

CXmlNode SchemeList(CXmlDocument& doc, int codePage) {
  return doc.SelectSingleNode(u"//combo/items[@id='1019' and @lang=$cp]", {{u"cp", IntToText(codePage)}});
}

CXmlNode CurrentScheme(const CXmlNode& list) {
  return list.SelectSingleNode(u"item[@normal=$d]", {{u"d", IntToText(GetXmlAttrInt(list, u"default"))}});
}

std::vector<COLORREF> GatherSchemeColors(const CXmlNode& list) {
  std::vector<COLORREF> colors;
  for (const CXmlNode& item : list.SelectNodes(u"item")) {
    for (const char16_t* name : kGatheredAttributes) {
      const COLORREF color = TextToColor(item.GetAttribute(name));
      if (std::find(colors.begin(), colors.end(), color) == colors.end()) colors.push_back(color);
    }
  }
  return colors;
}

int WriteCurrentSchemeAttribute(const CString& path, int codePage, const CString& name, const CString& value) {
  const CXmlDocumentPtr doc = LoadXmlFile(path);
  if (!doc) return 0;
  const CXmlNode scheme = CurrentScheme(SchemeList(*doc, codePage));
  if (!scheme) return 0;
  // The number comes out of the file as an int, so it too is safe in the expression.
  const CString xpath = SchemeListXPath(codePage) + u"/item[@normal='" +
                        IntToText(GetXmlAttrInt(scheme.GetParent(), u"default")) + u"']";
  return WriteXmlFileAttribute(path, xpath, name, value);
}

int WriteCurrentSchemeNumber(const CString& path, int codePage, const CString& number) {
  return WriteXmlFileAttribute(path, SchemeListXPath(codePage), u"default", number);
}

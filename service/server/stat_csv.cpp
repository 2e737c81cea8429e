#include "service/server/stat_csv.h"

#include "common/xml_access.h"

namespace {

// A layout of the text: the header line, the items' path and the fields' paths under each
// item. A path beginning with "@" reads that attribute as it stands; any other the trimmed
// text of the first node it selects. Empty when nothing matches.
struct CsvLayout {
  CString header;
  CString items;
  std::vector<CString> fields;
};

CString FieldOf(const CXmlNode& item, const CString& path) {
  if (path.StartsWith(u"@")) return item.GetAttribute(path.view().substr(1));
  return SelectNodeText(item, path);
}

bool ConvertToCsv(std::u16string_view xml, const CsvLayout& layout, CString* csv) {
  const CXmlDocumentPtr document = LoadXmlString(xml);
  if (!document) return false;
  CString text = layout.header + u"\r\n";
  std::vector<CString> fields(layout.fields.size());
  for (const CXmlNode& item : document->SelectNodes(layout.items)) {
    for (size_t i = 0; i < fields.size(); ++i) fields[i] = FieldOf(item, layout.fields[i]);
    text += CsvLine(fields);
  }
  *csv = std::move(text);
  return true;
}

// The path of a search kind's value under an access item.
CString SearchKind(std::u16string_view kind) {
  return u"SearchType/row[field='" + CString(kind) + u"']/field[@type='Value']";
}

}  // namespace

CString CsvField(std::u16string_view value) {
  CString field;
  if (!value.empty() && CString(u"=+-@").Find(value.front()) >= 0) field = u"'";
  field += value;
  if (field.FindOneOf(u",\"\r\n") < 0) return field;
  field.Replace(u"\"", u"\"\"");
  return u"\"" + field + u"\"";
}

CString CsvLine(const std::vector<CString>& fields) {
  CString line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += u',';
    line += CsvField(fields[i].view());
  }
  return line + u"\r\n";
}

bool KeywordStatsToCsv(std::u16string_view xml, CString* csv) {
  static const CsvLayout layout{u"關鍵詞,筆數", u"//keywords/item", {u"@keyword", u"@number"}};
  return ConvertToCsv(xml, layout, csv);
}

bool AccessStatsToCsv(std::u16string_view xml, int logType, CString* csv) {
  static const CsvLayout searches{
      u"ClientName,Subsidiary,時間,主題檢索,檢索歷史,基本檢索,基本檢索--二次檢索,進階檢索,瀏覽索引,"
      u"進階檢索--二次檢索,詳細資訊,全版影像,列印,下載,E-mail",
      u"//stat/item",
      {u"Client", u"Under", u"Time", SearchKind(u"主題檢索"), SearchKind(u"檢索歷史"), SearchKind(u"基本檢索"),
       SearchKind(u"基本檢索--二次檢索"), SearchKind(u"進階檢索"), SearchKind(u"瀏覽索引"),
       SearchKind(u"進階檢索--二次檢索"), u"Abstract", u"Image", u"Print", u"Download", u"Email"}};
  static const CsvLayout papers{
      u"報刊,版名,版次,筆數", u"//stat/item", {u"BaoKan", u"BanMing", u"BanCi", u"ItemNumber"}};
  return ConvertToCsv(xml, logType == 1 ? searches : papers, csv);
}

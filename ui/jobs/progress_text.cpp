/*
 * Builds the texts a job sends and turns them into their shown form. MakeReportRow escapes its
 * fields and ShowRow undoes that, while a status line is joined as plain text without escaping.
 */
#include "ui/jobs/progress_text.h"

#include "common/xml_escape.h"

CString MakeReportRow(std::u16string_view name, std::u16string_view text) {
  CString row;
  row.Format(u"<row><field>%s</field><field>%s</field></row>", EscapeXmlText(name), EscapeXmlText(text));
  return row;
}

CString MakeStatusLine(std::u16string_view name, std::u16string_view text) {
  CString line;
  line.Format(u"%s   %s", name, text);
  return line;
}

CString BracketFields(std::u16string_view text) {
  CString shown(text);
  shown.Replace(u"<field>", u"[");
  shown.Replace(u"</field>", u"]");
  // Must follow the two replacements above, since neighbouring fields meet as "][" only after
  // them; a "][" already in the text changes too.
  shown.Replace(u"][", u"]--[");
  return shown;
}

CString ShowRow(std::u16string_view text) {
  CString shown = BracketFields(text);
  // The row's own tags are markup; a "<" of its fields arrives escaped.
  shown.Replace(u"<row>", u"");
  shown.Replace(u"</row>", u"");
  shown.Replace(u"&lt;", u"<");
  shown.Replace(u"&gt;", u">");
  shown.Replace(u"&quot;", u"\"");
  shown.Replace(u"&apos;", u"'");
  shown.Replace(u"&amp;", u"&");  // last, so that "&amp;lt;" stays "&lt;"
  return shown;
}

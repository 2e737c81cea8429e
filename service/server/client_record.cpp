/*
 * Tests an address against a client's ranges and writes the client as one XML element with its
 * ranges nested inside.
 */
#include "service/server/client_record.h"

#include "common/xml_escape.h"

bool CClientRecord::ContainsAddress(uint32_t address) const {
  for (const CIpRange& range : m_ranges) {
    if (range.Contains(address)) return true;
  }
  return false;
}

CString CClientRecord::IpRangesXml() const {
  CString xml(u"<ips>");
  for (const CIpRange& range : m_ranges) xml += range.ToXml();
  xml += u"</ips>";
  return xml;
}

CString CClientRecord::ToXml(int position) const {
  // The arguments follow the order of the placeholders; the ranges go in unescaped, since they are
  // markup already.
  return FormatText(
      u"<client id='%d' name='%s' startTime='%s' endTime='%s' maxUser='%d' access='%d' index='%d' "
      u"maxImageNumber='%d' useImageNumber='%d' classify='%s'>%s</client>",
      m_id, EscapeXmlAttribute(m_name), EscapeXmlAttribute(m_startTime), EscapeXmlAttribute(m_endTime), m_maxUser,
      m_access, position, m_maxImageNumber, m_useImageNumber, EscapeXmlAttribute(m_classify), IpRangesXml());
}

/*
 * Writes an IPv4 range as an XML element and builds one from dotted texts after checking both
 * ends.
 */
#include "service/server/ip_range.h"

#include "common/ip_text.h"
#include "common/xml_escape.h"

CString CIpRange::ToXml() const {
  return FormatText(u"<ip sub='%s' start='%s' end='%s' />", EscapeXmlAttribute(m_sub), IpToText(m_start),
                    IpToText(m_end));
}

bool CIpRange::FromTexts(const CString& sub, const CString& start, const CString& end, CIpRange* range) {
  uint32_t first = 0;
  uint32_t last = 0;
  // Equal ends pass as a one-address range; parsing into locals leaves *range unchanged if the
  // second text fails.
  if (!TextToIpChecked(start, &first) || !TextToIpChecked(end, &last) || first > last) return false;
  range->m_sub = sub;
  range->m_start = first;
  range->m_end = last;
  return true;
}

#include "service/server/session_record.h"

#include "common/date_time_text.h"
#include "common/ip_text.h"
#include "platform/xml_document.h"

CSessionRecord::CSessionRecord(int userId, int sessionNumber) : m_id(userId), m_sessionNumber(sessionNumber) {}

void CSessionRecord::SetSelectedBooks(const CIntArray& books) { m_selectedBooks.Copy(books); }

CString CSessionRecord::ToUserXml(const CString& name, const CString& actualName, const CString& sub,
                                  const CString& type, const CString& email, const CString& client,
                                  int index) const {
  return FormatText(
      u"<user name='%s' actual_name='%s' sub='%s' id='%d' ip='%s' type = '%s' client='%s' log_time='%s' "
      u"access_time='%s' email='%s' index='%d' session='%d' />",
      EscapeXmlText(name), EscapeXmlText(actualName), EscapeXmlText(sub), m_id, IpToText(m_address),
      EscapeXmlText(type), EscapeXmlText(client), DateTimeToText(m_logonTime), DateTimeToText(m_lastAccessTime),
      EscapeXmlText(email), index, m_sessionNumber);
}

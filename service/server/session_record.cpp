/*
 * Keeps what one logged-on session carries, its selected books and its search history among them,
 * and writes the session as a single user element. History items come from a live request or from
 * saved XML and join the same list in the order of the calls.
 */
#include "service/server/session_record.h"

#include "common/date_time_text.h"
#include "common/ip_text.h"
#include "common/xml_escape.h"
#include "service/request/server_request.h"

CSessionRecord::CSessionRecord(int userId, int sessionNumber) : m_id(userId), m_sessionNumber(sessionNumber) {}

void CSessionRecord::SetSelectedBooks(const CIntArray& books) { m_selectedBooks.Copy(books); }

void CSessionRecord::AddHistoryItem(const CServerRequest& request, int total) {
  m_history.push_back(CSearchHistoryItem::FromRequest(request, total));
}

void CSessionRecord::AddHistoryItemFromXml(const CXmlNode& element) {
  m_history.push_back(CSearchHistoryItem::FromSavedXml(element));
}

CString CSessionRecord::ToUserXml(const CString& name, const CString& actualName, const CString& sub,
                                  const CString& type, const CString& email, const CString& client, int index) const {
  // The arguments must follow the order of the placeholders. The values stand in single quotes, so
  // an unescaped apostrophe in a name would end its attribute early.
  return FormatText(
      u"<user name='%s' actual_name='%s' sub='%s' id='%d' ip='%s' type = '%s' client='%s' log_time='%s' "
      u"access_time='%s' email='%s' index='%d' session='%d' />",
      EscapeXmlAttribute(name), EscapeXmlAttribute(actualName), EscapeXmlAttribute(sub), m_id, IpToText(m_address),
      EscapeXmlAttribute(type), EscapeXmlAttribute(client), DateTimeToText(m_logonTime),
      DateTimeToText(m_lastAccessTime), EscapeXmlAttribute(email), index, m_sessionNumber);
}
